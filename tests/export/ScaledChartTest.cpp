// The chart drawn at another size: the window's picture at scale 1, and at
// other sizes the same layout with everything scaled.
#include "ExportFixture.h"

namespace {

const QRgb AxisGrey = qRgb(128, 128, 128);

TEST(ScaledChart, AtItsOwnSizeAndScaleOneIsTheWindowsPicture)
{
    for (const bool WithSeries : {true, false}) {
        Redraw(QStringLiteral("2.2"), false);
        TChart& Chart = *Form1->Chart1;
        ASSERT_EQ(Chart.size(), QSize(Export::ChartSize, Export::ChartSize));
        if (!WithSeries)
            Chart.Series(0)->Clear();
        const TChart::TPicture Picture = Chart.Render(Chart.size(), 1);
        EXPECT_EQ(Picture.Image, Chart.Render());
        EXPECT_EQ(Picture.Plot, Chart.PlotRect());
        for (const QPoint Pixel : {Picture.Plot.topLeft(), Picture.Plot.center(), QPoint(100, 200)}) {
            EXPECT_EQ(Picture.PixelToValue(Pixel), Chart.PixelToValue(Pixel));
            const QPointF v = Chart.PixelToValue(Pixel);
            EXPECT_EQ(Picture.ValueToPixel(v.x(), v.y()), Chart.ValueToPixel(v.x(), v.y()));
        }
        // The 290-pixel export through the command's path is that picture too.
        if (WithSeries) {
            EXPECT_EQ(Export::Render(Chart, Export::ChartSize, false, false, {}), Chart.Render());
        }
    }
    Redraw(QStringLiteral("1"), false);
}

class ScaledChart : public testing::TestWithParam<int> {};

TEST_P(ScaledChart, PlotAreaAxesLabelsAndPointsScaleWithTheSize)
{
    TChart& Chart = *Form1->Chart1;
    const int Size = GetParam();
    const double s = double(Size) / Chart.width();
    TPointSeries& Series = *Chart.Series(0);
    Series.Clear();
    Series.AddXY(0.4, 0.4, QString(), RGB(255, 0, 0));
    const QRect Window = Chart.PlotRect();
    const TChart::TPicture Picture = Chart.Render(QSize(Size, Size), s);
    const QImage& Image = Picture.Image;
    ASSERT_EQ(Image.size(), QSize(Size, Size));

    // The plot area is the window's, scaled (text widths round a little).
    const double Slack = 2 + 0.04 * Size;
    EXPECT_NEAR(Picture.Plot.left(), Window.left() * s, Slack);
    EXPECT_NEAR(Picture.Plot.top(), Window.top() * s, Slack);
    EXPECT_NEAR(Picture.Plot.width(), Window.width() * s, Slack);
    EXPECT_NEAR(Picture.Plot.height(), Window.height() * s, Slack);

    // The axis lines: round(s) pixels wide just outside the plot area, at a
    // height between ticks (the label steps are multiples of 0.005).
    const int Line = std::max(1, int(std::lround(s)));
    const int Row = Picture.ValueToPixel(0, 0.0725).y();
    for (int x = Picture.Plot.left() - Line; x < Picture.Plot.left(); ++x)
        EXPECT_EQ(Image.pixel(x, Row), AxisGrey) << x;
    EXPECT_NE(Image.pixel(Picture.Plot.left() - Line - 1, Row), AxisGrey);
    EXPECT_NE(Image.pixel(Picture.Plot.left(), Row), AxisGrey);

    // The point: a red square of round(3 s) pixels a side where the value maps.
    QRect Red;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            if (Image.pixel(x, y) == qRgb(255, 0, 0))
                Red |= QRect(x, y, 1, 1);
    const int Side = std::max(1, int(std::lround(3 * s)));
    EXPECT_EQ(Red.size(), QSize(Side, Side));
    EXPECT_TRUE(Red.contains(Picture.ValueToPixel(0.4, 0.4)));

    // The labels under the bottom axis, below the ticks: their text is as
    // much taller as the scale says (11 pixels at the window's size).
    const int Below = Picture.Plot.bottom() + Line + std::max(1, int(std::lround(4 * s))) + 1;
    int Top = Size, Bottom = -1;
    for (int y = Below; y < Size; ++y)
        for (int x = Picture.Plot.left(); x <= Picture.Plot.right(); ++x)
            if (qGray(Image.pixel(x, y)) > 20) {
                Top = std::min(Top, y);
                Bottom = std::max(Bottom, y);
            }
    ASSERT_GE(Bottom, Top) << "no labels below the axis";
    const int Window0 = [&] {
        const QImage w = Chart.Render();
        int t = w.height(), b = -1;
        for (int y = Chart.PlotRect().bottom() + 1 + 4 + 1; y < w.height(); ++y)
            for (int x = Chart.PlotRect().left(); x <= Chart.PlotRect().right(); ++x)
                if (qGray(w.pixel(x, y)) > 20) {
                    t = std::min(t, y);
                    b = std::max(b, y);
                }
        return b - t + 1;
    }();
    EXPECT_NEAR(Bottom - Top + 1, Window0 * s, 2 + 0.15 * Window0 * s);

    Redraw(QStringLiteral("1"), false);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScaledChart, testing::Values(145, 290, 600, 1160, 2048));

} // namespace
