/*
 * Writes a file through a temporary sibling that is renamed over the target. Open settles the
 * target and creates the temporary, Write appends to it, and Commit sets the permissions, syncs,
 * closes and renames. FFile and FTemporary record what is still to be closed and removed, which
 * Abandon does.
 */
#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string SystemError(int Error)
{
    return std::strerror(Error);
}

} // namespace

SafeFile::~SafeFile()
{
    Abandon();
}

void SafeFile::Abandon()
{
    if (FFile >= 0) {
        ::close(FFile);
        FFile = -1;
    }
    if (!FTemporary.empty()) {
        ::unlink(FTemporary.c_str());
        FTemporary.clear();
    }
}

std::string SafeFile::Open(const std::string& Path)
{
    Abandon();
    FError.clear();
    FTarget = Path;
    // A link is written through: its target is replaced, the link stays.
    if (char* Resolved = ::realpath(Path.c_str(), nullptr)) {
        struct stat Link;
        if (::lstat(Path.c_str(), &Link) == 0 && S_ISLNK(Link.st_mode))
            FTarget = Resolved;
        std::free(Resolved);
    }
    struct stat Existing;
    if (::stat(FTarget.c_str(), &Existing) == 0 && S_ISDIR(Existing.st_mode))
        return FError = SystemError(EISDIR);

    std::string Template = FTarget + ".XXXXXX";
    std::vector<char> Name(Template.begin(), Template.end());
    Name.push_back('\0');
    FFile = ::mkostemp(Name.data(), O_CLOEXEC);
    if (FFile < 0)
        return FError = SystemError(errno);
    FTemporary = Name.data();
    return {};
}

bool SafeFile::Write(const char* Bytes, std::size_t Count)
{
    if (FFile < 0) {
        // An error kept from Open is the real cause, so it is not replaced by a bad descriptor's.
        if (FError.empty())
            FError = SystemError(EBADF);
        return false;
    }
    while (Count > 0) {
        const ssize_t Written = ::write(FFile, Bytes, Count);
        if (Written < 0) {
            if (errno == EINTR)
                continue;
            FError = SystemError(errno);
            return false;
        }
        Bytes += Written;
        Count -= std::size_t(Written);
    }
    return true;
}

std::string SafeFile::Commit()
{
    if (FFile < 0)
        return FError.empty() ? FError = SystemError(EBADF) : FError;
    // mkostemp made the file for its owner only; give it what the target had,
    // or what a new file gets under the umask.
    mode_t Mode;
    struct stat Existing;
    if (::stat(FTarget.c_str(), &Existing) == 0) {
        Mode = Existing.st_mode & 07777;
    } else {
        // The umask can be read only by setting it, so it is put back at once. A mask of 022 gives
        // 0666 & ~022 = 0644.
        const mode_t Mask = ::umask(0);
        ::umask(Mask);
        Mode = 0666 & ~Mask;
    }
    if (::fchmod(FFile, Mode) != 0 || ::fsync(FFile) != 0) {
        // Saved first, since the close and unlink in Abandon can change errno.
        FError = SystemError(errno);
        Abandon();
        return FError;
    }
    const int Closed = ::close(FFile);
    // Cleared even when close failed, so that Abandon does not close the same number again.
    FFile = -1;
    if (Closed != 0 || ::rename(FTemporary.c_str(), FTarget.c_str()) != 0) {
        FError = SystemError(errno);
        Abandon();
        return FError;
    }
    // The temporary name is gone after the rename; left set, the destructor would try to unlink
    // it.
    FTemporary.clear();
    return {};
}
