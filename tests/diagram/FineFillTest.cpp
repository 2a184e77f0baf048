// The fine fill: every pixel centre inside the spectral locus in the colour
// ChromaticityToRGB gives its chromaticity, nothing outside the locus or the
// plot area touched, on any number of threads.
#include "DiagramFixture.h"

#include "colour/ColorMatchingFunctions.h"
#include "colour/LocusShape.h"
#include "diagram/FineFill.h"
#include "diagram/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

namespace {

// The closed outline of the 2-degree locus, 360 nm to 830 nm at 1 nm, taken
// from the colour-matching table itself rather than from the renderer: the
// pixels whose centre lies within half a pixel of it may go either way, as
// the picture's clip to the locus smooths the fill's edge.
std::vector<Chromaticity> Outline()
{
    std::vector<Chromaticity> Points;
    for (TWavelength w = 360; w <= 830; ++w) {
        Chromaticity c;
        SpectralChromaticity(2, w, c.x, c.y);
        Points.push_back(c);
    }
    return Points;
}

// The distance from (x, y) to the polygon's outline, in pixels of a picture
// with the given scales.
double PixelsToOutline(const std::vector<Chromaticity>& Polygon, double x, double y, double Sx, double Sy)
{
    double Best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0, j = Polygon.size() - 1; i < Polygon.size(); j = i++) {
        const double ax = Polygon[j].x * Sx, ay = Polygon[j].y * Sy;
        const double bx = Polygon[i].x * Sx, by = Polygon[i].y * Sy;
        const double px = x * Sx, py = y * Sy;
        const double dx = bx - ax, dy = by - ay;
        const double Length2 = dx * dx + dy * dy;
        const double t = Length2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / Length2, 0.0, 1.0) : 0.0;
        Best = std::min(Best, std::hypot(px - (ax + t * dx), py - (ay + t * dy)));
    }
    return Best;
}

constexpr std::uint32_t Rgb(std::uint32_t Pixel) { return Pixel & 0xFFFFFFu; }

struct FillCase {
    const char* Gamma;
    bool GamutOnly;
    int Size;
};

void PrintTo(const FillCase& c, std::ostream* Out)
{
    *Out << "gamma " << c.Gamma << (c.GamutOnly ? " gamut only" : "") << " at " << c.Size;
}

class FineFillTest : public testing::TestWithParam<FillCase> {};

TEST_P(FineFillTest, EveryPixelCentreInsideTheLocusHasTheColourOfItsChromaticity)
{
    const FillCase& c = GetParam();
    FineDiagram Fine(c.Gamma, c.GamutOnly);
    diagram::Diagram Bare = Fine.What;
    Bare.Fill = diagram::FillKind::None;
    const diagram::RasterPicture Filled = diagram::DrawRaster(Fine.What, c.Size, c.Size);
    const diagram::RasterPicture Before = diagram::DrawRaster(Bare, c.Size, c.Size);
    const diagram::Geometry& G = Filled.Layout;
    ASSERT_EQ(G.Plot(), Before.Layout.Plot());
    ASSERT_FALSE(G.Plot().Empty());
    ASSERT_EQ(Filled.View.Width, c.Size);
    ASSERT_EQ(Filled.View.Height, c.Size);

    const std::vector<Chromaticity> Locus = Outline();
    const ChartLayout::Rect& Plot = G.Plot();
    long Coloured = 0;
    for (int py = 0; py < c.Size; ++py) {
        for (int px = 0; px < c.Size; ++px) {
            const std::uint32_t Now = Rgb(Filled.View.Row(py)[px]), Was = Rgb(Before.View.Row(py)[px]);
            if (px < Plot.Left || px > Plot.Right() || py < Plot.Top || py > Plot.Bottom()) {
                ASSERT_EQ(Now, Was) << "outside the plot area at " << px << ", " << py;
                continue;
            }
            double x, y;
            G.PixelToValue(px, py, x, y);
            const bool Inside = InsideSpectralLocus({x, y}, ObserverId::CIE1931_2);
            const auto NearOutline = [&] { return PixelsToOutline(Locus, x, y, G.ScaleX, G.ScaleY) <= 0.5; };
            int r = 0, g = 0, b = 0;
            if (Inside || Now != Was)
                ChromaticityToRGB(x, y, r, g, b, c.GamutOnly);
            const std::uint32_t Expected = std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
            if (Now != Was) {
                ++Coloured;
                ASSERT_TRUE(Inside || NearOutline()) << "coloured outside the locus at " << x << ", " << y;
                ASSERT_EQ(Now, Expected) << "at " << x << ", " << y;
            } else if (Inside && Expected != 0 && Expected != Was) {
                ASSERT_TRUE(NearOutline()) << "left out inside the locus at " << x << ", " << y;
            }
            if (!c.GamutOnly && Inside && Expected == 0) {
                ASSERT_TRUE(NearOutline()) << "without Gamut Only every chromaticity has a colour: " << x << ", " << y;
            }
        }
    }
    // The locus covers about a third of the plot area, the display's gamut
    // about a ninth.
    EXPECT_GT(Coloured, long(Plot.Width) * Plot.Height / (c.GamutOnly ? 12 : 4));
}

