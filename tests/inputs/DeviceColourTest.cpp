// Device values to XYZ: untagged sRGB and ICC profiles made here with Little
// CMS (matrix/TRC, LUT based, grey, CMYK), checked against the primaries
// and curves they were made from, and the profiles that are refused.
#include "inputs/DeviceColour.h"

#include "colour/Displays.h"
#include "colour/TransferFunctions.h"
#include "inputs/InputError.h"
#include "common/IccProfiles.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace IccProfiles;

std::vector<std::uint8_t> GreyProfile()
{
    // Type 4 is a power curve with a straight segment near zero, the shape of the sRGB curve;
    // SRGBCurve holds its parameters.
    cmsToneCurve* Curve = cmsBuildParametricToneCurve(nullptr, 4, SRGBCurve);
    const cmsCIExyY White = xyY(Displays::SRGB.White);
    cmsHPROFILE Profile = cmsCreateGrayProfile(&White, Curve);
    // The profile holds its own copy of the curve, so this one can be freed before the profile is
    // saved.
    cmsFreeToneCurve(Curve);
    return Saved(Profile);
}

// Fixes the description that PathAndChannelsOfEachKindOfProfile expects. This function hides the
// one of the same name brought in by the using directive, so the call inside has to be qualified.
std::vector<std::uint8_t> LutProfile(cmsColorSpaceSignature Space, int Inputs, bool SRGBCurves, int Grid,
                                     const LinearMap& Map)
{
    return IccProfiles::LutProfile(Space, Inputs, SRGBCurves, Grid, Map, "LUT test profile");
}

// sRGB through a CLUT: the sRGB curves, then a linear map, which the
// CLUT's interpolation reproduces up to its 16-bit steps.
std::vector<std::uint8_t> LutSRGBProfile()
{
    // Three inputs, sRGB curves and 9 grid points a channel. The map hands the linear values on
    // unchanged, so the profile describes sRGB itself.
    return LutProfile(cmsSigRgbData, 3, true, 9,
                      [](const double* v) { return std::array<double, 3>{v[0], v[1], v[2]}; });
}

// CMYK as ideal inks over an sRGB display: each ink takes away its
// complement, black all three.
std::vector<std::uint8_t> CmykProfile()
{
    // Inputs run from 0, no ink, to 1, full ink, with black last. Full magenta and yellow, {0, 1,
    // 1, 0}, give (1, 0, 0), red; full black gives (0, 0, 0) whatever the others are. There are no
    // curves, so ink values enter the grid as they are.
    return LutProfile(cmsSigCmykData, 4, false, 5, [](const double* v) {
        return std::array<double, 3>{(1 - v[0]) * (1 - v[3]), (1 - v[1]) * (1 - v[3]), (1 - v[2]) * (1 - v[3])};
    });
}

// The sum must not be 0: black has no chromaticity and would give NaN. The sum is taken in double
// so that it adds no float rounding of its own.
Chromaticity xyOf(const float* XYZ)
{
    const double S = double(XYZ[0]) + XYZ[1] + XYZ[2];
    return {XYZ[0] / S, XYZ[1] / S};
}

// Converts one pixel. The number of values in Pixel is passed as the channel count, so {128} is a
// grey pixel and {128, 128, 128} an RGB one.
std::array<float, 3> Convert8(const DeviceColour& Colour, std::vector<std::uint8_t> Pixel)
{
    std::array<float, 3> XYZ{};
    Colour.ToXYZ(Pixel.data(), int(Pixel.size()), 8, 1, XYZ.data());
    return XYZ;
}

// The 16-bit counterpart of Convert8. The samples are handed over as the bytes they have in
// memory, so they are in the machine's own byte order.
std::array<float, 3> Convert16(const DeviceColour& Colour, std::vector<std::uint16_t> Pixel)
{
    std::array<float, 3> XYZ{};
    Colour.ToXYZ(reinterpret_cast<const std::uint8_t*>(Pixel.data()), int(Pixel.size()), 16, 1, XYZ.data());
    return XYZ;
}

// The primaries and the white at full drive, as 8- and as 16-bit values.
struct Corner {
    const char* Name;
    std::uint8_t R, G, B;
    // A pointer to a member rather than a value, so that one table of corners serves every
    // display: the test applies it to the display of its case.
    Chromaticity DisplayColorimetry::*Expected;
};
const Corner Corners[] = {
    {"red", 255, 0, 0, &DisplayColorimetry::Red},
    {"green", 0, 255, 0, &DisplayColorimetry::Green},
    {"blue", 0, 0, 255, &DisplayColorimetry::Blue},
    {"white", 255, 255, 255, &DisplayColorimetry::White},
};

struct CornerCase {
    // A name that Named knows; it also becomes the name of the test.
    const char* Profile;
    DisplayColorimetry Display;  // where its corners land
    double Tolerance;            // in xy
};

// Builds the colour under test from a name, so the parameterised tests can be listed by plain
// strings and each test makes its own object. The file names passed here matter little, since the
// profiles that need a description carry one.
DeviceColour Named(const std::string& Name)
{
    if (Name == "untagged")
        return DeviceColour::SRGB();
    if (Name == "display_p3")
        return DeviceColour::FromIcc("p3.icc", MatrixProfile(Displays::DisplayP3, "Display P3 test"));
    if (Name == "bt2020")
        return DeviceColour::FromIcc("bt2020.icc", MatrixProfile(Displays::BT2020, "BT.2020 test"));
    if (Name == "lut_srgb")
        return DeviceColour::FromIcc("lut.icc", LutSRGBProfile());
    if (Name == "grey")
        return DeviceColour::FromIcc("grey.icc", GreyProfile());
    if (Name == "cmyk")
        return DeviceColour::FromIcc("cmyk.icc", CmykProfile());
    // A misspelt name ends the test with an error instead of quietly testing something else.
    throw std::logic_error("no test profile " + Name);
}

