// The chart drawn as a raster picture: at the window's own size the window's
// layout, and at any other size the same layout with everything scaled: the
// plot area, the axis lines and ticks, the labels and the grid's squares;
// and a figure's plot drawn to equal scales at any size.
#include "DiagramFixture.h"

#include "diagram/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

namespace {

using ChartLayout::Rect;

constexpr std::uint32_t Grey = 0x808080;

std::uint32_t At(const diagram::RasterPicture& Picture, int X, int Y) { return Picture.View.Row(Y)[X] & 0xFFFFFFu; }

// The smallest rectangle around the pixels of exactly one colour, and their number.
struct Found {
    Rect Box;
    long Count = 0;
};

Found FindColour(const diagram::RasterPicture& Picture, std::uint32_t Colour)
{
    int L = Picture.View.Width, T = Picture.View.Height, R = -1, B = -1;
    Found F;
    for (int y = 0; y < Picture.View.Height; ++y)
        for (int x = 0; x < Picture.View.Width; ++x)
            if (At(Picture, x, y) == Colour) {
                L = std::min(L, x);
                R = std::max(R, x);
                T = std::min(T, y);
                B = std::max(B, y);
                ++F.Count;
            }
    if (F.Count)
        F.Box = {L, T, R - L + 1, B - T + 1};
    return F;
}

// A few points well apart, each in a colour of its own; the last two lie on
// corners of the plot area, where their squares are cut off.
const std::vector<diagram::PlotPoint> Marks{
    {0.4, 0.4, RGB(255, 0, 0)},
    {0.2, 0.6, RGB(0, 255, 0)},
    {0.85, 0.0, RGB(255, 255, 255)},
    {0.0, 0.85, RGB(0, 0, 255)},
};

diagram::RasterPicture DrawMarks(int Size)
{
    diagram::Diagram What;
    What.Points = Marks;
    return diagram::DrawRaster(What, Size, Size);
}

// The rows below the bottom axis that hold label pixels.
int LabelTextHeight(const diagram::RasterPicture& Picture)
{
    const Rect& Plot = Picture.Layout.Plot();
    int Top = Picture.View.Height, Bottom = -1;
    const int Below = Plot.Bottom() + Picture.Layout.Space.Line + Picture.Layout.Space.Tick + 1;
    for (int y = Below; y < Picture.View.Height; ++y)
        for (int x = Plot.Left; x <= Plot.Right(); ++x)
            if (At(Picture, x, y) != 0) {
                Top = std::min(Top, y);
                Bottom = std::max(Bottom, y);
            }
    return Bottom - Top + 1;
}

TEST(RasterLayout, AtTheWindowsSizeIsTheWindowsChart)
{
    // Measured with "Arial" as fontconfig resolves it on Debian 12 (Liberation
    // Sans): 11-pixel labels every 0.1 on both axes, the left ones 15 pixels wide.
    const diagram::RasterPicture Picture = DrawMarks(290);
    const diagram::Geometry& G = Picture.Layout;
    EXPECT_EQ(G.Scale, 1.0);
    EXPECT_EQ(G.LabelPixels, 11);
    EXPECT_EQ(G.Plot(), (Rect{24, 8, 254, 260}));
    EXPECT_EQ(G.Axes.BottomLabels.Step, 0.1);
    EXPECT_EQ(G.Axes.LeftLabels.Step, 0.1);
    const std::vector<std::string> Texts{"0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8"};
    EXPECT_EQ(G.Axes.BottomLabels.Texts, Texts);
    EXPECT_EQ(G.Axes.LeftLabels.Texts, Texts);

    // Each grid point is a 3 x 3 square centred on its pixel.
    const Found Red = FindColour(Picture, 0xFF0000);
    const ChartLayout::Pixel Centre = G.ValueToPixel(0.4, 0.4);
    EXPECT_EQ(Red.Box, (Rect{Centre.X - 1, Centre.Y - 1, 3, 3}));
    EXPECT_EQ(Red.Count, 9);
    // On the plot's bottom-right corner only the quarter inside the plot shows.
    const Found White = FindColour(Picture, 0xFFFFFF);
    EXPECT_EQ(White.Box, (Rect{G.Plot().Right() - 1, G.Plot().Bottom() - 1, 2, 2}));
    EXPECT_EQ(White.Count, 4);
}

class ScaledLayout : public testing::TestWithParam<int> {};

TEST_P(ScaledLayout, EverythingScalesWithTheSize)
{
    const int Size = GetParam();
    const diagram::RasterPicture Window = DrawMarks(290);
    const diagram::RasterPicture Picture = DrawMarks(Size);
    const diagram::Geometry& G = Picture.Layout;
    const Rect& Plot = G.Plot();
    const double s = Size / 290.0;
    ASSERT_EQ(Picture.View.Width, Size);
    ASSERT_EQ(Picture.View.Height, Size);
    EXPECT_DOUBLE_EQ(G.Scale, s);

    // The plot area is the window's, scaled (text widths round a little).
    const Rect& Small = Window.Layout.Plot();
    const double Slack = 2 + 0.01 * Size;
    EXPECT_NEAR(Plot.Left, Small.Left * s, Slack);
    EXPECT_NEAR(Plot.Top, Small.Top * s, Slack);
    EXPECT_NEAR(Plot.Width, Small.Width * s, Slack);
    EXPECT_NEAR(Plot.Height, Small.Height * s, Slack);
    EXPECT_EQ(G.ValueToPixel(0, 0).X, Plot.Left);
    EXPECT_EQ(G.ValueToPixel(0, 0).Y, Plot.Bottom());
    EXPECT_EQ(G.ValueToPixel(0.85, 0.85).X, Plot.Right());
    EXPECT_EQ(G.ValueToPixel(0.85, 0.85).Y, Plot.Top);
    double x, y;
    G.PixelToValue(Plot.Right(), Plot.Top, x, y);
    EXPECT_NEAR(x, 0.85, 1e-12);
    EXPECT_NEAR(y, 0.85, 1e-12);

    // The same labels at every size: they grow with the room they have.
    EXPECT_EQ(G.Axes.BottomLabels.Texts, Window.Layout.Axes.BottomLabels.Texts);
    EXPECT_EQ(G.Axes.LeftLabels.Texts, Window.Layout.Axes.LeftLabels.Texts);
    EXPECT_EQ(G.LabelPixels, ChartLayout::ScaledLength(11, s));

    // The axis lines: ScaledLength(1) pixels wide just outside the plot area,
    // here at 0.05, between two ticks.
    const int Line = ChartLayout::ScaledLength(1, s), Tick = ChartLayout::ScaledLength(4, s);
    EXPECT_EQ(G.Space.Line, Line);
    const int Row = G.ValueToPixel(0, 0.05).Y, Column = G.ValueToPixel(0.05, 0).X;
    for (int i = 1; i <= Line; ++i) {
        EXPECT_EQ(At(Picture, Plot.Left - i, Row), Grey) << "left axis, column " << Plot.Left - i;
        EXPECT_EQ(At(Picture, Column, Plot.Bottom() + i), Grey) << "bottom axis, row " << Plot.Bottom() + i;
    }
    EXPECT_NE(At(Picture, Plot.Left - Line - 1, Row), Grey);
    EXPECT_NE(At(Picture, Plot.Left, Row), Grey);
    EXPECT_NE(At(Picture, Column, Plot.Bottom() + Line + 1), Grey);
    EXPECT_NE(At(Picture, Column, Plot.Bottom()), Grey);
    // The ticks: Tick pixels long below the bottom axis at each label.
    for (const double Value : G.Axes.BottomLabels.Values) {
        const int X = G.ValueToPixel(Value, 0).X;
        for (int i = 1; i <= Tick; ++i)
            EXPECT_EQ(At(Picture, X, Plot.Bottom() + Line + i), Grey) << "tick at " << Value << ", " << i;
    }

    // The labels' text is as much taller as the scale says.
    const int WindowText = LabelTextHeight(Window);
    ASSERT_GT(WindowText, 5);
    EXPECT_NEAR(LabelTextHeight(Picture), WindowText * s, 2 + 0.15 * WindowText * s);

    // The points: squares of ScaledLength(3) pixels centred on their pixels,
    // cut off at the plot area's edges.
    const int Side = ChartLayout::ScaledLength(3, s), Half = (Side - 1) / 2;
    for (const diagram::PlotPoint& p : {Marks[0], Marks[1]}) {
        const std::uint32_t Colour = std::uint32_t(GetRValue(p.Color)) << 16 | std::uint32_t(GetGValue(p.Color)) << 8 |
                                     GetBValue(p.Color);
        const Found Square = FindColour(Picture, Colour);
        const ChartLayout::Pixel Centre = G.ValueToPixel(p.X, p.Y);
        EXPECT_EQ(Square.Box, (Rect{Centre.X - Half, Centre.Y - Half, Side, Side})) << p.X << ", " << p.Y;
        EXPECT_EQ(Square.Count, long(Side) * Side);
    }
    const Found Corner = FindColour(Picture, 0xFFFFFF);
    EXPECT_EQ(Corner.Box, (Rect{Plot.Right() - Half, Plot.Bottom() - Half, Half + 1, Half + 1}));
    const Found TopLeft = FindColour(Picture, 0x0000FF);
    EXPECT_EQ(TopLeft.Box, (Rect{Plot.Left, Plot.Top, Side - Half, Side - Half}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScaledLayout, testing::Values(145, 290, 600, 2048));

// A figure with equal scales, at a size, with a view of some proportions
// (the planes' own are square), with or without a title and a caption.
struct EqualCase {
    int Size;
    ChartLayout::AxisRange Bottom;
    ChartLayout::AxisRange Left;
    bool Text;  // a three-line title and a caption
};

void PrintTo(const EqualCase& c, std::ostream* Out)
{
    *Out << c.Size << " px, " << c.Bottom.Minimum << ".." << c.Bottom.Maximum << " by " << c.Left.Minimum << ".."
         << c.Left.Maximum << (c.Text ? ", title and caption" : "");
}

class EqualScales : public testing::TestWithParam<EqualCase> {};

TEST_P(EqualScales, AUnitOfEitherAxisIsTheSameLengthAndThePlotIsCentred)
{
    const EqualCase& c = GetParam();
    diagram::Diagram What(diagram::LightChart);
    What.Bottom = c.Bottom;
    What.Left = c.Left;
    What.EqualScales = true;
    if (c.Text) {
        What.Title = "A title long enough to take three lines of the picture, whatever its size may be, and more";
        What.Caption = "CIE 1976 u\u2032v\u2032 \u00b7 CIE 1931 2\u00b0 observer";
    }
    const diagram::Geometry G = diagram::LayOut(What, c.Size, c.Size);
    const Rect& Plot = G.Plot();
    ASSERT_GT(Plot.Width, 1);
    ASSERT_GT(Plot.Height, 1);
    // Each side is a whole number of pixels, each within half a pixel of its
    // length at one scale: exactly equal scales for a square view.
    const double Tolerance = c.Bottom.Maximum - c.Bottom.Minimum == c.Left.Maximum - c.Left.Minimum
                                 ? 1e-12
                                 : 0.5 / (Plot.Width - 1) + 0.5 / (Plot.Height - 1);
    EXPECT_NEAR(G.ScaleY / G.ScaleX, 1.0, Tolerance) << Plot.Width << " x " << Plot.Height;
    EXPECT_GE(Plot.Left, 0);
    EXPECT_LE(Plot.Right(), c.Size - 1);
    EXPECT_GE(Plot.Top, 0);
    EXPECT_LE(Plot.Bottom(), c.Size - 1);

    // The plot is as large as the room left by the labels and text allows
    // along one axis, and centred along the other: the same diagram without
    // equal scales fills that room.
    What.EqualScales = false;
    const Rect Room = diagram::LayOut(What, c.Size, c.Size).Plot();
    const bool Across = Plot.Width >= Room.Width - 1;  // the plot fills the room's width
    EXPECT_TRUE(Across || Plot.Height >= Room.Height - 1) << Plot.Width << " x " << Plot.Height << " in "
                                                          << Room.Width << " x " << Room.Height;
    if (Across)
        EXPECT_NEAR(Plot.Top - Room.Top, Room.Bottom() - Plot.Bottom(), 1);
    else
        EXPECT_NEAR(Plot.Left - Room.Left, Room.Right() - Plot.Right(), 1);
}

const std::vector<EqualCase> EqualCases = [] {
    std::vector<EqualCase> Cases;
    const std::pair<ChartLayout::AxisRange, ChartLayout::AxisRange> Views[] = {
        {{0, 0.85}, {0, 0.85}},  // xy
        {{0, 0.7}, {0, 0.7}},    // uv, u'v'
        {{0, 0.8}, {0, 0.9}},    // taller than wide
        {{0.1, 0.6}, {0.2, 0.45}},  // twice as wide as tall
    };
    for (const int Size : {16, 64, 145, 290, 517, 1000, 2048, 4096})
        for (const auto& [Bottom, Left] : Views)
            for (const bool Text : {false, true})
                Cases.push_back({Size, Bottom, Left, Text});
    return Cases;
}();

INSTANTIATE_TEST_SUITE_P(SizesAndViews, EqualScales, testing::ValuesIn(EqualCases));

} // namespace