INSTANTIATE_TEST_SUITE_P(Inputs, FineFillTest,
                         testing::Values(FillCase{"1", false, 290}, FillCase{"2.2", true, 97},
                                         FillCase{"0.45", false, 611}));

// The same in the 1960 and 1976 planes and for other observers: the pixel's
// centre, mapped back to xy by the planes' published inverses (written here
// apart from the program's), inside that observer's locus has the colour of
// its chromaticity; the half pixel along the outline (its own table, mapped
// into the plane) may go either way.
struct PlaneCase {
    PlaneId Plane;
    ObserverId Observer;
};

void PrintTo(const PlaneCase& c, std::ostream* Out)
{
    *Out << PlaneName(c.Plane) << " " << DescribeObserver(c.Observer).Name;
}

class FineFillPlanes : public testing::TestWithParam<PlaneCase> {};

TEST_P(FineFillPlanes, EveryPixelCentreInsideTheObserversLocusHasTheColourOfItsChromaticity)
{
    const PlaneCase& c = GetParam();
    const bool Uv = c.Plane == PlaneId::UV;
    // CIE 1960: x = 3u / (2u - 8v + 4), y = 2v / (2u - 8v + 4); CIE 1976 with
    // v' = 1.5 v.
    const auto ToXy = [Uv](double h, double v) {
        const double V = Uv ? v : v / 1.5;
        const double d = 2 * h - 8 * V + 4;
        return Chromaticity{3 * h / d, 2 * V / d};
    };
    const auto FromXy = [Uv](Chromaticity p) {
        const double d = -2 * p.x + 12 * p.y + 3;
        return Chromaticity{4 * p.x / d, (Uv ? 6 : 9) * p.y / d};
    };
    const ObserverDescriptor& Table = DescribeObserver(c.Observer);
    std::vector<Chromaticity> InPlane;
    for (int i = 0; i < Table.RowCount(); ++i) {
        const ColorMatchingTriple& t = Table.Rows[i];
        const double s = t.XBar + t.YBar + t.ZBar;
        InPlane.push_back(FromXy({t.XBar / s, t.YBar / s}));
    }

    FineDiagram Fine("2.2", false);
    Fine.What.Plane = c.Plane;
    Fine.What.Observer = c.Observer;
    Fine.What.Bottom = Fine.What.Left = {0.0, 0.7};
    diagram::Diagram Bare = Fine.What;
    Bare.Fill = diagram::FillKind::None;
    const int Size = 240;
    const diagram::RasterPicture Filled = diagram::DrawRaster(Fine.What, Size, Size);
    const diagram::RasterPicture Before = diagram::DrawRaster(Bare, Size, Size);
    const diagram::Geometry& G = Filled.Layout;
    const ChartLayout::Rect& Plot = G.Plot();
    long Coloured = 0;
    for (int py = Plot.Top; py <= Plot.Bottom(); ++py)
        for (int px = Plot.Left; px <= Plot.Right(); ++px) {
            const std::uint32_t Now = Rgb(Filled.View.Row(py)[px]), Was = Rgb(Before.View.Row(py)[px]);
            double h, v;
            G.PixelToValue(px, py, h, v);
            const Chromaticity xy = ToXy(h, v);
            const bool Inside = InsideSpectralLocus(xy, c.Observer);
            const bool NearOutline = PixelsToOutline(InPlane, h, v, G.ScaleX, G.ScaleY) <= 0.5;
            if (Now == Was) {
                ASSERT_TRUE(!Inside || NearOutline) << "left out inside the locus at " << h << ", " << v;
                continue;
            }
            ++Coloured;
            ASSERT_TRUE(Inside || NearOutline) << "coloured outside the locus at " << h << ", " << v;
            int r, g, b;
            ChromaticityToRGB(xy.x, xy.y, r, g, b, false);
            ASSERT_EQ(Now, std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b)) << h << ", " << v;
        }
    EXPECT_GT(Coloured, long(Plot.Width) * Plot.Height / 5);
}

