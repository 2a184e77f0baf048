// Photographs read with libpng, libjpeg(-turbo) and libtiff from bytes in
// memory, or from a stream as the decoder asks for them (ByteReader).
//
// libpng and libjpeg report errors by longjmp. Every call that may longjmp is
// made from a small C-style function (the *Step functions below) whose frame
// holds no object with a destructor; it returns false after the longjmp and
// the C++ caller throws. The libraries' structures live in a C-style state
// that a guard destroys on every way out. libtiff reports errors by return
// value and a per-handle handler.
#include "inputs/ImageFile.h"

#include "inputs/InputError.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>

// After <cstdio>: jpeglib.h uses FILE.
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

namespace {

// Rows are handed on in runs of at most this many.
constexpr int RunRows = 16;

constexpr bool LittleEndian = std::endian::native == std::endian::little;

// ---------------------------------------------------------------- common

// Pixels as megapixels, exactly: "300", "24.006", "0.000035".
std::string Megapixels(std::uint64_t Pixels)
{
    std::string Text = std::to_string(Pixels / 1000000);
    std::uint64_t Fraction = Pixels % 1000000;
    if (Fraction) {
        char Digits[8];
        std::snprintf(Digits, sizeof Digits, "%06llu", static_cast<unsigned long long>(Fraction));
        std::string Decimals(Digits);
        Decimals.erase(Decimals.find_last_not_of('0') + 1);
        Text += "." + Decimals;
    }
    return Text;
}

// A library's message on one line: control characters (libtiff's codecs
// break lines) as single spaces, none at either end.
std::string OneLine(std::string_view Message)
{
    std::string Line;
    for (char c : Message) {
        const bool Blank = static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ' ';
        if (!Blank)
            Line += c;
        else if (!Line.empty() && Line.back() != ' ')
            Line += ' ';
    }
    while (!Line.empty() && Line.back() == ' ')
        Line.pop_back();
    return Line;
}

// The format whose signature the bytes start with; a file shorter than the
// signature counts when what there is matches (it is then a truncated file of
// that format, which its decoder reports). Of a stream, only the signature's
// bytes are asked for (and kept for the decoder): what is no image is
// refused before any more is read.
ImageFormat FormatOf(std::string_view Name, InputBytes Bytes)
{
    std::uint8_t Start[8];
    std::size_t Size = 0;
    if (InputStream* Stream = Bytes.Stream()) {
        Size = Stream->Read(0, Start, sizeof Start, true);
    } else {
        const std::span<const std::uint8_t> Memory = Bytes.All();
        Size = std::min(sizeof Start, Memory.size());
        if (Size)
            std::memcpy(Start, Memory.data(), Size);
    }
    if (Size == 0)
        throw InputError::In(Name, "empty file");
    struct Signature {
        ImageFormat Format;
        std::string_view Bytes;
    };
    static constexpr Signature Signatures[] = {
        {ImageFormat::Png, {"\x89PNG\r\n\x1a\n", 8}},  // PNG 1.2, 12.12 PNG file signature
        {ImageFormat::Jpeg, {"\xff\xd8\xff", 3}},      // ITU-T T.81 B.1.1.3: SOI, then a marker
        {ImageFormat::Tiff, {"II*\0", 4}},             // TIFF 6.0 section 2: byte order and 42
        {ImageFormat::Tiff, {"MM\0*", 4}},
        {ImageFormat::Tiff, {"II+\0", 4}},  // BigTIFF: 43 in place of 42
        {ImageFormat::Tiff, {"MM\0+", 4}},
    };
    for (const Signature& s : Signatures) {
        const std::size_t n = std::min(s.Bytes.size(), Size);
        if (std::memcmp(s.Bytes.data(), Start, n) == 0)
            return s.Format;
    }
    throw InputError::In(Name, "not a PNG, JPEG or TIFF file");
}

// The checks every header passes before it is handed on.
void CheckHeader(std::string_view Name, std::uint64_t Width, std::uint64_t Height)
{
    const auto Size = std::to_string(Width) + " \u00d7 " + std::to_string(Height);
    if (Width == 0 || Height == 0)
        throw InputError::In(Name, "the image has no pixels (" + Size + ")");
    constexpr std::uint64_t Most = std::numeric_limits<int>::max();
    if (Width > Most || Height > Most)
        throw InputError::In(Name, Size + " pixels is too large");
}

void CheckPixelCount(std::string_view Name, const ImageInfo& Info, std::uint64_t MaxPixels)
{
    const std::uint64_t Pixels = std::uint64_t(Info.Width) * std::uint64_t(Info.Height);
    if (Pixels > MaxPixels)
        throw InputError::In(Name, std::to_string(Info.Width) + " \u00d7 " + std::to_string(Info.Height) +
                                       " pixels (" + Megapixels(Pixels) + " megapixels) is more than the limit of " +
                                       Megapixels(MaxPixels) + " megapixels (--max-pixels)");
}

std::size_t RowBytesOf(const ImageInfo& Info)
{
    return std::size_t(Info.Width) * std::size_t(Info.Channels) * std::size_t(Info.Bits / 8);
}

// Hands Count rows of Width pixels starting at Samples on in runs of at
// most RunRows.
void HandOn(const RowSink& Rows, const ImageInfo& Info, int Width, const std::uint8_t* Samples, int Count,
            std::size_t RowBytes)
{
    if (!Rows)
        return;
    for (int First = 0; First < Count; First += RunRows) {
        PixelRows Run;
        Run.Samples = Samples + std::size_t(First) * RowBytes;
        Run.Width = Width;
        Run.Count = std::min(RunRows, Count - First);
        Run.Channels = Info.Channels;
        Run.Bits = Info.Bits;
        Run.RowBytes = RowBytes;
        Rows(Run);
    }
}

// Where a run of Count rows is decoded: in the sink's room when it gives
// one, else in Band.
std::uint8_t* RunPlace(const RowRoom& Room, std::uint8_t* Band, std::size_t RowBytes, int Count)
{
    if (Room)
        if (std::uint8_t* Place = Room(RowBytes, Count))
            return Place;
    return Band;
}

// ---------------------------------------------------------------- reading

// What a stream (a pipe, a FIFO, a device) may give before the image data:
// the header is held, so that the image can be decoded after it was read.
constexpr std::uint64_t MostStreamHeader = std::uint64_t(64) << 20;

// After its header a stream may give MostStreamHeader more bytes and this
// many a pixel: four times the largest pixel a PNG stores (16-bit RGBA),
// ten times a JPEG's at its worst. A stream that goes on past that, however
// much it looks like an image, is refused, and none of it was held.
constexpr std::uint64_t StreamBytesPerPixel = 32;

// A decoder's input from the first byte on: bytes in memory, or a stream
// read as the decoder asks (what is read of it kept with Keep, so that a
// decoder after this one can start again). Reads do not throw, so that the
// libraries' callbacks can make them: a failure is kept, to be rethrown once
// the library has returned.
class ByteReader {
public:
    ByteReader(std::string_view Name, InputBytes Bytes, bool Keep) : FName(Name), FStream(Bytes.Stream()), FKeep(Keep)
    {
        if (!FStream)
            FMemory = Bytes.All();
    }