class CornersOf : public testing::TestWithParam<CornerCase> {};

// The untagged corners land on Displays::SRGB (IEC 61966-2-1); a profile's
// on the primaries it was made with, relative to D65: P3's red at (0.680,
// 0.320), outside sRGB's triangle, so the frame keeps negative values.
TEST_P(CornersOf, LandOnThePrimariesAndTheWhite)
{
    const DeviceColour Colour = Named(GetParam().Profile);
    for (const Corner& C : Corners)
        for (const int Bits : {8, 16}) {
            SCOPED_TRACE(std::string(C.Name) + ", " + std::to_string(Bits) + " bits");
            // Multiplying by 257 takes the full 8-bit range to the full 16-bit one: 255 * 257 =
            // 65535, so both depths mean full drive and share one expectation.
            const std::array<float, 3> XYZ = Bits == 8 ? Convert8(Colour, {C.R, C.G, C.B})
                                                       : Convert16(Colour, {std::uint16_t(C.R * 257),
                                                                            std::uint16_t(C.G * 257),
                                                                            std::uint16_t(C.B * 257)});
            const Chromaticity Expected = GetParam().Display.*C.Expected;
            const Chromaticity Got = xyOf(XYZ.data());
            EXPECT_NEAR(Expected.x, Got.x, GetParam().Tolerance);
            EXPECT_NEAR(Expected.y, Got.y, GetParam().Tolerance);
            // Luminance is checked for the white alone, because a primary's share of it differs
            // from display to display. The allowance is ten times that for xy: 1e-3 for the
            // profiles and 1e-5 for the untagged case.
            if (C.Expected == &DisplayColorimetry::White) {
                EXPECT_NEAR(1.0, XYZ[1], 10 * GetParam().Tolerance);
            }
        }
}

// ICC colorants are stored in steps of 1/65536, about 1.5e-5, so the profile cases get 1e-4; the
// untagged one passes through no stored profile and gets 1e-6. Grey and CMYK cannot be listed
// here, since the test sends three channels.
INSTANTIATE_TEST_SUITE_P(Profiles, CornersOf,
                         testing::Values(CornerCase{"untagged", Displays::SRGB, 1e-6},
                                         CornerCase{"display_p3", Displays::DisplayP3, 1e-4},
                                         CornerCase{"bt2020", Displays::BT2020, 1e-4},
                                         CornerCase{"lut_srgb", Displays::SRGB, 1e-4}),
                         [](const auto& Info) { return std::string(Info.param.Profile); });

class InDouble : public testing::TestWithParam<const char*> {};

// XYZ in double are the float ones to float rounding, for every path, depth
// and channel count: random pixels, 8 and 16 bits.
TEST_P(InDouble, AgreeWithTheFloatXYZ)
{
    const DeviceColour Colour = Named(GetParam());
    // A fixed seed, so that every run tests the same pixels and a failure can be repeated.
    std::mt19937 Random(5);
    for (const int Bits : {8, 16}) {
        const int Channels = Colour.Channels();
        const std::size_t Count = 500;
        // Sized in bytes: 500 RGB pixels of 16 bits take 500 * (3 * 16 / 8) = 3000. Filling bytes
        // rather than samples makes both halves of a 16-bit value random.
        std::vector<std::uint8_t> Samples(Count * std::size_t(Channels * Bits / 8));
        for (std::uint8_t& b : Samples)
            b = std::uint8_t(Random());
        // The float overload writes X, Y and Z interleaved, three to a pixel; the double one
        // writes three separate arrays. Hence the index 3 * i + k on one side and X[i], Y[i], Z[i]
        // on the other.
        std::vector<float> Single(3 * Count);
        std::vector<double> X(Count), Y(Count), Z(Count);
        Colour.ToXYZ(Samples.data(), Channels, Bits, Count, Single.data());
        Colour.ToXYZ(Samples.data(), Channels, Bits, Count, X.data(), Y.data(), Z.data());
        for (std::size_t i = 0; i < Count; ++i) {
            const double Double[3] = {X[i], Y[i], Z[i]};
            // The tolerance follows the pixel's largest component, as a small one may come from
            // larger terms that cancel and carries their rounding. A pixel whose XYZ are all 0
            // would have to match exactly.
            const double Scale = std::max({std::fabs(X[i]), std::fabs(Y[i]), std::fabs(Z[i])});
            for (std::size_t k = 0; k < 3; ++k)
                ASSERT_NEAR(Single[3 * i + k], Double[k], 1e-6 * Scale) << Bits << " bits, pixel " << i;
        }
    }
}

// Grey and CMYK can take part here because the test asks the colour for its channel count.
INSTANTIATE_TEST_SUITE_P(Profiles, InDouble,
                         testing::Values("untagged", "display_p3", "bt2020", "lut_srgb", "grey", "cmyk"));

