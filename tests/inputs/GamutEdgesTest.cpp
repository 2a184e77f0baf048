// The edges of a display's gamut, where the three users of the one gamut
// test must agree: --inspect's in_gamut (Inspect), the converter, and the
// counts of a photograph's pixels outside a gamut (ImageCounter). Each
// display's primaries, white and the points of its sides are inside; a
// point 1e-9 beyond a side or a primary is outside, 1e-9 within it inside
// (1e-9 in x and y is about a hundred times what the test's tolerance
// admits).
#include "colour/ChromaticityConverter.h"
#include "colour/Displays.h"
#include "colour/Inspect.h"
#include "inputs/ImageCounts.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Where on a display's triangle a point lies.
enum class Place {
    Red, Green, Blue, White,
    MidRedGreen, MidGreenBlue, MidBlueRed,          // the sides' midpoints
    InsideRedGreen, InsideGreenBlue, InsideBlueRed,  // 1e-9 within a side, from its midpoint
    OutsideRedGreen, OutsideGreenBlue, OutsideBlueRed,
    BeyondRed, BeyondGreen, BeyondBlue,  // 1e-9 beyond a primary, away from the white
    WithinRed, WithinGreen, WithinBlue,  // 1e-9 from a primary toward the white
};

constexpr double Step = 1e-9;

struct EdgeCase {
    const char* Display;
    Place Where;
    bool Inside;
};

Chromaticity Along(Chromaticity From, Chromaticity Toward, double Distance)
{
    const double dx = Toward.x - From.x, dy = Toward.y - From.y, Length = std::hypot(dx, dy);
    return {From.x + Distance * dx / Length, From.y + Distance * dy / Length};
}

// The point Distance from the midpoint of A to B, perpendicular to the side,
// positive toward the third primary C.
Chromaticity OffSide(Chromaticity A, Chromaticity B, Chromaticity C, double Distance)
{
    const Chromaticity Mid{(A.x + B.x) / 2.0, (A.y + B.y) / 2.0};
    double nx = -(B.y - A.y), ny = B.x - A.x;
    if (nx * (C.x - Mid.x) + ny * (C.y - Mid.y) < 0) {
        nx = -nx;
        ny = -ny;
    }
    const double Length = std::hypot(nx, ny);
    return {Mid.x + Distance * nx / Length, Mid.y + Distance * ny / Length};
}

Chromaticity PointOf(const DisplayColorimetry& D, Place Where)
{
    const Chromaticity R = D.Red, G = D.Green, B = D.Blue, W = D.White;
    switch (Where) {
    case Place::Red: return R;
    case Place::Green: return G;
    case Place::Blue: return B;
    case Place::White: return W;
    case Place::MidRedGreen: return OffSide(R, G, B, 0.0);
    case Place::MidGreenBlue: return OffSide(G, B, R, 0.0);
    case Place::MidBlueRed: return OffSide(B, R, G, 0.0);
    case Place::InsideRedGreen: return OffSide(R, G, B, Step);
    case Place::InsideGreenBlue: return OffSide(G, B, R, Step);
    case Place::InsideBlueRed: return OffSide(B, R, G, Step);
    case Place::OutsideRedGreen: return OffSide(R, G, B, -Step);
    case Place::OutsideGreenBlue: return OffSide(G, B, R, -Step);
    case Place::OutsideBlueRed: return OffSide(B, R, G, -Step);
    case Place::BeyondRed: return Along(R, W, -Step);
    case Place::BeyondGreen: return Along(G, W, -Step);
    case Place::BeyondBlue: return Along(B, W, -Step);
    case Place::WithinRed: return Along(R, W, Step);
    case Place::WithinGreen: return Along(G, W, Step);
    case Place::WithinBlue: return Along(B, W, Step);
    }
    return W;
}

std::vector<EdgeCase> EdgeCases()
{
    const std::array<std::pair<Place, bool>, 19> Places{{
        {Place::Red, true}, {Place::Green, true}, {Place::Blue, true}, {Place::White, true},
        {Place::MidRedGreen, true}, {Place::MidGreenBlue, true}, {Place::MidBlueRed, true},
        {Place::InsideRedGreen, true}, {Place::InsideGreenBlue, true}, {Place::InsideBlueRed, true},
        {Place::OutsideRedGreen, false}, {Place::OutsideGreenBlue, false}, {Place::OutsideBlueRed, false},
        {Place::BeyondRed, false}, {Place::BeyondGreen, false}, {Place::BeyondBlue, false},
        {Place::WithinRed, true}, {Place::WithinGreen, true}, {Place::WithinBlue, true},
    }};
    std::vector<EdgeCase> Cases;
    for (const std::string_view Name : DisplayNames())
        for (const auto& [Where, Inside] : Places)
            Cases.push_back({Name.data(), Where, Inside});
    return Cases;
}

