// The colour profile a PNG or JPEG carries says which colours its bytes are:
// read back with libpng or libjpeg and Little CMS, its primaries and white are
// the display's, and the bytes --inspect gives a chromaticity land back on
// that chromaticity through it.
#include "colour/ConversionMatrix.h"
#include "colour/Displays.h"
#include "common/ProgramRun.h"
#include "diagram/LcmsHandles.h"
#include "common/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>

#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The iCCP chunk's profile as libpng reads it (libpng drops a profile whose
// header it finds invalid); empty when there is none.
Bytes PngProfile(const std::string& Path)
{
    // From memory, so that no file is open across libpng's longjmp.
    struct Reading {
        std::string Bytes;
        std::size_t At = 0;
    } From{ReadFile(Path).value_or(""), 0};
    if (From.Bytes.empty()) {
        ADD_FAILURE() << "cannot read " << Path;
        return {};
    }
    png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    png_set_read_fn(Png, &From, [](png_structp p, png_bytep Out, png_size_t Count) {
        auto* r = static_cast<Reading*>(png_get_io_ptr(p));
        if (Count > r->Bytes.size() - r->At)
            png_error(p, "the file ends early");
        std::memcpy(Out, r->Bytes.data() + r->At, Count);
        r->At += Count;
    });
    if (setjmp(png_jmpbuf(Png))) {
        png_destroy_read_struct(&Png, &Info, nullptr);
        ADD_FAILURE() << "libpng cannot read " << Path;
        return {};
    }
    png_read_info(Png, Info);
    png_charp Name = nullptr;
    int Compression = 0;
    png_bytep Data = nullptr;
    png_uint_32 Length = 0;
    Bytes Profile;
    if (png_get_iCCP(Png, Info, &Name, &Compression, &Data, &Length) == PNG_INFO_iCCP)
        Profile.assign(Data, Data + Length);
    png_destroy_read_struct(&Png, &Info, nullptr);
    return Profile;
}

struct JpegFailure {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

// The profile of the JPEG's APP2 ICC_PROFILE markers as libjpeg-turbo joins
// them; empty when there is none. Nothing with a destructor is made between
// setjmp and libjpeg's longjmp.
Bytes JpegProfile(const std::string& Path)
{
    const std::optional<std::string> File = ReadFile(Path);
    if (!File) {
        ADD_FAILURE() << "cannot read " << Path;
        return {};
    }
    jpeg_decompress_struct Info{};
    JpegFailure Failure{};
    Info.err = jpeg_std_error(&Failure.Manager);
    Failure.Manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegFailure*>(c->err)->Jump, 1); };
    JOCTET* Data = nullptr;
    unsigned Length = 0;
    if (setjmp(Failure.Jump)) {
        jpeg_destroy_decompress(&Info);
        ADD_FAILURE() << "libjpeg cannot read " << Path;
        return {};
    }
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, reinterpret_cast<const unsigned char*>(File->data()), static_cast<unsigned long>(File->size()));
    jpeg_save_markers(&Info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&Info, TRUE);
    const bool Found = jpeg_read_icc_profile(&Info, &Data, &Length);
    jpeg_destroy_decompress(&Info);
    Bytes Profile;
    if (Found)
        Profile.assign(Data, Data + Length);
    std::free(Data);
    return Profile;
}

using lcms::Profile;

using Matrix3 = std::array<double, 9>;  // row by row

Matrix3 Inverse(const Matrix3& m)
{
    const double a = m[4] * m[8] - m[5] * m[7], b = m[5] * m[6] - m[3] * m[8], c = m[3] * m[7] - m[4] * m[6];
    const double d = m[0] * a + m[1] * b + m[2] * c;
    return {a / d,
            (m[2] * m[7] - m[1] * m[8]) / d,
            (m[1] * m[5] - m[2] * m[4]) / d,
            b / d,
            (m[0] * m[8] - m[2] * m[6]) / d,
            (m[2] * m[3] - m[0] * m[5]) / d,
            c / d,
            (m[1] * m[6] - m[0] * m[7]) / d,
            (m[0] * m[4] - m[1] * m[3]) / d};
}