// In double, the untagged primaries and white land on Displays::SRGB to
// double rounding, where the float XYZ miss them by up to 1e-7.
TEST(DeviceColour, UntaggedCornersInDoubleAreExact)
{
    for (const Corner& C : Corners) {
        const std::uint8_t Pixel[3] = {C.R, C.G, C.B};
        double X, Y, Z;
        // The overload for double, with one 8-bit pixel of three channels.
        DeviceColour::SRGB().ToXYZ(Pixel, 3, 8, 1, &X, &Y, &Z);
        const Chromaticity Expected = Displays::SRGB.*C.Expected;
        EXPECT_NEAR(Expected.x, X / (X + Y + Z), 1e-15) << C.Name;
        EXPECT_NEAR(Expected.y, Y / (X + Y + Z), 1e-15) << C.Name;
    }
}

TEST(DeviceColour, PathAndChannelsOfEachKindOfProfile)
{
    struct Expected {
        const char* Profile;
        int Channels;
        bool Fast;
        // Null where the text is not checked: the grey profile's description is written by Little
        // CMS, not by these tests.
        const char* Description;
    };
    // A grey profile with a single curve also counts as a matrix shaper, although it has one
    // channel. The two CLUT profiles do not, whatever their colour space.
    for (const Expected& E : {Expected{"untagged", 3, true, "sRGB"}, Expected{"display_p3", 3, true, "Display P3 test"},
                              Expected{"lut_srgb", 3, false, "LUT test profile"}, Expected{"grey", 1, true, nullptr},
                              Expected{"cmyk", 4, false, "LUT test profile"}}) {
        SCOPED_TRACE(E.Profile);
        const DeviceColour Colour = Named(E.Profile);
        EXPECT_EQ(E.Channels, Colour.Channels());
        EXPECT_EQ(E.Fast, Colour.IsMatrixShaper());
        if (E.Description) {
            EXPECT_EQ(E.Description, Colour.Description());
        }
    }
}

// Mid grey, 128 of 255, is D65 at the luminance the sRGB curve gives it
// (IEC 61966-2-1: ((128/255 + 0.055) / 1.055)^2.4 = 0.2158605), through an
// RGB profile and a grey one alike.
TEST(DeviceColour, MidGreyIsD65AtTheCurvesLuminance)
{
    // The reference comes from the program's own table, so it is first checked against the figure
    // worked out from the standard. Were it wrong, the comparisons below would prove nothing.
    const double Luminance = DisplayEncoding::SRGBTable::Decoded(128.0 / 255.0);
    ASSERT_NEAR(0.2158605, Luminance, 1e-7);
    // The P3 profile belongs here although its primaries differ: equal channels land on the white,
    // which it shares with sRGB.
    for (const char* Profile : {"untagged", "display_p3", "grey"}) {
        SCOPED_TRACE(Profile);
        const DeviceColour Colour = Named(Profile);
        // The pixel must have the colour's own channel count, one value for the grey profile and
        // three for the others.
        const std::array<float, 3> XYZ =
            Colour.Channels() == 1 ? Convert8(Colour, {128}) : Convert8(Colour, {128, 128, 128});
        const Chromaticity Got = xyOf(XYZ.data());
        EXPECT_NEAR(0.3127, Got.x, 1e-4);
        EXPECT_NEAR(0.3290, Got.y, 1e-4);
        EXPECT_NEAR(Luminance, XYZ[1], 1e-4);
    }
}

// 16-bit values v * 257 are the 8-bit values v exactly, on every path.
TEST(DeviceColour, SixteenBitsAgreeWithEightAtMatchingValues)
{
    std::mt19937 Random(11);
    for (const char* Profile : {"untagged", "display_p3", "lut_srgb", "grey", "cmyk"}) {
        SCOPED_TRACE(Profile);
        const DeviceColour Colour = Named(Profile);
        const int Channels = Colour.Channels();
        std::vector<std::uint8_t> Eight;
        // These 256 pixels are the greys, or equal amounts of every ink for CMYK.
        for (int v = 0; v < 256; ++v)  // every value, in every channel at once
            Eight.insert(Eight.end(), std::size_t(Channels), std::uint8_t(v));
        // As many samples as 256 more pixels need, this time with unrelated channels, so that
        // mixtures are compared as well.
        for (int i = 0; i < 256 * Channels; ++i)
            Eight.push_back(std::uint8_t(Random() & 0xFF));
        std::vector<std::uint16_t> Sixteen;
        // For example 128 becomes 32896, and 32896 / 65535 is exactly 128 / 255.
        for (const std::uint8_t v : Eight)
            Sixteen.push_back(std::uint16_t(v * 257));
        // 256 equal-channel pixels and 256 random ones, 512 whatever the channel count.
        const std::size_t Count = Eight.size() / std::size_t(Channels);
        std::vector<float> From8(3 * Count), From16(3 * Count);
        Colour.ToXYZ(Eight.data(), Channels, 8, Count, From8.data());
        Colour.ToXYZ(reinterpret_cast<const std::uint8_t*>(Sixteen.data()), Channels, 16, Count, From16.data());
        for (std::size_t i = 0; i < From8.size(); ++i)
            ASSERT_NEAR(From8[i], From16[i], 1e-6) << "at value " << i;
    }
}

