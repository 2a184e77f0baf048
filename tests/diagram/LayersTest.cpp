// The user's data drawn over the diagram: density maps and mean-colour
// layers paint exactly their cells with a colour bar beside the legend,
// outlines pass through their vertices, markers sit on their points in their
// group's colour, labels stay clear of each other, of the markers and of the
// legend, and the vector files hold the same (one image a density layer, the
// labels as text). Uses rsvg-convert (librsvg2-bin) and pdftotext
// (poppler-utils).
#include "VectorFiles.h"
#include "common/TemporaryFolder.h"
#include "diagram/DensityMap.h"
#include "diagram/PointLabels.h"
#include "diagram/Renderer.h"

#include "colour/Displays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using diagram::PixelRect;

// A diagram with nothing but the axes, so that whatever the data draws shows.
diagram::Diagram Bare(const diagram::ChartStyle& Style = diagram::WindowChart)
{
    diagram::Diagram What(Style);
    What.Fill = diagram::FillKind::None;
    return What;
}

std::uint32_t Rgb(const diagram::RasterPicture& Picture, int x, int y)
{
    return Picture.View.Row(y)[x] & 0xFFFFFFu;
}

bool BoxesMeet(const PixelRect& A, const PixelRect& B)
{
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

bool Contains(const PixelRect& R, double x, double y)
{
    return x >= R.Left && x < R.Right && y >= R.Top && y < R.Bottom;
}

// The pixel a chromaticity is drawn on, in the diagram's plane.
ChartLayout::Pixel PixelOf(const diagram::Diagram& What, const diagram::Geometry& G, Chromaticity c)
{
    const PlanePoint p = ToPlane(What.Plane, c);
    return G.ValueToPixel(p.h, p.v);
}

// The CIE 1976 L* of an sRGB colour 0xRRGGBB (IEC 61966-2-1 decoding,
// BT.709 luminance weights).
double Lightness(std::uint32_t Colour)
{
    const auto Linear = [](std::uint32_t Byte) {
        const double v = Byte / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double Y = 0.2126 * Linear(Colour >> 16 & 0xFF) + 0.7152 * Linear(Colour >> 8 & 0xFF) +
                     0.0722 * Linear(Colour & 0xFF);
    return Y > 216.0 / 24389 ? 116 * std::cbrt(Y) - 16 : Y * 24389.0 / 27;
}

// --- the ramp and the cells' pixels ------------------------------------------

// The ramp reads on both styles: its lightness rises all the way, and its
// ends stand well off the window's black and the print style's white.
TEST(DensityRamp, LightnessRisesAndStaysOffBlackAndWhite)
{
    double Previous = -1;
    for (int i = 0; i <= 256; ++i) {
        const double L = Lightness(diagram::DensityColour(i / 256.0));
        EXPECT_GT(L, Previous - 0.5) << "at t = " << i / 256.0;  // 8-bit rounding aside
        Previous = L;
    }
    EXPECT_GE(Lightness(diagram::DensityColour(0)), 30);
    EXPECT_LE(Lightness(diagram::DensityColour(1)), 85);
    EXPECT_GT(Lightness(diagram::DensityColour(1)) - Lightness(diagram::DensityColour(0)), 40);
    EXPECT_EQ(diagram::DensityColour(-1), diagram::DensityColour(0));
    EXPECT_EQ(diagram::DensityColour(2), diagram::DensityColour(1));
}

// Every cell's word: 0 where nothing was counted, else opaque in the ramp's
// colour of its log-scale place; the largest count takes the ramp's end,
// counts beyond the table of small counts included.
class DensityCells : public testing::TestWithParam<std::uint32_t> {};

TEST_P(DensityCells, OnTheLogScaleWithTheLargestAtTheRampsEnd)
{
    const std::uint32_t Max = GetParam();
    diagram::DensityLayer Layer;
    Layer.Grid = {3, 2, 0, 0, 1, 1};
    Layer.Counts = {0, 1, Max / 2, Max, 0, std::max<std::uint32_t>(1, Max - 1)};
    const diagram::DensityExtent Extent = diagram::ExtentOf(Layer);
    EXPECT_EQ(Extent.Max, Max);
    std::vector<std::uint32_t> Pixels(6, 0xDEADBEEF);
    diagram::DensityPixels(Layer, Extent, Pixels.data(), 2);
    for (std::size_t i = 0; i < Pixels.size(); ++i) {
        const std::uint32_t n = Layer.Counts[i];
        const std::uint32_t Expected =
            n == 0 ? 0u : 0xFF000000u | diagram::DensityColour(std::log1p(double(n)) / std::log1p(double(Max)));
        EXPECT_EQ(Pixels[i], n == Max ? 0xFF000000u | diagram::DensityColour(1) : Expected) << "count " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Largest, DensityCells, testing::Values(1u, 2u, 1000u, 200000u, 4000000000u));

// The extent is the smallest window holding every counted cell, and the
// pixels are the window's, row by row.
TEST(DensityCells, OnlyTheWindowOfCountedCells)
{
    diagram::DensityLayer Layer;
    Layer.Grid = {6, 5, 0, 0, 1, 1};
    Layer.Counts.assign(30, 0);
    Layer.Counts[1 * 6 + 3] = 3;  // column 3, row 1
    Layer.Counts[3 * 6 + 1] = 7;  // column 1, row 3
    Layer.Counts[2 * 6 + 4] = 1;  // column 4, row 2
    const diagram::DensityExtent Extent = diagram::ExtentOf(Layer);
    EXPECT_EQ(Extent.Max, 7u);
    EXPECT_EQ(Extent.Window.Column, 1);
    EXPECT_EQ(Extent.Window.Row, 1);
    EXPECT_EQ(Extent.Window.Columns, 4);
    EXPECT_EQ(Extent.Window.Rows, 3);
    std::vector<std::uint32_t> Pixels(12, 0xDEADBEEF);
    diagram::DensityPixels(Layer, Extent, Pixels.data(), 1);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            const std::uint32_t n = Layer.Counts[std::size_t(r + 1) * 6 + std::size_t(c + 1)];
            EXPECT_EQ(Pixels[std::size_t(r) * 4 + std::size_t(c)],
                      n ? 0xFF000000u | diagram::DensityColour(diagram::DensityScale(n, 7)) : 0u)
                << "window cell " << c << ", " << r;
        }

    Layer.Counts.assign(30, 0);
    EXPECT_EQ(diagram::ExtentOf(Layer).Max, 0u);
    EXPECT_TRUE(diagram::ExtentOf(Layer).Window.Empty());
}

// A layer whose vectors do not fit its grid is not drawn, nor is its cells'
// memory touched.
TEST(DensityCells, UnusableLayersWriteNothing)
{
    diagram::DensityLayer Short;
    Short.Grid = {3, 2, 0, 0, 1, 1};
    Short.Counts = {1, 2, 3};
    diagram::DensityLayer BadColours = Short;
    BadColours.Counts = {1, 2, 3, 4, 5, 6};
    BadColours.Colours = {0xFF0000};
    diagram::DensityLayer NoScale = BadColours;
    NoScale.Colours.clear();
    NoScale.Grid.HScale = 0;
    for (const diagram::DensityLayer& Layer : {Short, BadColours, NoScale}) {
        EXPECT_FALSE(diagram::UsableDensity(Layer));
        EXPECT_EQ(diagram::ExtentOf(Layer).Max, 0u);
        std::vector<std::uint32_t> Pixels(6, 7);
        diagram::DensityPixels(Layer, {6, {0, 0, 3, 2}}, Pixels.data());
        EXPECT_EQ(Pixels, std::vector<std::uint32_t>(6, 7));
    }
}

// --- density layers on the picture -------------------------------------------

struct CountedCell {
    int Column;
    int Row;
    std::uint32_t Count;
    std::uint32_t Colour;  // the mean colour, for a mean-colour layer
};

// A layer on the layout's grid with the given cells counted.
diagram::DensityLayer LayerOf(const diagram::Geometry& G, const std::vector<CountedCell>& Cells, bool Mean)
{
    diagram::DensityLayer Layer;
    Layer.Grid = diagram::GridOf(G);
    const std::size_t Size = std::size_t(Layer.Grid.Columns) * std::size_t(Layer.Grid.Rows);
    Layer.Counts.assign(Size, 0);
    if (Mean)
        Layer.Colours.assign(Size, 0x123456);  // a colour on uncounted cells must not show
    for (const CountedCell& c : Cells) {
        const std::size_t i = std::size_t(c.Row) * std::size_t(Layer.Grid.Columns) + std::size_t(c.Column);
        Layer.Counts[i] = c.Count;
        if (Mean)
            Layer.Colours[i] = c.Colour;
    }
    return Layer;
}

struct DensityCase {
    const char* Name;
    bool Mean;
    const diagram::ChartStyle* Style;
    bool Corners;  // cells in the plot's corners, or only inside it
};

void PrintTo(const DensityCase& Case, std::ostream* Out) { *Out << Case.Name; }

class DensityPicture : public testing::TestWithParam<DensityCase> {};

// The counted cells, in the plot's corners or only inside it (the image then
// holds just their window), get exactly their colour on their own plot
// pixels; every other pixel of the picture stays as
// it was, except under a density map's colour bar, which lies in the plot's
// top right corner and runs from count 1's colour to the ramp's end.
TEST_P(DensityPicture, PaintsExactlyItsCellsAndItsColourBar)
{
    const DensityCase& Case = GetParam();
    const int Size = 400;
    diagram::Diagram What = Bare(*Case.Style);
    const diagram::RasterPicture Before = diagram::DrawRaster(What, Size, Size);
    const diagram::Geometry& G = Before.Layout;
    const ChartLayout::Rect& Plot = G.Plot();
    const int Inset = Case.Corners ? 0 : 20;
    const std::vector<CountedCell> Cells = {{Inset + 7, Inset, 1, 0xFF0000},
                                            {Plot.Width - 1 - Inset, Plot.Height - 1 - Inset, 1000, 0x00FF00},
                                            {Inset, Plot.Height / 2, 2, 0x0000FF},
                                            {Plot.Width / 2, Plot.Height / 2, 37, 0x808080}};
    What.Data.Densities.push_back(LayerOf(G, Cells, Case.Mean));
    const diagram::RasterPicture After = diagram::DrawRaster(What, Size, Size);
    ASSERT_EQ(After.Layout.Plot(), Plot);

    const diagram::DataPlaces Places = diagram::PlaceData(What, G);
    ASSERT_EQ(Places.Bars.size(), Case.Mean ? 0u : 1u);
    std::optional<PixelRect> Bar;
    if (!Case.Mean) {
        Bar = Places.Bars[0];
        EXPECT_GT(Bar->Left, Plot.Left + Plot.Width / 2);
        EXPECT_LT(Bar->Bottom, Plot.Top + Plot.Height / 4);
        EXPECT_LE(Bar->Right, Plot.Right() + 1);
        EXPECT_GE(Bar->Top, Plot.Top);
    }
    const auto ColourOf = [&](const CountedCell& c) {
        return Case.Mean ? c.Colour : diagram::DensityColour(diagram::DensityScale(c.Count, 1000));
    };
    for (const CountedCell& c : Cells)
        EXPECT_EQ(Rgb(After, Plot.Left + c.Column, Plot.Top + c.Row), ColourOf(c))
            << "cell " << c.Column << ", " << c.Row;
    if (!Case.Mean) {
        EXPECT_EQ(Rgb(After, Plot.Right() - Inset, Plot.Bottom() - Inset), diagram::DensityColour(1))
            << "the largest count";
    }

    int Changed = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const bool Cell = std::any_of(Cells.begin(), Cells.end(), [&](const CountedCell& c) {
                return x == Plot.Left + c.Column && y == Plot.Top + c.Row;
            });
            if (Cell || (Bar && Contains(*Bar, x + 0.5, y + 0.5)))
                continue;
            Changed += Rgb(After, x, y) != Rgb(Before, x, y);
        }
    EXPECT_EQ(Changed, 0) << "pixels changed outside the cells and the colour bar";

    if (Bar) {
        // The bar's ends, a pixel in from its box's padding, in the middle of
        // the ramp's height (the box's upper part).
        const int Middle = int(Bar->Top + 0.3 * Bar->Height());
        const auto Near = [](std::uint32_t a, std::uint32_t b) {
            for (const int Shift : {0, 8, 16})
                if (std::abs(int(a >> Shift & 0xFF) - int(b >> Shift & 0xFF)) > 12)
                    return false;
            return true;
        };
        const double Pad = 4 * G.Scale;
        const std::uint32_t Low = Rgb(After, int(Bar->Left + Pad + 1), Middle);
        const std::uint32_t High = Rgb(After, int(Bar->Right - Pad - 2), Middle);
        EXPECT_TRUE(Near(Low, diagram::DensityColour(diagram::DensityScale(1, 1000)))) << std::hex << Low;
        EXPECT_TRUE(Near(High, diagram::DensityColour(1))) << std::hex << High;
    }
}

INSTANTIATE_TEST_SUITE_P(Layers, DensityPicture,
                         testing::Values(DensityCase{"DensityMapDark", false, &diagram::WindowChart, true},
                                         DensityCase{"DensityMapLight", false, &diagram::LightChart, true},
                                         DensityCase{"DensityMapInside", false, &diagram::WindowChart, false},
                                         DensityCase{"MeanColours", true, &diagram::WindowChart, true},
                                         DensityCase{"MeanColoursInside", true, &diagram::LightChart, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The colour bar stacks under the legend of the named gamuts rather than
// covering it.
TEST(DensityPicture, ColourBarStacksUnderTheLegend)
{
    diagram::Diagram What = Bare();
    What.Over.Gamuts = {{"srgb", Displays::SRGB}, {"bt2020", Displays::BT2020}};
    const diagram::Geometry G = diagram::LayOut(What, 400, 400);
    What.Data.Densities.push_back(LayerOf(G, {{5, 5, 9, 0}}, false));
    const diagram::DataPlaces Places = diagram::PlaceData(What, G);
    ASSERT_TRUE(Places.Legend);
    ASSERT_EQ(Places.Bars.size(), 1u);
    EXPECT_GE(Places.Bars[0].Top, Places.Legend->Bottom);
    EXPECT_FALSE(BoxesMeet(Places.Bars[0], *Places.Legend));
}

// Layers that hold nothing to draw leave the picture as it is without them.
TEST(DensityPicture, LayersWithNothingToDrawChangeNoPixel)
{
    diagram::Diagram What = Bare();
    What.Over.Outline = What.Over.Labels = true;
    What.Over.Gamuts = {{"srgb", Displays::SRGB}};
    const diagram::RasterPicture Before = diagram::DrawRaster(What, 300, 300);
    diagram::DensityLayer Empty = LayerOf(Before.Layout, {}, false);
    diagram::DensityLayer Misfit = LayerOf(Before.Layout, {{3, 3, 5, 0}}, false);
    Misfit.Counts.pop_back();
    What.Data.Densities = {Empty, Misfit};
    What.Data.Outlines.push_back({});
    What.Data.Points.push_back({});
    const diagram::RasterPicture After = diagram::DrawRaster(What, 300, 300);
    EXPECT_TRUE(std::equal(Before.View.Pixels, Before.View.Pixels + 300 * 300, After.View.Pixels));
}

// --- outlines and points -----------------------------------------------------

class PlaneData : public testing::TestWithParam<PlaneId> {};

diagram::Diagram BareIn(PlaneId Plane)
{
    diagram::Diagram What = Bare();
    What.Plane = Plane;
    if (Plane != PlaneId::XY)
        What.Bottom = What.Left = {0.0, 0.7};
    return What;
}

// An outline passes over the pixel of each of its vertices in the colour
// after the named gamuts', and its name joins theirs in the legend.
TEST_P(PlaneData, OutlinePassesThroughEachVertex)
{
    diagram::Diagram What = BareIn(GetParam());
    What.Over.Gamuts = {{"srgb", Displays::SRGB}};
    const diagram::Geometry G = diagram::LayOut(What, 500, 500);
    const std::optional<PixelRect> GamutsOnly = diagram::PlaceData(What, G).Legend;
    const std::vector<Chromaticity> Vertices = {{0.62, 0.33}, {0.32, 0.58}, {0.16, 0.07}, {0.25, 0.2}};
    What.Data.Outlines.push_back({"Profile", Vertices});
    const diagram::RasterPicture Picture = diagram::DrawRaster(What, 500, 500);
    for (const Chromaticity& c : Vertices) {
        const ChartLayout::Pixel p = PixelOf(What, G, c);
        EXPECT_EQ(Rgb(Picture, p.X, p.Y), What.Style.Gamuts[1]) << c.x << ", " << c.y;
    }
    const std::optional<PixelRect> Both = diagram::PlaceData(What, G).Legend;
    ASSERT_TRUE(GamutsOnly && Both);
    EXPECT_GT(Both->Height(), GamutsOnly->Height() + 5) << "no legend line for the outline";
}

// Each marker is centred on its point's pixel, in its group's colour (the
// colours continue after the gamuts' and the outlines'); a layer without
// group names draws every point as its first entry.
TEST_P(PlaneData, MarkersSitOnTheirPointsInTheirGroupsColours)
{
    diagram::Diagram What = BareIn(GetParam());
    What.Over.Gamuts = {{"srgb", Displays::SRGB}};
    What.Data.Outlines.push_back({"Profile", {}});
    diagram::PointLayer Groups;
    Groups.Groups = {"a", "b", "c", "d", "e", "f"};  // one of each shape
    for (int g = 0; g < 6; ++g)
        Groups.Points.push_back({{0.2 + 0.07 * g, 0.15 + 0.06 * g}, "", g});
    diagram::PointLayer Plain;
    Plain.Name = "plain";
    Plain.Points = {{{0.3, 0.3}, "", 4}, {{0.45, 0.25}, "", 0}};
    What.Data.Points = {Groups, Plain};
    const diagram::RasterPicture Picture = diagram::DrawRaster(What, 500, 500);
    const std::size_t Before = What.Over.Gamuts.size() + What.Data.Outlines.size();
    for (int g = 0; g < 6; ++g) {
        const ChartLayout::Pixel p = PixelOf(What, Picture.Layout, Groups.Points[g].At);
        EXPECT_EQ(Rgb(Picture, p.X, p.Y), What.Style.Gamuts[(Before + g) % 8]) << "group " << g;
    }
    for (const diagram::MarkedPoint& Point : Plain.Points) {
        const ChartLayout::Pixel p = PixelOf(What, Picture.Layout, Point.At);
        EXPECT_EQ(Rgb(Picture, p.X, p.Y), What.Style.Gamuts[(Before + 6) % 8]);
    }
}

INSTANTIATE_TEST_SUITE_P(Planes, PlaneData, testing::Values(PlaneId::XY, PlaneId::UPVP),
                         [](const auto& Info) { return std::string(PlaneName(Info.param)); });

// Pixels in a box with every channel at least 0xC0: the white of the
// window style's label text.
int BrightPixels(const diagram::RasterPicture& Picture, const PixelRect& Box)
{
    int Count = 0;
    for (int y = int(Box.Top); y < int(Box.Bottom); ++y)
        for (int x = int(Box.Left); x < int(Box.Right); ++x) {
            const std::uint32_t p = Rgb(Picture, x, y);
            Count += (p >> 16 & 0xFF) >= 0xC0 && (p >> 8 & 0xFF) >= 0xC0 && (p & 0xFF) >= 0xC0;
        }
    return Count;
}

// Two points closer than a label is wide both keep their labels, on boxes
// that meet neither each other nor either marker, and the text is drawn
// there; a label whose first place would cover the legend goes elsewhere.
TEST(PointLabelsOnThePicture, NearPointsGetDisjointLabelsClearOfMarkersAndLegend)
{
    diagram::Diagram What = Bare();
    What.Over.Gamuts = {{"srgb", Displays::SRGB}};
    const diagram::Geometry G = diagram::LayOut(What, 400, 400);
    const std::optional<PixelRect> Legend = diagram::PlaceData(What, G).Legend;
    ASSERT_TRUE(Legend);
    // A point just left of the legend's middle, where a label on its right
    // would cover it.
    double Hx, Hy;
    G.PixelToValue(int(Legend->Left) - 6, int((Legend->Top + Legend->Bottom) / 2), Hx, Hy);
    diagram::PointLayer Layer;
    Layer.Points = {{{0.40, 0.40}, "Alpha", 0}, {{0.428, 0.40}, "Beta", 0}, {{Hx, Hy}, "Gamma", 0}};
    What.Data.Points.push_back(Layer);
    const diagram::DataPlaces Places = diagram::PlaceData(What, G);
    ASSERT_EQ(Places.Labels.size(), 3u);
    const diagram::RasterPicture Picture = diagram::DrawRaster(What, 400, 400);
    const double Half = 2.5 * G.Scale;  // a marker's half width
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(Places.Labels[i]) << Layer.Points[i].Label << " was dropped";
        const PixelRect& Box = *Places.Labels[i];
        EXPECT_GT(BrightPixels(Picture, Box), 5) << "no text in the box of " << Layer.Points[i].Label;
        EXPECT_FALSE(BoxesMeet(Box, *Legend)) << Layer.Points[i].Label;
        for (const diagram::MarkedPoint& Point : Layer.Points) {
            double Px, Py;
            G.ValueToPoint(Point.At.x, Point.At.y, Px, Py);
            EXPECT_FALSE(BoxesMeet(Box, {Px - Half, Py - Half, Px + Half, Py + Half}))
                << Layer.Points[i].Label << " covers the marker of " << Point.Label;
        }
    }
    EXPECT_FALSE(BoxesMeet(*Places.Labels[0], *Places.Labels[1]));
}

// --- the placement of labels -------------------------------------------------

struct PlacementCase {
    const char* Name;
    std::vector<PixelRect> Keep;
    PixelRect Area;
    // Where the label lands: 'R'ight, 'L'eft, 'A'bove, 'B'elow, 'D'iagonal,
    // or '-' dropped.
    char Side;
};

void PrintTo(const PlacementCase& Case, std::ostream* Out) { *Out << Case.Name; }

class LabelPlacement : public testing::TestWithParam<PlacementCase> {};

// A 20 x 10 label for a marker at (100, 100) reaching 3 px, 2 px apart.
TEST_P(LabelPlacement, TakesTheFirstFreeSide)
{
    const PlacementCase& Case = GetParam();
    const diagram::PointLabel Label{100, 100, 3, {20, 10}};
    const std::vector<std::optional<PixelRect>> Placed =
        diagram::PlacePointLabels(std::span(&Label, 1), Case.Area, Case.Keep, 2);
    ASSERT_EQ(Placed.size(), 1u);
    if (Case.Side == '-') {
        EXPECT_FALSE(Placed[0]);
        return;
    }
    ASSERT_TRUE(Placed[0]);
    const PixelRect& Box = *Placed[0];
    EXPECT_DOUBLE_EQ(Box.Width(), 20);
    EXPECT_DOUBLE_EQ(Box.Height(), 10);
    for (const PixelRect& R : Case.Keep)
        EXPECT_FALSE(BoxesMeet({Box.Left - 1, Box.Top - 1, Box.Right + 1, Box.Bottom + 1}, R));
    const double Cx = (Box.Left + Box.Right) / 2, Cy = (Box.Top + Box.Bottom) / 2;
    char Side = 'D';
    if (Cy == 100 && Box.Left == 105)
        Side = 'R';
    else if (Cy == 100 && Box.Right == 95)
        Side = 'L';
    else if (Cx == 100 && Box.Bottom == 95)
        Side = 'A';
    else if (Cx == 100 && Box.Top == 105)
        Side = 'B';
    EXPECT_EQ(Side, Case.Side);
}

const PixelRect Wide{0, 0, 400, 400};

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelPlacement,
    testing::Values(PlacementCase{"Free", {}, Wide, 'R'},
                    PlacementCase{"RightTaken", {{110, 90, 140, 110}}, Wide, 'L'},
                    // Less than a cell of the grid the counts are kept on: only
                    // the exact test against the kept rectangle finds it.
                    PlacementCase{"RightTakenByASliver", {{125.5, 90, 160, 110}}, Wide, 'L'},
                    PlacementCase{"RightTouched", {{126, 90, 160, 110}}, Wide, 'R'},
                    PlacementCase{"AreaEndsOnTheRight", {}, {0, 0, 120, 400}, 'L'},
                    PlacementCase{"BothSidesTaken", {{106, 96, 140, 104}, {60, 96, 94, 104}}, Wide, 'A'},
                    PlacementCase{"OnlyDiagonalsFree",
                                  {{106, 96, 200, 104}, {0, 96, 94, 104}, {96, 0, 104, 94}, {96, 106, 104, 400}},
                                  Wide, 'D'},
                    PlacementCase{"NoRoom", {}, {95, 95, 105, 105}, '-'},
                    PlacementCase{"Surrounded",
                                  {{0, 0, 400, 96}, {0, 104, 400, 400}, {0, 0, 96, 400}, {104, 0, 400, 400}}, Wide,
                                  '-'},
                    PlacementCase{"AreaNotFinite", {}, {0, 0, INFINITY, 400}, '-'}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// Labels placed in order never overlap one another or another marker; a
// crowd drops the ones that find no room instead of stacking them; labels
// without text and points that are not finite get no box.
TEST(LabelPlacement, CrowdedLabelsNeverOverlap)
{
    std::vector<diagram::PointLabel> Labels;
    for (int i = 0; i < 200; ++i)
        Labels.push_back({50.0 + i * 37 % 300, 50.0 + i * 53 % 200, 3, {30, 11}});
    Labels.push_back({200, 200, 3, {0, 11}});
    Labels.push_back({NAN, 200, 3, {30, 11}});
    const auto Placed = diagram::PlacePointLabels(Labels, {0, 0, 400, 300}, {}, 2);
    ASSERT_EQ(Placed.size(), Labels.size());
    EXPECT_FALSE(Placed[200]);
    EXPECT_FALSE(Placed[201]);
    int Shown = 0;
    for (std::size_t i = 0; i < 200; ++i) {
        if (!Placed[i])
            continue;
        ++Shown;
        for (std::size_t j = 0; j < 200; ++j) {
            const diagram::PointLabel& m = Labels[j];
            if (j != i) {
                EXPECT_FALSE(BoxesMeet(*Placed[i], {m.Px - 3, m.Py - 3, m.Px + 3, m.Py + 3})) << i << " on marker " << j;
            }
            if (j < i && Placed[j]) {
                EXPECT_FALSE(BoxesMeet(*Placed[i], *Placed[j])) << i << " and " << j;
            }
        }
    }
    EXPECT_GT(Shown, 20);
    EXPECT_LT(Shown, 200);
}

// The placement, quick as it is in a crowd, is the greedy one of its
// definition: a brute-force placement that tests every box against every
// marker, kept rectangle and placed box gives the same boxes, for crowds
// with fractional places, markers of several sizes, some beyond the area,
// a gap of 0 (the box's clearance then reaches its own marker) and kept
// rectangles.
struct CrowdPlacement {
    const char* Name;
    int Labels;
    double Spread;  // points fall in [10, 10 + Spread) on both axes
    double Gap;
    bool Keep;
};

void PrintTo(const CrowdPlacement& Case, std::ostream* Out) { *Out << Case.Name; }

class LabelCrowds : public testing::TestWithParam<CrowdPlacement> {};

std::vector<std::optional<PixelRect>> BruteForcePlacement(const std::vector<diagram::PointLabel>& Labels,
                                                          const PixelRect& Area, const std::vector<PixelRect>& Keep,
                                                          double Gap)
{
    const auto Usable = [](const diagram::PointLabel& L) {
        return std::isfinite(L.Px) && std::isfinite(L.Py) && std::isfinite(L.Reach) && L.Reach >= 0;
    };
    std::vector<std::optional<PixelRect>> Placed(Labels.size());
    std::vector<PixelRect> Boxes;
    for (std::size_t i = 0; i < Labels.size(); ++i) {
        const diagram::PointLabel& L = Labels[i];
        const double w = L.Box.Width, h = L.Box.Height, Near = L.Reach + Gap;
        if (!Usable(L) || !(w > 0) || !(h > 0))
            continue;
        const double Xs[8] = {L.Px + Near, L.Px - Near - w, L.Px - w / 2, L.Px - w / 2,
                              L.Px + Near, L.Px - Near - w, L.Px + Near, L.Px - Near - w};
        const double Ys[8] = {L.Py - h / 2,    L.Py - h / 2, L.Py - Near - h, L.Py + Near,
                              L.Py - Near - h, L.Py - Near - h, L.Py + Near,  L.Py + Near};
        for (int p = 0; p < 8 && !Placed[i]; ++p) {
            const PixelRect Box{Xs[p], Ys[p], Xs[p] + w, Ys[p] + h};
            const PixelRect Grown{Box.Left - 1, Box.Top - 1, Box.Right + 1, Box.Bottom + 1};
            bool Free = Box.Left >= Area.Left && Box.Right <= Area.Right && Box.Top >= Area.Top &&
                        Box.Bottom <= Area.Bottom;
            for (std::size_t j = 0; Free && j < Labels.size(); ++j) {
                const diagram::PointLabel& m = Labels[j];
                Free = j == i || !Usable(m) ||
                       !BoxesMeet(Grown, {m.Px - m.Reach, m.Py - m.Reach, m.Px + m.Reach, m.Py + m.Reach});
            }
            for (const PixelRect& R : Keep)
                Free = Free && !BoxesMeet(Grown, R);
            for (const PixelRect& R : Boxes)
                Free = Free && !BoxesMeet(Grown, R);
            if (Free) {
                Placed[i] = Box;
                Boxes.push_back(Box);
            }
        }
    }
    return Placed;
}

TEST_P(LabelCrowds, PlaceAsTheBruteForceDoes)
{
    const CrowdPlacement& Case = GetParam();
    std::minstd_rand Random(11);
    const auto Uniform = [&Random](double Low, double High) {
        return Low + (High - Low) * double(Random() - Random.min()) / double(Random.max() - Random.min());
    };
    std::vector<diagram::PointLabel> Labels;
    for (int i = 0; i < Case.Labels; ++i) {
        const double Reach = i % 7 == 0 ? 5.5 : 3.25;
        Labels.push_back({Uniform(10, 10 + Case.Spread), Uniform(10, 10 + Case.Spread), Reach,
                          {i % 11 == 0 ? 0.0 : Uniform(8, 40), 11.5}});
    }
    // Room around the crowd on three sides; on the right, some points lie beyond.
    const PixelRect Area{0.5, 0.25, 0.5 + Case.Spread * 0.8 + 40, 0.25 + Case.Spread + 30};
    std::vector<PixelRect> Keep;
    if (Case.Keep)
        Keep = {{Area.Right - 60.3, Area.Top, Area.Right, Area.Top + 40.7}, {30, 120.5, 70.25, 140}};
    const auto Placed = diagram::PlacePointLabels(Labels, Area, Keep, Case.Gap);
    const auto Expected = BruteForcePlacement(Labels, Area, Keep, Case.Gap);
    ASSERT_EQ(Placed.size(), Expected.size());
    int Shown = 0;
    for (std::size_t i = 0; i < Placed.size(); ++i) {
        ASSERT_EQ(bool(Placed[i]), bool(Expected[i])) << "label " << i;
        if (!Placed[i])
            continue;
        ++Shown;
        EXPECT_EQ(Placed[i]->Left, Expected[i]->Left) << "label " << i;
        EXPECT_EQ(Placed[i]->Top, Expected[i]->Top) << "label " << i;
    }
    EXPECT_GT(Shown, 3);
    EXPECT_LT(Shown, Case.Labels * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Cases, LabelCrowds,
                         testing::Values(CrowdPlacement{"Sparse", 60, 400, 2, false},
                                         CrowdPlacement{"Dense", 3000, 300, 2, true},
                                         CrowdPlacement{"Packed", 6000, 160, 2, false},
                                         CrowdPlacement{"NoGap", 1500, 300, 0, true},
                                         // Cells of 2 x 2 pixels and more.
                                         CrowdPlacement{"Wide", 4000, 2000, 1, true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// --- vector files and text ---------------------------------------------------

std::size_t Occurrences(const std::string& Text, const std::string& Part)
{
    std::size_t Count = 0;
    for (std::size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
        ++Count;
    return Count;
}

// Every kind of layer, in a diagram without a fill.
diagram::Diagram EveryLayer(int Size)
{
    diagram::Diagram What = Bare();
    const diagram::Geometry G = diagram::LayOut(What, Size, Size);
    diagram::DensityLayer Density = LayerOf(G, {}, false);
    for (int r = 200; r < 240; ++r)
        for (int c = 150; c < 200; ++c)
            Density.Counts[std::size_t(r) * std::size_t(Density.Grid.Columns) + std::size_t(c)] = std::uint32_t(r + c);
    What.Data.Densities.push_back(Density);
    What.Data.Outlines.push_back({"Profile Kappa", {{0.62, 0.33}, {0.32, 0.58}, {0.16, 0.07}}});
    diagram::PointLayer Points;
    Points.Groups = {"Reds", "Greens"};
    Points.Points = {{{0.55, 0.35}, "Alpha", 0}, {{0.3, 0.5}, "Beta", 1}};
    What.Data.Points.push_back(Points);
    return What;
}

// An SVG file holds the density layer as one embedded image (the bare
// diagram has none) and draws the outline over its vertices as the raster
// picture does.
TEST(DataVector, SvgHoldsOneImageAndTheOutline)
{
    const int Size = 400;
    const diagram::Diagram What = EveryLayer(Size);
    EXPECT_EQ(Occurrences(DrawToText(Bare(), Size, diagram::VectorFormat::Svg), "<image"), 0u);
    const std::string Svg = DrawToText(What, Size, diagram::VectorFormat::Svg);
    EXPECT_EQ(Occurrences(Svg, "<image"), 1u);

    TemporaryFolder Folder;
    const std::string File = Folder / "layers.svg", Png = Folder / "layers.png";
    ASSERT_TRUE(WriteFile(File, Svg));
    const std::string Side = std::to_string(Size);
    RUN_TOOL(Render, "librsvg2-bin", "rsvg-convert", {"-w", Side, "-h", Side, "-o", Png, File});
    const RgbPicture Picture = ReadPng(Png);
    ASSERT_EQ(Picture.Width, Size);
    const std::vector<std::uint8_t>& Bytes = Picture.Bytes;

    const diagram::Geometry G = diagram::LayOut(What, Size, Size);
    const std::uint32_t Colour = What.Style.Gamuts[0];
    for (const Chromaticity& c : What.Data.Outlines[0].Outline) {
        const ChartLayout::Pixel p = PixelOf(What, G, c);
        const std::uint8_t* Pixel = &Bytes[(std::size_t(p.Y) * Size + std::size_t(p.X)) * 3];
        EXPECT_NEAR(Pixel[0], Colour >> 16 & 0xFF, 40) << c.x << ", " << c.y;
        EXPECT_NEAR(Pixel[1], Colour >> 8 & 0xFF, 40);
        EXPECT_NEAR(Pixel[2], Colour & 0xFF, 40);
    }
    // A counted cell shows in the image, in the ramp's colours.
    const std::uint8_t* Cell = &Bytes[(std::size_t(G.Plot().Top + 220) * Size + std::size_t(G.Plot().Left + 175)) * 3];
    EXPECT_GT(int(Cell[0]) + Cell[1] + Cell[2], 150);
}

// The vector files write each group's marker once and place it at every
// point: the file's paths do not grow with the points (a path a point made
// a hundred thousand points take tens of seconds), and read back, each
// point's centre shows its group's colour. Circles and squares, whose
// centres are filled.
TEST(DataVector, MarkersAreWrittenOnceAndPlacedAtEveryPoint)
{
    const int Size = 500;
    const auto WithPoints = [](int Count) {
        diagram::Diagram What = Bare();
        diagram::PointLayer Points;
        Points.Groups = {"Circles", "Squares"};
        for (int i = 0; i < Count; ++i)
            Points.Points.push_back({{0.15 + 0.5 * (i % 10) / 10.0, 0.1 + 0.6 * (i / 10) / double(Count / 10)}, "", i % 2});
        What.Data.Points.push_back(Points);
        return What;
    };
    EXPECT_EQ(Occurrences(DrawToText(WithPoints(40), Size, diagram::VectorFormat::Svg), "<path"),
              Occurrences(DrawToText(WithPoints(200), Size, diagram::VectorFormat::Svg), "<path"));

    const diagram::Diagram What = WithPoints(40);
    const diagram::Geometry G = diagram::LayOut(What, Size, Size);
    TemporaryFolder Folder;
    const std::string Svg = Folder / "m.svg", Pdf = Folder / "m.pdf", FromSvg = Folder / "svg.png";
    ASSERT_TRUE(WriteFile(Svg, DrawToText(What, Size, diagram::VectorFormat::Svg)));
    ASSERT_TRUE(WriteFile(Pdf, DrawToText(What, Size, diagram::VectorFormat::Pdf)));
    const std::string Side = std::to_string(Size);
    RUN_TOOL(Render, "librsvg2-bin", "rsvg-convert", {"-w", Side, "-h", Side, "-o", FromSvg, Svg});
    RUN_TOOL(Raster, "poppler-utils", "pdftoppm",
             {"-r", "72", "-png", "-singlefile", Pdf, static_cast<std::string>(Folder / "pdf")});
    for (const std::string& File : {FromSvg, static_cast<std::string>(Folder / "pdf.png")}) {
        const RgbPicture Picture = ReadPng(File);
        ASSERT_EQ(Picture.Width, Size) << File;
        ASSERT_EQ(Picture.Height, Size) << File;
        const std::vector<std::uint8_t>& Bytes = Picture.Bytes;
        for (const diagram::MarkedPoint& Point : What.Data.Points[0].Points) {
            const ChartLayout::Pixel p = PixelOf(What, G, Point.At);
            const std::uint32_t Colour = What.Style.Gamuts[std::size_t(Point.Group) % What.Style.Gamuts.size()];
            const std::uint8_t* Pixel = &Bytes[(std::size_t(p.Y) * Size + std::size_t(p.X)) * 3];
            EXPECT_NEAR(Pixel[0], Colour >> 16 & 0xFF, 40) << File << " at " << p.X << ", " << p.Y;
            EXPECT_NEAR(Pixel[1], Colour >> 8 & 0xFF, 40) << File;
            EXPECT_NEAR(Pixel[2], Colour & 0xFF, 40) << File;
        }
    }
}

// A PDF file keeps the labels, the outline's name and the groups' names as
// text.
TEST(DataVector, PdfHoldsTheNamesAsText)
{
    TemporaryFolder Folder;
    const std::string File = Folder / "layers.pdf";
    ASSERT_TRUE(WriteFile(File, DrawToText(EveryLayer(400), 400, diagram::VectorFormat::Pdf)));
    RUN_TOOL(Text, "poppler-utils", "pdftotext", {File, "-"});
    for (const char* Name : {"Alpha", "Beta", "Profile Kappa", "Reds", "Greens"})
        EXPECT_NE(Text.Out.find(Name), std::string::npos) << Name << " in " << Text.Out;
}

// Names that are not valid UTF-8 (cairo refuses such text and would fail
// the whole picture) are drawn with their stray bytes replaced.
TEST(DataVector, NamesThatAreNotUtf8StillDraw)
{
    diagram::Diagram What = Bare();
    What.Data.Outlines.push_back({"bad \xC3", {{0.6, 0.3}, {0.3, 0.6}, {0.2, 0.1}}});
    diagram::PointLayer Points;
    Points.Name = "\xED\xA0\x80 surrogate";
    Points.Points = {{{0.4, 0.4}, "over\xC0\xAFlong", 0}, {{0.3, 0.3}, "\xF4\x90\x80\x80 high", 0}};
    What.Data.Points.push_back(Points);
    EXPECT_NO_THROW(diagram::DrawRaster(What, 300, 300));
    for (const diagram::VectorFormat Format : {diagram::VectorFormat::Svg, diagram::VectorFormat::Pdf})
        EXPECT_FALSE(DrawToText(What, 300, Format).empty());
}

} // namespace
