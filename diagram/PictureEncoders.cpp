#include "diagram/PictureEncoders.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <isa-l/igzip_lib.h>
#include <jpeglib.h>
#include <zlib.h>

namespace diagram {

namespace {

bool Valid(const PixelRows& Picture)
{
    const std::ptrdiff_t Width = Picture.Width;
    return Picture.Pixels && Picture.Width > 0 && Picture.Height > 0 &&
           (Picture.Height == 1 || Picture.Stride >= Width || Picture.Stride <= -Width);
}

void PutBe32(unsigned char* Dest, std::uint32_t Value)
{
    Dest[0] = static_cast<unsigned char>(Value >> 24);
    Dest[1] = static_cast<unsigned char>(Value >> 16);
    Dest[2] = static_cast<unsigned char>(Value >> 8);
    Dest[3] = static_cast<unsigned char>(Value);
}

void PutLe16(unsigned char* Dest, std::uint32_t Value)
{
    Dest[0] = static_cast<unsigned char>(Value);
    Dest[1] = static_cast<unsigned char>(Value >> 8);
}

void PutLe32(unsigned char* Dest, std::uint32_t Value)
{
    PutLe16(Dest, Value);
    PutLe16(Dest + 2, Value >> 16);
}

// Three of a word's bytes, R, G, B (or B, G, R) in that order from Dest on;
// the byte after them is overwritten too.
template <bool Rgb>
void StoreThree(unsigned char* Dest, std::uint32_t Word)
{
    // The wanted bytes, first byte most significant.
    std::uint32_t Bytes = Rgb ? Word << 8 : __builtin_bswap32(Word);
    if constexpr (std::endian::native == std::endian::little)
        Bytes = __builtin_bswap32(Bytes);
    std::memcpy(Dest, &Bytes, 4);
}

// Width words 0xXXRRGGBB, Word(x) for x = 0, 1, ..., as R, G, B bytes (B, G,
// R when not Rgb). All but the last word are stored four bytes at a time,
// each store's fourth byte overwritten by the next.
template <bool Rgb, typename WordAt>
void PackRow(int Width, unsigned char* Dest, const WordAt& Word)
{
    for (int x = 0; x < Width - 1; ++x, Dest += 3)
        StoreThree<Rgb>(Dest, Word(x));
    const std::uint32_t Last = Word(Width - 1);
    Dest[0] = static_cast<unsigned char>(Rgb ? Last >> 16 : Last);
    Dest[1] = static_cast<unsigned char>(Last >> 8);
    Dest[2] = static_cast<unsigned char>(Rgb ? Last : Last >> 16);
}

// Hands Out the file's Rows rows of RowBytes bytes each, gathered into bands
// of about 128 KiB (small enough to stay in the cache); Fill(k, Dest) writes
// the k-th row of the file.
template <typename RowFiller>
bool WriteRows(int Rows, std::size_t RowBytes, const RowFiller& Fill, const ByteSink& Out)
{
    constexpr std::size_t BandBytes = std::size_t(128) << 10;
    const int BandRows = int(std::clamp<std::size_t>(BandBytes / RowBytes, 1, std::size_t(Rows)));
    std::vector<unsigned char> Band(RowBytes * std::size_t(BandRows));
    for (int First = 0; First < Rows;) {
        const int Count = std::min(BandRows, Rows - First);
        for (int k = 0; k < Count; ++k)
            Fill(First + k, Band.data() + std::size_t(k) * RowBytes);
        if (!Out(Band.data(), std::size_t(Count) * RowBytes))
            return false;
        First += Count;
    }
    return true;
}

} // namespace

// --- PPM ---------------------------------------------------------------------

bool WritePpm(const PixelRows& Picture, const ByteSink& Out)
{
    if (!Valid(Picture))
        return false;
    const std::string Header =
        "P6\n" + std::to_string(Picture.Width) + ' ' + std::to_string(Picture.Height) + "\n255\n";
    if (!Out(Header.data(), Header.size()))
        return false;
    return WriteRows(
        Picture.Height, std::size_t(Picture.Width) * 3,
        [&Picture](int y, unsigned char* Dest) {
            const std::uint32_t* const Row = Picture.Row(y);
            PackRow<true>(Picture.Width, Dest, [Row](int x) { return Row[x]; });
        },
        Out);
}

// --- BMP ---------------------------------------------------------------------

bool WriteBmp(const PixelRows& Picture, const ByteSink& Out)
{
    if (!Valid(Picture))
        return false;
    constexpr std::uint32_t FileHeaderBytes = 14, InfoHeaderBytes = 40;
    constexpr std::uint32_t PixelsPerMetre = 2835;  // 72 dpi
    const std::uint64_t RowBytes = (std::uint64_t(Picture.Width) * 3 + 3) & ~std::uint64_t(3);
    const std::uint64_t ImageBytes = RowBytes * std::uint64_t(Picture.Height);
    const std::uint64_t FileBytes = FileHeaderBytes + InfoHeaderBytes + ImageBytes;
    if (FileBytes > UINT32_MAX)
        return false;

    unsigned char Header[FileHeaderBytes + InfoHeaderBytes] = {'B', 'M'};
    PutLe32(Header + 2, std::uint32_t(FileBytes));
    PutLe32(Header + 10, FileHeaderBytes + InfoHeaderBytes);  // where the pixels start
    unsigned char* const Info = Header + FileHeaderBytes;
    PutLe32(Info, InfoHeaderBytes);
    PutLe32(Info + 4, std::uint32_t(Picture.Width));
    PutLe32(Info + 8, std::uint32_t(Picture.Height));  // positive: the last row first
    PutLe16(Info + 12, 1);                             // planes
    PutLe16(Info + 14, 24);                            // bits per pixel
    PutLe32(Info + 16, 0);                             // BI_RGB
    PutLe32(Info + 20, std::uint32_t(ImageBytes));
    PutLe32(Info + 24, PixelsPerMetre);
    PutLe32(Info + 28, PixelsPerMetre);
    if (!Out(Header, sizeof Header))
        return false;

    const std::size_t PixelBytes = std::size_t(Picture.Width) * 3;
    return WriteRows(
        Picture.Height, std::size_t(RowBytes),
        [&](int k, unsigned char* Dest) {
            const std::uint32_t* const Row = Picture.Row(Picture.Height - 1 - k);
            PackRow<false>(Picture.Width, Dest, [Row](int x) { return Row[x]; });
            std::memset(Dest + PixelBytes, 0, std::size_t(RowBytes) - PixelBytes);
        },
        Out);
}

// --- PNG ---------------------------------------------------------------------
//
// The rows are cut into bands, each deflated as raw deflate data from a fresh
// start and ended on a byte boundary (a sync flush; the picture's last band
// ends the stream). Joined in order they are one deflate stream in which no
// band refers to another's bytes. Each band becomes one IDAT chunk; the first
// carries the zlib header, the last the Adler-32 of all filtered bytes,
// combined from the bands' own. Worker threads encode bands while the calling
// thread writes the finished ones in order; a band is started only while
// fewer than InFlight bands wait to be written, which bounds the memory.
//
// The deflating is ISA-L's (igzip), which on a diagram's Up-filtered rows
// (about 98 % zero bytes: the black or white around the locus, and a fill
// whose colours change from row to row far less often than once a pixel)
// runs about 2.5 times as fast as zlib's fastest setting (level 1 with
// run-length matching) and packs them about 9 % smaller: at 2048 pixels,
// with every overlay, 587 KB against 646 KB for the diagram of the loci and
// 732 KB against 797 KB for the fine fill. Its level 0 runs twice as fast
// again but packs 25 % larger than level 1. zlib still sums the Adler-32
// and the chunks' CRCs.

namespace {

constexpr int PngLevel = 1;
constexpr int PngMaxWidth = 1 << 24;
// Filtered bytes per band: enough bands for the threads to share the work
// evenly down to a 512-pixel picture (four bands), few enough that the flush
// marker and fresh start of each cost nothing measurable.
constexpr std::size_t PngBandBytes = std::size_t(256) << 10;
// Filtered bytes handed to the deflater at a time (rows are not cut unless
// one alone is longer): small enough to stay in the caches.
constexpr std::size_t PngSegmentBytes = std::size_t(60) << 10;

// The 2-byte zlib header: deflate with a 32 KiB window, compressed with the
// fastest algorithm.
void ZlibHeader(unsigned char* Dest)
{
    const unsigned Method = 0x78;
    unsigned Flags = 0;
    Flags += 31 - (Method * 256 + Flags) % 31;
    Dest[0] = static_cast<unsigned char>(Method);
    Dest[1] = static_cast<unsigned char>(Flags);
}

// The Up filter of one row: its type byte, then each byte less the byte above
// it (zero above the first row). Diff holds Width words for the bytewise
// differences, taken 16 bytes at a time before they are packed.
void UpFilterRow(const std::uint32_t* Row, const std::uint32_t* Above, int Width, std::uint32_t* Diff,
                 unsigned char* Dest)
{
    *Dest++ = 2;
    if (!Above) {
        PackRow<true>(Width, Dest, [Row](int x) { return Row[x]; });
        return;
    }
    using Bytes16 = unsigned char __attribute__((vector_size(16)));
    const auto* const r = reinterpret_cast<const unsigned char*>(Row);
    const auto* const a = reinterpret_cast<const unsigned char*>(Above);
    auto* const d = reinterpret_cast<unsigned char*>(Diff);
    const std::size_t Count = std::size_t(Width) * 4;
    std::size_t i = 0;
    for (; i + 16 <= Count; i += 16) {
        Bytes16 x, y;
        std::memcpy(&x, r + i, 16);
        std::memcpy(&y, a + i, 16);
        x -= y;
        std::memcpy(d + i, &x, 16);
    }
    for (; i < Count; ++i)
        d[i] = static_cast<unsigned char>(r[i] - a[i]);
    PackRow<true>(Width, Dest, [Diff](int x) { return Diff[x]; });
}

// Adler-32 continued over Data. Runs of zero bytes, most of a filtered
// diagram, are added in one step: over n zeros the sum A stays and B grows by
// n * A.
uLong AdlerOf(uLong Adler, const unsigned char* Data, std::size_t Count)
{
    constexpr std::size_t Word = sizeof(std::uint64_t);
    constexpr std::size_t MinRun = 64;
    constexpr uLong Base = 65521;
    const auto Zero = [](const unsigned char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, Word);
        return w == 0;
    };
    const unsigned char* const End = Data + Count;
    const unsigned char* Pending = Data;  // not summed yet
    const unsigned char* p = Data;
    while (std::size_t(End - p) >= Word) {
        if (!Zero(p)) {
            p += Word;
            continue;
        }
        const unsigned char* const Run = p;
        do
            p += Word;
        while (std::size_t(End - p) >= Word && Zero(p));
        const std::size_t RunBytes = std::size_t(p - Run);
        if (RunBytes >= MinRun) {
            Adler = adler32_z(Adler, Pending, std::size_t(Run - Pending));
            const uLong A = Adler & 0xFFFF, B = (Adler >> 16) & 0xFFFF;
            Adler = ((B + uLong(RunBytes % Base) * A) % Base) << 16 | A;
            Pending = p;
        }
    }
    return adler32_z(Adler, Pending, std::size_t(End - Pending));
}

// One band as a whole IDAT chunk: length, type, data, and room after the data
// for the Adler-32 (last band) and the CRC.
struct Chunk {
    std::unique_ptr<unsigned char[]> Bytes;
    std::size_t Capacity = 0;
    std::size_t Size = 0;       // from the length field to the end of the data
    std::uint32_t Crc = 0;      // of the type and the data
    uLong Adler = 1;            // of the band's filtered bytes
    std::size_t Filtered = 0;   // how many filtered bytes the band has

