// A user's input file: a regular file is mapped read-only, anything else (a
// pipe, a FIFO, a character device) is read whole into a block of new[].
#include "inputs/InputFile.h"

#include "inputs/InputError.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const std::string& Path, int Error)
{
    throw InputError::In(Path, std::strerror(Error));
}

// Closes the descriptor on every way out of Open.
struct Descriptor {
    int FFd = -1;
    ~Descriptor()
    {
        if (FFd >= 0)
            close(FFd);
    }
};

// Releases what an InputFile holds.
void Release(const std::uint8_t* Data, std::size_t Size, bool Mapped)
{
    if (Mapped)
        munmap(const_cast<std::uint8_t*>(Data), Size);
    else
        delete[] Data;
}

// Reads Fd to its end into a block of new[] (null when there were no bytes);
// returns 0 or the errno of the failure, with nothing allocated.
int ReadWhole(int Fd, const std::uint8_t*& Data, std::size_t& Size)
{
    std::size_t Capacity = 0, Count = 0;
    std::uint8_t* Block = nullptr;
    for (;;) {
        if (Count == Capacity) {
            const std::size_t Larger = Capacity ? Capacity * 2 : 64 * 1024;
            std::uint8_t* Grown = new (std::nothrow) std::uint8_t[Larger];
            if (!Grown) {
                delete[] Block;
                return ENOMEM;
            }
            if (Count)
                std::memcpy(Grown, Block, Count);
            delete[] Block;
            Block = Grown;
            Capacity = Larger;
        }
        const ssize_t Got = read(Fd, Block + Count, Capacity - Count);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0) {
            const int Error = errno;
            delete[] Block;
            return Error;
        }
        if (Got == 0)
            break;
        Count += std::size_t(Got);
    }
    if (Count == 0) {
        delete[] Block;
        Block = nullptr;
    }
    Data = Block;
    Size = Count;
    return 0;
}

}  // namespace

InputFile InputFile::Open(const std::string& Path)
{
    InputFile File;
    File.FPath = Path;
    Descriptor Fd;
    do
        Fd.FFd = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    while (Fd.FFd < 0 && errno == EINTR);
    if (Fd.FFd < 0)
        Fail(Path, errno);
    struct stat Status;
    if (fstat(Fd.FFd, &Status) != 0)
        Fail(Path, errno);
    if (S_ISDIR(Status.st_mode))
        Fail(Path, EISDIR);
    if (S_ISREG(Status.st_mode) && Status.st_size > 0) {
        void* Map = mmap(nullptr, std::size_t(Status.st_size), PROT_READ, MAP_PRIVATE, Fd.FFd, 0);
        if (Map != MAP_FAILED) {
            File.FData = static_cast<const std::uint8_t*>(Map);
            File.FSize = std::size_t(Status.st_size);
            File.FMapped = true;
            return File;
        }
        if (errno != ENODEV && errno != EACCES && errno != EINVAL)
            Fail(Path, errno);
        // A file system that cannot map: read it as a stream.
    }
    // A stream, or a regular file that says it is empty (a file of /proc
    // reports size 0 and still has bytes to read).
    if (const int Error = ReadWhole(Fd.FFd, File.FData, File.FSize))
        Fail(Path, Error);
    return File;
}

InputFile::InputFile(InputFile&& Other) noexcept
    : FPath(std::move(Other.FPath)),
      FData(std::exchange(Other.FData, nullptr)),
      FSize(std::exchange(Other.FSize, 0)),
      FMapped(std::exchange(Other.FMapped, false))
{
}

InputFile& InputFile::operator=(InputFile&& Other) noexcept
{
    if (this != &Other) {
        Release(FData, FSize, FMapped);
        FPath = std::move(Other.FPath);
        FData = std::exchange(Other.FData, nullptr);
        FSize = std::exchange(Other.FSize, 0);
        FMapped = std::exchange(Other.FMapped, false);
    }
    return *this;
}

InputFile::~InputFile()
{
    Release(FData, FSize, FMapped);
}
