// A user's input file, its bytes read-only: a regular file is mapped; a
// pipe, a FIFO or a device is a stream, read only as far as a reader asks.
//
// A reader that needs every byte (the CSV readers, an ICC profile, a TIFF)
// takes them all at once (InputBytes::All, or the InputBytes given where a
// span is asked for): a stream is then read to its end and held, at most
// MostHeld bytes. The image decoders read a stream a piece at a time
// (InputStream): they hold its header and let the pixels flow through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class InputStream;

// The bytes of an input file as its readers take them: bytes in memory (a
// mapped file, or any span), or a stream that has not been read yet.
class InputBytes {
public:
    InputBytes() = default;
    InputBytes(std::span<const std::uint8_t> Bytes) : FMemory(Bytes) {}
    InputBytes(const std::uint8_t* Data, std::size_t Size) : FMemory(Data, Size) {}
    explicit InputBytes(InputStream& Stream) : FStream(&Stream) {}

    // Every byte; a stream is read to its end first and held (InputError
    // beyond its limit, or when it cannot be read). Valid while the file is.
    std::span<const std::uint8_t> All() const;
    operator std::span<const std::uint8_t>() const { return All(); }

    // The stream, or null for bytes in memory.
    InputStream* Stream() const { return FStream; }

private:
    std::span<const std::uint8_t> FMemory;
    InputStream* FStream = nullptr;
};

// The bytes of a pipe, a FIFO or a device, read in order as readers ask for
// them. The first bytes may be kept, so that a reader that has read a header
// can be followed by one that starts again from the first byte; bytes that
// are not kept pass through a reader's own buffer and are gone. Not for
// use from several threads at once.
class InputStream {
public:
    InputStream(std::string Path, int Descriptor, std::size_t MostHeld);
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    const std::string& Path() const { return FPath; }

    // Copies up to Count bytes from Offset into Out and returns how many:
    // fewer only at the stream's end. Bytes before KeptSize() come from
    // what is kept; the next ones are read from the stream, which must not
    // have passed Offset (std::logic_error otherwise). With Keep, the bytes
    // read are kept too, while every byte before them is: at most MostHeld
    // bytes in all (InputError at the byte beyond). Throws InputError with
    // the system's reason when the stream cannot be read.
    std::size_t Read(std::uint64_t Offset, std::uint8_t* Out, std::size_t Count, bool Keep);

    // The stream read to its end and held, at most MostHeld bytes.
    std::span<const std::uint8_t> All();

    std::size_t KeptSize() const { return FKeptSize; }

private:
    // One read of the descriptor into Out (at most Count bytes, 0 at the
    // end).
    std::size_t ReadOnce(std::uint8_t* Out, std::size_t Count);
    // Reads until Count bytes or the end; returns how many.
    std::size_t ReadFully(std::uint8_t* Out, std::size_t Count);
    // Keeps the stream's first Size bytes (fewer at its end), reading them;
    // throws InputError when Size is more than MostHeld and the stream has
    // more than MostHeld bytes.
    void KeepUpTo(std::uint64_t Size);

    std::string FPath;
    int FDescriptor = -1;
    std::size_t FMostHeld;
    std::unique_ptr<std::uint8_t[]> FKept;  // the stream's first FKeptSize bytes
    std::size_t FKeptSize = 0;
    std::size_t FKeptRoom = 0;    // the block's size
    std::uint64_t FConsumed = 0;  // bytes read from the descriptor
    bool FEnded = false;          // the descriptor gave its last byte
};

class InputFile {
public:
    // A stream is held whole up to this many bytes (1 GiB).
    static constexpr std::size_t DefaultMostHeld = std::size_t(1) << 30;

    // Opens Path; throws InputError ("PATH: No such file or directory", the
    // system's reason) when it cannot be opened. Nothing of a stream is
    // read yet; MostHeld bounds what of it is ever held.
    static InputFile Open(const std::string& Path, std::size_t MostHeld = DefaultMostHeld);

    InputFile(InputFile&& Other) noexcept;
    InputFile& operator=(InputFile&& Other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    const std::string& Path() const { return FPath; }
    bool IsStream() const { return FStream != nullptr; }

    // The bytes as the readers take them (see InputBytes); a stream's are
    // read as they are asked for, so this is not const in effect.
    InputBytes Bytes() const;

private:
    InputFile() = default;
    std::string FPath;
    const std::uint8_t* FData = nullptr;  // a mapping, when not a stream
    std::size_t FSize = 0;
    std::unique_ptr<InputStream> FStream;
};
