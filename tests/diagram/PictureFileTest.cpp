// The files a diagram is written to: the picture format an extension names,
// the one message for a name without one, raster pictures that read back as
// drawn, and the points as CSV, byte for byte what the program wrote before
// the diagram had its own core, each line read back to its point.
#include "DiagramFixture.h"

#include "common/RedrawFacts.h"
#include "common/TemporaryFolder.h"
#include "diagram/PictureFile.h"
#include "diagram/Renderer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using diagram::PictureFormat;

// The struct is built at static initialisation from string literals, so holding a bare pointer is
// enough: the text outlives every test.
struct FormatCase {
    const char* Path;
    PictureFormat Format;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// FormatCase. Without it a failing case would be shown as the raw bytes of the struct, which say
// nothing about the path.
void PrintTo(const FormatCase& c, std::ostream* Out) { *Out << '"' << c.Path << '"'; }

class PictureFormatOf : public testing::TestWithParam<FormatCase> {};

TEST_P(PictureFormatOf, IsNamedByTheLastExtensionOfTheName)
{
    EXPECT_EQ(diagram::PictureFormatOf(GetParam().Path), GetParam().Format);
}

// The cases fix the rules: letter case is ignored, only the text after the last dot counts, and
// that dot must lie in the last path component. So "a.tar.png" is a PNG, while "dir.png/a" and
// "x.png/" have no extension to go by. The match is on the whole extension, hence "a.pngx" and
// "a.jpe" are unknown, and bytes outside ASCII must not be folded into a matching letter.
INSTANTIATE_TEST_SUITE_P(
    Paths, PictureFormatOf,
    testing::Values(FormatCase{"a.png", PictureFormat::Png}, FormatCase{"A.PNG", PictureFormat::Png},
                    FormatCase{"a.ppm", PictureFormat::Ppm}, FormatCase{"dir/a.bmp", PictureFormat::Bmp},
                    FormatCase{"a.jpg", PictureFormat::Jpeg}, FormatCase{"a.JpEg", PictureFormat::Jpeg},
                    FormatCase{"a.svg", PictureFormat::Svg}, FormatCase{"a.PDF", PictureFormat::Pdf},
                    FormatCase{".png", PictureFormat::Png}, FormatCase{"a.tar.png", PictureFormat::Png},
                    FormatCase{"x.png/", PictureFormat::Unknown}, FormatCase{"dir.png/a", PictureFormat::Unknown},
                    FormatCase{"a.b.c", PictureFormat::Unknown}, FormatCase{"a.", PictureFormat::Unknown},
                    FormatCase{"a", PictureFormat::Unknown}, FormatCase{"", PictureFormat::Unknown},
                    FormatCase{"a.pngx", PictureFormat::Unknown}, FormatCase{"a.jpe", PictureFormat::Unknown},
                    FormatCase{"a.p\xC3\xB1g", PictureFormat::Unknown}, FormatCase{"a.\xC5\xBFvg", PictureFormat::Unknown}));

TEST(PictureFile, AnUnknownFormatIsOneMessageAndNoFile)
{
    EXPECT_EQ(diagram::UnknownPictureFormat("out.tiff"),
              "out.tiff: unknown picture format (use .png, .ppm, .bmp, .jpg, .svg or .pdf)");
    TemporaryFolder Folder;
    const diagram::Diagram What;
    // The message carries the path as it was passed in, folder included. An empty diagram will do,
    // since the name alone decides the outcome.
    EXPECT_EQ(diagram::SavePicture(What, 64, Folder / "out.tiff"), diagram::UnknownPictureFormat(Folder / "out.tiff"));
    // A drawn raster picture is not written as a vector file.
    const diagram::RasterPicture Picture = diagram::DrawRaster(What, 64, 64);
    EXPECT_EQ(diagram::SavePicture(Picture, Folder / "out.svg"), diagram::UnknownPictureFormat(Folder / "out.svg"));
    // Looks at the whole folder rather than for the two names, so a leftover under some other name
    // would fail the test too.
    EXPECT_TRUE(Entries(Folder.Path()).empty());
}

TEST(PictureFile, AFileThatCannotBeMadeIsOneMessage)
{
    TemporaryFolder Folder;
    const diagram::Diagram What;
    // The folder "none" is never created, so the file cannot be opened and the system's own error
    // text follows the path.
    EXPECT_EQ(diagram::SavePicture(What, 64, Folder / "none/a.png"), Folder / "none/a.png: No such file or directory");
    EXPECT_EQ(diagram::SavePoints({}, Folder / "none/p.csv"), Folder / "none/p.csv: No such file or directory");
    EXPECT_TRUE(Entries(Folder.Path()).empty());
}

// The pixels of a PNG or binary PPM file as 0xRRGGBB words.
std::vector<std::uint32_t> ReadPicture(const std::string& Path, int& Width, int& Height)
{
    // Stays empty on every early return, so an empty result means the file could not be read as a
    // picture.
    std::vector<std::uint32_t> Pixels;
    std::vector<std::uint8_t> Rgb;
    if (Path.ends_with(".png")) {
        png_image Image{};
        // libpng's simplified reader needs the structure zeroed and its version set before the
        // first call.
        Image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&Image, Path.c_str()))
            return Pixels;
        // Set only after the header is read, because that call fills in the file's own format.
        // PNG_IMAGE_SIZE depends on this field, so the buffer is sized after it.
        Image.format = PNG_FORMAT_RGB;
        Rgb.resize(PNG_IMAGE_SIZE(Image));
        // A row stride of 0 asks for rows packed without padding, which the size check and the
        // loop below rely on.
        if (!png_image_finish_read(&Image, nullptr, Rgb.data(), 0, nullptr))
            return Pixels;
        Width = int(Image.width);
        Height = int(Image.height);
    } else {
        const std::string Bytes = ReadFile(Path).value_or("");
        int Max = 0, Used = 0;
        // %n stores the count of characters read so far but is not counted in the result, so 3 is
        // full success. A maximum of 255 means one byte per sample. A file that could not be read
        // arrives here as empty text and fails the match.
        if (std::sscanf(Bytes.c_str(), "P6 %d %d %d%n", &Width, &Height, &Max, &Used) != 3 || Max != 255)
            return Pixels;
        // Exactly one whitespace byte ends the header. For "P6 301 301 255" Used is 14 and the
        // pixels start at 15; skipping whitespace freely could swallow pixel bytes that happen to
        // have those values.
        Rgb.assign(Bytes.begin() + Used + 1, Bytes.end());
    }
    if (Rgb.size() != std::size_t(Width) * Height * 3)
        return Pixels;
    // The bytes 0x12, 0x34, 0x56 become 0x123456.
    for (std::size_t i = 0; i < Rgb.size(); i += 3)
        Pixels.push_back(std::uint32_t(Rgb[i]) << 16 | std::uint32_t(Rgb[i + 1]) << 8 | Rgb[i + 2]);
    return Pixels;
}

