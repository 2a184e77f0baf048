// The edges of a display's gamut, where the three users of the one gamut
// test must agree: --inspect's in_gamut (Inspect), the converter, and the
// counts of a photograph's pixels outside a gamut (ImageCounter). Each
// display's primaries, white and the points of its sides are inside; so is
// a colour with a component below 0 by 0.99e-4 of its largest (the test's
// tolerance, 1e-4 of the largest), while one 1.01e-4 below, or 1e-3, is
// outside.
#include "colour/ChromaticityConverter.h"
#include "colour/Displays.h"
#include "colour/Inspect.h"
#include "inputs/ImageCounts.h"
#include "common/RedMoved.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Where on a display's triangle a point lies: its primaries, white and the
// midpoints of its sides in xy, or the chromaticity of a linear colour of
// the display.
enum class Place {
    Red, Green, Blue, White,
    MidRedGreen, MidGreenBlue, MidBlueRed,
    Colour,
};

// How the gamut-only fill draws a point: in its colour, black, or either
// (a point exactly on a side, where rounding leaves a component of 1e-17
// either side of 0 and the fill tests the sign).
enum class Fill { Drawn, Black, Either };

struct EdgeCase {
    const char* Display;
    Place Where;
    std::array<double, 3> Linear;  // the colour of Place::Colour
    bool Inside;
    Fill Gamut;
};

Chromaticity OfLinear(const DisplayColorimetry& D, const std::array<double, 3>& Linear)
{
    const mat_double ToXYZ = RGBToXYZFor(D);
    double XYZ[3] = {};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            XYZ[r] += ToXYZ(r, c) * Linear[c];
    const double Sum = XYZ[0] + XYZ[1] + XYZ[2];
    return {XYZ[0] / Sum, XYZ[1] / Sum};
}

Chromaticity Midpoint(Chromaticity A, Chromaticity B)
{
    return {(A.x + B.x) / 2.0, (A.y + B.y) / 2.0};
}

Chromaticity PointOf(const DisplayColorimetry& D, const EdgeCase& c)
{
    switch (c.Where) {
    case Place::Red: return D.Red;
    case Place::Green: return D.Green;
    case Place::Blue: return D.Blue;
    case Place::White: return D.White;
    case Place::MidRedGreen: return Midpoint(D.Red, D.Green);
    case Place::MidGreenBlue: return Midpoint(D.Green, D.Blue);
    case Place::MidBlueRed: return Midpoint(D.Blue, D.Red);
    case Place::Colour: return OfLinear(D, c.Linear);
    }
    return D.White;
}

std::vector<EdgeCase> EdgeCases()
{
    // Within the tolerance (0.99e-4 of the largest component below 0),
    // beyond it (1.01e-4) and well beyond (1e-3): off a side (a secondary,
    // and a mix of a half and a quarter), off a corner (both other
    // components) and off a side near a corner (a hundredth of the other
    // primary).
    constexpr double In = -0.99e-4, Out = -1.01e-4, Far = -1e-3;
    const EdgeCase Places[] = {
        {"", Place::Red, {}, true, Fill::Either},
        {"", Place::Green, {}, true, Fill::Either},
        {"", Place::Blue, {}, true, Fill::Either},
        {"", Place::White, {}, true, Fill::Drawn},
        {"", Place::MidRedGreen, {}, true, Fill::Either},
        {"", Place::MidGreenBlue, {}, true, Fill::Either},
        {"", Place::MidBlueRed, {}, true, Fill::Either},
        {"", Place::Colour, {1, 1, 1e-4}, true, Fill::Drawn},
        {"", Place::Colour, {1, 1, In}, true, Fill::Black},
        {"", Place::Colour, {1, 1, Out}, false, Fill::Black},
        {"", Place::Colour, {In, 1, 1}, true, Fill::Black},
        {"", Place::Colour, {Out, 1, 1}, false, Fill::Black},
        {"", Place::Colour, {1, In, 1}, true, Fill::Black},
        {"", Place::Colour, {1, Out, 1}, false, Fill::Black},
        {"", Place::Colour, {0.5, In / 2, 0.25}, true, Fill::Black},
        {"", Place::Colour, {0.5, Out / 2, 0.25}, false, Fill::Black},
        {"", Place::Colour, {1, In, In}, true, Fill::Black},
        {"", Place::Colour, {1, Out, Out}, false, Fill::Black},
        {"", Place::Colour, {In, 1, In}, true, Fill::Black},
        {"", Place::Colour, {Out, 1, Out}, false, Fill::Black},
        {"", Place::Colour, {In, In, 1}, true, Fill::Black},
        {"", Place::Colour, {Out, Out, 1}, false, Fill::Black},
        {"", Place::Colour, {1, 0.01, In}, true, Fill::Black},
        {"", Place::Colour, {1, 0.01, Out}, false, Fill::Black},
        {"", Place::Colour, {Far, 1, 1}, false, Fill::Black},
        {"", Place::Colour, {1, Far, Far}, false, Fill::Black},
    };
    std::vector<EdgeCase> Cases;
    for (const std::string_view Name : DisplayNames())
        for (EdgeCase c : Places) {
            c.Display = Name.data();
            Cases.push_back(c);
        }
    return Cases;
}

