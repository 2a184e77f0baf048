#include "base/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

std::atomic<bool> GUseNamedTemporary{false};

std::string SystemError(int Error)
{
    char Buffer[256];
    return ::strerror_r(Error, Buffer, sizeof Buffer);
}

// --- paths ---------------------------------------------------------------------

// Splits Path into its folder and its last name ("" when Path ends in '/').
void SplitPath(const std::string& Path, std::string& Folder, std::string& Name)
{
    const std::size_t Slash = Path.rfind('/');
    if (Slash == std::string::npos) {
        Folder.assign(1, '.');  // not = ".": GCC 12 warns falsely (-Wrestrict) at -O3
        Name = Path;
    } else {
        Folder = Slash == 0 ? std::string("/") : Path.substr(0, Slash);
        Name = Path.substr(Slash + 1);
    }
}

// The text of the link Path, or an errno.
int ReadLink(const std::string& Path, std::string& Text)
{
    std::vector<char> Buffer(256);
    for (;;) {
        const ssize_t Length = ::readlink(Path.c_str(), Buffer.data(), Buffer.size());
        if (Length < 0)
            return errno;
        if (std::size_t(Length) < Buffer.size()) {
            Text.assign(Buffer.data(), std::size_t(Length));
            return 0;
        }
        Buffer.resize(Buffer.size() * 2);
    }
}

// Follows the symbolic links from Path to the end of their chain, reading
// each link's text relative to the link's folder, as the kernel does. Final is
// the name at the end; Exists tells whether it is there, with Info (lstat) when
// it is. Returns 0 or an errno (ELOOP after 40 links).
int FollowLinks(const std::string& Path, std::string& Final, struct stat& Info, bool& Exists)
{
    constexpr int MostLinks = 40;
    Final = Path;
    for (int Links = 0;; ++Links) {
        if (::lstat(Final.c_str(), &Info) != 0) {
            if (errno != ENOENT)
                return errno;
            Exists = false;
            return 0;
        }
        if (!S_ISLNK(Info.st_mode)) {
            Exists = true;
            return 0;
        }
        if (Links == MostLinks)
            return ELOOP;
        std::string Text;
        if (const int Error = ReadLink(Final, Text))
            return Error;
        if (Text.empty())
            return ENOENT;
        const std::size_t Slash = Final.rfind('/');
        if (Text[0] == '/' || Slash == std::string::npos)
            Final = Text;
        else
            Final = Final.substr(0, Slash + 1) + Text;
    }
}

// The descriptor Path names as this process's own (/dev/stdout, /dev/fd/3,
// /proc/self/fd/3, /proc/PID/fd/3 with this process's PID), read from the
// text alone; -1 when it names none.
int NamedDescriptor(std::string_view Path)
{
    static constexpr std::pair<std::string_view, int> Streams[] = {
        {"/dev/stdin", STDIN_FILENO}, {"/dev/stdout", STDOUT_FILENO}, {"/dev/stderr", STDERR_FILENO}};
    for (const auto& [Name, Descriptor] : Streams)
        if (Path == Name)
            return Descriptor;
    const std::string Own = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (const std::string_view Folder : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                          std::string_view("/proc/thread-self/fd/"), std::string_view(Own)}) {
        if (!Path.starts_with(Folder))
            continue;
        const std::string_view Number = Path.substr(Folder.size());
        if (Number.empty() || Number.size() > 9 || Number.find_first_not_of("0123456789") != std::string_view::npos)
            return -1;
        return std::stoi(std::string(Number));
    }
    return -1;
}

// The descriptor Path leads to, through any links, as NamedDescriptor; -1
// when it leads to none. The links are read only to see where they lead:
// what is written is opened by the kernel.
int DescriptorBehind(const std::string& Path)
{
    constexpr int MostLinks = 40;
    std::string Current = Path;
    for (int Links = 0; Links <= MostLinks; ++Links) {
        if (const int Descriptor = NamedDescriptor(Current); Descriptor >= 0)
            return Descriptor;
        struct stat Info;
        std::string Text;
        if (::lstat(Current.c_str(), &Info) != 0 || !S_ISLNK(Info.st_mode) || ReadLink(Current, Text) != 0 ||
            Text.empty())
            return -1;
        const std::size_t Slash = Current.rfind('/');
        Current = Text[0] == '/' || Slash == std::string::npos ? Text : Current.substr(0, Slash + 1) + Text;
    }
    return -1;
}

