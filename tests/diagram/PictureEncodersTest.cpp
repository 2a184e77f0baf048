// The picture encoders against independent readers: every file is decoded
// (PPM and BMP by parsing their headers here, PNG by libpng after a walk over
// its chunks that checks every CRC and inflates the one zlib stream, JPEG by
// libjpeg) and compared with the pixels, over pictures of awkward sizes and
// layouts; the colour profile PNG and JPEG carry, read back by libpng and
// libjpeg; then how each encoder stops when its sink does.
#include "diagram/PictureEncoders.h"

#include "colour/Displays.h"
#include "diagram/ColourProfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <pthread.h>
#include <png.h>
#include <zlib.h>

namespace {

using diagram::ByteSink;
using diagram::PixelRows;
using Bytes = std::vector<unsigned char>;

// --- pictures ----------------------------------------------------------------

enum class Pattern {
    Gradient,  // smooth: at most a few levels from one pixel to the next
    Noise,     // every bit random: incompressible
    Diagram,   // mostly black, a smooth region, thin lines
};

// The cases below fill this by position, so the order of the fields matters. Padding and BottomUp
// come last with defaults because few cases set them. Name becomes part of a gtest test name, so
// it may hold only letters, digits and underscores and must differ from the other cases' names.
struct PictureCase {
    std::string Name;
    int Width;
    int Height;
    Pattern Fill = Pattern::Gradient;
    int Padding = 0;        // pixels after each row that are not part of it
    bool BottomUp = false;  // rows stored last first, with a negative stride
};

// Clamps before converting, since turning a negative double into an unsigned integer is undefined.
// Adding 0.5 and cutting the fraction then rounds halves up: 127.5 gives 128, 300 is clamped to
// 255 and 255.5 is cut to 255, and -4 gives 0.
std::uint32_t Channel(double Value)
{
    return std::uint32_t(std::clamp(Value, 0.0, 255.0) + 0.5);
}

// The tests run in order of precedence: the axes cover the diagonal line, which covers the
// coloured ellipse, and the rest is black. At 1024 x 1024 the axes are row 921 and column 102, by
// integer division.
std::uint32_t DiagramPixel(int x, int y, int Width, int Height)
{
    const double u = (x + 0.5) / Width, v = (y + 0.5) / Height;
    if (y == Height * 9 / 10 || x == Width / 10)
        return 0x808080;  // axes
    // In a square picture the band is three pixels wide along a row: u - v must lie within 1.5
    // pixels of -0.1. The limits on u end the line inside the picture, which gives sharp ends as
    // well as sharp sides.
    if (std::abs((u - 0.2) - (v - 0.3)) < 1.5 / Width && u > 0.2 && u < 0.7)
        return 0xFFFFFF;  // a diagonal line
    // An ellipse centred on (0.45, 0.45) with half axes 0.3 and 0.35 in units of the picture's
    // size. Inside it the three channels change slowly in different directions, and the sums that
    // leave 0 to 255 are clamped by Channel.
    const double du = (u - 0.45) / 0.3, dv = (v - 0.45) / 0.35;
    if (du * du + dv * dv > 1)
        return 0;
    return Channel(u * 360) << 16 | Channel(300 - v * 255) << 8 | Channel((v - u + 0.5) * 255);
}

// Pixels of a case in memory as the case lays them out. The top byte of every
// word and the padding hold values that must not show in any file.
class TestPicture {
public:
    explicit TestPicture(const PictureCase& Case)
    {
        // Counted in pixels, not bytes, and signed so that it can be negated for pictures stored
        // bottom up.
        const std::ptrdiff_t Stride = Case.Width + Case.Padding;
        FPixels.assign(std::size_t(Stride) * std::size_t(Case.Height), 0xA5FF00FFu);
        FRows.Width = Case.Width;
        FRows.Height = Case.Height;
        // For BottomUpRows, 20 pixels and 3 of padding give a stride of 23. The top row then
        // starts at word 9 * 23 = 207, and each later row 23 words lower, down to word 0 for row
        // 9. Starting at word 0 with a negative stride would leave the buffer.
        FRows.Pixels = FPixels.data() + (Case.BottomUp ? (Case.Height - 1) * Stride : 0);
        FRows.Stride = Case.BottomUp ? -Stride : Stride;
        // Seeded from the size, so a case has the same pixels on each run and a failure can be
        // repeated.
        std::mt19937 Random(unsigned(Case.Width * 7919 + Case.Height));
        for (int y = 0; y < Case.Height; ++y) {
            // The view hands out const rows, but the words belong to FPixels, which is not const,
            // so writing through the cast is allowed. Going through Row also makes the filling
            // independent of the direction in which the rows are stored.
            std::uint32_t* const Row = const_cast<std::uint32_t*>(FRows.Row(y));
            for (int x = 0; x < Case.Width; ++x) {
                std::uint32_t Rgb = 0;
                switch (Case.Fill) {
                case Pattern::Gradient:
                    Rgb = Channel(128 + 100 * std::sin(x / 40.0)) << 16 | Channel(128 + 100 * std::cos(y / 50.0)) << 8 |
                          Channel(128 + 60 * std::sin((x + y) / 70.0));
                    break;
                case Pattern::Noise:
                    Rgb = std::uint32_t(Random());
                    break;
                case Pattern::Diagram:
                    Rgb = DiagramPixel(x, y, Case.Width, Case.Height);
                    break;
                }
                // The mask drops the top byte that Noise fills, and a value that changes from
                // pixel to pixel takes its place: 0 at (0, 0), 37 at (1, 0), 11 at (0, 1). Rgb()
                // leaves it out, so an encoder that let it into a file would fail the comparison.
                Row[x] = (Rgb & 0xFFFFFF) | std::uint32_t((x * 37 + y * 11) & 0xFF) << 24;
            }
        }
    }