class LosslessPicture : public testing::TestWithParam<const char*> {};

TEST_P(LosslessPicture, ReadsBackAsTheDrawnPicture)
{
    FineDiagram Fine("2.2", true, EveryOverlay);
    TemporaryFolder Folder;
    const std::string Path = Folder / (std::string("chart.") + GetParam());
    // A row is 301 * 3 = 903 bytes, not a multiple of four, so row padding left in a PPM would
    // make its size wrong.
    ASSERT_EQ(diagram::SavePicture(Fine.What, 301, Path), "");
    EXPECT_EQ(Entries(Folder.Path()), std::vector<std::string>{"chart." + std::string(GetParam())});
    int Width = 0, Height = 0;
    const std::vector<std::uint32_t> Read = ReadPicture(Path, Width, Height);
    ASSERT_EQ(Width, 301);
    ASSERT_EQ(Height, 301);
    const diagram::RasterPicture Drawn = diagram::DrawRaster(Fine.What, 301, 301);
    // The mask drops the top byte of the drawn pixel, which is zero in the words from ReadPicture.
    // The assertion ends the test at the first difference instead of reporting up to 90,601 of
    // them.
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            ASSERT_EQ(Read[std::size_t(y) * Width + x], Drawn.View.Row(y)[x] & 0xFFFFFFu) << x << ", " << y;
}