// A profile's colours as the display shows them: device RGB through the
// profile to the PCS (relative colorimetric, so adapted to D50), then back to
// the display's own white by the inverse of the profile's chromatic
// adaptation ('chad').
class Colours {
public:
    explicit Colours(const Bytes& Icc) : FProfile(cmsOpenProfileFromMem(Icc.data(), cmsUInt32Number(Icc.size())))
    {
        if (!FProfile)
            return;
        const Profile XYZ(cmsCreateXYZProfile());
        FTransform.reset(cmsCreateTransform(FProfile.get(), TYPE_RGB_DBL, XYZ.get(), TYPE_XYZ_DBL,
                                            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE));
        if (const auto* Chad = static_cast<const double*>(cmsReadTag(FProfile.get(), cmsSigChromaticAdaptationTag))) {
            Matrix3 m;
            std::copy(Chad, Chad + 9, m.begin());
            FUnadapt = Inverse(m);
            FAdapted = true;
        }
    }

    bool Usable() const { return FTransform && FAdapted; }
    cmsHPROFILE Handle() const { return FProfile.get(); }

    // The chromaticity of device values r, g, b in 0..1.
    Chromaticity Of(double r, double g, double b) const
    {
        const double Rgb[3] = {r, g, b};
        cmsCIEXYZ Pcs{};
        cmsDoTransform(FTransform.get(), Rgb, &Pcs, 1);
        const double In[3] = {Pcs.X, Pcs.Y, Pcs.Z};
        double Out[3];
        for (int i = 0; i < 3; ++i)
            Out[i] = FUnadapt[3 * i] * In[0] + FUnadapt[3 * i + 1] * In[1] + FUnadapt[3 * i + 2] * In[2];
        const double Sum = Out[0] + Out[1] + Out[2];
        return {Out[0] / Sum, Out[1] / Sum};
    }

private:
    Profile FProfile;
    lcms::Transform FTransform;
    Matrix3 FUnadapt{};
    bool FAdapted = false;
};

// The "rgb" --inspect prints, "#RRGGBB", as three values 0..1.
std::array<double, 3> InspectedRgb(const std::string& Json)
{
    const std::size_t At = Json.find("\"rgb\": \"#");
    if (At == std::string::npos || At + 15 > Json.size()) {
        ADD_FAILURE() << "no rgb in " << Json;
        return {};
    }
    const unsigned long Word = std::stoul(Json.substr(At + 9, 6), nullptr, 16);
    return {double(Word >> 16 & 0xFF) / 255.0, double(Word >> 8 & 0xFF) / 255.0, double(Word & 0xFF) / 255.0};
}

// The profile of the fine fill's PNG inside an SVG (a data: URI in base64);
// empty when there is none.
Bytes SvgFillProfile(const std::string& Path, const TemporaryFolder& Folder)
{
    const std::optional<std::string> Svg = ReadFile(Path);
    static constexpr std::string_view Uri = "data:image/png;base64,";
    const std::size_t Start = Svg ? Svg->find(Uri) : std::string::npos;
    if (Start == std::string::npos)
        return {};
    std::string Png;
    unsigned Bits = 0;
    int Count = 0;
    for (std::size_t i = Start + Uri.size(); i < Svg->size(); ++i) {
        static constexpr std::string_view Alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const std::size_t Digit = Alphabet.find((*Svg)[i]);
        if (Digit == std::string_view::npos)
            break;  // '=' or the URI's closing quote
        Bits = (Bits << 6 | unsigned(Digit)) & 0xFFFFFFu;
        if ((Count += 6) >= 8) {
            Count -= 8;
            Png += char((Bits >> Count) & 0xFF);
        }
    }
    const std::string Fill = Folder / "fill.png";
    EXPECT_TRUE(WriteFile(Fill, Png));
    return PngProfile(Fill);
}

struct TagCase {
    std::string Name;
    std::vector<std::string> Arguments;  // the display, encoding and gamma
    bool Fine;                           // the fine fill, else the grid's points
    double Gamma;                        // the power that decodes a stored value; 0: the sRGB curve
    DisplayColorimetry Display;
    const char* Described;  // what the profile's description begins with
    const char* Extension;
};