    const PixelRows& Rows() const { return FRows; }

    // The R, G, B bytes of every pixel, top row first.
    Bytes Rgb() const
    {
        // The expected pixels for the lossless formats. Reading by row number gives the same order
        // for padded and bottom-up layouts, and neither the padding nor the top bytes get in.
        Bytes Result;
        Result.reserve(std::size_t(FRows.Width) * std::size_t(FRows.Height) * 3);
        for (int y = 0; y < FRows.Height; ++y)
            for (int x = 0; x < FRows.Width; ++x) {
                const std::uint32_t p = FRows.Row(y)[x];
                Result.insert(Result.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                             static_cast<unsigned char>(p)});
            }
        return Result;
    }

private:
    // FRows points into this buffer, so the vector must not be resized once the constructor has
    // set the view.
    std::vector<std::uint32_t> FPixels;
    PixelRows FRows;
};

// Widths 1, 2, 3, 16, 17 need 1, 2, 3, 0, 1 bytes of padding in a BMP row.
// PNG deflates a few rows at a time, and a row of 90,001 filtered bytes alone
// (past deflate's 64 KiB window); the band cases end its bands with a partial
// band and with a whole one.
std::vector<PictureCase> PictureCases()
{
    const int BandWidth = 640;
    // Asked of the encoder rather than written as a number, so the two band cases still end on a
    // partial band (7 rows over) and on a whole one if the band's height changes.
    const int Band = diagram::PngBandRows(BandWidth);
    return {
        {"1x1", 1, 1},
        {"2x5", 2, 5},
        {"3x4", 3, 4},
        {"16x16", 16, 16},
        {"17x3", 17, 3},
        {"1000x1", 1000, 1},
        {"1x1000", 1, 1000},
        {"RowsLongerThanDeflatesWindow", 30000, 3},
        {"StrideWiderThanRow", 33, 20, Pattern::Gradient, 7},
        {"BottomUpRows", 20, 10, Pattern::Gradient, 3, true},
        {"PartialLastBand", BandWidth, 2 * Band + 7},
        {"WholeBandsOnly", BandWidth, 2 * Band},
        {"Noise", 1024, 700, Pattern::Noise},
        {"Diagram", 1024, 1024, Pattern::Diagram},
    };
}

void PrintTo(const PictureCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

std::string CaseName(const testing::TestParamInfo<PictureCase>& Info)
{
    return Info.param.Name;
}

// --- encoding ----------------------------------------------------------------

using Encoder = std::function<bool(const PixelRows&, const ByteSink&)>;

// Joins what the sink receives, in the order of the calls, into one file in memory. The sink
// accepts everything, so a false result means that the encoder itself refused. That is recorded
// without ending the test, and the bytes received so far are still returned.
Bytes Encode(const Encoder& Write, const PixelRows& Picture)
{
    Bytes File;
    const bool Written = Write(Picture, [&File](const void* Data, std::size_t Count) {
        const auto* const Begin = static_cast<const unsigned char*>(Data);
        File.insert(File.end(), Begin, Begin + Count);
        return true;
    });
    EXPECT_TRUE(Written);
    return File;
}

std::uint32_t Be32(const unsigned char* p)
{
    // Each byte is widened before its shift: a byte of 0x80 or more shifted by 24 as a plain int
    // would run into the sign bit.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint32_t Le16(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
}

std::uint32_t Le32(const unsigned char* p)
{
    return Le16(p) | Le16(p + 2) << 16;
}

// --- PPM and BMP -----------------------------------------------------------------

class PictureFiles : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureFiles, PpmHasTheExactHeaderAndEveryPixel)
{
    const TestPicture Picture(GetParam());
    const Bytes File = Encode(diagram::WritePpm, Picture.Rows());
    const std::string Header =
        "P6\n" + std::to_string(GetParam().Width) + ' ' + std::to_string(GetParam().Height) + "\n255\n";
    // Must end the test when the file is shorter than the header, because the iterators below
    // would otherwise run past its end.
    ASSERT_GE(File.size(), Header.size());
    EXPECT_EQ(std::string(File.begin(), File.begin() + std::ptrdiff_t(Header.size())), Header);
    // Compares everything up to the end of the file, so a missing or surplus byte fails as well as
    // a wrong one.
    EXPECT_TRUE(Bytes(File.begin() + std::ptrdiff_t(Header.size()), File.end()) == Picture.Rgb());
}