// The LUT path (Little CMS evaluating a CLUT) and the fast path (curve
// tables and a matrix) agree on sRGB, within the CLUT's 16-bit steps.
TEST(DeviceColour, LutProfileAgreesWithTheMatrixPath)
{
    const DeviceColour Lut = Named("lut_srgb");
    const DeviceColour Matrix = DeviceColour::SRGB();
    // Makes sure that two different paths are compared. Were the LUT profile taken for a matrix
    // one, the loop below would compare the fast path with itself.
    ASSERT_FALSE(Lut.IsMatrixShaper());
    std::mt19937 Random(5);
    std::vector<std::uint16_t> Values(3 * 4096);
    for (std::uint16_t& v : Values)
        v = std::uint16_t(Random() & 0xFFFF);
    std::vector<float> ByLut(Values.size()), ByMatrix(Values.size());
    // Both conversions read the same 4096 pixels of 16-bit samples through this byte pointer.
    const auto* Bytes = reinterpret_cast<const std::uint8_t*>(Values.data());
    Lut.ToXYZ(Bytes, 3, 16, 4096, ByLut.data());
    Matrix.ToXYZ(Bytes, 3, 16, 4096, ByMatrix.data());
    for (std::size_t i = 0; i < ByLut.size(); ++i)
        ASSERT_NEAR(ByMatrix[i], ByLut[i], 1e-4) << "at value " << i;
}

TEST(DeviceColour, CmykInksMakeTheSRGBPrimaries)
{
    const DeviceColour Cmyk = Named("cmyk");
    // No cyan or black, full magenta and yellow: (1 - 0, 1 - 1, 1 - 1) is full red. The temporary
    // array lives until the end of the whole statement, so xyOf may read through its pointer.
    const Chromaticity Red = xyOf(Convert8(Cmyk, {0, 255, 255, 0}).data());
    EXPECT_NEAR(Displays::SRGB.Red.x, Red.x, 1e-4);
    EXPECT_NEAR(Displays::SRGB.Red.y, Red.y, 1e-4);
    // No ink leaves the display's white, with luminance 1; black ink alone, below, takes it to 0.
    const std::array<float, 3> Paper = Convert8(Cmyk, {0, 0, 0, 0});
    EXPECT_NEAR(1.0, Paper[1], 1e-4);
    EXPECT_NEAR(0.0, Convert8(Cmyk, {0, 0, 0, 255})[1], 1e-4);
}

// Untagged grey images are sRGB grey; a profile takes only its own count.
TEST(DeviceColour, ChannelsAnImageMayHave)
{
    // An untagged colour reports three channels but accepts one as well, so Accepts, not Channels,
    // tells whether an image fits.
    const DeviceColour Untagged = DeviceColour::SRGB();
    EXPECT_TRUE(Untagged.Accepts(1));
    EXPECT_TRUE(Untagged.Accepts(3));
    EXPECT_FALSE(Untagged.Accepts(4));
    // One grey sample must give the same XYZ as that value in all three channels.
    const std::array<float, 3> Grey = Convert8(Untagged, {200});
    const std::array<float, 3> RGB = Convert8(Untagged, {200, 200, 200});
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(RGB[i], Grey[i], 1e-6);

    struct Mismatch {
        const char* Profile;
        int ImageChannels;
        const char* Message;
    };
    // Each message names the image, not the profile, and has the singular for "1 channel".
    for (const Mismatch& M :
         {Mismatch{"display_p3", 1, "photo.png: the ICC profile is for 3-channel data (RGB), the image has 1 channel"},
          Mismatch{"grey", 3, "photo.png: the ICC profile is for 1-channel data (GRAY), the image has 3 channels"},
          Mismatch{"cmyk", 3, "photo.png: the ICC profile is for 4-channel data (CMYK), the image has 3 channels"},
          Mismatch{"untagged", 4,
                   "photo.png: an image without an ICC profile is read as sRGB, grey or RGB; "
                   "the image has 4 channels"}}) {
        SCOPED_TRACE(M.Profile);
        const DeviceColour Colour = Named(M.Profile);
        EXPECT_FALSE(Colour.Accepts(M.ImageChannels));
        try {
            Colour.CheckImage("photo.png", M.ImageChannels);
            ADD_FAILURE() << "accepted";
        } catch (const InputError& Error) {
            EXPECT_EQ(M.Message, std::string(Error.what()));
        }
        // The matching count must pass: an InputError from here is not caught and would fail the
        // test.
        Colour.CheckImage("photo.png", Colour.Channels());
        // Four samples are enough for one pixel of the largest count tried, the 4 channels given
        // to the untagged colour.
        const std::uint8_t Samples[4] = {};
        float XYZ[3];
        // ToXYZ also checks the count by itself, but throws std::invalid_argument: a wrong count
        // at this point is the caller's mistake, while CheckImage reports an unsuitable input.
        EXPECT_THROW(Colour.ToXYZ(Samples, M.ImageChannels, 8, 1, XYZ), std::invalid_argument);
    }
}

TEST(DeviceColour, DescriptionFallsBackToTheFileName)
{
    // Made without a description. The name then comes from the path given to FromIcc, with its
    // folders removed.
    const DeviceColour Colour =
        DeviceColour::FromIcc("/home/me/photos/IMG_0001.jpg", MatrixProfile(Displays::DisplayP3, nullptr));
    EXPECT_EQ("IMG_0001.jpg", Colour.Description());
}

// ---------------------------------------------------------------- hand-made profiles

using IccBytes = std::vector<std::uint8_t>;

