// "Inside the observer's spectral locus" asked of its three users at once:
// --inspect's report (Inspect's InLocus), the window's tooltip (its second
// line; the window draws the CIE 1931 2° observer only) and the fine fill (a
// pixel whose centre is the point, in each plane), for points on, just
// inside and just outside the locus of each observer, and for published
// chromaticities.
//
// The locus's boundary counts as inside, up to 1e-12 in xy: a spectral
// colour, the middle of the segment between two tabulated wavelengths and
// the line of purples are inside, as is a point 0.9e-12 beyond them; 1.1e-12
// and 1e-9 beyond are outside.

#include "colour/ChromaticityConverter.h"
#include "colour/ConversionMatrix.h"
#include "colour/Inspect.h"
#include "diagram/FineFill.h"
#include "window/Desktop.h"
#include "window/TForm1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Where a case's point is made from.
enum class From {
    Vertex,       // the locus at Nm
    EdgeMiddle,   // the middle of the edge from Nm to Nm + 1
    PurpleLine,   // a quarter or a half (Fraction) of the way from the last wavelength to the first
    Given,        // Given, an xy chromaticity
};

// Which way the point moves from there, by Step.
enum class Way {
    Outward,  // along the boundary's normal, away from the inside (negative Step: inward)
    AcrossZ,  // along (1, 1) / sqrt 2, to x + y > 1, where z < 0: outside every locus
    ToE,      // towards the equal-energy white (1/3, 1/3)
};

// The observer's first wavelength, or its last.
constexpr TWavelength FirstNm = 0;
constexpr TWavelength LastNm = 1;

struct LocusCase {
    const char* Name;
    From Where;
    TWavelength Nm;  // no earlier than the observer's first (390 nm for CIE 2012)
    double Fraction;
    Way Move;
    double Step;
    Chromaticity Given;
    bool Only1931;  // published for the CIE 1931 2° observer
    bool Inside;
};

constexpr Chromaticity None{0, 0};

