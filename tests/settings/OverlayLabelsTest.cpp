// The overlays' labels as the renderer places them (diagram::PlaceOverlays),
// checked against marks worked out here from the colour library: every
// wavelength from 460 to 620 nm at 10 nm beside its own point of the locus,
// in order, at 512 pixels and above in every plane and under every observer;
// each temperature at an end of its own isotherm, or led to it; each
// illuminant's name touching its own circle, or led to it; no line's ink and
// no other label's leader touching any text; and what found no place listed.
#include "settings/CommandLine.h"
#include "settings/Describe.h"

#include "colour/ColorMatchingFunctions.h"
#include "colour/Illuminants.h"
#include "colour/Planckian.h"
#include "colour/Planes.h"
#include "diagram/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

using diagram::OverlayLabel;
using diagram::PixelPoint;
using diagram::PixelRect;

struct Figure {
    diagram::Diagram What;
    diagram::Geometry Layout;
    diagram::OverlayPlaces Places;
};

Figure FigureOf(std::vector<std::string> Arguments)
{
    Arguments.insert(Arguments.end(), {"--save", "a.png"});
    std::string Error;
    const std::optional<settings::CommandLine> Read = settings::ParseCommandLine(Arguments, Error);
    EXPECT_TRUE(Read) << Error;
    Figure F{settings::DiagramOf(Read->Values, {}, nullptr), {}, {}};
    F.Layout = diagram::LayOut(F.What, Read->Values.Size, Read->Values.Size);
    F.Places = diagram::PlaceOverlays(F.What, F.Layout);
    return F;
}

PixelPoint PixelOf(const Figure& F, Chromaticity c)
{
    const PlanePoint p = ToPlane(F.What.Plane, c);
    PixelPoint P;
    F.Layout.ValueToPoint(p.h, p.v, P.X, P.Y);
    return P;
}

double Distance(PixelPoint A, PixelPoint B)
{
    return std::hypot(A.X - B.X, A.Y - B.Y);
}

double Distance(PixelPoint P, const PixelRect& R)
{
    return std::hypot(std::max({R.Left - P.X, 0.0, P.X - R.Right}), std::max({R.Top - P.Y, 0.0, P.Y - R.Bottom}));
}

PixelRect Grown(const PixelRect& R, double By)
{
    return {R.Left - By, R.Top - By, R.Right + By, R.Bottom + By};
}

double Cross(PixelPoint O, PixelPoint A, PixelPoint B)
{
    return (A.X - O.X) * (B.Y - O.Y) - (A.Y - O.Y) * (B.X - O.X);
}

// Whether AB and CD cross inside both.
bool Crossing(PixelPoint A, PixelPoint B, PixelPoint C, PixelPoint D)
{
    const double C1 = Cross(A, B, C), C2 = Cross(A, B, D), C3 = Cross(C, D, A), C4 = Cross(C, D, B);
    return ((C1 > 0 && C2 < 0) || (C1 < 0 && C2 > 0)) && ((C3 > 0 && C4 < 0) || (C3 < 0 && C4 > 0));
}

PixelPoint Centre(const PixelRect& R)
{
    return {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2};
}

std::string Describe(const OverlayLabel& L)
{
    return "\"" + L.Text + "\" at " + std::to_string(L.Box.Left) + "," + std::to_string(L.Box.Top);
}