// Overwrites four bytes in place, high byte first, as ICC files store numbers. The bytes must
// already exist: At + 4 may not exceed b.size().
void Put32(IccBytes& b, std::size_t At, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[At + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

// Makes room for four bytes at the end, then lets Put32 fill them.
void Append32(IccBytes& b, std::uint32_t v)
{
    b.resize(b.size() + 4);
    Put32(b, b.size() - 4, v);
}

// Takes 32 bits so that callers can pass Unicode units as they hold them; the upper 16 are
// dropped.
void Append16(IccBytes& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}

// Appends the characters without the closing NUL, which signatures do not have; TextDescription
// adds its own where the format wants one.
void AppendText(IccBytes& b, const char* Text)
{
    b.insert(b.end(), Text, Text + std::strlen(Text));
}

// An XYZ tag of 20 bytes: the type signature, four reserved zero bytes and three signed numbers in
// units of 1/65536. For example 0.9642 * 65536 rounds to 63190, or 0xF6D6.
IccBytes XYZType(double X, double Y, double Z)
{
    IccBytes b;
    AppendText(b, "XYZ ");
    Append32(b, 0);
    // The value goes through a signed integer first, so that a negative one would be stored in
    // two's complement.
    for (const double v : {X, Y, Z})
        Append32(b, std::uint32_t(std::int32_t(std::lround(v * 65536))));
    return b;
}

// A matrix/TRC profile of version 2.1 laid out here byte by byte (ICC.1:
// 2001-04): the sRGB colorants adapted to D50 and a gamma of 2.2 whose one
// block of data the three curves share, as the ICC allows, after the
// description tag Description (its bytes, type included) when there is one.
// Without a description: a table of 7 tags ending at byte 215, then wtpt at
// 216, rXYZ 236, gXYZ 256, bXYZ 276 (20 bytes each) and the curve at 296
// (14 bytes), 312 bytes in all.
IccBytes HandMadeProfile(const IccBytes& Description = {})
{
    // A curve whose count is 1 holds a single gamma instead of a table. Signature, reserved bytes,
    // count and the 16-bit value make 4 + 4 + 4 + 2 = 14 bytes; 0x0233 is 563, and 563 / 256 is
    // about 2.199.
    IccBytes Curve;
    AppendText(Curve, "curv");
    Append32(Curve, 0);
    Append32(Curve, 1);
    Append16(Curve, 0x0233);  // 2.2 in u8Fixed8
    struct Tag {
        const char* Signature;
        IccBytes Data;
        // When true the table entry repeats the offset and size of the tag before it and Data is
        // not written, so the first tag of the list may not set it.
        bool SharesTheLast;
    };
    std::vector<Tag> Tags;
    // A description goes first and so moves every later tag. The offsets that WithTag's callers
    // rely on hold only without one.
    if (!Description.empty())
        Tags.push_back({"desc", Description, false});
    Tags.push_back({"wtpt", XYZType(0.9642, 1.0, 0.8249), false});
    Tags.push_back({"rXYZ", XYZType(0.4361, 0.2225, 0.0139), false});
    Tags.push_back({"gXYZ", XYZType(0.3851, 0.7169, 0.0971), false});
    Tags.push_back({"bXYZ", XYZType(0.1431, 0.0606, 0.7141), false});
    Tags.push_back({"rTRC", Curve, false});
    Tags.push_back({"gTRC", Curve, true});
    Tags.push_back({"bTRC", Curve, true});
    // The fixed header of 128 bytes; fields not set below stay zero. Bytes 12 to 23 take the
    // device class, the colour space and the connection space, four characters each.
    IccBytes b(128, 0);
    Put32(b, 8, 0x02100000);
    std::memcpy(&b[12], "mntrRGB XYZ ", 12);
    std::memcpy(&b[36], "acsp", 4);
    Put32(b, 68, 0x0000F6D6);  // the PCS illuminant, D50
    Put32(b, 72, 0x00010000);
    Put32(b, 76, 0x0000D32D);
    // The tag count is at byte 128, so the table starts at 132. Its 12 bytes a tag are set aside
    // now, and filled in as the offsets become known: with 7 tags the data starts at 132 + 84 =
    // 216.
    Append32(b, std::uint32_t(Tags.size()));
    const std::size_t Table = b.size();
    b.resize(Table + 12 * Tags.size());
    std::uint32_t Offset = 0, Size = 0;
    for (std::size_t i = 0; i < Tags.size(); ++i) {
        if (!Tags[i].SharesTheLast) {
            // Tag data starts at a multiple of 4. Size, taken from the data itself, leaves the
            // padding out.
            b.resize((b.size() + 3) / 4 * 4);
            Offset = std::uint32_t(b.size());
            Size = std::uint32_t(Tags[i].Data.size());
            b.insert(b.end(), Tags[i].Data.begin(), Tags[i].Data.end());
        }
        // The address is taken after the insertion above, which may have moved the vector's
        // storage.
        std::memcpy(&b[Table + 12 * i], Tags[i].Signature, 4);
        Put32(b, Table + 12 * i + 4, Offset);
        Put32(b, Table + 12 * i + 8, Size);
    }
    // The curve ends at 296 + 14 = 310, which is padded to 312. The total size goes into the
    // header last, as it is known only now.
    b.resize((b.size() + 3) / 4 * 4);
    Put32(b, 0, std::uint32_t(b.size()));
    return b;
}

// The hand-made profile with the table entry of Signature given Offset and
// Size.
IccBytes WithTag(const char* Signature, std::uint32_t Offset, std::uint32_t Size)
{
    // The data stays where it was; one table entry changes, so the profile is otherwise well
    // formed and a refusal can be put down to that entry.
    IccBytes b = HandMadeProfile();
    // Walks the 7 entries of the profile without a description, from the first at byte 132.
    for (std::size_t At = 132; At < 132 + 12 * 7; At += 12)
        if (std::memcmp(&b[At], Signature, 4) == 0) {
            Put32(b, At + 4, Offset);
            Put32(b, At + 8, Size);
        }
    return b;
}

TEST(DeviceColour, AHandMadeProfileWhoseCurvesShareTheirDataIsAMatrixProfile)
{
    const IccBytes Profile = HandMadeProfile();
    // Pins the size that the messages expected in Refusals give as "312 bytes".
    ASSERT_EQ(Profile.size(), 312u);
    const DeviceColour Colour = DeviceColour::FromIcc("/home/me/hand.icc", Profile);
    EXPECT_TRUE(Colour.IsMatrixShaper());
    EXPECT_EQ(Colour.Description(), "hand.icc");
    // At full drive the gamma plays no part, so this checks the colorants. They are given to four
    // decimals and adapted to D50, hence the wider tolerance of 0.002.
    const Chromaticity Red = xyOf(Convert8(Colour, {255, 0, 0}).data());
    EXPECT_NEAR(Red.x, Displays::SRGB.Red.x, 0.002);
    EXPECT_NEAR(Red.y, Displays::SRGB.Red.y, 0.002);
}

struct Refusal {
    const char* Name;
    // Called in the test body, so the profiles are made when their test runs and not while the
    // table is set up at program start.
    std::function<std::vector<std::uint8_t>()> Make;
    // Compared as a beginning, so it may stop where the wording depends on Little CMS or on sizes
    // that are not fixed here.
    const char* Message;  // after "bad.icc: the ICC profile is refused"
};

// A profile with a table from XYZ to device values and none in the other direction. Its class,
// space and channel count are ordinary, so the missing direction is the reason left to refuse it.
std::vector<std::uint8_t> OutputOnlyProfile()
{
    cmsHPROFILE Profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(Profile, 4.3);
    cmsSetDeviceClass(Profile, cmsSigOutputClass);
    cmsSetColorSpace(Profile, cmsSigRgbData);
    cmsSetPCS(Profile, cmsSigXYZData);
    cmsToneCurve* Linear = cmsBuildGamma(nullptr, 1.0);
    // One curve stands for all three channels. The stages take copies, which is why it is freed
    // just once, at the end.
    cmsToneCurve* Curves[3] = {Linear, Linear, Linear};
    cmsPipeline* Lut = cmsPipelineAlloc(nullptr, 3, 3);
    cmsPipelineInsertStage(Lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, Curves));
    // A CLUT of 2 points a side without contents will do: the test is about which tags exist, not
    // about what they convert to.
    cmsPipelineInsertStage(Lut, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 3, 3, nullptr));
    cmsPipelineInsertStage(Lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, Curves));
    // Writing the tag copies the pipeline, so it is freed here whatever then happens to the
    // profile.
    cmsWriteTag(Profile, cmsSigBToA0Tag, Lut);
    cmsPipelineFree(Lut);
    cmsFreeToneCurve(Linear);
    return Saved(Profile);
}