// The wavelengths where the locus is smooth at the scale of the steps below
// (its 1 nm edges are 1e-5 to 1e-2 long): 380 nm near the blue end (390 nm
// for CIE 2012, its first row), 450 to 600 nm across the horseshoe.
const LocusCase Cases[] = {
    // On the boundary: inside.
    {"VertexFirst", From::Vertex, FirstNm, 0, Way::Outward, 0, None, false, true},
    {"Vertex380", From::Vertex, 380, 0, Way::Outward, 0, None, false, true},
    {"Vertex450", From::Vertex, 450, 0, Way::Outward, 0, None, false, true},
    {"Vertex520", From::Vertex, 520, 0, Way::Outward, 0, None, false, true},
    {"Vertex555", From::Vertex, 555, 0, Way::Outward, 0, None, false, true},
    {"Vertex600", From::Vertex, 600, 0, Way::Outward, 0, None, false, true},
    {"Vertex700", From::Vertex, 700, 0, Way::Outward, 0, None, false, true},
    {"VertexLast", From::Vertex, LastNm, 0, Way::Outward, 0, None, false, true},
    {"Middle380To381", From::EdgeMiddle, 380, 0, Way::Outward, 0, None, false, true},
    {"Middle520To521", From::EdgeMiddle, 520, 0, Way::Outward, 0, None, false, true},
    {"Middle600To601", From::EdgeMiddle, 600, 0, Way::Outward, 0, None, false, true},
    {"Middle700To701", From::EdgeMiddle, 700, 0, Way::Outward, 0, None, false, true},
    {"PurpleHalf", From::PurpleLine, 0, 0.5, Way::Outward, 0, None, false, true},
    {"PurpleQuarter", From::PurpleLine, 0, 0.25, Way::Outward, 0, None, false, true},

    // Within the boundary's tolerance, either side: inside.
    {"Vertex520Out0.9e-12", From::Vertex, 520, 0, Way::Outward, 0.9e-12, None, false, true},
    {"Vertex450Out0.9e-12", From::Vertex, 450, 0, Way::Outward, 0.9e-12, None, false, true},
    {"Middle520To521Out0.9e-12", From::EdgeMiddle, 520, 0, Way::Outward, 0.9e-12, None, false, true},
    {"Middle520To521In0.9e-12", From::EdgeMiddle, 520, 0, Way::Outward, -0.9e-12, None, false, true},
    {"PurpleHalfOut0.9e-12", From::PurpleLine, 0, 0.5, Way::Outward, 0.9e-12, None, false, true},
    {"PurpleHalfIn1e-13", From::PurpleLine, 0, 0.5, Way::Outward, -1e-13, None, false, true},
    {"Vertex700AcrossZ0.9e-12", From::Vertex, 700, 0, Way::AcrossZ, 0.9e-12, None, false, true},

    // Just beyond the tolerance: outside.
    {"Vertex520Out1.1e-12", From::Vertex, 520, 0, Way::Outward, 1.1e-12, None, false, false},
    {"Middle520To521Out1.1e-12", From::EdgeMiddle, 520, 0, Way::Outward, 1.1e-12, None, false, false},
    {"PurpleHalfOut1.1e-12", From::PurpleLine, 0, 0.5, Way::Outward, 1.1e-12, None, false, false},

    // A step of 1e-9 in or out.
    {"VertexFirstOut", From::Vertex, FirstNm, 0, Way::Outward, 1e-9, None, false, false},
    {"VertexFirstIn", From::Vertex, FirstNm, 0, Way::Outward, -1e-9, None, false, true},
    {"Vertex380Out", From::Vertex, 380, 0, Way::Outward, 1e-9, None, false, false},
    {"Vertex380In", From::Vertex, 380, 0, Way::Outward, -1e-9, None, false, true},
    {"Vertex450Out", From::Vertex, 450, 0, Way::Outward, 1e-9, None, false, false},
    {"Vertex450In", From::Vertex, 450, 0, Way::Outward, -1e-9, None, false, true},
    {"Vertex520Out", From::Vertex, 520, 0, Way::Outward, 1e-9, None, false, false},
    {"Vertex520In", From::Vertex, 520, 0, Way::Outward, -1e-9, None, false, true},
    {"Vertex555Out", From::Vertex, 555, 0, Way::Outward, 1e-9, None, false, false},
    {"Vertex555In", From::Vertex, 555, 0, Way::Outward, -1e-9, None, false, true},
    {"Vertex600Out", From::Vertex, 600, 0, Way::Outward, 1e-9, None, false, false},
    {"Vertex600In", From::Vertex, 600, 0, Way::Outward, -1e-9, None, false, true},
    {"Middle380To381Out", From::EdgeMiddle, 380, 0, Way::Outward, 1e-9, None, false, false},
    {"Middle380To381In", From::EdgeMiddle, 380, 0, Way::Outward, -1e-9, None, false, true},
    {"Middle520To521Out", From::EdgeMiddle, 520, 0, Way::Outward, 1e-9, None, false, false},
    {"Middle520To521In", From::EdgeMiddle, 520, 0, Way::Outward, -1e-9, None, false, true},
    {"PurpleHalfOut", From::PurpleLine, 0, 0.5, Way::Outward, 1e-9, None, false, false},
    {"PurpleHalfIn", From::PurpleLine, 0, 0.5, Way::Outward, -1e-9, None, false, true},
    {"PurpleQuarterOut", From::PurpleLine, 0, 0.25, Way::Outward, 1e-9, None, false, false},
    {"PurpleQuarterIn", From::PurpleLine, 0, 0.25, Way::Outward, -1e-9, None, false, true},

    // The ends, where the locus turns into the line of purples: beyond
    // z = 0 at the red end nothing is inside; a step towards the white from
    // either end is.
    {"Vertex700AcrossZ", From::Vertex, 700, 0, Way::AcrossZ, 1e-9, None, false, false},
    {"VertexLastAcrossZ", From::Vertex, LastNm, 0, Way::AcrossZ, 1e-9, None, false, false},
    {"Middle700To701AcrossZ", From::EdgeMiddle, 700, 0, Way::AcrossZ, 1e-9, None, false, false},
    {"VertexLastToE", From::Vertex, LastNm, 0, Way::ToE, 1e-6, None, false, true},
    {"VertexFirstToE", From::Vertex, FirstNm, 0, Way::ToE, 1e-6, None, false, true},

    // Far inside and far outside every locus.
    {"E", From::Given, 0, 0, Way::Outward, 0, {1.0 / 3.0, 1.0 / 3.0}, false, true},
    {"Green0.3,0.6", From::Given, 0, 0, Way::Outward, 0, {0.3, 0.6}, false, true},
    {"Red0.6,0.3", From::Given, 0, 0, Way::Outward, 0, {0.6, 0.3}, false, true},
    {"BelowThePurples0.6,0.1", From::Given, 0, 0, Way::Outward, 0, {0.6, 0.1}, false, false},
    {"LeftOfTheBlueEnd0.05,0.05", From::Given, 0, 0, Way::Outward, 0, {0.05, 0.05}, false, false},
    {"AboveTheGreen0,0.9", From::Given, 0, 0, Way::Outward, 0, {0.0, 0.9}, false, false},
    {"BeyondTheRed0.8,0.2", From::Given, 0, 0, Way::Outward, 0, {0.8, 0.2}, false, false},

    // Published chromaticities of the CIE 1931 2° observer. CIE 15:2018,
    // Table 1: D65 (0.31272, 0.32903), A (0.44757, 0.40745). IEC
    // 61966-2-1:1999, sRGB's primaries: real colours. ISO 22028-2:2013, ROMM
    // RGB's green (0.1596, 0.8404) and blue (0.0366, 0.0001): imaginary,
    // outside the locus. SMPTE ST 2065-1:2012, ACES AP0's green (0, 1):
    // imaginary.
    {"D65", From::Given, 0, 0, Way::Outward, 0, {0.31272, 0.32903}, true, true},
    {"A", From::Given, 0, 0, Way::Outward, 0, {0.44757, 0.40745}, true, true},
    {"SrgbRed", From::Given, 0, 0, Way::Outward, 0, {0.64, 0.33}, true, true},
    {"SrgbGreen", From::Given, 0, 0, Way::Outward, 0, {0.30, 0.60}, true, true},
    {"SrgbBlue", From::Given, 0, 0, Way::Outward, 0, {0.15, 0.06}, true, true},
    {"RommGreen", From::Given, 0, 0, Way::Outward, 0, {0.1596, 0.8404}, true, false},
    {"RommBlue", From::Given, 0, 0, Way::Outward, 0, {0.0366, 0.0001}, true, false},
    {"Ap0Green", From::Given, 0, 0, Way::Outward, 0, {0.0, 1.0}, true, false},
};