    bool IsStream() const { return FStream != nullptr; }
    std::span<const std::uint8_t> Memory() const { return FMemory; }
    std::uint64_t Position() const { return FPosition; }

    // A stream may give at most Limit bytes; one that has more is refused at
    // byte Limit because Why. Bytes in memory are not bounded.
    void Bound(std::uint64_t Limit, std::string Why)
    {
        FLimit = Limit;
        FWhy = std::move(Why);
    }

    // Copies up to Count bytes from the position on into Out and moves past
    // them: fewer at the end, none once a read has failed.
    std::size_t Read(std::uint8_t* Out, std::size_t Count) noexcept
    {
        if (FFailure)
            return 0;
        if (!FStream) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(Count, FMemory.size() - FPosition));
            if (n)
                std::memcpy(Out, FMemory.data() + FPosition, n);
            FPosition += n;
            return n;
        }
        try {
            const std::size_t Allowed =
                FPosition + Count <= FLimit ? Count : std::size_t(FLimit > FPosition ? FLimit - FPosition : 0);
            const std::size_t Got = Allowed ? FStream->Read(FPosition, Out, Allowed, FKeep) : 0;
            FPosition += Got;
            if (Got == Allowed && Allowed < Count) {
                std::uint8_t Next;
                if (FStream->Read(FPosition, &Next, 1, FKeep) == 1)
                    throw InputError::AtByte(FName, FLimit, FWhy);
            }
            return Got;
        } catch (...) {
            FFailure = std::current_exception();
            return 0;
        }
    }

    bool Failed() const noexcept { return bool(FFailure); }

    // Rethrows what made a read fail, if one did.
    void RethrowFailure() const
    {
        if (FFailure)
            std::rethrow_exception(FFailure);
    }

private:
    std::string_view FName;
    InputStream* FStream = nullptr;
    std::span<const std::uint8_t> FMemory;
    bool FKeep = false;
    std::uint64_t FPosition = 0;
    std::uint64_t FLimit = std::numeric_limits<std::uint64_t>::max();
    std::string FWhy;
    std::exception_ptr FFailure;
};

// The bound of a stream whose header ends at Position, as ByteReader::Bound
// takes it: before its rows (Info), or while the header is read.
void BoundStream(ByteReader& Reader, const ImageInfo* Info)
{
    if (!Info) {
        Reader.Bound(MostStreamHeader, "no image data in the first 64 MiB from the pipe or device");
        return;
    }
    const std::uint64_t Pixels = std::uint64_t(Info->Width) * std::uint64_t(Info->Height);
    const std::uint64_t Most = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t Allowed = Pixels > (Most - 2 * MostStreamHeader) / StreamBytesPerPixel
                                      ? Most
                                      : Reader.Position() + MostStreamHeader + Pixels * StreamBytesPerPixel;
    Reader.Bound(Allowed, "the pipe or device goes on past what a " + std::to_string(Info->Width) + " \u00d7 " +
                              std::to_string(Info->Height) + " image can take");
}

// ---------------------------------------------------------------- PNG

// An ICC profile in a PNG, inflated, is at most this long.
constexpr std::size_t MostIccBytes = std::size_t(64) << 20;

struct PngState {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ByteReader* Reader = nullptr;
    char Message[256] = {};
    char Warning[128] = {};  // the last warning
    // The chunk being read: where it starts (its length field), its length
    // and its type.
    std::uint64_t ChunkAt = 0;
    std::uint32_t ChunkLength = 0;
    char ChunkType[5] = {};
    bool InHeader = false;  // reading the chunks before the image data
    // The iCCP chunk before the image data, as stored, and where it starts;
    // where a second one starts (0: none); what libpng found wrong with one
    // that it dropped, and where.
    bool HasIccp = false;
    std::uint64_t IccpAt = 0;
    std::vector<std::uint8_t> Iccp;
    std::uint64_t SecondIccpAt = 0;
    char IccpFault[160] = {};
    std::uint64_t IccpFaultAt = 0;
};

void PngError(png_structp Png, png_const_charp Message)
{
    auto* State = static_cast<PngState*>(png_get_error_ptr(Png));
    // libpng names what is wrong with a header in a warning just before.
    if (std::strcmp(Message, "Invalid IHDR data") == 0 && State->Warning[0])
        std::snprintf(State->Message, sizeof State->Message, "%s (%s)", Message, State->Warning);
    else
        std::snprintf(State->Message, sizeof State->Message, "%s", Message);
    png_longjmp(Png, 1);
}

// Warnings (and benign errors, which libpng reports as warnings when reading)
// are not reported, as every viewer does; the last is kept for PngError. One
// about an iCCP chunk means that libpng dropped it (the only one, that it
// is larger than libpng reads a chunk): kept, for the header to be refused.
void PngWarning(png_structp Png, png_const_charp Message)
{
    auto* State = static_cast<PngState*>(png_get_error_ptr(Png));
    std::snprintf(State->Warning, sizeof State->Warning, "%s", Message);
    if (State->InHeader && std::strcmp(State->ChunkType, "iCCP") == 0 && !State->IccpFault[0]) {
        State->IccpFaultAt = State->ChunkAt;
        const png_alloc_size_t Most = png_get_chunk_malloc_max(Png);
        if (Most && State->ChunkLength > Most)
            std::snprintf(State->IccpFault, sizeof State->IccpFault,
                          "the chunk's %lu bytes are more than the %lu read of one chunk",
                          static_cast<unsigned long>(State->ChunkLength), static_cast<unsigned long>(Most));
        else
            std::snprintf(State->IccpFault, sizeof State->IccpFault, "%s",
                          std::strncmp(Message, "iCCP: ", 6) == 0 ? Message + 6 : Message);
    }
}