// A profile listing one colour by name. Its device space is RGB with three channels, so the
// refusal rests on the class and not on the channel count.
std::vector<std::uint8_t> NamedColourProfile()
{
    cmsHPROFILE Profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetDeviceClass(Profile, cmsSigNamedColorClass);
    cmsSetColorSpace(Profile, cmsSigRgbData);
    cmsSetPCS(Profile, cmsSigLabData);
    // Room for one colour with three device values, and neither prefix nor suffix for the names.
    cmsNAMEDCOLORLIST* List = cmsAllocNamedColorList(nullptr, 1, 3, "", "");
    cmsUInt16Number PCS[3] = {0x8000, 0x8000, 0x8000};
    cmsUInt16Number Colorant[cmsMAXCHANNELS] = {0xFFFF, 0, 0};
    cmsAppendNamedColor(List, "red", PCS, Colorant);
    cmsWriteTag(Profile, cmsSigNamedColor2Tag, List);
    cmsFreeNamedColorList(List);
    return Saved(Profile);
}

// A device link goes from device values to device values, here RGB to RGB with straight curves, so
// there is no XYZ to be had from it.
std::vector<std::uint8_t> DeviceLinkProfile()
{
    cmsToneCurve* Linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* Curves[3] = {Linear, Linear, Linear};
    cmsHPROFILE Profile = cmsCreateLinearizationDeviceLink(cmsSigRgbData, Curves);
    cmsFreeToneCurve(Linear);
    return Saved(Profile);
}

std::vector<std::uint8_t> Truncated()
{
    // Loses its last 10 bytes while the size in the header stays as it was, and the two no longer
    // agree.
    std::vector<std::uint8_t> Bytes = MatrixProfile(Displays::DisplayP3, "P3");
    Bytes.resize(Bytes.size() - 10);
    return Bytes;
}

