// A user's input file: a regular file is mapped read-only; anything else (a
// pipe, a FIFO, a character device) is a stream read as its readers ask,
// into a block of new[] for what is kept.
#include "inputs/InputFile.h"

#include "inputs/InputError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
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

// Closes the descriptor on every way out of Open that does not hand it on.
struct Descriptor {
    int FFd = -1;
    ~Descriptor()
    {
        if (FFd >= 0)
            close(FFd);
    }
    int Release() { return std::exchange(FFd, -1); }
};

// "1 GiB", "64 MiB", "1000 bytes".
std::string SizeText(std::size_t Bytes)
{
    if (Bytes >= (std::size_t(1) << 30) && Bytes % (std::size_t(1) << 30) == 0)
        return std::to_string(Bytes >> 30) + " GiB";
    if (Bytes >= (std::size_t(1) << 20) && Bytes % (std::size_t(1) << 20) == 0)
        return std::to_string(Bytes >> 20) + " MiB";
    return std::to_string(Bytes) + " bytes";
}

// Bytes asked of the system in one read while keeping.
constexpr std::size_t ReadBlock = 64 * 1024;

}  // namespace

// ---------------------------------------------------------------- InputBytes

std::span<const std::uint8_t> InputBytes::All() const
{
    return FStream ? FStream->All() : FMemory;
}

// ---------------------------------------------------------------- InputStream

InputStream::InputStream(std::string Path, int Descriptor, std::size_t MostHeld)
    : FPath(std::move(Path)), FDescriptor(Descriptor), FMostHeld(MostHeld)
{
}

InputStream::~InputStream()
{
    if (FDescriptor >= 0)
        close(FDescriptor);
}

std::size_t InputStream::ReadOnce(std::uint8_t* Out, std::size_t Count)
{
    if (FEnded || Count == 0)
        return 0;
    ssize_t Got;
    do
        Got = read(FDescriptor, Out, Count);
    while (Got < 0 && errno == EINTR);
    if (Got < 0)
        throw InputError::AtByte(FPath, FConsumed, std::strerror(errno));
    if (Got == 0)
        FEnded = true;
    FConsumed += std::uint64_t(Got);
    return std::size_t(Got);
}

std::size_t InputStream::ReadFully(std::uint8_t* Out, std::size_t Count)
{
    std::size_t Done = 0;
    while (Done < Count && !FEnded)
        Done += ReadOnce(Out + Done, Count - Done);
    return Done;
}

void InputStream::KeepUpTo(std::uint64_t Size)
{
    const std::size_t Target = std::size_t(std::min<std::uint64_t>(Size, FMostHeld));
    if (FKeptSize < Target && !FEnded && FKeptRoom < Target) {
        // At least a block, and doubling, so that a stream read to its end
        // is copied a bounded number of times.
        const std::size_t Room = std::min(FMostHeld, std::max({Target, FKeptSize + ReadBlock, 2 * FKeptRoom}));
        std::unique_ptr<std::uint8_t[]> Larger(new (std::nothrow) std::uint8_t[Room]);
        if (!Larger)
            throw InputError::AtByte(FPath, FKeptSize,
                                     "not enough memory to hold " + SizeText(Room) + " of the pipe or device");
        if (FKeptSize)
            std::memcpy(Larger.get(), FKept.get(), FKeptSize);
        FKept = std::move(Larger);
        FKeptRoom = Room;
    }
    // Whatever each read brings, up to the block's end, but no waiting for
    // more once Target is reached.
    while (FKeptSize < Target && !FEnded)
        FKeptSize += ReadOnce(FKept.get() + FKeptSize, FKeptRoom - FKeptSize);
    if (Size > FMostHeld && FKeptSize == FMostHeld && !FEnded) {
        std::uint8_t Beyond;
        if (ReadFully(&Beyond, 1) == 1)
            throw InputError::AtByte(FPath, FMostHeld,
                                     "more than " + SizeText(FMostHeld) +
                                         " from a pipe or device, which is held in memory to be read "
                                         "(a regular file is read in place)");
    }
}

std::size_t InputStream::Read(std::uint64_t Offset, std::uint8_t* Out, std::size_t Count, bool Keep)
{
    std::size_t Done = 0;
    if (Offset < FKeptSize) {
        Done = std::size_t(std::min<std::uint64_t>(Count, FKeptSize - Offset));
        std::memcpy(Out, FKept.get() + Offset, Done);
    }
    if (Done == Count)
        return Done;
    const std::uint64_t At = Offset + Done;
    if (At != FConsumed)
        throw std::logic_error("InputStream::Read: byte " + std::to_string(At) + " of " + FPath +
                               " is not the next one to read");
    if (Keep && FConsumed == FKeptSize) {
        KeepUpTo(At + (Count - Done));
        const std::size_t n = std::size_t(std::min<std::uint64_t>(Count - Done, FKeptSize - At));
        std::memcpy(Out + Done, FKept.get() + At, n);
        return Done + n;
    }
    return Done + ReadFully(Out + Done, Count - Done);
}

std::span<const std::uint8_t> InputStream::All()
{
    if (FConsumed != FKeptSize)
        throw std::logic_error("InputStream::All: " + FPath + " has been read in part without keeping it");
    while (!FEnded)
        KeepUpTo(std::uint64_t(FKeptSize) + ReadBlock);
    return {FKept.get(), FKeptSize};
}

// ---------------------------------------------------------------- InputFile

InputFile InputFile::Open(const std::string& Path, std::size_t MostHeld)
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
            return File;
        }
        if (errno != ENODEV && errno != EACCES && errno != EINVAL)
            Fail(Path, errno);
        // A file system that cannot map: read it as a stream.
    }
    // A stream, or a regular file that says it is empty (a file of /proc
    // reports size 0 and still has bytes to read).
    File.FStream = std::make_unique<InputStream>(Path, Fd.FFd, MostHeld);
    Fd.Release();
    return File;
}

InputBytes InputFile::Bytes() const
{
    if (FStream)
        return InputBytes(*FStream);
    return InputBytes(std::span<const std::uint8_t>(FData, FSize));
}

InputFile::InputFile(InputFile&& Other) noexcept
    : FPath(std::move(Other.FPath)),
      FData(std::exchange(Other.FData, nullptr)),
      FSize(std::exchange(Other.FSize, 0)),
      FStream(std::move(Other.FStream))
{
}

InputFile& InputFile::operator=(InputFile&& Other) noexcept
{
    if (this != &Other) {
        if (FData)
            munmap(const_cast<std::uint8_t*>(FData), FSize);
        FPath = std::move(Other.FPath);
        FData = std::exchange(Other.FData, nullptr);
        FSize = std::exchange(Other.FSize, 0);
        FStream = std::move(Other.FStream);
    }
    return *this;
}

InputFile::~InputFile()
{
    if (FData)
        munmap(const_cast<std::uint8_t*>(FData), FSize);
}