void PngRead(png_structp Png, png_bytep Out, png_size_t Count)
{
    auto* State = static_cast<PngState*>(png_get_io_ptr(Png));
    const bool ChunkHeader = (png_get_io_state(Png) & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_HDR;
    if (ChunkHeader)
        State->ChunkAt = State->Reader->Position();
    if (State->Reader->Read(Out, Count) < Count)
        png_error(Png, "unexpected end of file");
    if (ChunkHeader && Count == 8) {
        State->ChunkLength = png_get_uint_32(Out);
        std::memcpy(State->ChunkType, Out + 4, 4);
    }
}

// The iCCP chunk comes here as an unknown one, as stored, so that its
// faults are reported rather than the chunk dropped (libpng drops a profile
// it finds damaged, with a warning, and the image would be read as sRGB):
// the first before the image data is kept. Every other unknown chunk is
// dropped here, but a critical one is left unhandled, which libpng refuses.
int PngChunk(png_structp Png, png_unknown_chunkp Chunk)
{
    auto* State = static_cast<PngState*>(png_get_user_chunk_ptr(Png));
    if (std::memcmp(Chunk->name, "iCCP", 4) != 0)
        return (Chunk->name[0] & 0x20) ? 1 : 0;  // ancillary: lower case first
    if (!State->InHeader)
        return 1;  // after the image data, too late to say how the pixels look
    if (State->HasIccp) {
        if (!State->SecondIccpAt)
            State->SecondIccpAt = State->ChunkAt;
        return 1;
    }
    State->HasIccp = true;
    State->IccpAt = State->ChunkAt;
    try {
        State->Iccp.assign(Chunk->data, Chunk->data + Chunk->size);
    } catch (const std::bad_alloc&) {
        return -1;  // libpng's "error in user chunk"
    }
    return 1;
}

// Reads the chunks up to the image data and sets the transformations that give
// 1 or 3 channels of 8 or 16 bits; the rows of an interlaced image are
// deinterlaced unless Passes.
bool PngHeaderStep(PngState* S, bool Passes)
{
    if (setjmp(png_jmpbuf(S->Png)))
        return false;
    S->InHeader = true;
    png_read_info(S->Png, S->Info);
    S->InHeader = false;
    const int ColourType = png_get_color_type(S->Png, S->Info);
    const int Depth = png_get_bit_depth(S->Png, S->Info);
    if (ColourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(S->Png);
    if ((ColourType == PNG_COLOR_TYPE_GRAY) && Depth < 8)
        png_set_expand_gray_1_2_4_to_8(S->Png);
    png_set_strip_alpha(S->Png);
    if (Depth == 16 && LittleEndian)
        png_set_swap(S->Png);
    if (!Passes)
        png_set_interlace_handling(S->Png);
    png_read_update_info(S->Png, S->Info);
    return true;
}

// Decodes the rows of a non-interlaced image into Band (or the sink's room),
// RunRows at a time, handing each run on, then reads the chunks after the
// image data.
bool PngRowsStep(PngState* S, const ImageInfo* Info, std::uint8_t* Band, std::size_t RowBytes, const RowSink* Rows,
                 const RowRoom* Room)
{
    if (setjmp(png_jmpbuf(S->Png)))
        return false;
    for (int Row = 0; Row < Info->Height; Row += RunRows) {
        const int Count = std::min(RunRows, Info->Height - Row);
        std::uint8_t* const Into = RunPlace(*Room, Band, RowBytes, Count);
        for (int i = 0; i < Count; ++i)
            png_read_row(S->Png, Into + std::size_t(i) * RowBytes, nullptr);
        HandOn(*Rows, *Info, Info->Width, Into, Count, RowBytes);
    }
    png_read_end(S->Png, nullptr);
    return true;
}

// Decodes an interlaced image pass by pass, each of Adam7's seven reduced
// images in turn (a pass without pixels has no rows, which libpng skips
// too), RunRows rows at a time into Band, handing each run on as rows as
// wide as the pass. libpng writes a whole row of the image's width each
// time (the pass's pixels first), so each of Band's rows is RowBytes long.
bool PngPassesStep(PngState* S, const ImageInfo* Info, std::uint8_t* Band, std::size_t RowBytes, const RowSink* Rows)
{
    if (setjmp(png_jmpbuf(S->Png)))
        return false;
    const png_uint_32 Width = png_uint_32(Info->Width), Height = png_uint_32(Info->Height);
    for (int Pass = 0; Pass < PNG_INTERLACE_ADAM7_PASSES; ++Pass) {
        const png_uint_32 Columns = PNG_PASS_COLS(Width, Pass);
        const png_uint_32 PassRows = PNG_PASS_ROWS(Height, Pass);
        if (Columns == 0 || PassRows == 0)
            continue;
        for (png_uint_32 Row = 0; Row < PassRows; Row += RunRows) {
            const int Count = int(std::min<png_uint_32>(RunRows, PassRows - Row));
            for (int i = 0; i < Count; ++i)
                png_read_row(S->Png, Band + std::size_t(i) * RowBytes, nullptr);
            HandOn(*Rows, *Info, int(Columns), Band, Count, RowBytes);
        }
    }
    png_read_end(S->Png, nullptr);
    return true;
}

// Decodes an interlaced image whole (its last pass completes the first row).
bool PngImageStep(PngState* S, png_bytepp RowPointers)
{
    if (setjmp(png_jmpbuf(S->Png)))
        return false;
    png_read_image(S->Png, RowPointers);
    png_read_end(S->Png, nullptr);
    return true;
}

// Ends zlib's inflating on every way out.
struct Inflater {
    z_stream Stream{};
    bool Started = false;
    ~Inflater()
    {
        if (Started)
            inflateEnd(&Stream);
    }
};

// The ICC profile of an iCCP chunk (PNG 1.2, 4.2.2.4: a name of 1 to 79
// bytes, a zero byte, the compression method 0 and the zlib stream of the
// profile) whose length field is at byte At. Every fault refuses the image
// with the byte it is found at; whether the profile itself is sound is for
// DeviceColour to say, as for the profile of a JPEG or a TIFF.
std::vector<std::uint8_t> IccpProfile(std::string_view Name, const std::vector<std::uint8_t>& Chunk, std::uint64_t At)
{
    const std::uint64_t DataAt = At + 8;
    const std::uint64_t EndAt = DataAt + Chunk.size();
    const auto Refuse = [&](std::uint64_t Where, const std::string& Why) {
        return InputError::AtByte(Name, Where, "iCCP: " + Why);
    };
    const auto NameEnd =
        std::find(Chunk.begin(), Chunk.begin() + std::ptrdiff_t(std::min<std::size_t>(Chunk.size(), 80)), 0);
    const std::size_t NameLength = std::size_t(NameEnd - Chunk.begin());
    if (NameLength == 0 || NameLength > 79 || NameLength == Chunk.size())
        throw Refuse(DataAt, "the profile's name is empty, unended or longer than 79 bytes");
    if (NameLength + 1 == Chunk.size())
        throw Refuse(EndAt, "the chunk ends before its compression method");
    const int Method = Chunk[NameLength + 1];
    if (Method != 0)
        throw Refuse(DataAt + NameLength + 1,
                     "compression method " + std::to_string(Method) + " is not zlib's deflate (0)");
    const std::size_t First = NameLength + 2;
    const std::uint64_t StreamAt = DataAt + First;

    Inflater z;
    if (inflateInit(&z.Stream) != Z_OK)
        throw Refuse(At, "not enough memory to inflate the profile");
    z.Started = true;
    z.Stream.next_in = const_cast<Bytef*>(Chunk.data() + First);
    z.Stream.avail_in = uInt(Chunk.size() - First);
    std::vector<std::uint8_t> Profile;
    for (;;) {
        if (z.Stream.avail_out == 0) {
            const std::size_t Done = Profile.size();
            if (Done == MostIccBytes)
                throw Refuse(At, "the profile is larger than 64 MiB");
            Profile.resize(std::min(MostIccBytes, std::max<std::size_t>(2 * Done, 64 * 1024)));
            z.Stream.next_out = Profile.data() + Done;
            z.Stream.avail_out = uInt(Profile.size() - Done);
        }
        const int Result = inflate(&z.Stream, Z_NO_FLUSH);
        if (Result == Z_STREAM_END)
            break;
        // The place: the last byte zlib took when it found the fault.
        if (Result == Z_DATA_ERROR || Result == Z_NEED_DICT)
            throw Refuse(StreamAt + (z.Stream.total_in ? z.Stream.total_in - 1 : 0),
                         std::string("the compressed profile is damaged (") +
                             (Result == Z_NEED_DICT ? "it asks for a preset dictionary"
                              : z.Stream.msg        ? z.Stream.msg
                                                    : "zlib cannot inflate it") +
                             ")");
        if (Result == Z_MEM_ERROR)
            throw Refuse(At, "not enough memory to inflate the profile");
        if (z.Stream.avail_in == 0 && z.Stream.avail_out > 0)
            throw Refuse(EndAt, "the compressed profile is cut short after " + std::to_string(z.Stream.total_out) +
                                    " bytes of the profile");
    }
    // Bytes after the end of the zlib stream are left, as libpng leaves them.
    Profile.resize(z.Stream.total_out);
    return Profile;
}

class PngDecoder {
public:
    PngDecoder(std::string_view Name, InputBytes Bytes, bool Keep) : FName(Name), FReader(Name, Bytes, Keep)
    {
        FState.Reader = &FReader;
        BoundStream(FReader, nullptr);
        FState.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &FState, PngError, PngWarning);
        if (FState.Png)
            FState.Info = png_create_info_struct(FState.Png);
        if (!FState.Info) {
            png_destroy_read_struct(&FState.Png, nullptr, nullptr);
            throw InputError::In(FName, "not enough memory for the PNG decoder");
        }
        png_set_read_fn(FState.Png, &FState, PngRead);
        // A damaged ancillary chunk (an iCCP with a bad CRC) is an error, as a
        // damaged critical one is by default.
        png_set_crc_action(FState.Png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
        static const png_byte Iccp[] = "iCCP";
        png_set_keep_unknown_chunks(FState.Png, PNG_HANDLE_CHUNK_ALWAYS, Iccp, 1);
        png_set_read_user_chunk_fn(FState.Png, &FState, PngChunk);
    }
    ~PngDecoder() { png_destroy_read_struct(&FState.Png, &FState.Info, nullptr); }
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    // With Passes, the rows of an interlaced image are to be read pass by
    // pass (ReadRows with a sink that takes them in any order).
    ImageInfo ReadHeader(bool Passes = false)
    {
        if (!PngHeaderStep(&FState, Passes))
            Fail();
        png_uint_32 Width = 0, Height = 0;
        int Depth = 0, ColourType = 0;
        png_get_IHDR(FState.Png, FState.Info, &Width, &Height, &Depth, &ColourType, nullptr, nullptr, nullptr);
        CheckHeader(FName, Width, Height);
        ImageInfo Info;
        Info.Format = ImageFormat::Png;
        Info.Width = int(Width);
        Info.Height = int(Height);
        Info.Channels = (ColourType & PNG_COLOR_MASK_COLOR) ? 3 : 1;
        Info.Bits = Depth == 16 ? 16 : 8;
        if (FState.IccpFault[0])
            throw InputError::AtByte(FName, FState.IccpFaultAt, std::string("iCCP: ") + FState.IccpFault);
        if (FState.HasIccp) {
            Info.IccProfile = IccpProfile(FName, FState.Iccp, FState.IccpAt);
            std::vector<std::uint8_t>().swap(FState.Iccp);
        }
        if (FState.SecondIccpAt)
            throw InputError::AtByte(FName, FState.SecondIccpAt,
                                     "iCCP: a second ICC profile (a PNG holds one at most)");
        if (png_get_channels(FState.Png, FState.Info) != Info.Channels ||
            png_get_rowbytes(FState.Png, FState.Info) != RowBytesOf(Info))
            throw InputError::In(FName, "unexpected PNG row layout after the transformations");
        return Info;
    }

    void ReadRows(const ImageInfo& Info, const RowSink& Rows, const RowRoom& Room)
    {
        BoundStream(FReader, &Info);
        const std::size_t RowBytes = RowBytesOf(Info);
        const bool Interlaced = png_get_interlace_type(FState.Png, FState.Info) != PNG_INTERLACE_NONE;
        if (!Interlaced || Rows.InAnyOrder()) {
            std::vector<std::uint8_t> Band(RowBytes * RunRows);
            if (!(Interlaced ? PngPassesStep(&FState, &Info, Band.data(), RowBytes, &Rows)
                             : PngRowsStep(&FState, &Info, Band.data(), RowBytes, &Rows, &Room)))
                Fail();
            return;
        }
        std::vector<std::uint8_t> Image;
        std::vector<png_bytep> RowPointers;
        try {
            Image.resize(RowBytes * std::size_t(Info.Height));
            RowPointers.resize(std::size_t(Info.Height));
        } catch (const std::bad_alloc&) {
            char Text[160];
            std::snprintf(Text, sizeof Text, "not enough memory for the interlaced %d \u00d7 %d image (%.0f MiB)",
                          Info.Width, Info.Height, double(RowBytes) * Info.Height / (1 << 20));
            throw InputError::In(FName, Text);
        }
        for (std::size_t i = 0; i < RowPointers.size(); ++i)
            RowPointers[i] = Image.data() + i * RowBytes;
        if (!PngImageStep(&FState, RowPointers.data()))
            Fail();
        HandOn(Rows, Info, Info.Width, Image.data(), Info.Height, RowBytes);
    }

private:
    [[noreturn]] void Fail() const
    {
        FReader.RethrowFailure();
        throw InputError::AtByte(FName, FReader.Position(), OneLine(FState.Message));
    }

    std::string_view FName;
    ByteReader FReader;
    PngState FState;
};

// ---------------------------------------------------------------- JPEG

// Far more scans than any encoder writes (a progressive JPEG has about 10);
// a file with more is damaged or made to make the decoder spin.
constexpr int MostJpegScans = 1000;

struct JpegState {
    jpeg_decompress_struct Decompress;
    jpeg_error_mgr Errors;
    jpeg_source_mgr Source;
    jpeg_progress_mgr Progress;
    std::jmp_buf Jump;
    bool Created = false;
    ByteReader* Reader = nullptr;
    // A stream is read into Buffer a block at a time; bytes in memory are
    // the source's buffer from the start.
    std::unique_ptr<std::uint8_t[]> Buffer;
    bool AtEnd = false;
    JOCTET* Icc = nullptr;  // malloc'd by jpeg_read_icc_profile
    unsigned int IccLength = 0;
    char Message[JMSG_LENGTH_MAX + 32] = {};
};

JpegState* StateOf(j_common_ptr Common) { return static_cast<JpegState*>(Common->client_data); }

void JpegErrorExit(j_common_ptr Common)
{
    JpegState* S = StateOf(Common);
    (*Common->err->format_message)(Common, S->Message);
    std::longjmp(S->Jump, 1);
}

// libjpeg goes on after these warnings with made-up data (grey blocks, a
// fake end of image); a damaged or truncated file is an error here.
bool FatalWarning(int Code)
{
    switch (Code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_ICC:
        return true;
    default:  // an unknown JFIF version or Adobe transform, stray bytes between markers
        return false;
    }
}

void JpegMessage(j_common_ptr Common, int Level)
{
    if (Level < 0 && FatalWarning(Common->err->msg_code))
        JpegErrorExit(Common);
}

void JpegOutputMessage(j_common_ptr) {}

void JpegInitSource(j_decompress_ptr) {}

// Bytes of a stream read into JpegState::Buffer at a time.
constexpr std::size_t JpegBlock = 64 * 1024;

boolean JpegFillInput(j_decompress_ptr Decompress)
{
    static const JOCTET EndOfImage[2] = {0xFF, JPEG_EOI};
    JpegState* S = StateOf(reinterpret_cast<j_common_ptr>(Decompress));
    if (S->Buffer) {
        if (const std::size_t Got = S->Reader->Read(S->Buffer.get(), JpegBlock)) {
            Decompress->src->next_input_byte = S->Buffer.get();
            Decompress->src->bytes_in_buffer = Got;
            return TRUE;
        }
        if (S->Reader->Failed())
            std::longjmp(S->Jump, 1);  // the reader's failure is rethrown
    }
    // The end of the file (bytes in memory were all in the buffer from the
    // start).
    S->AtEnd = true;
    Decompress->src->next_input_byte = EndOfImage;
    Decompress->src->bytes_in_buffer = 2;
    WARNMS(Decompress, JWRN_JPEG_EOF);
    return TRUE;
}

void JpegSkipInput(j_decompress_ptr Decompress, long Count)
{
    jpeg_source_mgr* Source = Decompress->src;
    while (Count > 0 && std::size_t(Count) > Source->bytes_in_buffer) {
        Count -= long(Source->bytes_in_buffer);
        JpegFillInput(Decompress);
    }
    if (Count > 0) {
        Source->next_input_byte += Count;
        Source->bytes_in_buffer -= std::size_t(Count);
    }
}

void JpegTermSource(j_decompress_ptr) {}

void JpegProgress(j_common_ptr Common)
{
    auto* Decompress = reinterpret_cast<j_decompress_ptr>(Common);
    if (Decompress->input_scan_number > MostJpegScans) {
        JpegState* S = StateOf(Common);
        std::snprintf(S->Message, sizeof S->Message, "more than %d scans", MostJpegScans);
        std::longjmp(S->Jump, 1);
    }
}

bool JpegCreateStep(JpegState* S)
{
    if (setjmp(S->Jump))
        return false;
    jpeg_create_decompress(&S->Decompress);
    S->Created = true;
    return true;
}

bool JpegHeaderStep(JpegState* S)
{
    if (setjmp(S->Jump))
        return false;
    jpeg_save_markers(&S->Decompress, JPEG_APP0 + 2, 0xFFFF);  // ICC profiles (ICC.1 B.4: APP2)
    jpeg_read_header(&S->Decompress, TRUE);
    if (!jpeg_read_icc_profile(&S->Decompress, &S->Icc, &S->IccLength)) {
        S->Icc = nullptr;
        S->IccLength = 0;
    }
    return true;
}

// Decodes into Band (or the sink's room), RunRows rows at a time, handing
// each run on.
bool JpegRowsStep(JpegState* S, const ImageInfo* Info, std::uint8_t* Band, std::size_t RowBytes, const RowSink* Rows,
                  const RowRoom* Room)
{
    if (setjmp(S->Jump))
        return false;
    jpeg_decompress_struct* d = &S->Decompress;
    d->out_color_space = Info->Channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(d);
    JSAMPROW Pointers[RunRows];
    while (d->output_scanline < d->output_height) {
        const int Rest = int(std::min<JDIMENSION>(JDIMENSION(RunRows), d->output_height - d->output_scanline));
        std::uint8_t* const Into = RunPlace(*Room, Band, RowBytes, Rest);
        for (int i = 0; i < Rest; ++i)
            Pointers[i] = Into + std::size_t(i) * RowBytes;
        int Count = 0;
        while (Count < Rest) {
            const JDIMENSION Got = jpeg_read_scanlines(d, Pointers + Count, JDIMENSION(Rest - Count));
            if (Got == 0) {  // only a suspending source stops short, and this one does not suspend
                std::snprintf(S->Message, sizeof S->Message, "the decoder stopped at row %u", d->output_scanline);
                return false;
            }
            Count += int(Got);
        }
        HandOn(*Rows, *Info, Info->Width, Into, Count, RowBytes);
    }
    jpeg_finish_decompress(d);
    return true;
}

class JpegDecoder {
public:
    JpegDecoder(std::string_view Name, InputBytes Bytes, bool Keep)
        : FName(Name), FReader(Name, Bytes, Keep), FState(std::make_unique<JpegState>())
    {
        JpegState* S = FState.get();
        S->Reader = &FReader;
        BoundStream(FReader, nullptr);
        if (FReader.IsStream())
            S->Buffer = std::make_unique<std::uint8_t[]>(JpegBlock);
        S->Decompress.err = jpeg_std_error(&S->Errors);
        S->Errors.error_exit = JpegErrorExit;
        S->Errors.emit_message = JpegMessage;
        S->Errors.output_message = JpegOutputMessage;
        S->Decompress.client_data = S;
        if (!JpegCreateStep(S))
            Fail();
        S->Source.init_source = JpegInitSource;
        S->Source.fill_input_buffer = JpegFillInput;
        S->Source.skip_input_data = JpegSkipInput;
        S->Source.resync_to_restart = jpeg_resync_to_restart;
        S->Source.term_source = JpegTermSource;
        S->Source.next_input_byte = FReader.Memory().data();
        S->Source.bytes_in_buffer = FReader.Memory().size();
        S->Decompress.src = &S->Source;
        S->Progress.progress_monitor = JpegProgress;
        S->Decompress.progress = &S->Progress;
    }
    ~JpegDecoder()
    {
        if (FState->Created)
            jpeg_destroy_decompress(&FState->Decompress);
        std::free(FState->Icc);
    }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    ImageInfo ReadHeader(bool = false)
    {
        JpegState* S = FState.get();
        if (!JpegHeaderStep(S))
            Fail();
        const jpeg_decompress_struct& d = S->Decompress;
        if (d.jpeg_color_space == JCS_CMYK)
            throw InputError::In(FName, "CMYK JPEG is not supported (only RGB and grey)");
        if (d.jpeg_color_space == JCS_YCCK)
            throw InputError::In(FName, "YCCK (CMYK) JPEG is not supported (only RGB and grey)");
        CheckHeader(FName, d.image_width, d.image_height);
        ImageInfo Info;
        Info.Format = ImageFormat::Jpeg;
        Info.Width = int(d.image_width);
        Info.Height = int(d.image_height);
        Info.Channels = d.jpeg_color_space == JCS_GRAYSCALE ? 1 : 3;
        Info.Bits = 8;
        if (S->Icc)
            Info.IccProfile.assign(S->Icc, S->Icc + S->IccLength);
        return Info;
    }

    void ReadRows(const ImageInfo& Info, const RowSink& Rows, const RowRoom& Room)
    {
        // From here on a stream may give what the image can take, counted
        // from the bytes read so far (the source's buffer included).
        BoundStream(FReader, &Info);
        const std::size_t RowBytes = RowBytesOf(Info);
        std::vector<std::uint8_t> Band(RowBytes * RunRows);
        if (!JpegRowsStep(FState.get(), &Info, Band.data(), RowBytes, &Rows, &Room))
            Fail();
    }

private:
    // The place: how far the decoder had read in the file.
    [[noreturn]] void Fail() const
    {
        FReader.RethrowFailure();
        const JpegState& S = *FState;
        const std::uint64_t Given = FReader.IsStream() ? FReader.Position() : FReader.Memory().size();
        const std::uint64_t Offset = S.AtEnd ? Given : Given - S.Source.bytes_in_buffer;
        throw InputError::AtByte(FName, Offset, OneLine(S.Message));
    }

    std::string_view FName;
    ByteReader FReader;
    std::unique_ptr<JpegState> FState;
};

// ---------------------------------------------------------------- TIFF

// No one allocation of libtiff's for one image may be larger (its directory
// arrays, a strip or tile's buffer); a larger one is a damaged file.
constexpr tmsize_t MostTiffAllocation = tmsize_t(256) << 20;

// The memory a TIFF handle reads, and the last error libtiff reported (some
// of its errors are not fatal: it goes on, and what fails later reports its
// own); it is cleared before each call whose failure is reported.
struct TiffSource {
    const std::uint8_t* Data = nullptr;
    std::uint64_t Size = 0;
    std::uint64_t Position = 0;
    char Message[256] = {};
};

tmsize_t TiffRead(thandle_t Handle, void* Out, tmsize_t Count)
{
    auto* S = static_cast<TiffSource*>(Handle);
    if (Count < 0 || S->Position >= S->Size)
        return 0;
    const std::uint64_t n = std::min<std::uint64_t>(std::uint64_t(Count), S->Size - S->Position);
    std::memcpy(Out, S->Data + S->Position, std::size_t(n));
    S->Position += n;
    return tmsize_t(n);
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t TiffSeek(thandle_t Handle, toff_t Offset, int Whence)
{
    auto* S = static_cast<TiffSource*>(Handle);
    std::uint64_t Base = 0;
    if (Whence == SEEK_CUR)
        Base = S->Position;
    else if (Whence == SEEK_END)
        Base = S->Size;
    else if (Whence != SEEK_SET)
        return toff_t(-1);
    if (Offset > std::numeric_limits<std::uint64_t>::max() - Base)
        return toff_t(-1);
    S->Position = Base + Offset;
    return S->Position;
}

int TiffClose(thandle_t) { return 0; }

toff_t TiffSize(thandle_t Handle) { return static_cast<TiffSource*>(Handle)->Size; }

// The bytes are already in memory: libtiff reads strips and tiles in place.
int TiffMap(thandle_t Handle, void** Base, toff_t* Size)
{
    auto* S = static_cast<TiffSource*>(Handle);
    *Base = const_cast<std::uint8_t*>(S->Data);
    *Size = S->Size;
    return 1;
}

void TiffUnmap(thandle_t, void*, toff_t) {}

int TiffError(TIFF*, void* User, const char*, const char* Format, va_list Arguments)
{
    auto* S = static_cast<TiffSource*>(User);
    std::vsnprintf(S->Message, sizeof S->Message, Format, Arguments);
    return 1;  // handled: libtiff's global handler (standard error) is not called
}

int TiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* Tiff) const { TIFFClose(Tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// How the samples of a TIFF are laid out and handed on.
struct TiffLayout {
    std::uint16_t SamplesPerPixel = 1;
    bool Separate = false;  // one plane a sample
    bool Tiled = false;
    bool Invert = false;  // MINISWHITE
};

const char* PhotometricName(std::uint16_t Photometric)
{
    switch (Photometric) {
    case PHOTOMETRIC_PALETTE: return "palette";
    case PHOTOMETRIC_MASK: return "transparency mask";
    case PHOTOMETRIC_SEPARATED: return "separated (CMYK)";
    case PHOTOMETRIC_YCBCR: return "YCbCr without JPEG compression";
    case PHOTOMETRIC_CIELAB: return "CIE L*a*b*";
    case PHOTOMETRIC_ICCLAB: return "ICC L*a*b*";
    case PHOTOMETRIC_ITULAB: return "ITU L*a*b*";
    case PHOTOMETRIC_CFA: return "colour filter array";
    case PHOTOMETRIC_LOGL: return "LogL";
    case PHOTOMETRIC_LOGLUV: return "LogLuv";
    default: return nullptr;
    }
}

// Interleaves the first Channels samples of each pixel of a row of planes
// (Planes[c] with stride Stride samples a pixel) into Out, inverting them
// when asked.
template <typename Sample>
void Interleave(const std::uint8_t* const* Planes, int Stride, int Channels, int Width, bool Invert, std::uint8_t* Out)
{
    constexpr Sample Full = std::numeric_limits<Sample>::max();
    const std::size_t Step = std::size_t(Stride) * sizeof(Sample), OutStep = std::size_t(Channels) * sizeof(Sample);
    for (int c = 0; c < Channels; ++c) {
        const std::uint8_t* From = Planes[c];
        std::uint8_t* To = Out + std::size_t(c) * sizeof(Sample);
        for (int x = 0; x < Width; ++x, From += Step, To += OutStep) {
            Sample v;
            std::memcpy(&v, From, sizeof v);
            if (Invert)
                v = Sample(Full - v);
            std::memcpy(To, &v, sizeof v);
        }
    }
}

class TiffDecoder {
public:
    // libtiff seeks where a file's directory and strips say: a stream is
    // read whole first (InputBytes::All, within its limit).
    TiffDecoder(std::string_view Name, InputBytes Bytes, bool) : FName(Name)
    {
        const std::span<const std::uint8_t> All = Bytes.All();
        FSource.Data = All.data();
        FSource.Size = All.size();
        FTiff = Open(FSource);
    }

    ImageInfo ReadHeader(bool = false)
    {
        TIFF* t = FTiff.get();
        std::uint32_t Width = 0, Height = 0;
        std::uint16_t Bits = 1, Format = SAMPLEFORMAT_UINT, Planar = PLANARCONFIG_CONTIG;
        std::uint16_t Photometric = 0, Compression = COMPRESSION_NONE;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &Width);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &Height);
        TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &Bits);
        TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &FLayout.SamplesPerPixel);
        TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &Format);
        TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &Planar);
        TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &Compression);
        if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &Photometric))
            throw InputError::In(FName, "the TIFF does not say what its samples are (no PhotometricInterpretation)");
        if (Format == SAMPLEFORMAT_IEEEFP)
            throw InputError::In(FName, "floating-point TIFF samples are not supported (only 8 or 16-bit integers)");
        if (Format != SAMPLEFORMAT_UINT && Format != SAMPLEFORMAT_VOID)
            throw InputError::In(FName, "signed or complex TIFF samples are not supported (only 8 or 16-bit unsigned)");
        int Channels = 0;
        if (Photometric == PHOTOMETRIC_MINISBLACK || Photometric == PHOTOMETRIC_MINISWHITE)
            Channels = 1;
        else if (Photometric == PHOTOMETRIC_RGB)
            Channels = 3;
        else if (Photometric == PHOTOMETRIC_YCBCR && Compression == COMPRESSION_JPEG && Bits == 8 &&
                 Planar == PLANARCONFIG_CONTIG) {
            // The JPEG codec converts to RGB itself (and upsamples the chroma).
            FSource.Message[0] = 0;
            if (!TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
                Fail("cannot convert the JPEG-compressed YCbCr TIFF to RGB");
            Channels = 3;
        } else if (const char* Model = PhotometricName(Photometric))
            throw InputError::In(FName, std::string(Model) + " TIFF is not supported (only grey or RGB)");
        else
            throw InputError::In(FName, "TIFF photometric interpretation " + std::to_string(Photometric) +
                                            " is not supported (only grey or RGB)");
        if (Bits != 8 && Bits != 16)
            throw InputError::In(FName,
                                 std::to_string(Bits) + "-bit TIFF samples are not supported (only 8 or 16 bits)");
        if (FLayout.SamplesPerPixel < Channels)
            throw InputError::In(FName, std::to_string(FLayout.SamplesPerPixel) + " samples a pixel are too few for " +
                                            (Channels == 3 ? "RGB" : "grey"));
        CheckHeader(FName, Width, Height);
        FLayout.Separate = Planar == PLANARCONFIG_SEPARATE && FLayout.SamplesPerPixel > 1;
        FLayout.Tiled = TIFFIsTiled(t);
        FLayout.Invert = Photometric == PHOTOMETRIC_MINISWHITE;
        ImageInfo Info;
        Info.Format = ImageFormat::Tiff;
        Info.Width = int(Width);
        Info.Height = int(Height);
        Info.Channels = Channels;
        Info.Bits = Bits;
        std::uint32_t ProfileLength = 0;
        void* Profile = nullptr;
        if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &ProfileLength, &Profile) && Profile) {
            const auto* p = static_cast<const std::uint8_t*>(Profile);
            Info.IccProfile.assign(p, p + ProfileLength);
        }
        return Info;
    }

    void ReadRows(const ImageInfo& Info, const RowSink& Rows, const RowRoom& Room)
    {
        if (FLayout.Tiled)
            ReadTiles(Info, Rows);
        else
            ReadScanlines(Info, Rows, Room);
    }