void PrintTo(const EdgeCase& c, std::ostream* Out)
{
    *Out << c.Display << " place " << int(c.Where) << " (" << c.Linear[0] << ", " << c.Linear[1] << ", "
         << c.Linear[2] << ")";
}

class GamutEdges : public testing::TestWithParam<EdgeCase> {};

// --inspect's in_gamut and every converter's InGamut (whatever its rule and
// encoding) give the case's answer; the gamut-only fill, which tests the
// sign, draws the point in its colour or black as the case says.
TEST_P(GamutEdges, InspectAndTheConverterAgree)
{
    const EdgeCase& c = GetParam();
    const DisplayColorimetry Display = *DisplayByName(c.Display);
    const Chromaticity p = PointOf(Display, c);
    const mat_double M = ConversionMatrixFor(Display);
    for (const FillRule Rule : {FillRule::Clip, FillRule::GamutOnly, FillRule::Desaturate})
        for (const EncodingKind Encoding : {EncodingKind::Gamma, EncodingKind::SRGB}) {
            const ChromaticityConverter Converter(M, Rule, Encoding, 1.0 / 2.2);
            const ChromaticityReport r = Inspect(p, ObserverId::CIE1931_2, Display, Converter);
            EXPECT_EQ(c.Inside, r.InGamut) << FillRuleName(Rule) << " " << EncodingName(Encoding);
            EXPECT_EQ(c.Inside, Converter.InGamut(p.x, p.y));
        }
    if (c.Gamut != Fill::Either) {
        int Red, Green, Blue;
        ChromaticityConverter(M, FillRule::GamutOnly, EncodingKind::Gamma, 1.0).Convert(p.x, p.y, Red, Green, Blue);
        EXPECT_EQ(c.Gamut == Fill::Drawn, Red + Green + Blue > 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, GamutEdges, testing::ValuesIn(EdgeCases()),
                         [](const testing::TestParamInfo<EdgeCase>& Info) {
                             std::string Name = Info.param.Display;
                             for (char& ch : Name)
                                 if (ch == '-')
                                     ch = '_';
                             return Name + "_" + std::to_string(Info.index);
                         });

// Triangles for the pixels below: the catalogue's displays that share
// primaries with the sRGB frame an untagged image is read in (EBU and Adobe
// RGB share its red and blue, Display P3 its blue), one that shares none
// (SMPTE-C), and sRGB with its red moved in xy 1e-4 in (which leaves sRGB's red
// 6.5e-5 of its largest component outside, within the tolerance), 1e-3 in
// (6.5e-4 outside) and 1e-3 out.
struct Gamut {
    const char* Name;
    DisplayColorimetry Display;
};
const Gamut Gamuts[] = {
    {"srgb", Displays::SRGB},
    {"ebu", Displays::EBU},
    {"adobe-rgb", Displays::AdobeRGB},
    {"display-p3", Displays::DisplayP3},
    {"smpte-c", Displays::SMPTEC},
    {"srgb red 1e-4 in", WithRedMoved(Displays::SRGB, -1e-4)},
    {"srgb red 1e-3 in", WithRedMoved(Displays::SRGB, -1e-3)},
    {"srgb red 1e-3 out", WithRedMoved(Displays::SRGB, 1e-3)},
};

struct PixelCase {
    const char* Name;
    std::array<std::uint8_t, 3> Pixel;  // untagged, so sRGB
    std::array<bool, std::size(Gamuts)> Inside;  // in each of Gamuts, in order
};

// Inside or not by the primaries' chromaticities (ITU-R BT.709, EBU Tech.
// 3213, Adobe RGB (1998), SMPTE EG 432-1, SMPTE RP 145): a pixel with a
// channel at 0 lies on a side of sRGB's triangle, so a magenta on EBU's and
// Adobe RGB's red-blue side too; sRGB's green (0.300, 0.600) lies outside
// EBU's triangle (its green is 0.290, 0.600), and with it the whole red-green
// side but red, while the green-blue side (cyan) lies inside it; sRGB's red
// (0.640, 0.330) and blue lie outside SMPTE-C's triangle, below its red-blue
// side, while yellow (0.419, 0.505) and orange (0.543, 0.407) lie just
// below its red-green side, inside. Moving red 1e-3 in leaves red and the
// two sides through it outside, but not green, blue or cyan, nor the dark
// magenta: little of it is red, and its component that the move makes
// negative is 8.3e-5 of its largest, within the tolerance.
const PixelCase PixelCases[] = {
    {"red", {255, 0, 0}, {true, true, true, true, false, true, false, true}},
    {"green", {0, 255, 0}, {true, false, true, true, false, true, true, true}},
    {"blue", {0, 0, 255}, {true, true, true, true, false, true, true, true}},
    {"white", {255, 255, 255}, {true, true, true, true, true, true, true, true}},
    {"grey", {128, 128, 128}, {true, true, true, true, true, true, true, true}},
    {"magenta", {255, 0, 255}, {true, true, true, true, false, true, false, true}},
    {"dark_magenta", {77, 0, 200}, {true, true, true, true, false, true, true, true}},
    {"yellow", {255, 255, 0}, {true, false, true, true, true, true, false, true}},
    {"cyan", {0, 255, 255}, {true, true, true, true, false, true, true, true}},
    {"orange", {255, 128, 0}, {true, false, true, true, true, true, false, true}},
};

class PixelsOnEdges : public testing::TestWithParam<PixelCase> {};

// A photograph of one pixel colour, counted outside every gamut of the
// table in each of the three planes, gives the case's answers; and so does
// --inspect at the pixel's exact chromaticity (the sRGB matrix in double).
TEST_P(PixelsOnEdges, CountAsInspectSays)
{
    const PixelCase& c = GetParam();
    std::vector<DisplayColorimetry> Named;
    for (const Gamut& g : Gamuts)
        Named.push_back(g.Display);
    std::vector<std::uint8_t> Samples;
    for (int i = 0; i < 7; ++i)
        Samples.insert(Samples.end(), c.Pixel.begin(), c.Pixel.end());

    for (const PlaneId Plane : {PlaneId::XY, PlaneId::UV, PlaneId::UPVP}) {
        const PlaneView View = DefaultView(Plane);
        const diagram::CellGrid Grid{300, 300, View.HMin, View.VMin, 299 / (View.HMax - View.HMin),
                                     299 / (View.VMax - View.VMin)};
        ImageCounter Counter(DeviceColour::SRGB(), Plane, Grid, Displays::SRGB, Named, false);
        PixelRows Rows;
        Rows.Samples = Samples.data();
        Rows.Width = 7;
        Rows.Count = 1;
        Rows.Channels = 3;
        Rows.Bits = 8;
        Rows.RowBytes = Samples.size();
        Counter.Add(Rows);
        diagram::DensityLayer Layer;
        ImageTotals Totals;
        Counter.Finish(Layer, Totals);
        ASSERT_EQ(std::size(Gamuts), Totals.OutsideNamed.size());
        for (std::size_t g = 0; g < std::size(Gamuts); ++g)
            EXPECT_EQ(c.Inside[g] ? 0u : 7u, Totals.OutsideNamed[g]) << Gamuts[g].Name << ", " << PlaneName(Plane);
    }

    const mat_double ToXYZ = RGBToXYZFor(Displays::SRGB);
    double XYZ[3] = {};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned k = 0; k < 3; ++k)
            XYZ[r] += ToXYZ(r, k) * DisplayEncoding::SRGBTable::Decoded(c.Pixel[k] / 255.0);
    const double Sum = XYZ[0] + XYZ[1] + XYZ[2];
    const Chromaticity p{XYZ[0] / Sum, XYZ[1] / Sum};
    for (std::size_t g = 0; g < std::size(Gamuts); ++g) {
        const ChromaticityConverter Converter(ConversionMatrixFor(Gamuts[g].Display), 1.0, false);
        EXPECT_EQ(c.Inside[g], Inspect(p, ObserverId::CIE1931_2, Gamuts[g].Display, Converter).InGamut)
            << Gamuts[g].Name;
    }
}

INSTANTIATE_TEST_SUITE_P(UntaggedSRGB, PixelsOnEdges, testing::ValuesIn(PixelCases),
                         [](const testing::TestParamInfo<PixelCase>& Info) { return std::string(Info.param.Name); });

} // namespace