TEST_P(PictureFiles, BmpHasItsHeaderFieldsPaddedRowsBottomUpAndEveryPixel)
{
    const PictureCase& Case = GetParam();
    const TestPicture Picture(Case);
    const Bytes File = Encode(diagram::WriteBmp, Picture.Rows());
    ASSERT_GE(File.size(), 54u);
    const unsigned char* const h = File.data();
    // Rounds the row up to a multiple of four bytes. A width of 17 needs 51 bytes: (51 + 3) / 4 *
    // 4 = 52, one byte of padding. A width of 16 needs 48 and stays at 48.
    const std::size_t RowBytes = (std::size_t(Case.Width) * 3 + 3) / 4 * 4;
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    EXPECT_EQ(Le32(h + 2), File.size());
    EXPECT_EQ(Le32(h + 6), 0u);
    // The pixels follow directly after the 14 bytes of file header and the 40 of the info header
    // checked next.
    EXPECT_EQ(Le32(h + 10), 54u);
    EXPECT_EQ(Le32(h + 14), 40u);
    EXPECT_EQ(Le32(h + 18), std::uint32_t(Case.Width));
    // The height is positive, which in a BMP means that the bottom row is stored first; the row
    // lookup below relies on it.
    EXPECT_EQ(Le32(h + 22), std::uint32_t(Case.Height));
    EXPECT_EQ(Le16(h + 26), 1u);
    EXPECT_EQ(Le16(h + 28), 24u);
    EXPECT_EQ(Le32(h + 30), 0u);
    EXPECT_EQ(Le32(h + 34), RowBytes * std::size_t(Case.Height));
    // The loops below read through bare pointers, so the exact size has to hold before they start.
    ASSERT_EQ(File.size(), 54 + RowBytes * std::size_t(Case.Height));

    Bytes Rgb, Padding;
    for (int y = 0; y < Case.Height; ++y) {
        // Picture row y is stored as row Height - 1 - y, and each pixel as blue, green, red. The
        // loop turns both round, so that Rgb can be compared with the picture's own order.
        const unsigned char* const Row = h + 54 + std::size_t(Case.Height - 1 - y) * RowBytes;
        for (int x = 0; x < Case.Width; ++x)
            Rgb.insert(Rgb.end(), {Row[3 * x + 2], Row[3 * x + 1], Row[3 * x]});
        Padding.insert(Padding.end(), Row + 3 * Case.Width, Row + RowBytes);
    }
    EXPECT_TRUE(Rgb == Picture.Rgb());
    EXPECT_TRUE(std::all_of(Padding.begin(), Padding.end(), [](unsigned char b) { return b == 0; }));
}

// --- PNG -------------------------------------------------------------------------

struct PngChunks {
    std::vector<std::string> Types;
    Bytes Header;  // IHDR's data
    Bytes Stream;  // the IDAT chunks' data joined
};

// Walks the chunks after the signature, checking each CRC, up to IEND, which
// must end the file.
PngChunks WalkPng(const Bytes& File)
{
    static const unsigned char Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PngChunks Result;
    if (File.size() < 8 || std::memcmp(File.data(), Signature, 8) != 0) {
        ADD_FAILURE() << "no PNG signature";
        return Result;
    }
    std::size_t At = 8;
    // The smallest chunk takes 12 bytes: four each for length, type and CRC. At never passes the
    // file's size, because it advances only by a chunk that was found to fit, so the unsigned
    // subtraction cannot wrap.
    while (File.size() - At >= 12) {
        const std::size_t Length = Be32(&File[At]);
        if (File.size() - At - 12 < Length) {
            ADD_FAILURE() << "a chunk runs past the end";
            return Result;
        }
        const unsigned char* const Type = &File[At + 4];
        const unsigned char* const Data = Type + 4;
        // The CRC covers the type and the data but not the length, so the second call carries on
        // from the first one's result. The stored value follows the data.
        const uLong Crc = crc32(crc32(0, Type, 4), Data, uInt(Length));
        EXPECT_EQ(Be32(Data + Length), Crc) << "CRC of chunk " << Result.Types.size();
        Result.Types.emplace_back(reinterpret_cast<const char*>(Type), 4);
        if (Result.Types.back() == "IHDR")
            Result.Header.assign(Data, Data + Length);
        // One zlib stream may be cut between IDAT chunks at any byte, so the pieces mean something
        // only when joined in file order.
        if (Result.Types.back() == "IDAT")
            Result.Stream.insert(Result.Stream.end(), Data, Data + Length);
        At += Length + 12;
        if (Result.Types.back() == "IEND")
            break;
    }
    // A remainder too short for a chunk ends the loop with At before the end, and so do bytes
    // after IEND. A file that stops exactly between two chunks passes here; the PictureFiles test
    // catches that by asking for IEND as the last type.
    EXPECT_EQ(At, File.size()) << "bytes after IEND, or a truncated chunk";
    return Result;
}