// The tag cases change one entry of the hand-made profile, whose data runs from byte 216 to 312.
// 300 + 20 = 320 is past the end. 0xFFFFFFF0 + 20 would wrap round to 4 in 32 bits, so it shows
// that the check does not overflow. Byte 200 is inside the table. Tags may share a block exactly,
// as the curves do, but a partial overlap is refused, as is a tag inside another.
const Refusal Refusals[] = {
    {"empty", [] { return std::vector<std::uint8_t>(); }, ": it is empty"},
    {"garbage", [] { return std::vector<std::uint8_t>(1000, 0x5A); }, " by Little CMS: not an ICC profile"},
    {"header_only",
     [] {
         // 100 bytes are fewer than the 128 of the header, so not even the header can be read. The
         // library's own wording after the colon is left open.
         std::vector<std::uint8_t> Bytes = Truncated();
         Bytes.resize(100);
         return Bytes;
     },
     " by Little CMS: "},
    {"truncated", Truncated, ": it is truncated: its header gives "},
    {"device_link", DeviceLinkProfile, ": a device link "},
    {"abstract", [] { return Saved(cmsCreateLab4Profile(nullptr)); }, ": an abstract profile "},
    {"named_colour", NamedColourProfile, ": a named colour profile "},
    {"output_only", OutputOnlyProfile, ": it converts only from colours to device values (an output-only profile)"},
    // The layout, read before Little CMS reads the profile (which skips a
    // tag outside the profile and then finds none to convert with).
    {"declared_size_below_header",
     [] {
         IccBytes b = HandMadeProfile();
         // Only the size field changes: all 312 bytes are still there, but the profile claims
         // fewer than its header needs.
         Put32(b, 0, 100);
         return b;
     },
     ": its declared size 100 is smaller than the header (128 bytes and the tag count)"},
    {"tag_table_past_end",
     [] {
         IccBytes b = HandMadeProfile();
         // 100 entries would need 132 + 100 * 12 = 1332 bytes.
         Put32(b, 128, 100);
         return b;
     },
     ": its tag table of 100 tags runs past the end of the profile (312 bytes)"},
    {"tag_past_end", [] { return WithTag("rXYZ", 300, 20); },
     ": tag 'rXYZ' at byte 300 runs past the end of the profile (312 bytes)"},
    {"tag_far_past_end", [] { return WithTag("rXYZ", 0xFFFFFFF0, 20); },
     ": tag 'rXYZ' at byte 4294967280 runs past the end of the profile (312 bytes)"},
    {"tag_in_the_table", [] { return WithTag("rXYZ", 200, 20); },
     ": tag 'rXYZ' at byte 200 lies in the header or the tag table (bytes 0 to 215)"},
    {"overlapping_tags", [] { return WithTag("gXYZ", 246, 20); },
     ": tags 'rXYZ' (bytes 236 to 255) and 'gXYZ' (bytes 246 to 265) overlap"},
    {"tag_inside_another", [] { return WithTag("gXYZ", 236, 8); },
     ": tags 'gXYZ' (bytes 236 to 243) and 'rXYZ' (bytes 236 to 255) overlap"},
    {"two_channels",
     [] { return LutProfile(cmsSig2colorData, 2, false, 2, [](const double*) { return std::array<double, 3>{}; }); },
     ": its colour space '2CLR' is not one of 1, 3 or 4 channels"},
};

class Refused : public testing::TestWithParam<Refusal> {};