    void Reserve(std::size_t Room)
    {
        if (Capacity - Size >= Room)
            return;
        const std::size_t NewCapacity = std::max(Capacity * 2, Size + Room);
        std::unique_ptr<unsigned char[]> Larger(new unsigned char[NewCapacity]);
        if (Size)
            std::memcpy(Larger.get(), Bytes.get(), Size);
        Bytes = std::move(Larger);
        Capacity = NewCapacity;
    }
};

// One thread's deflate stream, reset for every band it encodes.
class BandDeflater {
public:
    BandDeflater() : FLevelBuffer(ISAL_DEF_LVL1_DEFAULT)
    {
        isal_deflate_init(&FStream);
        FStream.level = PngLevel;
        FStream.level_buf = FLevelBuffer.data();
        FStream.level_buf_size = std::uint32_t(FLevelBuffer.size());
        FStream.gzip_flag = IGZIP_DEFLATE;
    }
    BandDeflater(const BandDeflater&) = delete;
    BandDeflater& operator=(const BandDeflater&) = delete;

    // Encodes band Band of Bands into Result; false when Stop was set or
    // deflate failed.
    bool Encode(const PixelRows& Picture, int BandRows, int Band, int Bands, Chunk& Result,
                const std::atomic<bool>& Stop)
    {
        const std::size_t RowBytes = std::size_t(Picture.Width) * 3 + 1;
        const int First = Band * BandRows;
        const int Last = First + std::min(BandRows, Picture.Height - First);
        const int SegmentRows = int(std::clamp<std::size_t>(PngSegmentBytes / RowBytes, 1, std::size_t(BandRows)));
        FSegment.resize(std::size_t(SegmentRows) * RowBytes);
        FDiff.resize(std::size_t(Picture.Width));

        isal_deflate_reset(&FStream);
        Result.Size = 0;
        Result.Reserve(std::max<std::size_t>(std::size_t(Last - First) * RowBytes / 8, 4096));
        std::memcpy(Result.Bytes.get() + 4, "IDAT", 4);
        Result.Size = 8;
        if (Band == 0) {
            ZlibHeader(Result.Bytes.get() + 8);
            Result.Size += 2;
        }
        Result.Adler = 1;
        Result.Filtered = 0;
        for (int y = First; y < Last;) {
            if (Stop.load(std::memory_order_relaxed))
                return false;
            const int Count = std::min(SegmentRows, Last - y);
            for (int k = 0; k < Count; ++k, ++y)
                UpFilterRow(Picture.Row(y), y > 0 ? Picture.Row(y - 1) : nullptr, Picture.Width, FDiff.data(),
                            FSegment.data() + std::size_t(k) * RowBytes);
            const std::size_t Bytes = std::size_t(Count) * RowBytes;
            Result.Adler = AdlerOf(Result.Adler, FSegment.data(), Bytes);
            Result.Filtered += Bytes;
            const bool BandEnds = y == Last;
            if (!Deflate(FSegment.data(), Bytes, BandEnds ? SYNC_FLUSH : NO_FLUSH, BandEnds && Band == Bands - 1,
                         Result))
                return false;
        }
        Result.Crc = std::uint32_t(crc32_z(0, Result.Bytes.get() + 4, Result.Size - 4));
        Result.Reserve(8);
        return true;
    }

private:
    // Deflates Count bytes; with Flush SYNC_FLUSH until all of them are out
    // and the output ends on a byte boundary, with End until the stream's
    // last block is out.
    bool Deflate(unsigned char* Input, std::size_t Count, std::uint16_t Flush, bool End, Chunk& Result)
    {
        constexpr std::size_t MinRoom = std::size_t(16) << 10;
        FStream.next_in = Input;
        FStream.avail_in = std::uint32_t(Count);
        FStream.flush = Flush;
        FStream.end_of_stream = End;
        for (;;) {
            Result.Reserve(MinRoom);
            const std::uint32_t Room = std::uint32_t(std::min<std::size_t>(Result.Capacity - Result.Size, UINT32_MAX));
            FStream.next_out = Result.Bytes.get() + Result.Size;
            FStream.avail_out = Room;
            if (isal_deflate(&FStream) != COMP_OK)
                return false;
            Result.Size += Room - FStream.avail_out;
            if (End ? FStream.internal_state.state == ZSTATE_END
                    : FStream.avail_in == 0 && (Flush == NO_FLUSH || FStream.avail_out != 0 ||
                                                FStream.internal_state.state == ZSTATE_NEW_HDR))
                return true;
        }
    }