// What holds for every label of every figure: inside the picture, apart
// from one another, no line's ink on any text (half the stroke either side
// of its middle), and no leader through another label.
void ExpectClear(const Figure& F)
{
    const std::vector<OverlayLabel>& Labels = F.Places.Labels;
    const double Ink = F.Places.LineWidth / 2;
    for (std::size_t i = 0; i < Labels.size(); ++i) {
        const PixelRect& Box = Labels[i].Box;
        EXPECT_TRUE(Box.Left >= 0 && Box.Top >= 0 && Box.Right <= F.Layout.Width && Box.Bottom <= F.Layout.Height)
            << Describe(Labels[i]);
        for (std::size_t j = 0; j < Labels.size(); ++j) {
            if (j == i)
                continue;
            const PixelRect& Other = Labels[j].Box;
            if (j > i) {
                EXPECT_FALSE(Box.Left < Other.Right && Other.Left < Box.Right && Box.Top < Other.Bottom &&
                             Other.Top < Box.Bottom)
                    << Describe(Labels[i]) << " overlaps " << Describe(Labels[j]);
            }
            if (Labels[j].Leader) {
                EXPECT_FALSE(diagram::SegmentMeetsRect(Labels[j].Leader->A, Labels[j].Leader->B, Box))
                    << "the leader of " << Describe(Labels[j]) << " runs through " << Describe(Labels[i]);
            }
        }
        for (const std::vector<PixelPoint>& Line : F.Places.Lines)
            for (std::size_t k = 1; k < Line.size(); ++k)
                ASSERT_FALSE(diagram::SegmentMeetsRect(Line[k - 1], Line[k], Grown(Box, Ink)))
                    << "a line from " << Line[k - 1].X << "," << Line[k - 1].Y << " to " << Line[k].X << ","
                    << Line[k].Y << " runs through " << Describe(Labels[i]);
    }
}

std::vector<const OverlayLabel*> OfKind(const Figure& F, OverlayLabel::Naming Kind)
{
    std::vector<const OverlayLabel*> Found;
    for (const OverlayLabel& L : F.Places.Labels)
        if (L.Kind == Kind)
            Found.push_back(&L);
    return Found;
}

// Each wavelength label at its own point of the locus, its tick from there,
// the box just past the tick's end; the labels in the order of their
// points along the locus (no label's line from its point to its box crosses
// another's).
void ExpectWavelengthsBelong(const Figure& F)
{
    const std::vector<const OverlayLabel*> Shown = OfKind(F, OverlayLabel::Naming::Wavelength);
    const std::span<const Chromaticity> Locus = SpectralLocus(F.What.Observer);
    const TWavelength First = DescribeObserver(F.What.Observer).First;
    for (const OverlayLabel* L : Shown) {
        const PixelPoint Point = PixelOf(F, Locus[std::size_t(L->Value) - First]);
        EXPECT_LT(Distance(Point, L->Mark), 1e-6) << Describe(*L);
        const PixelPoint Reach = L->Leader ? L->Leader->B : L->Mark;
        if (L->Leader) {
            EXPECT_LT(Distance(L->Leader->A, Point), 1e-6) << Describe(*L);
        }
        // The gap between tick and box is 2 px at the window's scale.
        EXPECT_LE(Distance(Reach, L->Box), 2 * F.Layout.Scale + 1e-3) << Describe(*L);
    }
    for (std::size_t i = 1; i < Shown.size(); ++i) {
        EXPECT_LT(Shown[i - 1]->Value, Shown[i]->Value);
        EXPECT_FALSE(Crossing(Shown[i - 1]->Mark, Centre(Shown[i - 1]->Box), Shown[i]->Mark, Centre(Shown[i]->Box)))
            << Describe(*Shown[i - 1]) << " and " << Describe(*Shown[i]) << " out of order";
    }
}