void PrintTo(const TagCase& c, std::ostream* Out)
{
    *Out << c.Name;
}

// Chromaticities inside each case's gamut, so that --inspect's colour is the
// chromaticity's own, at both sides of the white and in the blue-green.
constexpr Chromaticity Inspected[] = {{0.3, 0.4}, {0.45, 0.4}, {0.25, 0.3}};

// How near the profile puts each primary and the white (the profile's
// numbers are s15Fixed16: steps of 1.5e-5).
constexpr double ProfileTolerance = 1e-4;
// How near the tone curves come to the decoding (float evaluation, and the
// power held in steps of 1/65536).
constexpr double CurveTolerance = 1e-5;
// How near an inspected chromaticity comes back from its bytes: a byte's
// rounding moves a component by up to 1/510 of full drive, 2.4 times that
// under gamma 2.4 near full drive, about 1e-3 in x and y.
constexpr double PixelTolerance = 3e-3;

class ColourTags : public testing::TestWithParam<TagCase> {};

TEST_P(ColourTags, ProfileHoldsTheDisplaysPrimariesWhiteAndEncoding)
{
    const TagCase& c = GetParam();
    TemporaryFolder Folder;
    const std::string Path = Folder / (std::string("diagram.") + c.Extension);
    std::vector<std::string> Arguments = c.Arguments;
    if (c.Fine)
        Arguments.push_back("--fine");
    Arguments.insert(Arguments.end(), {"--size", "64", "--save", Path});
    const ProgramRun Run = RunOstrival(Arguments);
    ASSERT_EQ(Run.ExitCode, 0) << Run.Err;

    const std::string Format = c.Extension;
    const Bytes Icc = Format == "png"   ? PngProfile(Path)
                      : Format == "jpg" ? JpegProfile(Path)
                                        : SvgFillProfile(Path, Folder);
    ASSERT_FALSE(Icc.empty()) << "no colour profile in " << Path;
    const Colours Through(Icc);
    ASSERT_TRUE(Through.Usable()) << "Little CMS cannot use the profile";
    EXPECT_EQ(cmsGetDeviceClass(Through.Handle()), cmsSigDisplayClass);
    EXPECT_EQ(cmsGetColorSpace(Through.Handle()), cmsSigRgbData);
    EXPECT_GE(cmsGetEncodedICCversion(Through.Handle()), 0x04000000u);

    char Description[256] = {};
    cmsGetProfileInfoASCII(Through.Handle(), cmsInfoDescription, "en", "US", Description, sizeof Description);
    EXPECT_EQ(std::string(Description).rfind(c.Described, 0), 0u) << Description;

    // ICC.1:2010, mediaWhitePointTag: a version 4 display profile's media
    // white is D50, the display's own white being reached through 'chad'.
    const auto* MediaWhite = static_cast<const cmsCIEXYZ*>(cmsReadTag(Through.Handle(), cmsSigMediaWhitePointTag));
    ASSERT_NE(MediaWhite, nullptr);
    EXPECT_NEAR(MediaWhite->X, cmsD50_XYZ()->X, ProfileTolerance);
    EXPECT_NEAR(MediaWhite->Y, cmsD50_XYZ()->Y, ProfileTolerance);
    EXPECT_NEAR(MediaWhite->Z, cmsD50_XYZ()->Z, ProfileTolerance);

    const struct {
        const char* Name;
        std::array<double, 3> Rgb;
        Chromaticity Expected;
    } Corners[] = {
        {"red", {1, 0, 0}, c.Display.Red},
        {"green", {0, 1, 0}, c.Display.Green},
        {"blue", {0, 0, 1}, c.Display.Blue},
        {"white", {1, 1, 1}, c.Display.White},
    };
    for (const auto& Corner : Corners) {
        const Chromaticity Got = Through.Of(Corner.Rgb[0], Corner.Rgb[1], Corner.Rgb[2]);
        EXPECT_NEAR(Got.x, Corner.Expected.x, ProfileTolerance) << Corner.Name;
        EXPECT_NEAR(Got.y, Corner.Expected.y, ProfileTolerance) << Corner.Name;
    }

    // The tone curves decode each stored value as the fill encoded it: the
    // power, or the IEC 61966-2-1:1999 sRGB decoding (V / 12.92 up to
    // V = 0.04045, else ((V + 0.055) / 1.055)^2.4).
    const auto Decoded = [&c](double V) {
        if (c.Gamma > 0)
            return std::pow(V, c.Gamma);
        return V <= 0.04045 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4);
    };
    for (const cmsTagSignature Tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
        const auto* Curve = static_cast<const cmsToneCurve*>(cmsReadTag(Through.Handle(), Tag));
        ASSERT_NE(Curve, nullptr);
        for (const int Byte : {0, 3, 10, 11, 64, 128, 200, 254, 255})
            EXPECT_NEAR(cmsEvalToneCurveFloat(Curve, cmsFloat32Number(Byte / 255.0)), Decoded(Byte / 255.0),
                        CurveTolerance)
                << "byte " << Byte;
    }

    // The bytes the fill gives a chromaticity decode, through the profile,
    // to that chromaticity.
    for (const Chromaticity p : Inspected) {
        std::vector<std::string> Inspect = c.Arguments;
        Inspect.insert(Inspect.end(), {"--inspect", std::to_string(p.x) + "," + std::to_string(p.y)});
        const ProgramRun Shown = RunOstrival(Inspect);
        ASSERT_EQ(Shown.ExitCode, 0) << Shown.Err;
        const std::array<double, 3> Rgb = InspectedRgb(Shown.Out);
        const Chromaticity Got = Through.Of(Rgb[0], Rgb[1], Rgb[2]);
        EXPECT_NEAR(Got.x, p.x, PixelTolerance) << p.x << ", " << p.y << ": " << Shown.Out;
        EXPECT_NEAR(Got.y, p.y, PixelTolerance) << p.x << ", " << p.y << ": " << Shown.Out;
    }
}