    isal_zstream FStream{};
    std::vector<std::uint8_t> FLevelBuffer;  // level 1's hash tables and tokens
    std::vector<unsigned char> FSegment;     // one segment's filtered rows
    std::vector<std::uint32_t> FDiff;        // one row's bytewise differences
};

// The bands' schedule: which band is encoded next, which is written next,
// and the encoded bands waiting to be written.
class BandPipeline {
public:
    BandPipeline(const PixelRows& Picture, int BandRows, int Bands, int InFlight)
        : FPicture(Picture), FBandRows(BandRows), FBands(Bands), FSlots(std::size_t(InFlight))
    {
    }

    // A worker thread: encodes bands until none are left or the pipeline
    // stops.
    void Work(BandDeflater& Deflater)
    {
        std::unique_lock Lock(FLock);
        for (;;) {
            FChanged.wait(Lock, [this] { return FStop || FNextEncode >= FBands || CanEncode(); });
            if (FStop || FNextEncode >= FBands)
                return;
            EncodeNext(Lock, Deflater);
        }
    }

    // The calling thread: writes the encoded bands to Out in order as soon
    // as each is ready; encodes bands too when Deflater is given. False when
    // Out or an encoder failed.
    bool Write(BandDeflater* Deflater, const ByteSink& Out)
    {
        uLong Adler = 1;
        std::unique_lock Lock(FLock);
        while (FNextWrite < FBands) {
            if (FFailed)
                return false;
            Slot& Next = FSlots[std::size_t(FNextWrite) % FSlots.size()];
            if (Next.Ready) {
                Chunk Band = std::move(Next.Band);
                Next.Ready = false;
                const bool LastBand = FNextWrite == FBands - 1;
                Lock.unlock();
                Adler = FNextWrite == 0 ? Band.Adler : adler32_combine(Adler, Band.Adler, z_off_t(Band.Filtered));
                const bool Written = WriteChunk(Band, LastBand, Adler, Out);
                Lock.lock();
                Next.Band = std::move(Band);
                if (!Written) {
                    FFailed = true;
                    FStop = true;
                    FChanged.notify_all();
                    return false;
                }
                ++FNextWrite;
                FChanged.notify_all();
            } else if (Deflater && CanEncode()) {
                EncodeNext(Lock, *Deflater);
            } else {
                FChanged.wait(Lock);
            }
        }
        return true;
    }