TEST_P(Refused, WithTheFileAndTheReason)
{
    const std::vector<std::uint8_t> Bytes = GetParam().Make();
    try {
        DeviceColour::FromIcc("bad.icc", Bytes);
        FAIL() << "accepted";
    } catch (const InputError& Error) {
        const std::string Text = Error.what();
        const std::string Expected = std::string("bad.icc: the ICC profile is refused") + GetParam().Message;
        // Cuts the message to the expected length, so that a table entry can leave its end open. A
        // message shorter than that compares as different.
        EXPECT_EQ(Expected, Text.substr(0, Expected.size()));
        // Whatever the open end holds, including text from Little CMS, the error must stay on one
        // line.
        EXPECT_EQ(std::string::npos, Text.find('\n'));
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, Refused, testing::ValuesIn(Refusals),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Two threads converting with one LUT profile at once get what one thread
// gets (its transforms keep no cache of the last pixel).
TEST(DeviceColour, ConvertsOnSeveralThreadsAtOnce)
{
    const DeviceColour Lut = Named("lut_srgb");
    std::vector<std::uint8_t> First, Second;
    // Gives 60000 pixels to each buffer, two a round. The buffers differ at the same positions,
    // and the colours change from pixel to pixel, so a value carried over from the other thread
    // would show as a difference.
    for (int i = 0; i < 30000; ++i) {
        const std::uint8_t a = std::uint8_t(i), b = std::uint8_t(i >> 3);
        First.insert(First.end(), {a, a, a, b, 0, 255});
        Second.insert(Second.end(), {0, b, a, 255, a, 0});
    }
    const std::size_t Count = First.size() / 3;
    std::vector<float> Alone1(3 * Count), Alone2(3 * Count), Together1(3 * Count), Together2(3 * Count);
    // The reference results are made first, one after the other, with no second thread running.
    Lut.ToXYZ(First.data(), 3, 8, Count, Alone1.data());
    Lut.ToXYZ(Second.data(), 3, 8, Count, Alone2.data());
    // The thread works on references to these local buffers, so it has to be joined before they
    // are compared or go out of scope.
    std::thread Other([&] { Lut.ToXYZ(Second.data(), 3, 8, Count, Together2.data()); });
    Lut.ToXYZ(First.data(), 3, 8, Count, Together1.data());
    Other.join();
    // Equal to the bit, with no tolerance: the same input through the same transform must not
    // depend on what else is running.
    EXPECT_EQ(Alone1, Together1);
    EXPECT_EQ(Alone2, Together2);
}


// ---------------------------------------------------------------- descriptions

// A textDescriptionType ('desc', ICC.1:2001-04 6.5.17): its ASCII record
// (bytes as given), its Unicode record (UTF-16 units, none when empty) and
// an empty ScriptCode record.
IccBytes TextDescription(const char* Ascii, std::initializer_list<std::uint32_t> Unicode = {})
{
    IccBytes b;
    AppendText(b, "desc");
    Append32(b, 0);
    // The count includes the closing NUL: "Plain" is stored with 6.
    Append32(b, std::uint32_t(std::strlen(Ascii) + 1));
    AppendText(b, Ascii);
    b.push_back(0);
    Append32(b, 0);  // the Unicode language code
    // This count includes the closing zero unit too, but is 0 when there is no Unicode text, and
    // then no unit follows at all.
    Append32(b, Unicode.size() ? std::uint32_t(Unicode.size() + 1) : 0);
    for (const std::uint32_t Unit : Unicode)
        Append16(b, Unit);
    if (Unicode.size())
        Append16(b, 0);
    Append16(b, 0);
    // After the two-byte ScriptCode code come its length byte and a field of 67 bytes, present
    // even when empty.
    b.resize(b.size() + 1 + 67, 0);
    return b;
}

struct Localized {
    const char* Language;  // two letters, then two of the country
    // UTF-16 code units, one an element. A character beyond U+FFFF takes two, and a lone surrogate
    // can be written on purpose.
    std::vector<std::uint32_t> Units;
};

// A multiLocalizedUnicodeType ('mluc', ICC.1:2010 10.15) of these records.
IccBytes MultiLocalized(const std::vector<Localized>& Records)
{
    IccBytes b;
    AppendText(b, "mluc");
    Append32(b, 0);
    Append32(b, std::uint32_t(Records.size()));
    // The size of one record in bytes: four for language and country, four for the length and four
    // for the offset.
    Append32(b, 12);
    // The strings follow the 16 bytes before the records and the records themselves. With three
    // records the first string is at 16 + 36 = 52; "Farbraum" takes 16 bytes, so the second is at
    // 68.
    std::uint32_t Offset = std::uint32_t(16 + 12 * Records.size());
    for (const Localized& r : Records) {
        AppendText(b, r.Language);
        Append32(b, std::uint32_t(2 * r.Units.size()));
        Append32(b, Offset);
        Offset += std::uint32_t(2 * r.Units.size());
    }
    // A second pass in the same order as the first, or the offsets already written would point at
    // the wrong strings.
    for (const Localized& r : Records)
        for (const std::uint32_t Unit : r.Units)
            Append16(b, Unit);
    return b;
}

// For ASCII text alone: a byte above 0x7F may be a negative char, which would become a huge number
// here.
std::vector<std::uint32_t> Units(const char* Ascii)
{
    return std::vector<std::uint32_t>(Ascii, Ascii + std::strlen(Ascii));
}

struct DescriptionCase {
    const char* Name;
    std::function<IccBytes()> Tag;  // the description tag; none when empty
    const char* File;
    const char* Expected;        // UTF-8
};

// A Unicode record is preferred to the ASCII one unless it is blank, and ASCII bytes above 0x7F
// are read as Latin-1. Controls turn into blanks, which are trimmed at the ends. The pair D83C
// DF08 joins to U+1F308; each unpaired surrogate becomes U+FFFD, as does the malformed byte in the
// file name. Among languages US English wins even when stored last, then other English, then the
// first record.
const DescriptionCase DescriptionCases[] = {
    {"ascii", [] { return TextDescription("Display P3"); }, "p.icc", "Display P3"},
    {"ascii_latin1", [] { return TextDescription("Caf\xE9 cr\xE8me"); }, "p.icc", "Caf\u00e9 cr\u00e8me"},
    {"unicode_record_first", [] { return TextDescription("Omega", {0x03A9, 'm', 'e', 'g', 'a'}); }, "p.icc",
     "\u03a9mega"},
    {"blank_unicode_record", [] { return TextDescription("Plain", {' ', ' '}); }, "p.icc", "Plain"},
    {"controls_as_blanks", [] { return TextDescription("\tA\x01" "B\x85"); }, "p.icc", "A B"},
    {"mluc_cjk", [] { return MultiLocalized({{"enUS", {0x4E2D, 0x6587}}}); }, "p.icc", "\u4e2d\u6587"},
    {"mluc_surrogate_pair", [] { return MultiLocalized({{"enUS", {0xD83C, 0xDF08, '!'}}}); }, "p.icc",
     "\U0001F308!"},
    {"mluc_lone_surrogate", [] { return MultiLocalized({{"enUS", {0xD800, 'x', 0xDC00}}}); }, "p.icc",
     "\ufffdx\ufffd"},
    {"mluc_us_english_first",
     [] { return MultiLocalized({{"deDE", Units("Farbraum")}, {"enGB", Units("Colour")}, {"enUS", Units("Color")}}); },
     "p.icc", "Color"},
    {"mluc_english_next", [] { return MultiLocalized({{"deDE", Units("Farbraum")}, {"enGB", Units("Colour")}}); },
     "p.icc", "Colour"},
    {"mluc_else_the_first", [] { return MultiLocalized({{"frFR", {'E', 0x0301, 't', 0x00E9}}}); }, "p.icc",
     "E\u0301t\u00e9"},
    {"none_file_name", [] { return IccBytes(); }, "/photos/caf\xE9.icc", "caf\ufffd.icc"},
};

class Described : public testing::TestWithParam<DescriptionCase> {};

// The description is UTF-8 text, however the profile stores it.
TEST_P(Described, AsUtf8)
{
    // An empty result of Tag leaves the description out of the profile, so the name of the file
    // has to serve.
    const DeviceColour Colour = DeviceColour::FromIcc(GetParam().File, HandMadeProfile(GetParam().Tag()));
    EXPECT_EQ(Colour.Description(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Profiles, Described, testing::ValuesIn(DescriptionCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