// The whole zlib stream inflated; fails unless it ends exactly at its end and
// its Adler-32 is right.
Bytes Inflate(const Bytes& Stream)
{
    Bytes Out(1 << 16);
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = const_cast<Bytef*>(Stream.data());
    z.avail_in = uInt(Stream.size());
    int Status = Z_OK;
    while (Status == Z_OK) {
        // The output starts at 64 KiB and doubles whenever it is full, since inflate needs room to
        // make progress. The output pointer is worked out anew on each round because resizing may
        // move the buffer.
        if (z.total_out == Out.size())
            Out.resize(Out.size() * 2);
        z.next_out = Out.data() + z.total_out;
        z.avail_out = uInt(Out.size() - z.total_out);
        // A stream that is cut short ends the loop too: once the input is used up and nothing more
        // can be written, inflate returns Z_BUF_ERROR instead of Z_OK, and the check below fails.
        // Z_STREAM_END comes only after zlib has compared the Adler-32.
        Status = inflate(&z, Z_NO_FLUSH);
    }
    EXPECT_EQ(Status, Z_STREAM_END) << (z.msg ? z.msg : "");
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the zlib stream";
    Out.resize(z.total_out);
    inflateEnd(&z);
    return Out;
}

// libpng's reading of the file as 8-bit RGB.
Bytes ReadPng(const Bytes& File, int& Width, int& Height)
{
    png_image Image{};
    Image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&Image, File.data(), File.size())) {
        ADD_FAILURE() << "libpng: " << Image.message;
        return {};
    }
    Image.format = PNG_FORMAT_RGB;
    Bytes Rgb(PNG_IMAGE_SIZE(Image));
    // A row stride of 0 asks for rows packed without gaps, which is the layout TestPicture::Rgb()
    // produces.
    if (!png_image_finish_read(&Image, nullptr, Rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << "libpng: " << Image.message;
        return {};
    }
    Width = int(Image.width);
    Height = int(Image.height);
    return Rgb;
}

TEST_P(PictureFiles, PngIsValidForLibpngHoldsEveryPixelAndIsTheSameOnAnyNumberOfThreads)
{
    const PictureCase& Case = GetParam();
    const TestPicture Picture(Case);
    // The file made with one thread is checked in full here and then serves as the reference for
    // the other thread counts at the end.
    const Bytes File = Encode([](const PixelRows& p, const ByteSink& s) { return diagram::WritePng(p, s, 1); },
                              Picture.Rows());

    const PngChunks Chunks = WalkPng(File);
    ASSERT_GE(Chunks.Types.size(), 3u);
    EXPECT_EQ(Chunks.Types.front(), "IHDR");
    EXPECT_EQ(Chunks.Types.back(), "IEND");
    EXPECT_TRUE(std::all_of(Chunks.Types.begin() + 1, Chunks.Types.end() - 1,
                            [](const std::string& t) { return t == "IDAT"; }));
    ASSERT_EQ(Chunks.Header.size(), 13u);
    EXPECT_EQ(Be32(&Chunks.Header[0]), std::uint32_t(Case.Width));
    EXPECT_EQ(Be32(&Chunks.Header[4]), std::uint32_t(Case.Height));
    // The rest of IHDR: 8 bits per channel, colour type 2 (RGB without alpha), and 0 for the
    // compression method, the filter method and no interlacing.
    EXPECT_EQ(Bytes(Chunks.Header.begin() + 8, Chunks.Header.end()), (Bytes{8, 2, 0, 0, 0}));
    // Each row carries one filter byte before its pixels: the 17x3 picture inflates to (51 + 1) *
    // 3 = 156 bytes.
    EXPECT_EQ(Inflate(Chunks.Stream).size(), (std::size_t(Case.Width) * 3 + 1) * std::size_t(Case.Height));

    int Width = 0, Height = 0;
    const Bytes Rgb = ReadPng(File, Width, Height);
    EXPECT_EQ(Width, Case.Width);
    EXPECT_EQ(Height, Case.Height);
    EXPECT_TRUE(Rgb == Picture.Rgb());

    // The files must match byte for byte, not only in their pixels, so neither the compressed data
    // nor its division into chunks may depend on how the work was shared out.
    for (const int Threads : {2, 3, 0}) {
        const Bytes Other = Encode(
            [Threads](const PixelRows& p, const ByteSink& s) { return diagram::WritePng(p, s, Threads); },
            Picture.Rows());
        EXPECT_TRUE(Other == File) << Threads << " threads";
    }
}