private:
    TiffHandle Open(TiffSource& Source)
    {
        TIFFOpenOptions* Options = TIFFOpenOptionsAlloc();
        if (!Options)
            throw InputError::In(FName, "not enough memory for the TIFF decoder");
        TIFFOpenOptionsSetErrorHandlerExtR(Options, TiffError, &Source);
        TIFFOpenOptionsSetWarningHandlerExtR(Options, TiffWarning, &Source);
        TIFFOpenOptionsSetMaxSingleMemAlloc(Options, MostTiffAllocation);
        const std::string Name(FName);
        TIFF* Tiff = TIFFClientOpenExt(Name.c_str(), "r", &Source, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                       TiffSize, TiffMap, TiffUnmap, Options);
        TIFFOpenOptionsFree(Options);
        if (!Tiff)
            Fail(Source, "cannot read the TIFF header or its first image directory");
        return TiffHandle(Tiff);
    }

    [[noreturn]] void Fail(const TiffSource& Source, const char* Otherwise) const
    {
        throw InputError::In(FName, OneLine(Source.Message[0] ? Source.Message : Otherwise));
    }
    [[noreturn]] void Fail(const char* Otherwise) const { Fail(FSource, Otherwise); }

    // The bytes of one sample.
    int SampleBytes(const ImageInfo& Info) const { return Info.Bits / 8; }

    void Convert(const ImageInfo& Info, const std::uint8_t* const* Planes, int Stride, int Width,
                 std::uint8_t* Out) const
    {
        if (Info.Bits == 16)
            Interleave<std::uint16_t>(Planes, Stride, Info.Channels, Width, FLayout.Invert, Out);
        else
            Interleave<std::uint8_t>(Planes, Stride, Info.Channels, Width, FLayout.Invert, Out);
    }

    // Strips, read a row at a time: with one handle a plane for separate
    // planes, so that every handle reads its plane in order.
    void ReadScanlines(const ImageInfo& Info, const RowSink& Rows, const RowRoom& Room)
    {
        const std::size_t RowBytes = RowBytesOf(Info);
        const int Planes = FLayout.Separate ? Info.Channels : 1;
        // Further handles, each with its own source and messages.
        std::vector<std::unique_ptr<TiffSource>> Sources;
        std::vector<TiffHandle> Handles;
        Handles.push_back(std::move(FTiff));
        for (int p = 1; p < Planes; ++p) {
            Sources.push_back(std::make_unique<TiffSource>(FSource));
            Sources.back()->Position = 0;
            Sources.back()->Message[0] = 0;
            Handles.push_back(Open(*Sources.back()));
        }
        std::vector<TiffSource*> AllSources = {&FSource};
        for (const auto& Source : Sources)
            AllSources.push_back(Source.get());
        const auto SourceOf = [&](int p) -> const TiffSource& { return *AllSources[std::size_t(p)]; };
        FSource.Message[0] = 0;
        const tmsize_t ScanlineSize = TIFFScanlineSize(Handles[0].get());
        const std::size_t Stored = FLayout.Separate ? std::size_t(Info.Width) * std::size_t(SampleBytes(Info))
                                                    : std::size_t(Info.Width) * FLayout.SamplesPerPixel *
                                                          std::size_t(SampleBytes(Info));
        if (ScanlineSize <= 0 || std::size_t(ScanlineSize) < Stored || ScanlineSize > MostTiffAllocation)
            Fail("the TIFF's rows have an unexpected size");
        const bool Direct = !FLayout.Separate && !FLayout.Invert && FLayout.SamplesPerPixel == Info.Channels &&
                            std::size_t(ScanlineSize) == RowBytes;
        std::vector<std::uint8_t> Band(RowBytes * RunRows);
        std::vector<std::uint8_t> Scanlines(Direct ? 0 : std::size_t(ScanlineSize) * std::size_t(Planes));
        for (int Row = 0; Row < Info.Height; Row += RunRows) {
            const int Count = std::min(RunRows, Info.Height - Row);
            std::uint8_t* const Into = RunPlace(Room, Band.data(), RowBytes, Count);
            for (int i = 0; i < Count; ++i) {
                std::uint8_t* Out = Into + std::size_t(i) * RowBytes;
                const std::uint32_t y = std::uint32_t(Row + i);
                for (TiffSource* Source : AllSources)
                    Source->Message[0] = 0;
                if (Direct) {
                    if (TIFFReadScanline(Handles[0].get(), Out, y, 0) < 0)
                        Fail(SourceOf(0), ("cannot read row " + std::to_string(y)).c_str());
                    continue;
                }
                const std::uint8_t* From[3] = {};
                for (int p = 0; p < Planes; ++p) {
                    std::uint8_t* Line = Scanlines.data() + std::size_t(p) * std::size_t(ScanlineSize);
                    if (TIFFReadScanline(Handles[std::size_t(p)].get(), Line, y, std::uint16_t(p)) < 0)
                        Fail(SourceOf(p), ("cannot read row " + std::to_string(y)).c_str());
                    From[p] = Line;
                }
                if (!FLayout.Separate)
                    for (int c = 1; c < Info.Channels; ++c)
                        From[c] = From[0] + std::size_t(c) * std::size_t(SampleBytes(Info));
                Convert(Info, From, FLayout.Separate ? 1 : FLayout.SamplesPerPixel, Info.Width, Out);
            }
            HandOn(Rows, Info, Info.Width, Into, Count, RowBytes);
        }
    }

    // Tiles, a row of tiles at a time, each tile copied into its place in a
    // band of the tiles' height.
    void ReadTiles(const ImageInfo& Info, const RowSink& Rows)
    {
        TIFF* t = FTiff.get();
        std::uint32_t TileWidth = 0, TileHeight = 0;
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &TileWidth);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &TileHeight);
        FSource.Message[0] = 0;
        const tmsize_t TileSize = TIFFTileSize(t);
        const std::size_t Sample = std::size_t(SampleBytes(Info));
        const std::size_t PixelSamples = FLayout.Separate ? 1 : FLayout.SamplesPerPixel;
        if (TileWidth == 0 || TileHeight == 0 || TileSize <= 0 || TileSize > MostTiffAllocation ||
            std::size_t(TileSize) < std::size_t(TileWidth) * TileHeight * PixelSamples * Sample)
            Fail("the TIFF's tiles have an unexpected size");
        const std::size_t TileRowBytes = std::size_t(TileWidth) * PixelSamples * Sample;
        const std::size_t RowBytes = RowBytesOf(Info);
        const int BandRows = int(std::min<std::uint32_t>(TileHeight, std::uint32_t(Info.Height)));
        const int Planes = FLayout.Separate ? Info.Channels : 1;
        std::vector<std::uint8_t> Band(RowBytes * std::size_t(BandRows));
        std::vector<std::uint8_t> Tiles(std::size_t(TileSize) * std::size_t(Planes));
        for (std::uint32_t Top = 0; Top < std::uint32_t(Info.Height); Top += TileHeight) {
            const int Count = int(std::min<std::uint32_t>(TileHeight, std::uint32_t(Info.Height) - Top));
            for (std::uint32_t Left = 0; Left < std::uint32_t(Info.Width); Left += TileWidth) {
                for (int p = 0; p < Planes; ++p) {
                    std::uint8_t* Tile = Tiles.data() + std::size_t(p) * std::size_t(TileSize);
                    FSource.Message[0] = 0;
                    if (TIFFReadTile(t, Tile, Left, Top, 0, std::uint16_t(p)) < 0) {
                        const std::string Place = std::to_string(Left) + ", " + std::to_string(Top);
                        Fail(("cannot read the tile at pixel " + Place).c_str());
                    }
                }
                const int Width = int(std::min<std::uint32_t>(TileWidth, std::uint32_t(Info.Width) - Left));
                for (int y = 0; y < Count; ++y) {
                    const std::uint8_t* From[3] = {};
                    for (int c = 0; c < Info.Channels; ++c)
                        From[c] = Tiles.data() + std::size_t(y) * TileRowBytes +
                                  (FLayout.Separate ? std::size_t(c) * std::size_t(TileSize) : std::size_t(c) * Sample);
                    std::uint8_t* Out = Band.data() + std::size_t(y) * RowBytes +
                                        std::size_t(Left) * std::size_t(Info.Channels) * Sample;
                    Convert(Info, From, int(PixelSamples), Width, Out);
                }
            }
            HandOn(Rows, Info, Info.Width, Band.data(), Count, RowBytes);
        }
    }

    std::string_view FName;
    TiffSource FSource;
    TiffHandle FTiff;
    TiffLayout FLayout;
};