// These are the two formats ReadPicture can decode.
INSTANTIATE_TEST_SUITE_P(Formats, LosslessPicture, testing::Values("png", "ppm"));

// --- the points ------------------------------------------------------------------

// FNV-1a, 64 bits.
std::uint64_t Fnv1a(const std::string& Bytes)
{
    std::uint64_t Hash = 0xcbf29ce484222325u;
    for (const char c : Bytes) {
        // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed,
        // which would change the upper bits of the hash. The multiplication wraps modulo 2^64, as
        // the algorithm intends.
        Hash ^= static_cast<unsigned char>(c);
        Hash *= 0x100000001b3u;
    }
    return Hash;
}

// The significant digits of a decimal number's text: its digits before any
// exponent, without the leading and trailing zeros.
int SignificantDigits(const std::string& Number)
{
    // Sign and decimal point are dropped along with the exponent: "-0.0150" leaves "00150", whose
    // first and last nonzero digits are at 2 and 3, giving 2.
    std::string Digits;
    for (const char c : Number.substr(0, Number.find_first_of("eE")))
        if (c >= '0' && c <= '9')
            Digits += c;
    const std::size_t First = Digits.find_first_not_of('0');
    if (First == std::string::npos)
        return 0;
    return int(Digits.find_last_not_of('0') - First + 1);
}

// First and Last are whole lines without their newline. The hash covers the entire file; the other
// figures help to show where a mismatch lies.
struct PointsCase {
    const char* Gamma;
    bool GamutOnly;
    std::size_t Bytes;
    std::size_t Lines;  // the heading included
    const char* First;
    const char* Last;
    std::uint64_t Hash;
};

void PrintTo(const PointsCase& c, std::ostream* Out)
{
    *Out << "gamma " << c.Gamma << (c.GamutOnly ? ", Gamut Only" : "");
}

class SavePoints : public testing::TestWithParam<PointsCase> {};