// Each illuminant's name touching its own circle (and nearer it than any
// other illuminant), or led to it from the circle's edge.
void ExpectNamesBelong(const Figure& F)
{
    std::vector<PixelPoint> Circles;
    for (const IlluminantId Id : F.What.Over.Illuminants)
        Circles.push_back(PixelOf(F, IlluminantChromaticity(Id, F.What.Observer)));
    for (const OverlayLabel* L : OfKind(F, OverlayLabel::Naming::Illuminant)) {
        const auto i = std::size_t(L->Value);
        ASSERT_LT(i, Circles.size());
        EXPECT_EQ(L->Text, DescribeIlluminant(F.What.Over.Illuminants[i]).Name);
        EXPECT_LT(Distance(L->Mark, Circles[i]), 1e-6) << Describe(*L);
        const double Touch = L->MarkRadius + 4 * F.Layout.Scale + 2;
        if (!L->Leader) {
            EXPECT_LE(Distance(Circles[i], L->Box), Touch) << Describe(*L);
            for (std::size_t j = 0; j < Circles.size(); ++j) {
                if (j != i) {
                    EXPECT_GT(Distance(Circles[j], L->Box), Distance(Circles[i], L->Box)) << Describe(*L);
                }
            }
        } else {
            EXPECT_NEAR(Distance(L->Leader->A, Circles[i]), L->MarkRadius, 1e-6) << Describe(*L);
            EXPECT_LE(Distance(L->Leader->B, L->Box), Touch) << Describe(*L);
        }
    }
}

// Each temperature at an end of its own isotherm (the line through its
// point of the Planckian locus perpendicular to it in uv, worked out here),
// nearer that end than any other line's when it has no leader.
void ExpectTemperaturesBelong(const Figure& F)
{
    const PlanckianLocus& Locus = PlanckianLocusOf(F.What.Observer);
    const double Reach = F.What.Over.Isotherms ? 0.05 : 0.006;
    struct Line {
        PixelPoint A, B;
    };
    std::vector<Line> Isotherms;
    for (const double T : F.What.Over.PlanckianMarks)
        Isotherms.push_back({PixelOf(F, XyFromUcs1960(Locus.UvAt(T, -Reach))),
                             PixelOf(F, XyFromUcs1960(Locus.UvAt(T, Reach)))});
    // The isotherms' drawn ends: those of the drawn lines lying on each.
    std::vector<std::vector<PixelPoint>> Ends(Isotherms.size());
    for (const std::vector<PixelPoint>& Drawn : F.Places.Lines)
        if (Drawn.size() == 2)
            for (std::size_t i = 0; i < Isotherms.size(); ++i) {
                const double Length = Distance(Isotherms[i].A, Isotherms[i].B);
                if (std::abs(Cross(Isotherms[i].A, Isotherms[i].B, Drawn[0])) / Length < 1e-6 &&
                    std::abs(Cross(Isotherms[i].A, Isotherms[i].B, Drawn[1])) / Length < 1e-6)
                    Ends[i] = Drawn;
            }
    const auto Index = [&F](double T) {
        const std::vector<double>& Marks = F.What.Over.PlanckianMarks;
        return std::size_t(std::find(Marks.begin(), Marks.end(), T) - Marks.begin());
    };
    for (const OverlayLabel* L : OfKind(F, OverlayLabel::Naming::Temperature)) {
        const std::size_t i = Index(L->Value);
        ASSERT_LT(i, Ends.size());
        ASSERT_EQ(Ends[i].size(), 2u) << "no line drawn on the isotherm of " << L->Text;
        EXPECT_TRUE(Distance(L->Mark, Ends[i][0]) < 1e-6 || Distance(L->Mark, Ends[i][1]) < 1e-6) << Describe(*L);
        const double Touch = 5 * F.Layout.Scale + 2;
        if (L->Leader) {
            EXPECT_LT(Distance(L->Leader->A, L->Mark), 1e-6) << Describe(*L);
            EXPECT_LE(Distance(L->Leader->B, L->Box), Touch) << Describe(*L);
            continue;
        }
        const double Own = Distance(L->Mark, L->Box);
        EXPECT_LE(Own, Touch) << Describe(*L);
        for (std::size_t j = 0; j < Ends.size(); ++j)
            for (const PixelPoint& End : Ends[j]) {
                if (j != i) {
                    EXPECT_GT(Distance(End, L->Box), Own) << Describe(*L) << " is nearer another isotherm's end";
                }
            }
    }
}