// While it lives, no new thread can start: each would get a stack larger than
// the address space.
class ThreadsCannotStart {
public:
    // The default attributes belong to the whole process and are used by threads started without
    // attributes of their own, as std::thread does. The old ones are therefore saved first and put
    // back by the destructor. The stack asked for is 2^46 bytes, 64 TiB a thread.
    ThreadsCannotStart()
    {
        pthread_getattr_default_np(&FDefault);
        pthread_attr_t Huge;
        pthread_attr_init(&Huge);
        pthread_attr_setstacksize(&Huge, std::size_t(1) << 46);
        pthread_setattr_default_np(&Huge);
        pthread_attr_destroy(&Huge);
    }
    ~ThreadsCannotStart()
    {
        pthread_setattr_default_np(&FDefault);
        pthread_attr_destroy(&FDefault);
    }
    ThreadsCannotStart(const ThreadsCannotStart&) = delete;
    ThreadsCannotStart& operator=(const ThreadsCannotStart&) = delete;

private:
    pthread_attr_t FDefault;
};

TEST(PngThreads, TheCallingThreadDoesTheWorkWhenNoOtherStarts)
{
    const TestPicture Picture({"Diagram", 1024, 1024, Pattern::Diagram});
    const Bytes Expected = Encode([](const PixelRows& p, const ByteSink& s) { return diagram::WritePng(p, s, 1); },
                                  Picture.Rows());
    Bytes File;
    {
        const ThreadsCannotStart NoThreads;
        // Proves that the guard works here. Without this check the test could pass with a second
        // thread doing part of the work. If it fails, the test returns from this block and the
        // guard still restores the defaults.
        ASSERT_THROW(std::thread([] {}).join(), std::system_error);
        File = Encode([](const PixelRows& p, const ByteSink& s) { return diagram::WritePng(p, s, 2); },
                      Picture.Rows());
    }
    EXPECT_TRUE(File == Expected);
}

// --- JPEG ------------------------------------------------------------------------

struct JpegImage {
    int Width = 0;
    int Height = 0;
    Bytes Profile;  // the APP2 ICC_PROFILE markers' profile, joined
    // Starts as true, so that the test's EXPECT_FALSE holds only when ReadJpeg has really set it.
    bool Progressive = true;
    int LumaSampling[2] = {0, 0};    // horizontal, vertical
    int ChromaSampling[2] = {0, 0};  // of each chroma component
    Bytes Rgb;
};

struct JpegReadError {
    // Must stay the first member: the error handler gets a pointer to this manager and casts it
    // back to the whole structure to reach Jump and Message.
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

// libjpeg's reading of the file as RGB. Nothing with a destructor is made
// between setjmp and libjpeg's longjmp.
bool ReadJpeg(const Bytes& File, JpegImage& Image)
{
    jpeg_decompress_struct Info{};
    JpegReadError Error{};
    Info.err = jpeg_std_error(&Error.Manager);
    // libjpeg's own error_exit ends the process. This one keeps the message and jumps back into
    // ReadJpeg, since libjpeg does not expect error_exit to return.
    Error.Manager.error_exit = [](j_common_ptr c) {
        auto* const e = reinterpret_cast<JpegReadError*>(c->err);
        e->Manager.format_message(c, e->Message);
        std::longjmp(e->Jump, 1);
    };
    // Has to come before the first libjpeg call that can fail, or the handler would jump to a
    // place never set. Info starts zeroed, so destroying it finds nothing to release if the
    // failure comes before its creation is done.
    if (setjmp(Error.Jump)) {
        jpeg_destroy_decompress(&Info);
        ADD_FAILURE() << "libjpeg: " << Error.Message;
        return false;
    }
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, File.data(), static_cast<unsigned long>(File.size()));
    // Must be asked for before the header is read, or libjpeg skips the APP2 markers and finds no
    // profile. The limit of 0xFFFF keeps each marker whole.
    jpeg_save_markers(&Info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&Info, TRUE);
    JOCTET* Icc = nullptr;
    unsigned IccBytes = 0;
    // libjpeg joins the markers' pieces into a block it allocates with malloc, which the caller
    // owns and must free.
    if (jpeg_read_icc_profile(&Info, &Icc, &IccBytes)) {
        Image.Profile.assign(Icc, Icc + IccBytes);
        std::free(Icc);
    }
    Info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&Info);
    Image.Width = int(Info.output_width);
    Image.Height = int(Info.output_height);
    Image.Progressive = Info.progressive_mode;
    Image.LumaSampling[0] = Info.comp_info[0].h_samp_factor;
    Image.LumaSampling[1] = Info.comp_info[0].v_samp_factor;
    Image.ChromaSampling[0] = Info.comp_info[1].h_samp_factor;
    Image.ChromaSampling[1] = Info.comp_info[1].v_samp_factor;
    Image.Rgb.resize(std::size_t(Image.Width) * std::size_t(Image.Height) * 3);
    // Each read advances output_scanline, which both places the next row in Rgb and ends the loop.
    while (Info.output_scanline < Info.output_height) {
        JSAMPROW Row = Image.Rgb.data() + std::size_t(Info.output_scanline) * std::size_t(Image.Width) * 3;
        jpeg_read_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
    return true;
}