// ---------------------------------------------------------------- both ways

template <typename Decoder>
void Decode(Decoder& d, std::string_view Name, std::uint64_t MaxPixels,
            const std::function<void(const ImageInfo&)>& OnInfo, const RowSink& Rows, const RowRoom& Room)
{
    const ImageInfo Info = d.ReadHeader(Rows.InAnyOrder());
    CheckPixelCount(Name, Info, MaxPixels);
    if (OnInfo)
        OnInfo(Info);
    d.ReadRows(Info, Rows, Room);
}

}  // namespace

ImageInfo ReadImageInfo(std::string_view Name, InputBytes Bytes)
{
    // What is read of a stream is kept, for DecodeImage to start again.
    switch (FormatOf(Name, Bytes)) {
    case ImageFormat::Png: return PngDecoder(Name, Bytes, true).ReadHeader();
    case ImageFormat::Jpeg: return JpegDecoder(Name, Bytes, true).ReadHeader();
    case ImageFormat::Tiff: return TiffDecoder(Name, Bytes, true).ReadHeader();
    }
    throw InputError::In(Name, "not a PNG, JPEG or TIFF file");
}

void DecodeImage(std::string_view Name, InputBytes Bytes, std::uint64_t MaxPixels,
                 const std::function<void(const ImageInfo&)>& OnInfo, const RowSink& Rows, const RowRoom& Room)
{
    switch (FormatOf(Name, Bytes)) {
    case ImageFormat::Png: {
        PngDecoder d(Name, Bytes, false);
        Decode(d, Name, MaxPixels, OnInfo, Rows, Room);
        return;
    }
    case ImageFormat::Jpeg: {
        JpegDecoder d(Name, Bytes, false);
        Decode(d, Name, MaxPixels, OnInfo, Rows, Room);
        return;
    }
    case ImageFormat::Tiff: {
        TiffDecoder d(Name, Bytes, false);
        Decode(d, Name, MaxPixels, OnInfo, Rows, Room);
        return;
    }
    }
}