int OpenRetrying(int Folder, const char* Path, int Flags, mode_t Mode)
{
    int File;
    do
        File = ::openat(Folder, Path, Flags, Mode);
    while (File < 0 && errno == EINTR);
    return File;
}

// The umask, read without changing it where /proc allows.
mode_t CurrentUmask()
{
    if (std::FILE* Status = std::fopen("/proc/self/status", "re")) {
        char Line[256];
        while (std::fgets(Line, sizeof Line, Status))
            if (std::strncmp(Line, "Umask:", 6) == 0) {
                std::fclose(Status);
                return mode_t(std::strtoul(Line + 6, nullptr, 8));
            }
        std::fclose(Status);
    }
    static std::mutex Guard;
    const std::lock_guard<std::mutex> Lock(Guard);
    const mode_t Mask = ::umask(022);
    ::umask(Mask);
    return Mask;
}

// A short name for a temporary in the target's folder, independent of the
// target's name so that the longest names still leave room for it.
std::string TemporaryName()
{
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned> Counter{0};
    unsigned char Random[6];
    if (::getrandom(Random, sizeof Random, GRND_NONBLOCK) != ssize_t(sizeof Random)) {
        timespec Now;
        ::clock_gettime(CLOCK_REALTIME, &Now);
        unsigned long long Mix = (unsigned long long)Now.tv_nsec ^ ((unsigned long long)::getpid() << 20) ^
                                 ((unsigned long long)Counter.fetch_add(1) << 40);
        for (unsigned char& Byte : Random) {
            Mix = Mix * 6364136223846793005ULL + 1442695040888963407ULL;
            Byte = (unsigned char)(Mix >> 56);
        }
    }
    std::string Name = ".ostrival-";
    for (unsigned char Byte : Random)
        Name += Letters[Byte % (sizeof Letters - 1)];
    return Name;
}

// --- signals -------------------------------------------------------------------

// Every signal whose default action ends the process, less SIGKILL and
// SIGSTOP, which cannot be taken, and the faults (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT, SIGTRAP, SIGSYS), after which no more code is run.
const std::vector<int>& TerminatingSignals()
{
    static const std::vector<int> Signals = [] {
        std::vector<int> List = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                                 SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
        for (int Signal = SIGRTMIN; Signal <= SIGRTMAX; ++Signal)
            List.push_back(Signal);
        return List;
    }();
    return Signals;
}

// Holds back the signals that end the process by default while a temporary
// changes state, so that none ends it halfway. Only this thread's mask can be
// changed; a signal another thread takes is still handled there.
class HeldSignals {
public:
    HeldSignals()
    {
        sigset_t Held;
        sigemptyset(&Held);
        for (int Signal : TerminatingSignals())
            sigaddset(&Held, Signal);
        ::pthread_sigmask(SIG_BLOCK, &Held, &FSaved);
    }
    ~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &FSaved, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t FSaved;
};

// The named temporaries, for the signal handler to remove. Fixed storage:
// the handler may only read memory and call async-signal-safe functions.
enum SlotState : int { FreeSlot, FillingSlot, ReadySlot };
struct TemporarySlot {
    std::atomic<int> State{FreeSlot};
    int Folder = -1;
    char Name[32] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);
TemporarySlot GTemporaries[16];

} // namespace

void RemoveNamedTemporaries() noexcept
{
    for (TemporarySlot& Slot : GTemporaries)
        if (Slot.State.load(std::memory_order_acquire) == ReadySlot)
            ::unlinkat(Slot.Folder, Slot.Name, 0);
}

namespace {

void RemoveTemporariesAndEnd(int Signal)
{
    RemoveNamedTemporaries();
    struct sigaction Default = {};
    Default.sa_handler = SIG_DFL;
    sigemptyset(&Default.sa_mask);
    ::sigaction(Signal, &Default, nullptr);
    // Pending until the handler returns, then ends the process as it would have.
    ::raise(Signal);
}

// Takes the terminating signals that still have their default action, which
// would end the process without removing a temporary. One that is ignored
// (SIGPIPE, SIGXFSZ, as the program sets them) or handled stays so.
void InstallHandler()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
        struct sigaction Handler = {};
        Handler.sa_handler = RemoveTemporariesAndEnd;
        Handler.sa_flags = SA_RESTART;
        sigemptyset(&Handler.sa_mask);
        for (int Signal : TerminatingSignals())
            sigaddset(&Handler.sa_mask, Signal);
        for (int Signal : TerminatingSignals()) {
            struct sigaction Current;
            if (::sigaction(Signal, nullptr, &Current) == 0 && !(Current.sa_flags & SA_SIGINFO) &&
                Current.sa_handler == SIG_DFL)
                ::sigaction(Signal, &Handler, nullptr);
        }
    });
}