// The markers that start a frame in the file's header: 0xC0 for baseline.
std::vector<int> FrameMarkers(const Bytes& File)
{
    std::vector<int> Frames;
    std::size_t At = 2;  // after SOI
    // Stops at the start of the scan (0xDA), after which compressed data follows instead of marker
    // segments with lengths.
    while (At + 4 <= File.size() && File[At] == 0xFF && File[At + 1] != 0xDA) {
        const int Marker = File[At + 1];
        // 0xC4, 0xC8 and 0xCC lie within the range but do not start a frame; 0xC4, for one, holds
        // Huffman tables.
        if (Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC)
            Frames.push_back(Marker);
        // A segment's length counts its own two bytes but not the marker's two: a length of 17
        // moves on by 19.
        At += 2 + (std::size_t(File[At + 2]) << 8 | File[At + 3]);
    }
    return Frames;
}

TEST_P(PictureFiles, JpegIsBaselineOfTheRightSizeAndCloseOnSmoothPictures)
{
    const PictureCase& Case = GetParam();
    const TestPicture Picture(Case);
    const Bytes File = Encode([](const PixelRows& p, const ByteSink& s) { return diagram::WriteJpeg(p, s, 95); },
                              Picture.Rows());
    ASSERT_GE(File.size(), 4u);
    EXPECT_EQ(File[0], 0xFF);
    EXPECT_EQ(File[1], 0xD8);
    EXPECT_EQ(FrameMarkers(File), std::vector<int>{0xC0});

    JpegImage Image;
    ASSERT_TRUE(ReadJpeg(File, Image));
    EXPECT_EQ(Image.Width, Case.Width);
    EXPECT_EQ(Image.Height, Case.Height);
    EXPECT_FALSE(Image.Progressive);
    // 4:2:0 or finer: chroma at least a quarter of luma's resolution.
    EXPECT_LE(Image.LumaSampling[0] * Image.LumaSampling[1], 4 * Image.ChromaSampling[0] * Image.ChromaSampling[1]);
    if (Case.Fill != Pattern::Gradient)
        return;  // sharp edges: only the size is asked of them
    const Bytes Expected = Picture.Rgb();
    ASSERT_EQ(Image.Rgb.size(), Expected.size());
    double Sum = 0;
    int Largest = 0;
    for (std::size_t i = 0; i < Expected.size(); ++i) {
        const int Error = std::abs(int(Image.Rgb[i]) - int(Expected[i]));
        Sum += Error;
        Largest = std::max(Largest, Error);
    }
    // The two limits catch different faults. The mean shows an error spread over the picture, such
    // as wrong colours, while the largest error shows local damage that hardly moves the mean of a
    // big picture.
    EXPECT_LT(Sum / double(Expected.size()), 2.0);
    EXPECT_LT(Largest, 40);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureFiles, testing::ValuesIn(PictureCases()), CaseName);

// --- colour profiles ----------------------------------------------------------------

// A profile as the program makes them: libpng keeps only a profile whose
// header it finds valid.
const Bytes& DisplayP3Profile()
{
    // Made at the first call and kept until the program ends, so callers may hold the reference,
    // as the tests and format cases below do.
    static const Bytes Profile = diagram::DisplayProfile(Displays::DisplayP3, EncodingKind::SRGB, 1.0);
    return Profile;
}

// The iCCP chunk's name and profile as libpng reads them.
struct PngIccp {
    std::string Name;
    Bytes Profile;
};

PngIccp ReadIccp(const Bytes& File)
{
    struct Reader {
        const Bytes& File;
        std::size_t At = 0;
    } From{File};
    PngIccp Result;
    png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    if (setjmp(png_jmpbuf(Png))) {
        png_destroy_read_struct(&Png, &Info, nullptr);
        ADD_FAILURE() << "libpng cannot read the file";
        return {};
    }
    // libpng needs exactly Count bytes from each call. When fewer are left, png_error jumps to the
    // setjmp above and does not return, so the copy never reads past the file.
    png_set_read_fn(Png, &From, [](png_structp p, png_bytep Data, png_size_t Count) {
        auto* const r = static_cast<Reader*>(png_get_io_ptr(p));
        if (r->File.size() - r->At < Count)
            png_error(p, "past the end");
        std::memcpy(Data, r->File.data() + r->At, Count);
        r->At += Count;
    });
    // Reads the chunks up to the first IDAT, which is enough here because iCCP has to stand before
    // the pixels.
    png_read_info(Png, Info);
    png_charp Name = nullptr;
    int Compression = -1;
    png_bytep Data = nullptr;
    png_uint_32 Length = 0;
    // Name and Data point into memory that Info owns, so both are copied before the structures are
    // destroyed.
    if (png_get_iCCP(Png, Info, &Name, &Compression, &Data, &Length) == PNG_INFO_iCCP) {
        Result.Name = Name;
        Result.Profile.assign(Data, Data + Length);
    }
    png_destroy_read_struct(&Png, &Info, nullptr);
    return Result;
}