INSTANTIATE_TEST_SUITE_P(PlanesAndObservers, FineFillPlanes,
                         testing::Values(PlaneCase{PlaneId::UV, ObserverId::CIE1931_2},
                                         PlaneCase{PlaneId::UPVP, ObserverId::CIE1964_10},
                                         PlaneCase{PlaneId::UPVP, ObserverId::CIE2012_2}));

// The fill's own pixels, without the picture's clip: on a fine grid over the
// plane's default view, for every observer and plane, exactly the pixels
// whose centre's chromaticity (the plane's inverse of the centre) the locus
// holds by InsideSpectralLocus are coloured, and no other pixel is touched.
class FineFillExact : public testing::TestWithParam<PlaneCase> {};

TEST_P(FineFillExact, ColoursExactlyThePixelsWhoseCentreIsInsideTheLocus)
{
    const auto [Plane, Observer] = GetParam();
    // Every chromaticity inside the locus gets a colour other than black
    // when the converter clips (its largest component becomes 255).
    const ChromaticityConverter Converter(ConversionMatrixFor(EBUDisplay), FillRule::Clip, EncodingKind::Gamma, 1.0);
    const PlaneView View = DefaultView(Plane);
    // 611 columns and rows (a prime, so that the centres fall on no simple
    // fraction), shifted a little off the view's corner.
    const int Size = 611;
    diagram::Geometry Where;
    Where.Axes.Plot = {3, 2, Size, Size};
    Where.Axes.Bottom = {View.HMin - 0.00123, View.HMax};
    Where.Axes.Left = {View.VMin - 0.00077, View.VMax};
    Where.ScaleX = (Size - 1) / (View.HMax - Where.Axes.Bottom.Minimum);
    Where.ScaleY = (Size - 1) / (View.VMax - Where.Axes.Left.Minimum);
    const int Width = Size + 5, Height = Size + 4;
    constexpr std::uint32_t Unfilled = 0x00123456u;
    std::vector<std::uint32_t> Memory(std::size_t(Width) * std::size_t(Height), Unfilled);
    diagram::FineFill({Memory.data(), Width, Height, Width}, Where, Converter, 0, Plane, Observer);

    long Inside = 0;
    for (int py = 0; py < Height; ++py)
        for (int px = 0; px < Width; ++px) {
            const std::uint32_t Pixel = Memory[std::size_t(py) * std::size_t(Width) + std::size_t(px)];
            const ChartLayout::Rect& Plot = Where.Plot();
            if (px < Plot.Left || px > Plot.Right() || py < Plot.Top || py > Plot.Bottom()) {
                ASSERT_EQ(Pixel, Unfilled) << "outside the plot area at " << px << ", " << py;
                continue;
            }
            double h, v;
            Where.PixelToValue(px, py, h, v);
            const bool Held = InsideSpectralLocus(FromPlane(Plane, {h, v}), Observer);
            ASSERT_EQ(Pixel != Unfilled, Held) << "at " << h << ", " << v;
            if (Held) {
                ASSERT_EQ(Pixel >> 24, 0xFFu) << "at " << h << ", " << v;
            }
            Inside += Held;
        }
    // The locus covers a fifth to a third of the view.
    EXPECT_GT(Inside, long(Size) * Size / 6);
}

INSTANTIATE_TEST_SUITE_P(
    PlanesAndObservers, FineFillExact,
    testing::Values(PlaneCase{PlaneId::XY, ObserverId::CIE1931_2}, PlaneCase{PlaneId::UV, ObserverId::CIE1931_2},
                    PlaneCase{PlaneId::UPVP, ObserverId::CIE1931_2}, PlaneCase{PlaneId::XY, ObserverId::CIE1964_10},
                    PlaneCase{PlaneId::UV, ObserverId::CIE1964_10}, PlaneCase{PlaneId::UPVP, ObserverId::CIE1964_10},
                    PlaneCase{PlaneId::XY, ObserverId::CIE2012_2}, PlaneCase{PlaneId::UV, ObserverId::CIE2012_2},
                    PlaneCase{PlaneId::UPVP, ObserverId::CIE2012_2}, PlaneCase{PlaneId::XY, ObserverId::CIE2012_10},
                    PlaneCase{PlaneId::UV, ObserverId::CIE2012_10}, PlaneCase{PlaneId::UPVP, ObserverId::CIE2012_10}));