    // A worker that could not work (its encoder found no memory): the
    // pipeline stops, and Error() has what it threw.
    void Fail(std::exception_ptr Error)
    {
        {
            std::lock_guard Lock(FLock);
            if (!FError)
                FError = Error;
            FFailed = true;
            FStop = true;
        }
        FChanged.notify_all();
    }

    // What a worker threw, once the workers are joined.
    std::exception_ptr Error() const { return FError; }

    // Ends the work: the workers return after their current band.
    void Stop()
    {
        {
            std::lock_guard Lock(FLock);
            FStop = true;
        }
        FChanged.notify_all();
    }


private:
    struct Slot {
        Chunk Band;
        bool Ready = false;
    };

    bool CanEncode() const { return FNextEncode < FBands && FNextEncode - FNextWrite < int(FSlots.size()); }

    // Claims the next band, encodes it with the lock released and files it.
    void EncodeNext(std::unique_lock<std::mutex>& Lock, BandDeflater& Deflater)
    {
        const int Band = FNextEncode++;
        Slot& Into = FSlots[std::size_t(Band) % FSlots.size()];
        Chunk Encoded = std::move(Into.Band);
        Lock.unlock();
        bool Done = false;
        std::exception_ptr Error;
        try {
            Done = Deflater.Encode(FPicture, FBandRows, Band, FBands, Encoded, FStop);
        } catch (...) {
            Error = std::current_exception();
        }
        Lock.lock();
        if (Error && !FError)
            FError = Error;
        Into.Band = std::move(Encoded);
        if (Done) {
            Into.Ready = true;
        } else {
            FFailed = true;
            FStop = true;
        }
        FChanged.notify_all();
    }