// The profile adds one chunk after the header and changes nothing else: the
// pixels are the plain file's, byte for byte.
TEST(ColourProfiles, PngIsThePlainFileWithAnIccpChunkAfterItsHeader)
{
    const TestPicture Picture({"Diagram", 300, 200, Pattern::Diagram});
    const Bytes& Profile = DisplayP3Profile();
    ASSERT_FALSE(Profile.empty());
    const Bytes Plain = Encode([](const PixelRows& p, const ByteSink& s) { return diagram::WritePng(p, s, 1); },
                               Picture.Rows());
    const Bytes Tagged = Encode(
        [&Profile](const PixelRows& p, const ByteSink& s) { return diagram::WritePng(p, s, 2, Profile); },
        Picture.Rows());

    const PngChunks Chunks = WalkPng(Tagged);
    ASSERT_GE(Chunks.Types.size(), 4u);
    EXPECT_EQ(Chunks.Types[0], "IHDR");
    EXPECT_EQ(Chunks.Types[1], "iCCP");
    EXPECT_EQ(Chunks.Types[2], "IDAT");
    // IHDR takes 25 bytes: 4 of length, 4 of type, 13 of data and 4 of CRC.
    constexpr std::size_t HeadBytes = 8 + 25;  // the signature and IHDR
    ASSERT_GT(Tagged.size(), Plain.size());
    // The size of the added chunk. The plain file must be found in the tagged one as its first 33
    // bytes and then, shifted by this amount, as all the rest. The two files are made with one and
    // two threads, so this also needs the output not to depend on the thread count.
    const std::size_t ChunkBytes = Tagged.size() - Plain.size();
    EXPECT_TRUE(std::equal(Plain.begin(), Plain.begin() + HeadBytes, Tagged.begin()));
    EXPECT_TRUE(std::equal(Plain.begin() + HeadBytes, Plain.end(), Tagged.begin() + std::ptrdiff_t(HeadBytes + ChunkBytes)));

    const PngIccp Read = ReadIccp(Tagged);
    EXPECT_EQ(Read.Name, "ICC profile");
    EXPECT_TRUE(Read.Profile == Profile) << Read.Profile.size() << " bytes read of " << Profile.size();
    EXPECT_TRUE(ReadIccp(Plain).Profile.empty());
}

// A profile of any length, over as many APP2 markers as it needs, with the
// very pixels of the plain file.
TEST(ColourProfiles, JpegCarriesTheProfileInAsManyMarkersAsItNeeds)
{
    const TestPicture Picture({"Gradient", 123, 77, Pattern::Gradient});
    std::mt19937 Random(7);
    // Two full markers hold 131,038 bytes and the third the remaining 18,962. Random bytes make
    // lost or reordered pieces show. They need not form a real profile, because libjpeg joins the
    // pieces without judging them.
    Bytes Long(150000);  // three markers of at most 65519 bytes
    for (unsigned char& Byte : Long)
        Byte = static_cast<unsigned char>(Random());
    JpegImage Plain;
    ASSERT_TRUE(ReadJpeg(Encode([](const PixelRows& p, const ByteSink& s) { return diagram::WriteJpeg(p, s, 95); },
                                Picture.Rows()),
                         Plain));
    EXPECT_TRUE(Plain.Profile.empty());
    const Bytes* const Profiles[] = {&DisplayP3Profile(), &Long};
    for (const Bytes* Profile : Profiles) {
        JpegImage Tagged;
        ASSERT_TRUE(ReadJpeg(Encode([Profile](const PixelRows& p,
                                              const ByteSink& s) { return diagram::WriteJpeg(p, s, 95, *Profile); },
                                    Picture.Rows()),
                             Tagged));
        EXPECT_TRUE(Tagged.Profile == *Profile) << Profile->size() << " bytes";
        EXPECT_TRUE(Tagged.Rgb == Plain.Rgb);
    }
}

// --- every format: refusals and sinks that stop ----------------------------------

struct FormatCase {
    std::string Name;
    Encoder Write;
};