TEST_P(SavePoints, WritesTheChartsPointsAsTheProgramAlwaysHas)
{
    const PointsCase& c = GetParam();
    const std::vector<diagram::PlotPoint> Points = ChartPoints(c.Gamma, c.GamutOnly);
    TemporaryFolder Folder;
    ASSERT_EQ(diagram::SavePoints(Points, Folder / "points.csv"), "");
    const std::string Text = ReadFile(Folder / "points.csv").value_or("");
    EXPECT_EQ(Entries(Folder.Path()), std::vector<std::string>{"points.csv"});

    const std::vector<std::string> Lines = [&Text] {
        std::vector<std::string> Result;
        for (std::size_t Start = 0, End; Start < Text.size(); Start = End + 1) {
            End = Text.find('\n', Start);
            // Without this, End + 1 would wrap to 0 on an unterminated last line and the loop
            // would start over for ever.
            if (End == std::string::npos)
                End = Text.size();
            Result.push_back(Text.substr(Start, End - Start));
        }
        return Result;
    }();
    // Both counts are assertions because the code below indexes Lines[1] and Lines[i + 1].
    ASSERT_EQ(Lines.size(), c.Lines);
    ASSERT_EQ(Points.size() + 1, c.Lines);
    EXPECT_EQ(Lines.front(), "x,y,color");
    EXPECT_EQ(Lines[1], c.First);
    EXPECT_EQ(Lines.back(), c.Last);
    // The splitting above gives the same lines with or without a final newline, so it is checked
    // separately.
    EXPECT_TRUE(Text.ends_with('\n'));
    EXPECT_EQ(Text.size(), c.Bytes);
    EXPECT_EQ(Fnv1a(Text), c.Hash);

    // Each line reads back, by strtod, to its point's doubles, each in the
    // shortest form that does (one significant digit fewer, rounded by
    // printf, reads back to another double), and its colour as #RRGGBB.
    for (std::size_t i = 0; i < Points.size(); ++i) {
        SCOPED_TRACE(Lines[i + 1]);
        const std::size_t Comma1 = Lines[i + 1].find(',');
        const std::size_t Comma2 = Lines[i + 1].find(',', Comma1 + 1);
        // Checking the second comma covers the first: if that is missing, Comma1 + 1 wraps to 0
        // and the second search fails as well.
        ASSERT_NE(Comma2, std::string::npos);
        // In "0.635,0.33,#FF1313" the commas are at 5 and 10, so the middle field is 10 - 5 - 1 =
        // 4 characters. A further comma would stay in the last field and fail its length check.
        const std::string Fields[3] = {Lines[i + 1].substr(0, Comma1), Lines[i + 1].substr(Comma1 + 1, Comma2 - Comma1 - 1),
                                       Lines[i + 1].substr(Comma2 + 1)};
        const double Coordinates[2] = {Points[i].X, Points[i].Y};
        for (int k = 0; k < 2; ++k) {
            char* End = nullptr;
            // Exact equality is meant here: the text must give back the very same double, not a
            // near one.
            EXPECT_EQ(std::strtod(Fields[k].c_str(), &End), Coordinates[k]);
            EXPECT_EQ(*End, '\0');
            const int Digits = SignificantDigits(Fields[k]);
            // A single digit cannot be shortened, as printf treats a precision of 0 as 1 for %g
            // and would give the same number again.
            if (Digits > 1) {
                char Fewer[320];
                // For 0.15 there are two digits, so one is printed: "0.1", which reads back to a
                // different double.
                std::snprintf(Fewer, sizeof Fewer, "%.*g", Digits - 1, Coordinates[k]);
                EXPECT_NE(std::strtod(Fewer, nullptr), Coordinates[k]) << "also read back from " << Fewer;
            }
        }
        ASSERT_EQ(Fields[2].size(), 7u);
        ASSERT_EQ(Fields[2][0], '#');
        // strtoul would also take lower-case digits, a sign or leading spaces, so the characters
        // are checked on their own.
        EXPECT_EQ(Fields[2].find_first_not_of("0123456789ABCDEF", 1), std::string::npos) << "not upper-case hexadecimal";
        const unsigned long Colour = std::strtoul(Fields[2].c_str() + 1, nullptr, 16);
        // The channels are compared one by one, so the test does not depend on their order inside
        // Color. For #00FF3F the three are 0x00, 0xFF and 0x3F.
        EXPECT_EQ(Colour >> 16, unsigned(GetRValue(Points[i].Color)));
        EXPECT_EQ(Colour >> 8 & 0xFF, unsigned(GetGValue(Points[i].Color)));
        EXPECT_EQ(Colour & 0xFF, unsigned(GetBValue(Points[i].Color)));
    }
}

// The sizes, lines and hashes are those of the files the program wrote before
// the diagram had its own core (`ostrival --points points.csv` and
// `ostrival --gamma 2.2 --gamut-only --points points22g.csv`), hashed once
// with FNV-1a as above.
INSTANTIATE_TEST_SUITE_P(Inputs, SavePoints,
                         testing::Values(PointsCase{"1", false, 284412, RedrawFacts::DefaultCsvLines, "0.01,0.6,#00FF3F",
                                                    "0.72,0.275,#FF0000", 0x0ab832dec7f7eee8u},
                                         PointsCase{"2.2", true, 102914, RedrawFacts::GamutOnlyPoints + 1, "0.15,0.06,#0000FF",
                                                    "0.635,0.33,#FF1313", 0x9c7340055ab88efeu}));

} // namespace