std::vector<TagCase> TagCases()
{
    std::vector<TagCase> Cases;
    // An SVG is tagged in its fine fill only, a PNG inside it.
    for (const char* Extension : {"png", "jpg", "svg"}) {
        const std::string Format = Extension;
        const auto Name = [&Format](const char* Display) {
            return std::string(Display) + (Format == "png" ? "Png" : Format == "jpg" ? "Jpeg" : "SvgFill");
        };
        if (Format != "svg")
            Cases.push_back({Name("EbuGridGamma1"), {}, false, 1.0, Displays::EBU, "ebu display, gamma 1", Extension});
        Cases.push_back({Name("SrgbFineSrgbCurve"),
                         {"--display", "srgb", "--encoding", "srgb"},
                         true,
                         0.0,
                         Displays::SRGB,
                         "srgb display, sRGB curve",
                         Extension});
        Cases.push_back({Name("DisplayP3FineSrgbCurve"),
                         {"--display", "display-p3", "--encoding", "srgb"},
                         true,
                         0.0,
                         Displays::DisplayP3,
                         "display-p3 display, sRGB curve",
                         Extension});
        if (Format != "svg")
            Cases.push_back({Name("Bt2020GridGamma2_4"),
                         {"--display", "bt2020", "--gamma", "2.4"},
                         false,
                         2.4,
                         Displays::BT2020,
                         "bt2020 display, gamma 2.4",
                         Extension});
        Cases.push_back({Name("CustomFineGamma2_2"),
                         {"--primaries", "0.7,0.29,0.2,0.75,0.14,0.05", "--white", "0.32,0.34", "--gamma", "2.2"},
                         true,
                         2.2,
                         {{0.7, 0.29}, {0.2, 0.75}, {0.14, 0.05}, {0.32, 0.34}},
                         "display with primaries 0.7 0.29, 0.2 0.75, 0.14 0.05 and white 0.32 0.34, gamma 2.2",
                         Extension});
    }
    return Cases;
}

INSTANTIATE_TEST_SUITE_P(Displays, ColourTags, testing::ValuesIn(TagCases()),
                         [](const testing::TestParamInfo<TagCase>& Info) { return Info.param.Name; });

} // namespace