TWavelength Wavelength(TWavelength Nm, const ObserverDescriptor& d)
{
    return Nm == FirstNm ? d.First : Nm == LastNm ? d.Last : std::max(Nm, d.First);
}

Chromaticity Unit(double x, double y)
{
    const double Length = std::hypot(x, y);
    return {x / Length, y / Length};
}

// The case's point for an observer.
Chromaticity PointOf(const LocusCase& c, ObserverId Observer)
{
    if (c.Where == From::Given)
        return c.Given;
    const ObserverDescriptor& d = DescribeObserver(Observer);
    const auto Locus = [Observer](TWavelength w) { return ObserverSpectralChromaticity(Observer, w); };
    Chromaticity p, Along;  // the point on the boundary, the boundary's direction there
    if (c.Where == From::Vertex) {
        const TWavelength w = Wavelength(c.Nm, d);
        p = Locus(w);
        // Before the first row comes the last, across the line of purples.
        // The boundary's direction at a vertex halves the angle between its
        // two edges, so that its normal does too.
        const Chromaticity Before = Locus(w == d.First ? d.Last : w - 1);
        const Chromaticity After = Locus(w == d.Last ? d.First : w + 1);
        const Chromaticity In = Unit(p.x - Before.x, p.y - Before.y), Out = Unit(After.x - p.x, After.y - p.y);
        Along = {In.x + Out.x, In.y + Out.y};
    } else {
        const Chromaticity a = c.Where == From::EdgeMiddle ? Locus(Wavelength(c.Nm, d)) : Locus(d.Last);
        const Chromaticity b = c.Where == From::EdgeMiddle ? Locus(Wavelength(c.Nm, d) + 1) : Locus(d.First);
        const double f = c.Where == From::EdgeMiddle ? 0.5 : c.Fraction;
        p = {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
        Along = {b.x - a.x, b.y - a.y};
    }
    if (c.Step == 0)
        return p;
    Chromaticity Direction;
    switch (c.Move) {
    case Way::Outward: {
        // Perpendicular to the boundary, on the side away from E, which
        // every locus holds.
        Direction = Unit(-Along.y, Along.x);
        if (Direction.x * (p.x - 1.0 / 3.0) + Direction.y * (p.y - 1.0 / 3.0) < 0)
            Direction = {-Direction.x, -Direction.y};
        break;
    }
    case Way::AcrossZ:
        Direction = Unit(1, 1);
        break;
    case Way::ToE:
        Direction = Unit(1.0 / 3.0 - p.x, 1.0 / 3.0 - p.y);
        break;
    }
    return {p.x + c.Step * Direction.x, p.y + c.Step * Direction.y};
}

// A pixel's colour before the fill: the fill writes opaque colours only.
constexpr std::uint32_t Unfilled = 0x00123456u;

// Whether the fine fill colours the one pixel of a 1 x 1 plot whose centre
// is p's point in Plane: the plot's minimum is the centre (Geometry's
// PixelToValue adds nothing at column 0 of the bottom row). The converter
// clips, so every chromaticity the fill holds gets a colour other than black.
bool FillHolds(Chromaticity p, ObserverId Observer, PlaneId Plane, const ChromaticityConverter& Converter)
{
    const PlanePoint Centre = ToPlane(Plane, p);
    diagram::Geometry Where;
    Where.Axes.Plot = {0, 0, 1, 1};
    Where.Axes.Bottom = {Centre.h, Centre.h + 1};
    Where.Axes.Left = {Centre.v, Centre.v + 1};
    Where.ScaleX = Where.ScaleY = 1;
    double h, v;
    Where.PixelToValue(0, 0, h, v);
    EXPECT_EQ(h, Centre.h);
    EXPECT_EQ(v, Centre.v);
    std::uint32_t Pixel = Unfilled;
    diagram::FineFill({&Pixel, 1, 1, 1}, Where, Converter, 1, Plane, Observer);
    return Pixel != Unfilled;
}

struct AgreementCase {
    LocusCase Case;
    ObserverId Observer;
};

void PrintTo(const AgreementCase& c, std::ostream* Out)
{
    *Out << c.Case.Name << " " << DescribeObserver(c.Observer).Name;
}

std::vector<AgreementCase> AllCases()
{
    std::vector<AgreementCase> All;
    for (const ObserverDescriptor& d : AllObservers())
        for (const LocusCase& c : Cases)
            if (!c.Only1931 || d.Id == ObserverId::CIE1931_2)
                All.push_back({c, d.Id});
    return All;
}

class LocusAgreement : public testing::TestWithParam<AgreementCase> {};

TEST_P(LocusAgreement, InspectTooltipAndFineFillSayTheSame)
{
    const auto& [c, Observer] = GetParam();
    const Chromaticity p = PointOf(c, Observer);
    const ChromaticityConverter Converter(ConversionMatrixFor(EBUDisplay), FillRule::Clip, EncodingKind::Gamma, 1.0);

    EXPECT_EQ(Inspect(p, Observer, EBUDisplay, Converter).InLocus, c.Inside) << "--inspect";
    if (Observer == ObserverId::CIE1931_2) {
        const QStringList Lines = Form1->Desktop()->ToolTipFor(p.x, p.y).split('\n');
        ASSERT_EQ(Lines.size(), 4);
        EXPECT_EQ(Lines[1].toStdString(), c.Inside ? "inside the spectral locus" : "outside the spectral locus")
            << "tooltip";
    }
    for (const PlaneId Plane : {PlaneId::XY, PlaneId::UV, PlaneId::UPVP})
        EXPECT_EQ(FillHolds(p, Observer, Plane, Converter), c.Inside) << "fine fill in " << PlaneName(Plane);
}

INSTANTIATE_TEST_SUITE_P(Points, LocusAgreement, testing::ValuesIn(AllCases()), [](const auto& Info) {
    std::string Name = std::string(Info.param.Case.Name) + "_" + std::string(DescribeObserver(Info.param.Observer).Name);
    std::replace_if(Name.begin(), Name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return Name;
});

} // namespace