class GamutEdges : public testing::TestWithParam<EdgeCase> {};

// --inspect's in_gamut and every converter's InGamut (whatever its rule and
// encoding) give the case's answer; off the sides themselves, the
// gamut-only fill draws the point black exactly when it is outside.
TEST_P(GamutEdges, InspectAndTheConverterAgree)
{
    const EdgeCase& c = GetParam();
    const DisplayColorimetry Display = *DisplayByName(c.Display);
    const Chromaticity p = PointOf(Display, c.Where);
    const mat_double M = ConversionMatrixFor(Display);
    for (const FillRule Rule : {FillRule::Clip, FillRule::GamutOnly, FillRule::Desaturate})
        for (const EncodingKind Encoding : {EncodingKind::Gamma, EncodingKind::SRGB}) {
            const ChromaticityConverter Converter(M, Rule, Encoding, 1.0 / 2.2);
            const ChromaticityReport r = Inspect(p, ObserverId::CIE1931_2, Display, Converter);
            EXPECT_EQ(c.Inside, r.InGamut) << FillRuleName(Rule) << " " << EncodingName(Encoding);
            EXPECT_EQ(c.Inside, Converter.InGamut(p.x, p.y));
        }
    const bool OnTheBoundary = c.Where == Place::Red || c.Where == Place::Green || c.Where == Place::Blue ||
                               c.Where == Place::MidRedGreen || c.Where == Place::MidGreenBlue ||
                               c.Where == Place::MidBlueRed;
    if (!OnTheBoundary) {
        int Red, Green, Blue;
        ChromaticityConverter(M, FillRule::GamutOnly, EncodingKind::Gamma, 1.0).Convert(p.x, p.y, Red, Green, Blue);
        EXPECT_EQ(c.Inside, Red + Green + Blue > 0);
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

// sRGB with its red primary moved by Distance along the line from its
// white, outward for a positive Distance.
DisplayColorimetry SRGBWithRedMoved(double Distance)
{
    DisplayColorimetry D = Displays::SRGB;
    D.Red = Along(D.Red, D.White, -Distance);
    return D;
}

// Triangles for the pixels below: the catalogue's displays that share
// primaries with the sRGB frame an untagged image is read in (EBU and Adobe
// RGB share its red and blue, Display P3 its blue), one that shares none
// (SMPTE-C), and sRGB with its red moved 1e-9 in and out.
struct Gamut {
    const char* Name;
    DisplayColorimetry Display;
};
const Gamut Gamuts[] = {
    {"srgb", Displays::SRGB},          {"ebu", Displays::EBU},
    {"adobe-rgb", Displays::AdobeRGB}, {"display-p3", Displays::DisplayP3},
    {"smpte-c", Displays::SMPTEC},     {"srgb red 1e-9 in", SRGBWithRedMoved(-Step)},
    {"srgb red 1e-9 out", SRGBWithRedMoved(Step)},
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
// below its red-green side, inside. Moving red 1e-9 in leaves red and the
// two sides through it outside, but not green, blue or cyan.
const PixelCase PixelCases[] = {
    {"red", {255, 0, 0}, {true, true, true, true, false, false, true}},
    {"green", {0, 255, 0}, {true, false, true, true, false, true, true}},
    {"blue", {0, 0, 255}, {true, true, true, true, false, true, true}},
    {"white", {255, 255, 255}, {true, true, true, true, true, true, true}},
    {"grey", {128, 128, 128}, {true, true, true, true, true, true, true}},
    {"magenta", {255, 0, 255}, {true, true, true, true, false, false, true}},
    {"dark_magenta", {77, 0, 200}, {true, true, true, true, false, false, true}},
    {"yellow", {255, 255, 0}, {true, false, true, true, true, false, true}},
    {"cyan", {0, 255, 255}, {true, true, true, true, false, true, true}},
    {"orange", {255, 128, 0}, {true, false, true, true, true, false, true}},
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