TEST(FineFillThreads, AnyNumberOfThreadsGivesTheSamePicture)
{
    FineDiagram Fine("2.2", false);
    diagram::Diagram Bare = Fine.What;
    Bare.Fill = diagram::FillKind::None;
    const diagram::RasterPicture One = diagram::DrawRaster(Bare, 333, 333);
    diagram::DrawFill(Fine.What, One.Layout, One.View, 1);
    const std::size_t Count = std::size_t(333) * 333;
    for (const int Threads : {0, 2, 3, 7}) {
        const diagram::RasterPicture Many = diagram::DrawRaster(Bare, 333, 333);
        diagram::DrawFill(Fine.What, Many.Layout, Many.View, Threads);
        EXPECT_TRUE(std::equal(One.View.Pixels, One.View.Pixels + Count, Many.View.Pixels)) << Threads << " threads";
    }
    // And DrawRaster's own fill is that picture.
    const diagram::RasterPicture Drawn = diagram::DrawRaster(Fine.What, 333, 333);
    EXPECT_TRUE(std::equal(One.View.Pixels, One.View.Pixels + Count, Drawn.View.Pixels));
}

// The redraw's grid in the other planes: the plane's map stretches it
// unevenly (three times as tall near the blue corner in u'v'), and the
// cells of neighbouring points must still meet, at the window's size and
// larger, with no background showing between them anywhere along the line
// from one point's pixel to the other's.
TEST(GridFillPlanes, NeighbouringCellsMeetWithoutGaps)
{
    const std::vector<diagram::PlotPoint> Points = GridPoints("1", false);
    std::set<std::pair<long, long>> Plotted;
    const auto Index = [](double v) { return std::lround(v / diagram::GridStep); };
    for (const diagram::PlotPoint& p : Points)
        Plotted.insert({Index(p.X), Index(p.Y)});
    for (const PlaneId Plane : {PlaneId::UV, PlaneId::UPVP})
        for (const int Size : {290, 900}) {
            diagram::Diagram What;
            What.Fill = diagram::FillKind::Grid;
            What.Points = Points;
            What.Plane = Plane;
            What.Bottom = What.Left = {0.0, 0.7};
            diagram::Diagram Bare = What;
            Bare.Fill = diagram::FillKind::None;
            const diagram::RasterPicture Filled = diagram::DrawRaster(What, Size, Size);
            const diagram::RasterPicture Background = diagram::DrawRaster(Bare, Size, Size);
            const diagram::Geometry& G = Filled.Layout;
            const auto Pixel = [&](double x, double y) {
                const PlanePoint q = ToPlane(Plane, {x, y});
                double Px, Py;
                G.ValueToPoint(q.h, q.v, Px, Py);
                return std::pair(Px, Py);
            };
            int Gaps = 0, Pairs = 0;
            for (const diagram::PlotPoint& p : Points)
                for (const auto& [dx, dy] : {std::pair(1, 0), std::pair(0, 1)}) {
                    if (!Plotted.count({Index(p.X) + dx, Index(p.Y) + dy}))
                        continue;
                    ++Pairs;
                    const auto [Ax, Ay] = Pixel(p.X, p.Y);
                    const auto [Bx, By] = Pixel(p.X + dx * diagram::GridStep, p.Y + dy * diagram::GridStep);
                    for (double t = 0; t <= 1; t += 0.05) {
                        const int x = int(std::floor(Ax + t * (Bx - Ax))), y = int(std::floor(Ay + t * (By - Ay)));
                        if (Filled.View.Row(y)[x] == Background.View.Row(y)[x] && ++Gaps <= 3)
                            ADD_FAILURE() << PlaneName(Plane) << " at " << Size << ": a gap at pixel (" << x << ", "
                                          << y << ") between the points at x " << p.X << ", y " << p.Y;
                    }
                }
            EXPECT_EQ(Gaps, 0);
            EXPECT_GT(Pairs, 20000);
        }
}

} // namespace