void PrintTo(const FormatCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

std::vector<FormatCase> FormatCases()
{
    return {
        {"Ppm", diagram::WritePpm},
        {"Bmp", diagram::WriteBmp},
        {"PngOneThread", [](const PixelRows& p, const ByteSink& s) { return diagram::WritePng(p, s, 1); }},
        {"PngTwoThreads", [](const PixelRows& p, const ByteSink& s) { return diagram::WritePng(p, s, 2); }},
        {"Jpeg", [](const PixelRows& p, const ByteSink& s) { return diagram::WriteJpeg(p, s, 95); }},
        {"PngWithProfile",
         [](const PixelRows& p, const ByteSink& s) { return diagram::WritePng(p, s, 2, DisplayP3Profile()); }},
        {"JpegWithProfile",
         [](const PixelRows& p, const ByteSink& s) { return diagram::WriteJpeg(p, s, 95, DisplayP3Profile()); }},
    };
}

class EveryFormat : public testing::TestWithParam<FormatCase> {
protected:
    // Incompressible, so that every format needs many calls of its sink.
    const TestPicture FPicture{{"Noise", 1024, 700, Pattern::Noise}};
};

TEST_P(EveryFormat, StopsAtOnceWhenTheSinkFails)
{
    int Calls = 0;
    const ByteSink Counting = [&Calls](const void*, std::size_t) { return ++Calls, true; };
    ASSERT_TRUE(GetParam().Write(FPicture.Rows(), Counting));
    const int AllCalls = Calls;
    // With at least four calls, the failing calls tried below (first, second, middle and last) are
    // all different.
    ASSERT_GE(AllCalls, 4);
    for (const int Failing : {0, 1, AllCalls / 2, AllCalls - 1}) {
        Calls = 0;
        // Only the chosen call, counted from 0, reports failure; later ones would succeed again.
        // An encoder that carried on regardless would therefore be found out by the count of
        // calls.
        const ByteSink Stopping = [&Calls, Failing](const void*, std::size_t) { return Calls++ != Failing; };
        EXPECT_FALSE(GetParam().Write(FPicture.Rows(), Stopping)) << "failing call " << Failing;
        EXPECT_EQ(Calls, Failing + 1) << "calls after failing call " << Failing;
    }
}

TEST_P(EveryFormat, PassesOnTheSinksException)
{
    // The first call and one after output has begun; the test above asserts that each format makes
    // at least four calls.
    for (const int Throwing : {0, 2}) {
        int Calls = 0;
        const ByteSink Throws = [&Calls, Throwing](const void*, std::size_t) {
            if (Calls++ == Throwing)
                throw std::runtime_error("disk full");
            return true;
        };
        EXPECT_THROW(GetParam().Write(FPicture.Rows(), Throws), std::runtime_error) << "throwing call " << Throwing;
        EXPECT_EQ(Calls, Throwing + 1);
    }
}

TEST_P(EveryFormat, RefusesPicturesWithoutPixelsOrWithOverlappingRows)
{
    static const std::uint32_t Pixels[16] = {};
    // The fields are pixels, width, height and stride. Rows overlap when the stride is smaller
    // than the width, whatever its sign, hence both 3 and -3 for a width of 4.
    const PixelRows Refused[] = {
        {nullptr, 2, 2, 2},  // no pixels
        {Pixels, 0, 2, 2},   // no width
        {Pixels, 2, 0, 2},   // no height
        {Pixels, -2, 2, 2},
        {Pixels, 2, -1, 2},
        {Pixels, 4, 2, 3},  // rows overlap
        {Pixels, 4, 2, -3},
    };
    for (const PixelRows& Picture : Refused) {
        int Calls = 0;
        EXPECT_FALSE(GetParam().Write(Picture, [&Calls](const void*, std::size_t) { return ++Calls, true; }))
            << Picture.Width << " x " << Picture.Height << ", stride " << Picture.Stride;
        // A refusal must come before the first byte, so the sink never receives the start of a
        // file that cannot be finished.
        EXPECT_EQ(Calls, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, testing::ValuesIn(FormatCases()),
                         [](const testing::TestParamInfo<FormatCase>& Info) { return Info.param.Name; });

// Sizes past what a format holds are refused from the size alone: the one
// pixel behind them is never read past.
TEST(PictureEncoders, RefuseSizesTheirFormatCannotHold)
{
    static const std::uint32_t Pixel = 0;
    const auto Refuses = [](const Encoder& Write, int Width, int Height) {
        int Calls = 0;
        // The stride equals the width, so the rows do not overlap and only the size is left as a
        // reason to refuse.
        const bool Written = Write({&Pixel, Width, Height, Width}, [&Calls](const void*, std::size_t) {
            return ++Calls, true;
        });
        return !Written && Calls == 0;
    };
    const Encoder Png = [](const PixelRows& p, const ByteSink& s) { return diagram::WritePng(p, s); };
    const Encoder Jpeg = [](const PixelRows& p, const ByteSink& s) { return diagram::WriteJpeg(p, s); };
    EXPECT_TRUE(Refuses(Png, (1 << 24) + 1, 1));
    EXPECT_TRUE(Refuses(Jpeg, 65501, 1));
    EXPECT_TRUE(Refuses(Jpeg, 1, 65501));
    // 2^30 pixels of 3 bytes in 2 rows make 6 GiB, more than the header's 32-bit file size can
    // express.
    EXPECT_TRUE(Refuses(diagram::WriteBmp, 1 << 30, 2));  // a 6 GiB file
    // ICC.1:2010 Annex B, embedding in JPEG: 255 markers of at most 65519
    // bytes of profile.
    const Bytes TooLong(std::size_t(255) * 65519 + 1);
    // The profile is one byte longer than 255 full markers can hold (16,707,345 bytes), and the
    // picture is a single pixel, so nothing but the profile's length can cause the refusal.
    EXPECT_TRUE(Refuses([&TooLong](const PixelRows& p, const ByteSink& s) { return diagram::WriteJpeg(p, s, 95, TooLong); },
                        1, 1));
}

} // namespace