// Registers Name in Folder for removal by the handler; -1 when every slot is
// taken (the temporary is then only removed on the ordinary paths).
int RegisterTemporary(int Folder, const std::string& Name)
{
    InstallHandler();
    for (int i = 0; i < int(std::size(GTemporaries)); ++i) {
        TemporarySlot& Slot = GTemporaries[i];
        int Expected = FreeSlot;
        if (Slot.State.compare_exchange_strong(Expected, FillingSlot, std::memory_order_acquire)) {
            Slot.Folder = Folder;
            std::memcpy(Slot.Name, Name.c_str(), std::min(Name.size() + 1, sizeof Slot.Name));
            Slot.Name[sizeof Slot.Name - 1] = '\0';
            Slot.State.store(ReadySlot, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void DeregisterTemporary(int& Slot)
{
    if (Slot >= 0)
        GTemporaries[Slot].State.store(FreeSlot, std::memory_order_release);
    Slot = -1;
}

// Gives the unnamed file File the name Name in Folder; 0 or an errno.
int LinkUnnamed(int File, int Folder, const std::string& Name)
{
    char Proc[64];
    std::snprintf(Proc, sizeof Proc, "/proc/self/fd/%d", File);
    if (::linkat(AT_FDCWD, Proc, Folder, Name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT)
        return errno;
    // Without /proc, a privileged process can still link the descriptor itself.
    return ::linkat(File, "", Folder, Name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// The name a regular file that the kernel opened as Target (O_PATH) has in
// its folder: read from /proc, or, without /proc, by following Path's links
// here. 0 or an errno.
int NameOfOpened(int Target, const std::string& Path, std::string& Final)
{
    char Proc[64];
    std::snprintf(Proc, sizeof Proc, "/proc/self/fd/%d", Target);
    if (ReadLink(Proc, Final) == 0 && Final.starts_with('/'))
        return 0;
    struct stat Info;
    bool Exists = false;
    if (const int Error = FollowLinks(Path, Final, Info, Exists))
        return Error;
    return Exists ? 0 : ENOENT;
}

bool SameNode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// --- OutputFile ----------------------------------------------------------------

void OutputFile::UseNamedTemporaryForTesting(bool Use)
{
    GUseNamedTemporary = Use;
}

OutputFile::~OutputFile()
{
    Abandon();
}

void OutputFile::Abandon()
{
    if (!FTemporary.empty()) {
        const HeldSignals Held;
        ::unlinkat(FFolder, FTemporary.c_str(), 0);
        DeregisterTemporary(FSlot);
        FTemporary.clear();
    }
    if (FFile >= 0 && FWay != Way::Descriptor)
        ::close(FFile);
    FFile = -1;
    if (FFolder >= 0)
        ::close(FFolder);
    FFolder = -1;
    FWay = Way::None;
    FUndo = Undo::None;
    FExists = false;
}

std::string OutputFile::Fail(int Error)
{
    FError = SystemError(Error);
    Abandon();
    return FError;
}

std::string OutputFile::Open(const std::string& Path)
{
    Abandon();
    FError.clear();
    if (Path == "-")
        return OpenDescriptor(STDOUT_FILENO);
    if (Path.empty())
        return Fail(ENOENT);
    if (const int Descriptor = DescriptorBehind(Path); Descriptor >= 0)
        return OpenDescriptor(Descriptor);

    // The kernel follows the links, and refuses those its protections forbid.
    const int Target = OpenRetrying(AT_FDCWD, Path.c_str(), O_PATH | O_CLOEXEC, 0);
    std::string Final;
    struct stat Info = {};
    if (Target < 0) {
        if (errno != ENOENT)
            return Fail(errno);
        // A new name, or links (which the kernel let be followed) to one: where
        // they end is read here, for the file to be made there.
        bool Exists = false;
        if (const int Error = FollowLinks(Path, Final, Info, Exists))
            return Fail(Error);
        if (Exists)  // made since the kernel looked
            return Fail(EAGAIN);
    } else {
        int Error = ::fstat(Target, &Info) == 0 ? 0 : errno;
        if (Error == 0 && S_ISDIR(Info.st_mode))
            Error = EISDIR;
        if (Error == 0 && !S_ISREG(Info.st_mode))
            return OpenDirect(Target, Path);
        if (Error == 0)
            Error = NameOfOpened(Target, Path, Final);
        ::close(Target);
        if (Error != 0)
            return Fail(Error);
        FExists = true;
    }

    std::string Folder;
    SplitPath(Final, Folder, FName);
    if (FName.empty())
        return Fail(EISDIR);
    FFolder = OpenRetrying(AT_FDCWD, Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (FFolder < 0 && errno == EACCES)
        FFolder = OpenRetrying(AT_FDCWD, Folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (FFolder < 0)
        return Fail(errno);

    if (FExists) {
        // Still the file the kernel found under that name.
        struct stat Named;
        if (::fstatat(FFolder, FName.c_str(), &Named, AT_SYMLINK_NOFOLLOW) != 0 || !SameNode(Named, Info))
            return Fail(EAGAIN);
        // Refused alike for everyone, root included, who could write it anyway.
        if (::faccessat(FFolder, FName.c_str(), W_OK, AT_EACCESS) != 0)
            return Fail(errno);
        if ((Info.st_mode & 0222) == 0)
            return Fail(EACCES);
    }
    return StartTemporary(FExists, Info.st_uid, Info.st_gid, Info.st_mode);
}

std::string OutputFile::OpenDescriptor(int Descriptor)
{
    const int Flags = ::fcntl(Descriptor, F_GETFL);
    if (Flags < 0 || (Flags & O_ACCMODE) == O_RDONLY || (Flags & O_PATH))
        return Fail(EBADF);
    struct stat Info;
    if (::fstat(Descriptor, &Info) != 0)
        return Fail(errno);
    if (S_ISDIR(Info.st_mode))
        return Fail(EISDIR);
    FFile = Descriptor;
    FWay = Way::Descriptor;
    return {};
}

std::string OutputFile::OpenDirect(int Target, const std::string& Path)
{
    // Through the descriptor the kernel opened, so that it is the same node.
    char Proc[64];
    std::snprintf(Proc, sizeof Proc, "/proc/self/fd/%d", Target);
    FFile = OpenRetrying(AT_FDCWD, Proc, O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
    if (FFile < 0 && errno == ENOENT)
        FFile = OpenRetrying(AT_FDCWD, Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
    const int Error = errno;
    ::close(Target);
    if (FFile < 0)
        return Fail(Error);
    FWay = Way::Direct;
    return {};
}

std::string OutputFile::StartTemporary(bool Exists, uid_t Owner, gid_t Group, mode_t Mode)
{
    if (!GUseNamedTemporary) {
        // A new file gets its permissions from the kernel, as any created file.
        FFile = OpenRetrying(FFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, Exists ? 0600 : 0666);
        if (FFile >= 0)
            FWay = Way::Unnamed;
        else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return Fail(errno);
    }
    if (FWay == Way::None) {
        // No unnamed files here: a named one, removed even when a signal ends
        // the process. Created and registered with the signals held, so that
        // the name is never left unregistered.
        const HeldSignals Held;
        for (int Tries = 0; FFile < 0; ++Tries) {
            const std::string Name = TemporaryName();
            FFile = OpenRetrying(FFolder, Name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (FFile >= 0) {
                FTemporary = Name;
                FSlot = RegisterTemporary(FFolder, Name);
            } else if (errno != EEXIST || Tries == 100) {
                return Fail(errno);
            }
        }
        FWay = Way::Named;
        if (!Exists && ::fchmod(FFile, 0666 & ~CurrentUmask()) != 0)
            return Fail(errno);
    }
    if (Exists) {
        // Whose the file was stays so as far as this process may keep it.
        if (::fchown(FFile, Owner, Group) != 0) {
            if (errno != EPERM)
                return Fail(errno);
            if (::fchown(FFile, uid_t(-1), Group) != 0 && errno != EPERM)
                return Fail(errno);
        }
        // After fchown, which may clear the bits it is given.
        if (::fchmod(FFile, Mode & 07777 & ~mode_t(06000)) != 0)
            return Fail(errno);
    }
    return {};
}

bool OutputFile::Write(const void* Bytes, std::size_t Count)
{
    if (FWay == Way::None) {
        if (FError.empty())
            FError = SystemError(EBADF);
        return false;
    }
    // A reader that has gone away makes a failed write, not the end of the
    // process: SIGPIPE is held back and, if this write raised it, taken.
    const bool ToReader = InPlace();
    sigset_t Pipe, Saved, Pending;
    sigemptyset(&Pipe);
    sigaddset(&Pipe, SIGPIPE);
    bool WasPending = false;
    if (ToReader) {
        ::pthread_sigmask(SIG_BLOCK, &Pipe, &Saved);
        WasPending = ::sigpending(&Pending) == 0 && sigismember(&Pending, SIGPIPE);
    }
    const char* Next = static_cast<const char*>(Bytes);
    int Error = 0;
    while (Count > 0) {
        const ssize_t Written = ::write(FFile, Next, Count);
        if (Written < 0) {
            if (errno == EINTR)
                continue;
            Error = errno;
            break;
        }
        if (Written == 0) {
            Error = EIO;
            break;
        }
        Next += Written;
        Count -= std::size_t(Written);
    }
    if (ToReader) {
        if (Error == EPIPE && !WasPending) {
            const timespec Now = {0, 0};
            while (::sigtimedwait(&Pipe, nullptr, &Now) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &Saved, nullptr);
    }
    if (Error != 0) {
        Fail(Error);
        return false;
    }
    return true;
}

std::string OutputFile::Commit()
{
    OutputFile* const Self = this;
    std::string Error;
    CommitTogether({&Self, 1}, Error);
    return Error;
}

// The bytes on the disk; a device or descriptor written in place is done
// with here. 0 or an errno.
int OutputFile::Flush()
{
    if (!InPlace())
        return ::fsync(FFile) == 0 ? 0 : errno;
    // Standard output may be a file whose disk fills only now.
    struct stat Info;
    if (::fstat(FFile, &Info) == 0 && (S_ISREG(Info.st_mode) || S_ISBLK(Info.st_mode)) && ::fsync(FFile) != 0 &&
        errno != EINVAL && errno != EROFS)
        return errno;
    if (FWay == Way::Direct) {
        const int File = FFile;
        FFile = -1;
        if (::close(File) != 0 && errno != EINTR)
            return errno;
    }
    return 0;
}

// Gives the written temporary the target's name; with Undoable, in a way
// TakeBack can reverse. Called with the terminating signals held. 0 or an
// errno, the target then as it was.
int OutputFile::Place(bool Undoable)
{
    if (FWay == Way::Unnamed) {
        int Error = EEXIST;
        if (!FExists) {
            // A new name: linked at once, never seen under another.
            Error = LinkUnnamed(FFile, FFolder, FName);
            if (Error == 0)
                FUndo = Undo::RemoveName;
        }
        for (int Tries = 0; Error == EEXIST && Tries <= 100; ++Tries) {
            const std::string Name = TemporaryName();
            Error = LinkUnnamed(FFile, FFolder, Name);
            if (Error == 0)
                FTemporary = Name;
        }
        if (Error != 0)
            return Error;
    }
    // The last place a full disk or a failed server can still show.
    const int File = FFile;
    FFile = -1;
    if (::close(File) != 0 && errno != EINTR) {
        const int Error = errno;
        TakeBack();
        return Error;
    }
    if (FUndo == Undo::RemoveName)
        return 0;

    const char* const From = FTemporary.c_str();
    const char* const To = FName.c_str();
    if (!FExists && ::renameat2(FFolder, From, FFolder, To, RENAME_NOREPLACE) == 0) {
        FUndo = Undo::RemoveName;
    } else if (Undoable && ::renameat2(FFolder, From, FFolder, To, RENAME_EXCHANGE) == 0) {
        // The old file now has the temporary's name, until the run is done.
        // An exchange takes a folder as readily as a file; a rename over one
        // fails, and so does this.
        struct stat Old;
        if (::fstatat(FFolder, From, &Old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(Old.st_mode)) {
            ::renameat2(FFolder, From, FFolder, To, RENAME_EXCHANGE);
            return EISDIR;
        }
        FUndo = Undo::SwapBack;
        return 0;
    } else if (::renameat(FFolder, From, FFolder, To) != 0) {
        return errno;
    }
    DeregisterTemporary(FSlot);
    FTemporary.clear();
    return 0;
}

// Takes a placed file back out: the name it took removed, or the old file
// put back.
void OutputFile::TakeBack()
{
    if (FUndo == Undo::RemoveName) {
        ::unlinkat(FFolder, FName.c_str(), 0);
    } else if (FUndo == Undo::SwapBack && ::renameat(FFolder, FTemporary.c_str(), FFolder, FName.c_str()) == 0) {
        DeregisterTemporary(FSlot);
        FTemporary.clear();
    }
    FUndo = Undo::None;
}

std::size_t CommitTogether(std::span<OutputFile* const> Files, std::string& Error)
{
    using Way = OutputFile::Way;
    const auto Fails = [&](std::size_t Index, int Why) {
        if (Why != 0)
            Files[Index]->FError = SystemError(Why);
        Error = Files[Index]->FError.empty() ? SystemError(EBADF) : Files[Index]->FError;
        for (OutputFile* File : Files)
            File->Abandon();
        return Index;
    };
    for (std::size_t i = 0; i < Files.size(); ++i)
        if (Files[i]->FWay == Way::None)
            return Fails(i, 0);
    for (std::size_t i = 0; i < Files.size(); ++i)
        if (const int Why = Files[i]->Flush())
            return Fails(i, Why);

    // The last file to place needs no way back: nothing after it can fail.
    std::size_t Last = Files.size();
    for (std::size_t i = 0; i < Files.size(); ++i)
        if (!Files[i]->InPlace())
            Last = i;
    {
        // From the temporary names to the targets', nothing that ends the
        // process by default may stop halfway.
        const HeldSignals Held;
        for (std::size_t i = 0; i < Files.size(); ++i) {
            if (Files[i]->InPlace())
                continue;
            if (const int Why = Files[i]->Place(i != Last)) {
                for (std::size_t j = i; j-- > 0;)
                    Files[j]->TakeBack();
                return Fails(i, Why);
            }
        }
        // Done: the old files that waited under the temporaries' names go.
        for (OutputFile* File : Files)
            if (File->FUndo == OutputFile::Undo::SwapBack) {
                ::unlinkat(File->FFolder, File->FTemporary.c_str(), 0);
                DeregisterTemporary(File->FSlot);
                File->FTemporary.clear();
            }
    }
    // The new names on the disk too. The files are in place whatever this says.
    for (OutputFile* File : Files) {
        if (File->FFolder >= 0)
            ::fsync(File->FFolder);
        File->Abandon();
    }
    Error.clear();
    return Files.size();
}

// --- SameOutputFile ------------------------------------------------------------

namespace {

// What a path names: an existing file, or a name in an existing folder.
struct Identity {
    bool Known = false;
    bool Exists = false;
    bool Regular = false;
    dev_t Device = 0;
    ino_t Node = 0;
    std::string Name;
};

Identity Identify(const std::string& Path)
{
    Identity Id;
    struct stat Info;
    const int Descriptor = Path == "-" ? STDOUT_FILENO : DescriptorBehind(Path);
    if (Descriptor >= 0 ? ::fstat(Descriptor, &Info) == 0 : ::stat(Path.c_str(), &Info) == 0) {
        Id.Known = Id.Exists = true;
        Id.Regular = S_ISREG(Info.st_mode);
    } else {
        std::string Final, Folder;
        bool Exists = false;
        if (Descriptor >= 0 || FollowLinks(Path, Final, Info, Exists) != 0 || Exists)
            return Id;
        SplitPath(Final, Folder, Id.Name);
        if (::stat(Folder.c_str(), &Info) != 0)
            return Id;
        Id.Known = true;
    }
    Id.Device = Info.st_dev;
    Id.Node = Info.st_ino;
    return Id;
}

} // namespace

bool SameOutputFile(const std::string& a, const std::string& b)
{
    const Identity A = Identify(a), B = Identify(b);
    if (!A.Known || !B.Known)
        return a == b;
    return A.Exists == B.Exists && A.Device == B.Device && A.Node == B.Node && A.Name == B.Name;
}

bool WritesInto(const std::string& Output, const std::string& Input)
{
    const Identity Out = Identify(Output);
    struct stat In;
    return Out.Exists && Out.Regular && ::stat(Input.c_str(), &In) == 0 && In.st_dev == Out.Device &&
           In.st_ino == Out.Node;
}
