#include "colour/LocusShape.h"
#include "colour/Observer.h"
#include "colour/Planes.h"
#include "diagram/LabelPlacement.h"
#include "diagram/PointLabels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using diagram::LabelBox;
using diagram::LocusLabel;
using diagram::PixelPoint;
using diagram::PixelRect;
using diagram::PlacedLabel;

namespace {

// --- checks, written apart from the placement's own geometry ---------------------

PixelRect BoxOf(const PlacedLabel& Label, const LabelBox& Box)
{
    return {Label.Left, Label.Top, Label.Left + Box.Width, Label.Top + Box.Height};
}

double Side(PixelPoint A, PixelPoint B, double X, double Y)
{
    return (B.X - A.X) * (Y - A.Y) - (B.Y - A.Y) * (X - A.X);
}

// Separating axes: the segment misses the closed rectangle when their
// bounding boxes are apart or all four corners lie strictly on one side of
// the segment's line.
bool Touches(PixelPoint A, PixelPoint B, const PixelRect& R)
{
    if (std::max(A.X, B.X) < R.Left || std::min(A.X, B.X) > R.Right || std::max(A.Y, B.Y) < R.Top ||
        std::min(A.Y, B.Y) > R.Bottom)
        return false;
    const double S[4] = {Side(A, B, R.Left, R.Top), Side(A, B, R.Right, R.Top), Side(A, B, R.Left, R.Bottom),
                         Side(A, B, R.Right, R.Bottom)};
    return !(std::all_of(S, S + 4, [](double s) { return s > 0; }) ||
             std::all_of(S, S + 4, [](double s) { return s < 0; }));
}

// Whether segments AB and CD cross at a point inside both, by solving
// A + t (B - A) = C + u (D - C).
bool Cross(PixelPoint A, PixelPoint B, PixelPoint C, PixelPoint D)
{
    const double Rx = B.X - A.X, Ry = B.Y - A.Y, Sx = D.X - C.X, Sy = D.Y - C.Y;
    const double Det = Rx * Sy - Ry * Sx;
    if (Det == 0)
        return false;
    const double t = ((C.X - A.X) * Sy - (C.Y - A.Y) * Sx) / Det;
    const double u = ((C.X - A.X) * Ry - (C.Y - A.Y) * Rx) / Det;
    return t > 1e-9 && t < 1 - 1e-9 && u > 1e-9 && u < 1 - 1e-9;
}

// Grown by a hair less than the clearance, so that a box exactly at the
// clearance passes.
PixelRect Cleared(const PixelRect& R)
{
    const double By = diagram::LabelClearance - 1e-6;
    return {R.Left - By, R.Top - By, R.Right + By, R.Bottom + By};
}

bool BoxesMeet(const PixelRect& A, const PixelRect& B)
{
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

double Distance(PixelPoint P, const PixelRect& R)
{
    return std::hypot(std::max({R.Left - P.X, 0.0, P.X - R.Right}), std::max({R.Top - P.Y, 0.0, P.Y - R.Bottom}));
}

// Every rule a shown label keeps, against the outline, the area, the
// obstacles and the other shown labels; the tick runs from the anchor
// straight at the box and stops Gap short of it.
void ExpectClear(std::span<const LocusLabel> Labels, std::span<const PlacedLabel> Placed,
                 std::span<const PixelPoint> Outline, const PixelRect& Area, std::span<const PixelRect> Keep,
                 double Tick, double Gap, const std::string& Where)
{
    ASSERT_EQ(Placed.size(), Labels.size()) << Where;
    for (std::size_t i = 0; i < Placed.size(); ++i) {
        if (!Placed[i].Shown)
            continue;
        const LocusLabel& L = Labels[i];
        const PixelRect Box = BoxOf(Placed[i], L.Box);
        const std::string Label = Where + ", label " + std::to_string(i);
        EXPECT_TRUE(Box.Left >= Area.Left && Box.Right <= Area.Right && Box.Top >= Area.Top &&
                    Box.Bottom <= Area.Bottom)
            << Label;
        const PixelPoint Anchor{L.Px, L.Py}, TickEnd{Placed[i].TickX1, Placed[i].TickY1};
        const double Dx = TickEnd.X - Anchor.X, Dy = TickEnd.Y - Anchor.Y;
        const double Length = std::hypot(Dx, Dy);
        // The tick leaves the outline at the anchor; from its first pixel on
        // it crosses nothing.
        const double Skip = std::min(1.0, Length / 2);
        const PixelPoint TickOut{Anchor.X + Dx / Length * Skip, Anchor.Y + Dy / Length * Skip};
        for (std::size_t s = 0; s < Outline.size(); ++s) {
            const PixelPoint A = Outline[s], B = Outline[(s + 1) % Outline.size()];
            ASSERT_FALSE(Touches(A, B, Cleared(Box))) << Label << " meets outline segment " << s;
            if (Length > 0) {
                ASSERT_FALSE(Cross(TickOut, TickEnd, A, B)) << Label << "'s tick crosses outline segment " << s;
            }
        }
        for (const PixelRect& K : Keep)
            EXPECT_FALSE(BoxesMeet(Cleared(Box), K)) << Label;
        for (const PixelRect& K : Keep)
            EXPECT_FALSE(Touches(Anchor, TickEnd, Cleared(K))) << Label << "'s tick";
        for (std::size_t j = 0; j < Placed.size(); ++j) {
            if (j == i || !Placed[j].Shown)
                continue;
            const PixelRect Other = BoxOf(Placed[j], Labels[j].Box);
            EXPECT_FALSE(BoxesMeet(Cleared(Box), Other)) << Label << " and " << j;
            EXPECT_FALSE(Touches(Anchor, TickEnd, Cleared(Other))) << Label << "'s tick and box " << j;
            EXPECT_FALSE(Cross(Anchor, TickEnd, {Labels[j].Px, Labels[j].Py}, {Placed[j].TickX1, Placed[j].TickY1}))
                << Label << "'s tick and tick " << j;
        }

        // Within the longest tick (four ticks) and the gap of the anchor.
        EXPECT_LE(Distance(Anchor, Box), 4 * Tick + Gap + 1e-9) << Label;
        EXPECT_LE(Length, 4 * Tick + 1e-9) << Label;
        if (Length > 0) {
            // Gap + 0.01 along the tick's line from its end lies in the box,
            // Gap - 0.01 does not.
            const auto At = [&](double t) { return PixelPoint{L.Px + Dx / Length * t, L.Py + Dy / Length * t}; };
            EXPECT_EQ(Distance(At(Length + Gap + 0.01), Box), 0.0) << Label;
            EXPECT_GT(Distance(At(Length + Gap - 0.01), Box), 0.0) << Label;
        }
    }
}

// --- the diagram's labels in every plane, for every observer, at several sizes ---

struct Scene {
    std::vector<PixelPoint> Outline;
    std::vector<LocusLabel> Labels;
    std::vector<int> Wavelengths;
    PixelRect Area;
    double Tick;
    double Gap;
    double Margin;
};

// The plane's default view fills the square picture inset by MarginFraction
// of its size on every side (the axes' gutter); labels may use the whole
// picture. Labels every Step nm from First to Last (the diagram's: every
// 10 nm from 460 to 620 nm), sized like three digits of text; tick and gap
// as the renderer scales them (5 and 2 px at 290 px).
Scene MakeScene(PlaneId Plane, ObserverId Observer, int Size, double MarginFraction = 0.05, int First = 460,
                int Last = 620, int Step = 10)
{
    Scene S;
    S.Margin = MarginFraction * Size;
    S.Area = {0, 0, double(Size), double(Size)};
    S.Tick = 5.0 * Size / 290;
    S.Gap = 2.0 * Size / 290;
    const PlaneView View = DefaultView(Plane);
    const double Inner = Size - 2 * S.Margin;
    const auto ToPixel = [&](Chromaticity c) {
        const PlanePoint p = ToPlane(Plane, c);
        return PixelPoint{S.Margin + (p.h - View.HMin) / (View.HMax - View.HMin) * Inner,
                          Size - S.Margin - (p.v - View.VMin) / (View.VMax - View.VMin) * Inner};
    };
    const std::vector<Chromaticity>& Locus = SpectralLocus(Observer);
    for (const Chromaticity& c : Locus)
        S.Outline.push_back(ToPixel(c));

    // Outward: away from the equal-energy white (x = y = 1/3), inside every locus.
    const PixelPoint White = ToPixel({1.0 / 3, 1.0 / 3});
    const int Row0 = int(DescribeObserver(Observer).First);
    const LabelBox Box{0.04 * Size, 0.035 * Size};  // three digits
    for (int w = First; w <= Last; w += Step) {
        const PixelPoint P = S.Outline[std::size_t(w - Row0)];
        const PixelPoint A = S.Outline[std::size_t(w - 1 - Row0)];
        const PixelPoint B = S.Outline[std::size_t(w + 1 - Row0)];
        double Nx = B.Y - A.Y, Ny = A.X - B.X;
        if (Nx * (P.X - White.X) + Ny * (P.Y - White.Y) < 0) {
            Nx = -Nx;
            Ny = -Ny;
        }
        S.Labels.push_back({P.X, P.Y, Nx, Ny, Box});
        S.Wavelengths.push_back(w);
    }
    return S;
}

using SceneParam = std::tuple<PlaneId, ObserverId, int>;

class DiagramLabels : public testing::TestWithParam<SceneParam> {};

TEST_P(DiagramLabels, ShownLabelsAreClearOfEverythingAndOutsideTheLocus)
{
    const auto [Plane, Observer, Size] = GetParam();
    const Scene S = MakeScene(Plane, Observer, Size);
    // The legend's corner: the top right of the plot.
    const std::vector<PixelRect> Keep{{S.Area.Right - 0.3 * Size, S.Margin, S.Area.Right - S.Margin, 0.2 * Size}};
    const std::vector<PlacedLabel> Placed = diagram::PlaceLocusLabels(S.Labels, S.Outline, S.Area, Keep, S.Tick, S.Gap);
    const std::string Where = std::string(PlaneName(Plane)) + " " + std::string(DescribeObserver(Observer).Name) +
                              " at " + std::to_string(Size);
    ExpectClear(S.Labels, Placed, S.Outline, S.Area, Keep, S.Tick, S.Gap, Where);

    const PlaneView View = DefaultView(Plane);
    const double Inner = Size - 2 * S.Margin;
    for (std::size_t i = 0; i < Placed.size(); ++i) {
        if (Size >= 512) {
            EXPECT_TRUE(Placed[i].Shown) << Where << ": " << S.Wavelengths[i] << " nm";
        }
        if (!Placed[i].Shown)
            continue;
        // Outside the locus, by the colour model's own test at the box's centre.
        const double Cx = Placed[i].Left + S.Labels[i].Box.Width / 2, Cy = Placed[i].Top + S.Labels[i].Box.Height / 2;
        const PlanePoint p{View.HMin + (Cx - S.Margin) / Inner * (View.HMax - View.HMin),
                           View.VMin + (Size - S.Margin - Cy) / Inner * (View.VMax - View.VMin)};
        if (IsRepresentable(Plane, p)) {
            EXPECT_FALSE(InsideSpectralLocus(FromPlane(Plane, p), Observer)) << Where << ": " << S.Wavelengths[i];
        }
    }
    // The ends of the range come first, and always find room.
    EXPECT_TRUE(Placed.front().Shown) << Where;
    EXPECT_TRUE(Placed.back().Shown) << Where;
}

std::string SceneName(const testing::TestParamInfo<SceneParam>& Info)
{
    std::string Observer(DescribeObserver(std::get<1>(Info.param)).Name);
    std::replace(Observer.begin(), Observer.end(), '-', '_');
    return std::string(PlaneName(std::get<0>(Info.param))) + "_" + Observer + "_" +
           std::to_string(std::get<2>(Info.param));
}

INSTANTIATE_TEST_SUITE_P(AllPlanesObserversSizes, DiagramLabels,
                         testing::Combine(testing::Values(PlaneId::XY, PlaneId::UV, PlaneId::UPVP),
                                          testing::Values(ObserverId::CIE1931_2, ObserverId::CIE1964_10,
                                                          ObserverId::CIE2012_2, ObserverId::CIE2012_10),
                                          testing::Values(128, 290, 512, 2048)),
                         SceneName);

// A label every nanometre from 400 to 700 nm: far more than fit, so most
// are turned, slid or left out, and the ticks crowd each other.
class DenseLabels : public testing::TestWithParam<std::tuple<PlaneId, int>> {};

TEST_P(DenseLabels, EveryShownLabelStillKeepsClear)
{
    const auto [Plane, Size] = GetParam();
    const Scene S = MakeScene(Plane, ObserverId::CIE1931_2, Size, 0.05, 400, 700, 1);
    const std::vector<PlacedLabel> Placed = diagram::PlaceLocusLabels(S.Labels, S.Outline, S.Area, {}, S.Tick, S.Gap);
    ExpectClear(S.Labels, Placed, S.Outline, S.Area, {}, S.Tick, S.Gap,
                std::string(PlaneName(Plane)) + " at " + std::to_string(Size));
    EXPECT_TRUE(Placed.front().Shown && Placed.back().Shown);
}

INSTANTIATE_TEST_SUITE_P(Planes, DenseLabels,
                         testing::Combine(testing::Values(PlaneId::XY, PlaneId::UV, PlaneId::UPVP),
                                          testing::Values(290, 2048)));

// The window's chart in xy, with the view filling the plot area and the
// labels kept inside it, as the renderer draws them: the locus runs within
// 5 px of the left edge from 500 to 510 nm. The plain placement (a box pushed
// out along the normal past the tick, then clamped into the area) puts the
// crowded 490-520 nm labels on the outline; placed here they are clear of it
// or left out, and every other label is shown.
TEST(DiagramLabels, CrowdedGreensInTheWindowsChartNeverSitOnTheOutline)
{
    const Scene S = MakeScene(PlaneId::XY, ObserverId::CIE1931_2, 290, 0.0);
    const auto MeetsOutline = [&S](const PixelRect& Box) {
        for (std::size_t s = 0; s < S.Outline.size(); ++s)
            if (Touches(S.Outline[s], S.Outline[(s + 1) % S.Outline.size()], Box))
                return true;
        return false;
    };
    int PlainOnOutline = 0;
    for (const LocusLabel& L : S.Labels) {
        const double Norm = std::hypot(L.Nx, L.Ny), Nx = L.Nx / Norm, Ny = L.Ny / Norm;
        const double W = L.Box.Width, H = L.Box.Height;
        const double Left = std::clamp(L.Px + Nx * (S.Tick + S.Gap) + Nx * W / 2 - W / 2, 0.0, 290 - W);
        const double Top = std::clamp(L.Py + Ny * (S.Tick + S.Gap) + Ny * H / 2 - H / 2, 0.0, 290 - H);
        PlainOnOutline += MeetsOutline({Left, Top, Left + W, Top + H});
    }
    ASSERT_GE(PlainOnOutline, 2) << "the scene no longer shows the crowding";

    const std::vector<PlacedLabel> Placed = diagram::PlaceLocusLabels(S.Labels, S.Outline, S.Area, {}, S.Tick, S.Gap);
    ExpectClear(S.Labels, Placed, S.Outline, S.Area, {}, S.Tick, S.Gap, "xy at 290, no margin");
    for (std::size_t i = 0; i < Placed.size(); ++i) {
        if (Placed[i].Shown) {
            EXPECT_FALSE(MeetsOutline(BoxOf(Placed[i], S.Labels[i].Box))) << S.Wavelengths[i] << " nm";
        }
        if (S.Wavelengths[i] < 490 || S.Wavelengths[i] > 520) {
            EXPECT_TRUE(Placed[i].Shown) << S.Wavelengths[i] << " nm";
        }
    }
}

// --- small hand-made cases --------------------------------------------------------

// A square "locus" from (100, 100) to (200, 200); labels on its right edge
// facing right, boxes 20 x 10, tick 5, gap 2.
class SquareLocus : public testing::Test {
protected:
    static LocusLabel At(double Y) { return {200, Y, 1, 0, {20, 10}}; }

    std::vector<PlacedLabel> Place(const std::vector<LocusLabel>& Labels, const PixelRect& Area,
                                   const std::vector<PixelRect>& Keep = {})
    {
        std::vector<PlacedLabel> Placed = diagram::PlaceLocusLabels(Labels, Outline, Area, Keep, Tick, Gap);
        ExpectClear(Labels, Placed, Outline, Area, Keep, Tick, Gap, "square");
        return Placed;
    }

    const std::vector<PixelPoint> Outline{{100, 100}, {200, 100}, {200, 200}, {100, 200}};
    const PixelRect Wide{0, 0, 300, 300};
    const double Tick = 5, Gap = 2;
};

TEST_F(SquareLocus, AFreeLabelSitsAlongTheNormalAtTheTicksEnd)
{
    const std::vector<PlacedLabel> Placed = Place({At(150)}, Wide);
    ASSERT_TRUE(Placed[0].Shown);
    // Tick to x = 205; box edge 2 further, centred on the tick's line.
    EXPECT_DOUBLE_EQ(Placed[0].TickX1, 205);
    EXPECT_DOUBLE_EQ(Placed[0].TickY1, 150);
    EXPECT_DOUBLE_EQ(Placed[0].Left, 207);
    EXPECT_DOUBLE_EQ(Placed[0].Top, 145);
}

TEST_F(SquareLocus, ACollisionMovesTheLaterLabelAndKeepsTheFirst)
{
    // Anchors 4 px apart: the second label's plain box (top 149) would cover
    // the first's (145..155).
    const std::vector<PlacedLabel> Placed = Place({At(150), At(154)}, Wide);
    ASSERT_TRUE(Placed[0].Shown && Placed[1].Shown);
    EXPECT_DOUBLE_EQ(Placed[0].Left, 207);
    EXPECT_DOUBLE_EQ(Placed[0].Top, 145);
    EXPECT_GE(Placed[1].Top, 155 + diagram::LabelClearance);  // turned downward, below the first
}

TEST_F(SquareLocus, AnObstacleMovesTheLabelAside)
{
    const std::vector<PixelRect> Legend{{208, 140, 240, 160}};
    const std::vector<PlacedLabel> Placed = Place({At(150)}, Wide, Legend);
    ASSERT_TRUE(Placed[0].Shown);
    EXPECT_TRUE(Placed[0].Top + 10 <= 139 || Placed[0].Top >= 161);
}

TEST_F(SquareLocus, ALabelWithNoRoomIsLeftOut)
{
    // The area ends 10 px right of the square: a 20 px box fits nowhere
    // outside it within reach.
    const std::vector<PlacedLabel> Placed = Place({At(150)}, {0, 0, 210, 300});
    EXPECT_FALSE(Placed[0].Shown);
}

TEST_F(SquareLocus, AFreePlaceInsideTheLocusIsNoPlace)
{
    // A normal pointing into the square: every box it leads to lies inside
    // the square, clear of its edges, on the fill.
    const std::vector<PlacedLabel> Placed = Place({{200, 150, -1, 0, {20, 10}}}, Wide);
    EXPECT_FALSE(Placed[0].Shown);
}

TEST_F(SquareLocus, ThoroughALabelWithNoRoomOutsideGoesInsideAndALineKeepsItsDistance)
{
    // As in ALabelWithNoRoomIsLeftOut, but the inside may hold it: the box
    // lies within the square, left of (200, 150), its tick pointing in.
    const std::vector<LocusLabel> Labels{At(150)};
    const std::vector<PlacedLabel> Inside =
        diagram::PlaceLocusLabels(Labels, Outline, {0, 0, 210, 300}, {}, Tick, Gap, {{}, 0, true});
    ASSERT_TRUE(Inside[0].Shown);
    EXPECT_LT(Inside[0].Left + 20, 200);
    EXPECT_GT(Inside[0].Left, 100);
    EXPECT_LT(Inside[0].TickX1, 200);
    // A short line through where that box went, its ink reaching 3 px: the
    // box moves clear of it by the reach and the clearance.
    const std::vector<diagram::PixelSegment> Lines{{{185, 140}, {185, 160}}};
    const std::vector<PlacedLabel> Moved =
        diagram::PlaceLocusLabels(Labels, Outline, {0, 0, 210, 300}, {}, Tick, Gap, {Lines, 3, true});
    ASSERT_TRUE(Moved[0].Shown);
    const double Reach = 3 + diagram::LabelClearance - 1e-9;
    EXPECT_FALSE(diagram::SegmentMeetsRect(
        Lines[0].A, Lines[0].B,
        {Moved[0].Left - Reach, Moved[0].Top - Reach, Moved[0].Left + 20 + Reach, Moved[0].Top + 10 + Reach}));
}

TEST_F(SquareLocus, ATickNeverCrossesTheOutline)
{
    // A thin spike off the right edge, from y = 169 up to a tip at (203, 130),
    // as the noisy far red end of a locus folds: the boxes to the right clear
    // it, but every tick from (200, 150) rightward would pass through it.
    const std::vector<PixelPoint> Spiked{{100, 100}, {200, 100}, {200, 169}, {203, 130},
                                         {201, 170}, {200, 200}, {100, 200}};
    const std::vector<LocusLabel> Labels{At(150)};
    const std::vector<PlacedLabel> Placed = diagram::PlaceLocusLabels(Labels, Spiked, Wide, {}, Tick, Gap);
    EXPECT_FALSE(Placed[0].Shown);
}

TEST_F(SquareLocus, WhenOnlyTwoOfThreeFitTheEndsAreKept)
{
    // A band 30 px high holds two boxes of 10 with their clearance, not three.
    const std::vector<PlacedLabel> Placed = Place({At(140), At(150), At(160)}, {0, 135, 300, 165});
    EXPECT_TRUE(Placed[0].Shown);
    EXPECT_FALSE(Placed[1].Shown);
    EXPECT_TRUE(Placed[2].Shown);
}

TEST_F(SquareLocus, AtTheAreasEdgeTheBoxMovesInAndTheTickAimsAtIt)
{
    // The normal points up out of the area's top; the box is moved down
    // into the area beside the anchor, outside the square.
    const LocusLabel Corner{195, 100, 0, -1, {20, 10}};
    const std::vector<PlacedLabel> Placed = Place({Corner}, {0, 92, 300, 300});
    ASSERT_TRUE(Placed[0].Shown);
    EXPECT_GE(Placed[0].Left, 200 + diagram::LabelClearance);  // right of the square, since above it there is no room
}

TEST_F(SquareLocus, UnusableInputShowsNothing)
{
    const double NaN = std::nan("");
    struct Case {
        const char* What;
        LocusLabel Label;
        PixelRect Area;
        double Tick;
    };
    const Case Cases[] = {
        {"zero normal", {200, 150, 0, 0, {20, 10}}, Wide, Tick},
        {"empty box", {200, 150, 1, 0, {0, 10}}, Wide, Tick},
        {"anchor outside the area", {200, 150, 1, 0, {20, 10}}, {0, 0, 150, 300}, Tick},
        {"anchor not a number", {NaN, 150, 1, 0, {20, 10}}, Wide, Tick},
        {"area not a number", {200, 150, 1, 0, {20, 10}}, {0, 0, NaN, 300}, Tick},
        {"negative tick", {200, 150, 1, 0, {20, 10}}, Wide, -1},
    };
    for (const Case& C : Cases) {
        const std::vector<LocusLabel> Labels{C.Label};
        const std::vector<PlacedLabel> Placed = diagram::PlaceLocusLabels(Labels, Outline, C.Area, {}, C.Tick, Gap);
        ASSERT_EQ(Placed.size(), 1u) << C.What;
        EXPECT_FALSE(Placed[0].Shown) << C.What;
    }
}

// --- the user's points' labels: small hand-made cases ------------------------------

// The box of a point's label at place p, as the placement's rule gives it:
// 0 right, 1 left, 2 above, 3 below, 4 above right, 5 above left, 6 below
// right, 7 below left of the marker, Gap beyond its edge.
PixelRect PlaceBox(const diagram::PointLabel& L, double Gap, int p)
{
    const double w = L.Box.Width, h = L.Box.Height, Near = L.Reach + Gap;
    const double Right = L.Px + Near, Left = L.Px - Near - w, Centre = L.Px - w / 2;
    const double Above = L.Py - Near - h, Below = L.Py + Near, Middle = L.Py - h / 2;
    const double X[8] = {Right, Left, Centre, Centre, Right, Left, Right, Left};
    const double Y[8] = {Middle, Middle, Above, Below, Above, Above, Below, Below};
    return {X[p], Y[p], X[p] + w, Y[p] + h};
}

PixelRect MarkerOf(const diagram::PointLabel& L)
{
    return {L.Px - L.Reach, L.Py - L.Reach, L.Px + L.Reach, L.Py + L.Reach};
}

// A labelled point at (x, y): a marker reaching 3 px, a 20 x 10 box; and a
// marker without a label.
diagram::PointLabel Labelled(double x, double y, double Width = 20)
{
    return {x, y, 3, {Width, 10}};
}
diagram::PointLabel Unlabelled(double x, double y, double Reach = 3)
{
    return {x, y, Reach, {0, 10}};
}

// Labelled points every 5 px across and down the area {0, 0, Side, Side}:
// markers that cover it.
std::vector<diagram::PointLabel> Lattice(int Side)
{
    std::vector<diagram::PointLabel> Points;
    for (double y = 2.5; y < Side; y += 5)
        for (double x = 2.5; x < Side; x += 5)
            Points.push_back(Labelled(x, y));
    return Points;
}

struct PointCase {
    const char* Name;
    PixelRect Area;
    std::vector<PixelRect> Keep;
    double Gap;
    std::vector<diagram::PointLabel> Points;
    // Each point's place (PlaceBox's numbers), '-' for none.
    std::string Expected;
};

void PrintTo(const PointCase& Case, std::ostream* Out) { *Out << Case.Name; }

class PointLabelCases : public testing::TestWithParam<PointCase> {};

// Each label lands where the case says, and every box placed lies inside the
// area and, grown by the clearance, meets no other point's marker, no kept
// rectangle and no other box.
TEST_P(PointLabelCases, TakeTheFirstFreePlace)
{
    const PointCase& Case = GetParam();
    const std::vector<std::optional<PixelRect>> Placed =
        diagram::PlacePointLabels(Case.Points, Case.Area, Case.Keep, Case.Gap);
    ASSERT_EQ(Placed.size(), Case.Points.size());
    std::string Places;
    for (std::size_t i = 0; i < Placed.size(); ++i) {
        if (!Placed[i]) {
            Places += '-';
            continue;
        }
        const PixelRect& Box = *Placed[i];
        int Place = 0;
        while (Place < 8 && (PlaceBox(Case.Points[i], Case.Gap, Place).Left != Box.Left ||
                             PlaceBox(Case.Points[i], Case.Gap, Place).Top != Box.Top))
            ++Place;
        Places += Place < 8 ? char('0' + Place) : '?';
        EXPECT_DOUBLE_EQ(Box.Width(), Case.Points[i].Box.Width) << "label " << i;
        EXPECT_DOUBLE_EQ(Box.Height(), Case.Points[i].Box.Height) << "label " << i;
        EXPECT_TRUE(Box.Left >= Case.Area.Left && Box.Right <= Case.Area.Right && Box.Top >= Case.Area.Top &&
                    Box.Bottom <= Case.Area.Bottom)
            << "label " << i;
        const double c = diagram::LabelClearance;
        const PixelRect Grown{Box.Left - c, Box.Top - c, Box.Right + c, Box.Bottom + c};
        for (std::size_t j = 0; j < Placed.size(); ++j) {
            if (j == i)
                continue;
            EXPECT_FALSE(BoxesMeet(Grown, MarkerOf(Case.Points[j]))) << "label " << i << " on marker " << j;
            if (Placed[j]) {
                EXPECT_FALSE(BoxesMeet(Grown, *Placed[j])) << "label " << i << " on label " << j;
            }
        }
        for (const PixelRect& K : Case.Keep)
            EXPECT_FALSE(BoxesMeet(Grown, K)) << "label " << i;
    }
    EXPECT_EQ(Places, Case.Expected);
}

// Boxes 20 x 10 beside markers reaching 3 px, 2 px apart, unless a case
// says otherwise: the right place of the point (100, 100) is
// {105, 95, 125, 105}, 126 to the right and 106 down with its clearance.
// The coordinates are whole numbers and sixteenths, so that edges fall on
// the borders of the cells the placement counts on, and a box spans
// several of them.
const PixelRect Wide{0, 0, 400, 400};
const double Sliver = 1.0 / 1024;

INSTANTIATE_TEST_SUITE_P(
    Cases, PointLabelCases,
    testing::Values(
        PointCase{"Free", Wide, {}, 2, {Labelled(100, 100)}, "0"},
        // Touching is not meeting: the marker's left edge is the right
        // place's edge with its clearance; a sliver further in, it meets.
        PointCase{"MarkerTouchingTheRightPlace", Wide, {}, 2, {Labelled(100, 100), Unlabelled(129, 100)}, "0-"},
        PointCase{"MarkerOverTheRightPlaceBySliver",
                  Wide,
                  {},
                  2,
                  {Labelled(100, 100), Unlabelled(129 - Sliver, 100)},
                  "1-"},
        // The same above and below the right place, and on the left of the
        // left place (the right one kept clear).
        PointCase{"MarkersTouchingTheRightPlaceAboveAndBelow",
                  Wide,
                  {},
                  2,
                  {Labelled(100, 100), Unlabelled(115, 91), Unlabelled(115, 109)},
                  "0--"},
        PointCase{"MarkerTouchingTheLeftPlace",
                  Wide,
                  {{125.5, 0, 200, 400}},
                  2,
                  {Labelled(100, 100), Unlabelled(71, 100)},
                  "1-"},
        // Likewise at the place's corner only: the marker's top-left corner
        // on its bottom-right one, or a sliver inside both ways.
        PointCase{"MarkerTouchingTheRightPlacesCorner",
                  Wide,
                  {},
                  2,
                  {Labelled(100, 100), Unlabelled(129, 109)},
                  "0-"},
        PointCase{"MarkerOverTheRightPlacesCorner",
                  Wide,
                  {},
                  2,
                  {Labelled(100, 100), Unlabelled(129 - Sliver, 109 - Sliver)},
                  "1-"},
        // Markers on seven places' centres leave the last.
        PointCase{"OtherMarkersOnEveryPlaceButBelowLeft",
                  Wide,
                  {},
                  2,
                  {Labelled(100, 100), Unlabelled(115, 100), Unlabelled(85, 100), Unlabelled(100, 90),
                   Unlabelled(100, 110), Unlabelled(115, 90), Unlabelled(85, 90), Unlabelled(115, 110)},
                  "7-------"},
        // Two markers off the top-left corner of the right place, one above
        // it reaching past its left edge, one on its left reaching below its
        // top: neither meets it. The first label's right place is refused
        // by a marker a sliver over its right edge; the second's, a quarter
        // pixel further left, is free, though it is the second look at the
        // corner's markers.
        PointCase{"MarkersBesideTheRightPlacesCornerAskedTwice",
                  Wide,
                  {},
                  2,
                  {Labelled(99.875, 101), Labelled(99.75, 101), Unlabelled(128.875 - Sliver, 101),
                   Unlabelled(100.875, 91.5), Unlabelled(100, 92.5)},
                  "10---"},
        // A box 300 px long, over many cells, passes over a marker below its
        // right place that only touches it above right; a sliver higher,
        // the marker takes that place too.
        PointCase{"LongBoxTouchingAMarkerBelowIt",
                  Wide,
                  {},
                  2,
                  {Labelled(50, 200, 300), Unlabelled(200, 199)},
                  "4-"},
        PointCase{"LongBoxOverAMarkerBySliver",
                  Wide,
                  {},
                  2,
                  {Labelled(50, 200, 300), Unlabelled(200, 199 - Sliver)},
                  "6-"},
        // A marker far larger than the others (a level of its own) holds
        // the third point and every place around it.
        PointCase{"InsideALargeMarker",
                  Wide,
                  {},
                  2,
                  {Labelled(100, 100), Unlabelled(200, 100, 60), Labelled(250, 100)},
                  "0--"},
        // At the area's edges: a box may end on the edge, not beyond.
        PointCase{"AlongTheAreasEdges",
                  Wide,
                  {},
                  2,
                  {Labelled(375, 100), Labelled(385, 200), Labelled(100, 4), Labelled(200, 395), Labelled(395, 395)},
                  "01301"},
        PointCase{"KeptRectangleTouchingAbove", Wide, {{0, 0, 400, 94}}, 2, {Labelled(100, 100)}, "0"},
        PointCase{"KeptRectangleOverlappingAboveBySliver",
                  Wide,
                  {{0, 0, 400, 94 + Sliver}},
                  2,
                  {Labelled(100, 100)},
                  "3"},
        PointCase{"KeptRectangleOnTheRight", Wide, {{125.5, 0, 200, 400}}, 2, {Labelled(100, 100)}, "1"},
        // The same point four times in a plot with room for two boxes: the
        // first two take the right and the left, the rest find the plot full.
        PointCase{"FullPlotRefusesTheRest",
                  {0, 0, 60, 30},
                  {},
                  2,
                  {Labelled(30, 15), Labelled(30, 15), Labelled(30, 15), Labelled(30, 15)},
                  "01--"},
        PointCase{"FullOfMarkersDropsEveryLabel", {0, 0, 100, 100}, {}, 2, Lattice(100), std::string(400, '-')},
        // Without a gap each place meets the label's own marker, which does
        // not count, wherever the cells' borders fall; a second marker in the
        // same spot does.
        PointCase{"OwnMarkerWithoutGap",
                  Wide,
                  {},
                  0,
                  {Labelled(100, 100), Labelled(201, 300), Labelled(300.5, 200), Labelled(50.25, 50.75)},
                  "0000"},
        PointCase{"TwinMarkersWithoutGap", Wide, {}, 0, {Labelled(100, 100), Labelled(100, 100)}, "--"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