struct LabelCase {
    std::string Name;
    std::vector<std::string> Arguments;
    bool EveryWavelength;  // all of 460..620 nm shown
};

void PrintTo(const LabelCase& c, std::ostream* Out)
{
    *Out << c.Name;
}

class OverlayLabels : public testing::TestWithParam<LabelCase> {};

TEST_P(OverlayLabels, EachLabelBelongsToItsMarkAndNoLineCrossesItsText)
{
    const Figure F = FigureOf(GetParam().Arguments);
    ExpectClear(F);
    ExpectWavelengthsBelong(F);
    ExpectNamesBelong(F);
    ExpectTemperaturesBelong(F);

    // Shown and left out, every label is accounted for once.
    const diagram::Overlays& Over = F.What.Over;
    const std::size_t Wavelengths = Over.Labels ? 17 : 0;
    EXPECT_EQ(F.Places.Labels.size() + F.Places.Left.size(),
              Wavelengths + Over.Illuminants.size() + Over.PlanckianMarks.size());
    if (GetParam().EveryWavelength) {
        EXPECT_EQ(OfKind(F, OverlayLabel::Naming::Wavelength).size(), 17u);
        for (const std::string& Left : F.Places.Left)
            EXPECT_EQ(Left.find(" nm"), std::string::npos) << Left << " left out";
    }
}

std::vector<LabelCase> Cases()
{
    std::vector<LabelCase> List;
    // Every plane and observer at the least size that promises all ten and
    // seven wavelengths, and larger.
    for (const char* Plane : {"xy", "uv", "upvp"})
        for (const char* Observer : {"cie1931-2", "cie1964-10", "cie2012-2", "cie2012-10"})
            for (const char* Size : {"512", "777", "1200", "2400"})
                List.push_back({std::string(Plane) + "_" + Observer + "_" + Size,
                                {"--plane", Plane, "--observer", Observer, "--size", Size, "--outline", "--labels"},
                                true});
    // Crowded figures: the loci, isotherms, illuminants and gamuts together.
    const std::vector<std::string> Loci{"--planckian", "2000,3000,4000,5000,6500,10000,25000", "--isotherms",
                                        "--daylight"};
    for (const char* Plane : {"xy", "uv", "upvp"})
        for (const char* Size : {"512", "900", "2048"}) {
            std::vector<std::string> Arguments{"--plane", Plane, "--size", Size, "--outline", "--labels",
                                               "--illuminants", "A,C,D50,D65,E", "--gamut",
                                               "srgb,display-p3,bt2020", "--style", "light"};
            Arguments.insert(Arguments.end(), Loci.begin(), Loci.end());
            List.push_back({std::string("Crowded_") + Plane + "_" + Size, Arguments, false});
        }
    List.push_back({"DefaultMarksWithIsotherms",
                    {"--size", "900", "--plane", "xy", "--planckian", "--isotherms", "--daylight", "--illuminants",
                     "A,C,D50,D65,E", "--gamut", "srgb,display-p3,bt2020", "--labels", "--style", "light"},
                    false});
    List.push_back({"IsothermsWithoutLabels",
                    {"--size", "2400", "--plane", "uv", "--fill", "none", "--outline", "--planckian",
                     "2000,3000,4000,5000,6500,10000,25000", "--isotherms", "--daylight", "--illuminants", "D65"},
                    false});
    List.push_back({"MarksWithoutIsotherms",
                    {"--size", "1024", "--plane", "upvp", "--planckian", "1000,1500,2000,3000,6500,100000",
                     "--illuminants", "A,D55,D65,D75"},
                    false});
    return List;
}

INSTANTIATE_TEST_SUITE_P(Figures, OverlayLabels, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<LabelCase>& Info) {
                             std::string Name = Info.param.Name;
                             std::replace(Name.begin(), Name.end(), '-', '_');
                             return Name;
                         });

} // namespace
