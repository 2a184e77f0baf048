// The profile of a display: the exponents a profile can hold, the creation
// date that keeps equal pictures equal files, the description, and which
// diagrams and formats carry one.
#include "DiagramFixture.h"

#include "colour/Displays.h"
#include "common/TemporaryFolder.h"
#include "diagram/ColourProfile.h"
#include "diagram/PictureFile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace {

struct GammaCase {
    const char* Name;
    double Gamma;  // the decoding power, 1 / the converter's exponent
    bool Made;
};

void PrintTo(const GammaCase& c, std::ostream* Out) { *Out << c.Name; }

class ProfileGamma : public testing::TestWithParam<GammaCase> {};

TEST_P(ProfileGamma, IsMadeOnlyWhereTheCurveHoldsTheExponent)
{
    const GammaCase& c = GetParam();
    const std::vector<std::uint8_t> Profile =
        diagram::DisplayProfile(Displays::EBU, EncodingKind::Gamma, 1.0 / c.Gamma);
    ASSERT_EQ(!Profile.empty(), c.Made);
    if (!c.Made)
        return;
    cmsHPROFILE Read = cmsOpenProfileFromMem(Profile.data(), cmsUInt32Number(Profile.size()));
    ASSERT_NE(Read, nullptr);
    const auto* Curve = static_cast<const cmsToneCurve*>(cmsReadTag(Read, cmsSigGreenTRCTag));
    ASSERT_NE(Curve, nullptr);
    // A pure power (parametric type 1) with the exponent, to the 0.1 %
    // promised.
    ASSERT_EQ(cmsGetToneCurveParametricType(Curve), 1);
    EXPECT_NEAR(cmsGetToneCurveParams(Curve)[0], c.Gamma, 1e-3 * c.Gamma);
    cmsCloseProfile(Read);
}

INSTANTIATE_TEST_SUITE_P(
    Exponents, ProfileGamma,
    testing::Values(GammaCase{"Linear", 1.0, true}, GammaCase{"Gamma2_2", 2.2, true},
                    GammaCase{"Smallest", diagram::SmallestProfileGamma, true},
                    GammaCase{"BelowSmallest", diagram::SmallestProfileGamma * 0.999, false},
                    GammaCase{"Largest", diagram::LargestProfileGamma, true},
                    GammaCase{"AboveLargest", diagram::LargestProfileGamma * 1.001, false},
                    GammaCase{"Infinite", std::numeric_limits<double>::infinity(), false},
                    GammaCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), false}),
    [](const testing::TestParamInfo<GammaCase>& Info) { return std::string(Info.param.Name); });

TEST(DisplayProfile, IsDatedAtTheEpochSoThatEqualPicturesAreEqualFiles)
{
    const std::vector<std::uint8_t> Profile = diagram::DisplayProfile(Displays::SRGB, EncodingKind::SRGB, 1.0);
    cmsHPROFILE Read = cmsOpenProfileFromMem(Profile.data(), cmsUInt32Number(Profile.size()));
    ASSERT_NE(Read, nullptr);
    std::tm Date{};
    ASSERT_TRUE(cmsGetHeaderCreationDateTime(Read, &Date));
    EXPECT_EQ(Date.tm_year + 1900, 1970);
    EXPECT_EQ(Date.tm_mon + 1, 1);
    EXPECT_EQ(Date.tm_mday, 1);
    EXPECT_EQ(Date.tm_hour * 3600 + Date.tm_min * 60 + Date.tm_sec, 0);
    cmsCloseProfile(Read);
}

TEST(DisplayProfile, DescriptionNamesTheDisplayAndTheEncoding)
{
    EXPECT_EQ(diagram::ProfileDescription(Displays::DCIP3, EncodingKind::Gamma, 1.0 / 2.6), "dci-p3 display, gamma 2.6");
    EXPECT_EQ(diagram::ProfileDescription(Displays::NTSC1953, EncodingKind::SRGB, 1.0), "ntsc-1953 display, sRGB curve");
    const DisplayColorimetry Own{{0.7, 0.3}, {0.2, 0.7}, {0.15, 0.05}, {0.3127, 0.329}};
    EXPECT_EQ(diagram::ProfileDescription(Own, EncodingKind::Gamma, 1.0),
              "display with primaries 0.7 0.3, 0.2 0.7, 0.15 0.05 and white 0.3127 0.329, gamma 1");
}

// Whether the file holds an ICC profile, by its format's own marker: PNG's
// iCCP chunk, JPEG's APP2 "ICC_PROFILE" and, in any other file, the profile's
// 'acsp' signature.
bool HoldsProfile(const std::string& Bytes)
{
    return Bytes.find("iCCP") != std::string::npos || Bytes.find("ICC_PROFILE") != std::string::npos ||
           Bytes.find("acsp") != std::string::npos;
}

struct CarryCase {
    const char* Extension;
    bool Tagged;  // with the diagram's converter
};

void PrintTo(const CarryCase& c, std::ostream* Out) { *Out << c.Extension; }

class CarriesProfile : public testing::TestWithParam<CarryCase> {};

// PNG and JPEG carry the profile of a diagram with a converter and a fill;
// PPM and BMP have no place for one; a diagram without a converter (the
// window's chart) or without a fill carries none in any format.
TEST_P(CarriesProfile, OnlyPngAndJpegOfADiagramWithItsConverter)
{
    const CarryCase& c = GetParam();
    FineDiagram Fine("2.2", false, EveryOverlay);
    diagram::Diagram Window = Fine.What;
    Window.Converter = nullptr;
    Window.Fill = diagram::FillKind::Grid;
    Fine.What.Fill = diagram::FillKind::Grid;  // the grid's points, with their converter known
    TemporaryFolder Folder;
    const std::string Known = Folder / (std::string("known.") + c.Extension);
    const std::string Unknown = Folder / (std::string("unknown.") + c.Extension);
    ASSERT_EQ(diagram::SavePicture(Fine.What, 64, Known), "");
    ASSERT_EQ(diagram::SavePicture(Window, 64, Unknown), "");
    const std::string KnownBytes = ReadFile(Known).value_or("");
    const std::string UnknownBytes = ReadFile(Unknown).value_or("");
    EXPECT_EQ(HoldsProfile(KnownBytes), c.Tagged);
    EXPECT_FALSE(HoldsProfile(UnknownBytes));
    if (!c.Tagged) {
        EXPECT_EQ(KnownBytes, UnknownBytes) << "the converter changes nothing else";
    }
    // Without a fill nothing in the picture is the display's colour.
    Fine.What.Fill = diagram::FillKind::None;
    const std::string Bare = Folder / (std::string("bare.") + c.Extension);
    ASSERT_EQ(diagram::SavePicture(Fine.What, 64, Bare), "");
    EXPECT_FALSE(HoldsProfile(ReadFile(Bare).value_or("")));
}

INSTANTIATE_TEST_SUITE_P(Formats, CarriesProfile,
                         testing::Values(CarryCase{"png", true}, CarryCase{"jpg", true}, CarryCase{"bmp", false},
                                         CarryCase{"ppm", false}),
                         [](const testing::TestParamInfo<CarryCase>& Info) { return std::string(Info.param.Extension); });

} // namespace