    static bool WriteChunk(Chunk& Band, bool LastBand, uLong Adler, const ByteSink& Out)
    {
        unsigned char* const Bytes = Band.Bytes.get();
        if (LastBand) {
            PutBe32(Bytes + Band.Size, std::uint32_t(Adler));
            Band.Crc = std::uint32_t(crc32_z(Band.Crc, Bytes + Band.Size, 4));
            Band.Size += 4;
        }
        PutBe32(Bytes, std::uint32_t(Band.Size - 8));
        PutBe32(Bytes + Band.Size, Band.Crc);
        return Out(Bytes, Band.Size + 4);
    }

    const PixelRows FPicture;
    const int FBandRows;
    const int FBands;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<Slot> FSlots;  // band k waits in slot k % size
    int FNextEncode = 0;
    int FNextWrite = 0;
    std::atomic<bool> FStop{false};
    bool FFailed = false;
    std::exception_ptr FError;
};

// Stops the pipeline and joins its workers, however the writing ended.
struct WorkerThreads {
    BandPipeline& Pipeline;
    std::vector<std::thread> Threads;

    ~WorkerThreads()
    {
        Pipeline.Stop();
        for (std::thread& Thread : Threads)
            Thread.join();
    }
};

// The iCCP chunk of Profile: its name, the name's terminating zero,
// compression method 0 (zlib) and the profile as one zlib stream. Empty for
// a profile whose chunk would pass PNG's limit of 2^31 - 1 data bytes.
//
// The profile (some 600 bytes) is deflated by zlib with a 4 KiB window
// (windowBits 12): its default 32 KiB window and 64 KiB hash table take
// about 0.6 ms to set up, the small window 0.02 ms, and the profile packs to
// the same bytes' count.
std::vector<unsigned char> IccpChunk(IccProfile Profile)
{
    static constexpr char Name[] = "ICC profile";  // with its zero
    constexpr std::size_t Head = 8 + sizeof Name + 1;
    constexpr std::size_t MaxChunkData = 0x7FFFFFFF;
    constexpr int WindowBits = 12;
    constexpr int MemoryLevel = 8;  // zlib's default
    if (Profile.size() > MaxChunkData / 2)
        return {};
    z_stream Stream{};
    if (deflateInit2(&Stream, Z_BEST_COMPRESSION, Z_DEFLATED, WindowBits, MemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    const uLong Bound = deflateBound(&Stream, uLong(Profile.size()));
    std::vector<unsigned char> Chunk;
    try {
        Chunk.resize(Head + Bound + 4);
    } catch (...) {
        deflateEnd(&Stream);
        throw;
    }
    Stream.next_in = const_cast<Bytef*>(Profile.data());
    Stream.avail_in = uInt(Profile.size());
    Stream.next_out = Chunk.data() + Head;
    Stream.avail_out = uInt(Bound);
    const int Status = deflate(&Stream, Z_FINISH);
    const std::size_t Packed = Stream.total_out;
    deflateEnd(&Stream);
    if (Status != Z_STREAM_END || Head - 8 + Packed > MaxChunkData)
        return {};
    const std::size_t DataBytes = Head - 8 + Packed;
    PutBe32(Chunk.data(), std::uint32_t(DataBytes));
    std::memcpy(Chunk.data() + 4, "iCCP", 4);
    std::memcpy(Chunk.data() + 8, Name, sizeof Name);
    Chunk[8 + sizeof Name] = 0;  // compression method: zlib
    PutBe32(Chunk.data() + 8 + DataBytes, std::uint32_t(crc32_z(0, Chunk.data() + 4, DataBytes + 4)));
    Chunk.resize(8 + DataBytes + 4);
    return Chunk;
}

} // namespace

int PngBandRows(int Width)
{
    const std::size_t RowBytes = std::size_t(std::max(Width, 1)) * 3 + 1;
    return int(std::clamp<std::size_t>(PngBandBytes / RowBytes, 1, INT_MAX));
}

bool WritePng(const PixelRows& Picture, const ByteSink& Out, int Threads, IccProfile Profile)
{
    if (!Valid(Picture) || Picture.Width > PngMaxWidth)
        return false;
    const std::vector<unsigned char> Iccp = Profile.empty() ? std::vector<unsigned char>() : IccpChunk(Profile);
    if (!Profile.empty() && Iccp.empty())
        return false;
    const int BandRows = PngBandRows(Picture.Width);
    const int Bands = int((std::int64_t(Picture.Height) + BandRows - 1) / BandRows);
    if (Threads <= 0)
        Threads = int(std::max(1u, std::thread::hardware_concurrency()));
    Threads = std::min({Threads, Bands, 64});

    static const unsigned char Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char Head[8 + 25];
    std::memcpy(Head, Signature, 8);
    unsigned char* const Header = Head + 8;
    PutBe32(Header, 13);
    std::memcpy(Header + 4, "IHDR", 4);
    PutBe32(Header + 8, std::uint32_t(Picture.Width));
    PutBe32(Header + 12, std::uint32_t(Picture.Height));
    Header[16] = 8;  // bits per sample
    Header[17] = 2;  // RGB
    Header[18] = 0;  // deflate
    Header[19] = 0;  // adaptive filtering
    Header[20] = 0;  // not interlaced
    PutBe32(Header + 21, std::uint32_t(crc32_z(0, Header + 4, 17)));

    BandDeflater Own;
    if (!Out(Head, sizeof Head) || (!Iccp.empty() && !Out(Iccp.data(), Iccp.size())))
        return false;
    {
        BandPipeline Pipeline(Picture, BandRows, Bands, 2 * Threads + 2);
        bool Written = false;
        {
            WorkerThreads Workers{Pipeline, {}};
            // With more than one thread the workers encode and this thread
            // only writes; it encodes as well when fewer workers could be
            // started.
            if (Threads > 1) {
                Workers.Threads.reserve(std::size_t(Threads));
                try {
                    for (int i = 0; i < Threads; ++i)
                        Workers.Threads.emplace_back([&Pipeline] {
                            try {
                                BandDeflater Deflater;
                                Pipeline.Work(Deflater);
                            } catch (...) {
                                Pipeline.Fail(std::current_exception());
                            }
                        });
                } catch (const std::system_error&) {
                }
            }
            Written = Pipeline.Write(int(Workers.Threads.size()) < Threads ? &Own : nullptr, Out);
        }
        // A worker's failure (no memory) is the caller's, as on one thread.
        if (const std::exception_ptr Error = Pipeline.Error())
            std::rethrow_exception(Error);
        if (!Written)
            return false;
    }
    static const unsigned char End[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    return Out(End, sizeof End);
}

// --- JPEG --------------------------------------------------------------------

namespace {

// libjpeg's compressor with its error handler and destination: errors, and a
// sink that stops, leave through longjmp to the setjmp in WriteJpeg (no C++
// object lives in the frames between); an exception from the sink is kept
// and rethrown there.
struct JpegWriter {
    static constexpr std::size_t BufferBytes = std::size_t(64) << 10;

    jpeg_compress_struct Info{};
    jpeg_error_mgr Errors{};
    jpeg_destination_mgr Destination{};
    std::jmp_buf Failure;
    const ByteSink& Out;
    std::unique_ptr<JOCTET[]> Buffer{new JOCTET[BufferBytes]};
    std::exception_ptr Error;

    explicit JpegWriter(const ByteSink& Sink) : Out(Sink)
    {
        Info.err = jpeg_std_error(&Errors);
        Errors.error_exit = &Fail;
        Errors.output_message = [](j_common_ptr) {};
        Info.client_data = this;
        Destination.init_destination = &Start;
        Destination.empty_output_buffer = &Flush;
        Destination.term_destination = &Finish;
    }
    ~JpegWriter() { jpeg_destroy_compress(&Info); }
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;

    static JpegWriter& Of(j_compress_ptr Compressor) { return *static_cast<JpegWriter*>(Compressor->client_data); }

    static void Fail(j_common_ptr Compressor)
    {
        std::longjmp(static_cast<JpegWriter*>(Compressor->client_data)->Failure, 1);
    }

    static void Start(j_compress_ptr Compressor)
    {
        JpegWriter& Writer = Of(Compressor);
        Compressor->dest->next_output_byte = Writer.Buffer.get();
        Compressor->dest->free_in_buffer = BufferBytes;
    }

    // Hands Out the first Count bytes of the buffer, or leaves for WriteJpeg.
    static void Send(j_compress_ptr Compressor, std::size_t Count)
    {
        JpegWriter& Writer = Of(Compressor);
        bool Sent = false;
        try {
            Sent = Writer.Out(Writer.Buffer.get(), Count);
        } catch (...) {
            Writer.Error = std::current_exception();
        }
        if (!Sent)
            std::longjmp(Writer.Failure, 1);
    }

    static boolean Flush(j_compress_ptr Compressor)
    {
        Send(Compressor, BufferBytes);
        Start(Compressor);
        return TRUE;
    }

    static void Finish(j_compress_ptr Compressor)
    {
        const std::size_t Count = BufferBytes - Compressor->dest->free_in_buffer;
        if (Count)
            Send(Compressor, Count);
    }
};

} // namespace

bool WriteJpeg(const PixelRows& Picture, const ByteSink& Out, int Quality, IccProfile Profile)
{
    // ICC.1:2010 Annex B, embedding in JPEG: at most 255 APP2 markers, each
    // with at most 65519 bytes of the profile (65533 data bytes less
    // "ICC_PROFILE", its zero, the marker's number and the count).
    constexpr std::size_t MaxProfileBytes = std::size_t(255) * 65519;
    if (!Valid(Picture) || Picture.Width > JPEG_MAX_DIMENSION || Picture.Height > JPEG_MAX_DIMENSION ||
        Profile.size() > MaxProfileBytes)
        return false;
    JpegWriter Writer(Out);
    JSAMPROW Rows[16];
    if (setjmp(Writer.Failure)) {
        if (Writer.Error)
            std::rethrow_exception(Writer.Error);
        return false;
    }
    jpeg_create_compress(&Writer.Info);
    Writer.Info.client_data = &Writer;
    Writer.Info.dest = &Writer.Destination;
    Writer.Info.image_width = JDIMENSION(Picture.Width);
    Writer.Info.image_height = JDIMENSION(Picture.Height);
    // 0xXXRRGGBB words read as bytes.
    Writer.Info.input_components = 4;
    Writer.Info.in_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(&Writer.Info);
    jpeg_set_quality(&Writer.Info, std::clamp(Quality, 1, 100), TRUE);
    jpeg_start_compress(&Writer.Info, TRUE);
    if (!Profile.empty())
        jpeg_write_icc_profile(&Writer.Info, Profile.data(), unsigned(Profile.size()));
    while (Writer.Info.next_scanline < Writer.Info.image_height) {
        const int First = int(Writer.Info.next_scanline);
        const int Count = std::min(int(std::size(Rows)), Picture.Height - First);
        for (int k = 0; k < Count; ++k)
            Rows[k] = reinterpret_cast<JSAMPROW>(const_cast<std::uint32_t*>(Picture.Row(First + k)));
        jpeg_write_scanlines(&Writer.Info, Rows, JDIMENSION(Count));
    }
    jpeg_finish_compress(&Writer.Info);
    return true;
}

} // namespace diagram
