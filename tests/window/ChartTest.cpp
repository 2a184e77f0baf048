// The chart widget: its series' order and colours, the picture it paints
// from its settings, zooming and panning with the mouse, and a picture too
// large for the memory.
#include "window/Chart.h"

#include <QApplication>
#include <QByteArray>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

// The chart as the window sets it up.
class ChartTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each test starts with a fresh chart whose
    // axes end at 0.85 and which holds one empty series.
    void SetUp() override
    {
        Chart = std::make_unique<TChart>();
        Chart->resize(290, 290);
        // Panel and wall are both black, so any other colour inside the plot comes from a point.
        // The tests that count pixels depend on this.
        Chart->setColor(Qt::black);
        Chart->setBackColor(Qt::black);
        Chart->setBottomAxisMaximum(0.85);
        Chart->setLeftAxisMaximum(0.85);
        Chart->setBottomAxisIncrement(0.005);
        Chart->setLeftAxisIncrement(0.005);
        QFont Font(QStringLiteral("Arial"));
        Font.setPixelSize(11);
        Chart->setAxisLabelsFont(Font);
        Chart->setAxisLabelsColor(QColor(128, 128, 128));
        // The chart given as parent owns the series and deletes it. The raw pointer must therefore
        // not be deleted here, and it dangles once Chart is reset.
        Series = new TPointSeries(Chart.get());
        // The size counts the pixels on either side of the centre: 1 gives a square of 2 * 1 + 1 =
        // 3 pixels a side, 9 in all.
        Series->setPointerHorizSize(1);
    }

    // The bounds are inclusive because QRect's right() and bottom() are the last pixels inside.
    // The comparison is exact and includes alpha, so Colour should come from qRgb. The image must
    // have been rendered with the chart's present layout, as PlotRect is asked anew here.
    int CountInPlot(const QImage& Image, QRgb Colour)
    {
        const QRect Plot = Chart->PlotRect();
        int N = 0;
        for (int Y = Plot.top(); Y <= Plot.bottom(); ++Y)
            for (int X = Plot.left(); X <= Plot.right(); ++X)
                N += Image.pixel(X, Y) == Colour;
        return N;
    }

    // A failed ASSERT_TRUE leaves this helper but not the test that called it, which goes on with
    // the failure already recorded.
    void Show()
    {
        Chart->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Chart.get()));
    }

    // Positions are widget pixels. The move is split at the midpoint so that the chart sees a drag
    // under way and must add up its steps: the pan by (30, -20) arrives as two moves of (15, -10)
    // and has to end at the same range as a single one.
    void Drag(Qt::MouseButton Button, QPoint From, QPoint To)
    {
        QTest::mousePress(Chart.get(), Button, Qt::NoModifier, From);
        QTest::mouseMove(Chart.get(), (From + To) / 2);
        QTest::mouseMove(Chart.get(), To);
        QTest::mouseRelease(Chart.get(), Button, Qt::NoModifier, To);
    }

    std::unique_ptr<TChart> Chart;
    TPointSeries* Series = nullptr;
};

// ---------------------------------------------------------------------------
// The series

TEST_F(ChartTest, PointsStayInAscendingXWithTiesInOrderOfAddition)
{
    // Random points with many equal x, added one by one or a burst at once,
    // with reads between the bursts, against a stable sort of everything.
    std::mt19937 Random(3);
    // The reference copy of what the series should hold. It is brought back into order after each
    // burst.
    std::vector<diagram::PlotPoint> All;
    for (int Burst = 0; Burst < 12; ++Burst) {
        // A burst holds 0 to 299 points, so an empty one is allowed too. The fixed seed makes a
        // failure repeat with the same bursts.
        const int N = int(Random() % 300);
        std::vector<diagram::PlotPoint> Added;
        for (int I = 0; I < N; ++I) {
            // A running number over all points still held, stored as both Y and colour. Points
            // with equal x can then be told apart: with 600 points in All and 3 in Added, the next
            // one gets 603.
            const int Order = int(All.size() + Added.size());
            Added.push_back({double(Random() % 40) * 0.005, double(Order), TColor(Order)});
        }
        // Bursts 2, 5, 8 and 11 replace the points and the others extend them, so additions also
        // follow an Assign.
        if (Burst % 3 == 2) {
            // Assign starts over with the given points.
            All.clear();
            Series->Assign(Added);
        } else {
            for (const diagram::PlotPoint& P : Added)
                Series->AddXY(P.X, P.Y, P.Color);
        }
        // New points go behind the old ones before the stable sort, so among equal x the older
        // point stays in front. That is the order the series has to keep.
        All.insert(All.end(), Added.begin(), Added.end());
        std::stable_sort(All.begin(), All.end(), [](const auto& A, const auto& B) { return A.X < B.X; });
        ASSERT_EQ(Series->Count(), int(All.size()));
        // Reading every index here makes the series answer in order before the next burst adds
        // more. The doubles are compared exactly because they should come back as they were given,
        // not recomputed.
        for (int I = 0; I < Series->Count(); ++I) {
            ASSERT_EQ(Series->XValue(I), All[std::size_t(I)].X) << "burst " << Burst << " index " << I;
            ASSERT_EQ(Series->YValue(I), All[std::size_t(I)].Y) << "burst " << Burst << " index " << I;
            ASSERT_EQ(Series->ValueColor(I), All[std::size_t(I)].Color);
        }
    }
    // A NaN x goes last.
    Series->AddXY(std::numeric_limits<double>::quiet_NaN(), -1, clWhite);
    // This point is added after the NaN and must still come first. NaN compares false with every
    // number, so a plain "less than" would take it for a tie with each x, which is no valid order
    // for a sort.
    Series->AddXY(-1.0, -2, clWhite);
    EXPECT_EQ(Series->YValue(0), -2);
    EXPECT_TRUE(std::isnan(Series->XValue(Series->Count() - 1)));
}

// A point without a colour gets a fixed one when it enters the series, through AddXY or Assign
// alike. Changing the series colour later does not repaint the points already there.
TEST_F(ChartTest, PointsWithoutAColourTakeTheSeriesColourOfTheirMoment)
{
    Series->AddXY(0.2, 0.1);
    Series->setSeriesColor(QColor(0, 0, 255));
    Series->AddXY(0.3, 0.1);
    // clTeeColor marks a point without a colour of its own, so it takes the blue set above, while
    // clGray is kept.
    const diagram::PlotPoint Given[] = {{0.4, 0.1, clTeeColor}, {0.5, 0.1, clGray}};
    Series->Assign(Given);
    EXPECT_EQ(Series->Count(), 2) << "Assign replaces the points";
    EXPECT_EQ(Series->ValueColor(0), RGB(0, 0, 255));
    EXPECT_EQ(Series->ValueColor(1), clGray);

    // Clear removes the points but keeps the series colour: the next point is still blue.
    Series->Clear();
    Series->AddXY(0.2, 0.1);
    Series->setSeriesColor(QColor(0, 255, 0));
    Series->AddXY(0.3, 0.1);
    EXPECT_EQ(Series->ValueColor(0), RGB(0, 0, 255)) << "the colour when it was added";
    EXPECT_EQ(Series->ValueColor(1), RGB(0, 255, 0));
    // With two points the valid indexes are 0 and 1, so 2 is the first one past the end. A bad
    // index throws and does not return a default.
    EXPECT_THROW(Series->XValue(2), EListError);
    EXPECT_THROW(Series->YValue(-1), EListError);
    Series->Clear();
    EXPECT_EQ(Series->Count(), 0);
    EXPECT_THROW(Series->ValueColor(0), EListError);
}

// Unlike a bad point index, a bad series index gives nullptr and does not throw. Ownership is
// checked from both ends: deleting a series takes it out of the chart, and deleting the chart
// deletes its series.
TEST_F(ChartTest, TheChartOwnsExactlyItsSeries)
{
    EXPECT_EQ(Chart->SeriesCount(), 1);
    EXPECT_EQ(Chart->Series(0), Series);
    EXPECT_EQ(Chart->Series(1), nullptr);
    EXPECT_EQ(Chart->Series(-1), nullptr);

    // Without a parent the series belongs to the caller until AddSeries hands it to the chart.
    auto* Loose = new TPointSeries(nullptr);
    EXPECT_EQ(Loose->ParentChart(), nullptr);
    Chart->AddSeries(Loose);
    EXPECT_EQ(Chart->SeriesCount(), 2);
    EXPECT_EQ(Loose->ParentChart(), Chart.get());
    delete Loose;
    EXPECT_EQ(Chart->SeriesCount(), 1);

    // QPointer turns null when its object is destroyed, so it can be asked after the chart is
    // gone. Series itself dangles from here on and must not be used.
    QPointer<TPointSeries> Watch(Series);
    Chart.reset();
    EXPECT_TRUE(Watch.isNull());
}

// ---------------------------------------------------------------------------
// The picture

TEST_F(ChartTest, APointIsASquareOfItsColourCentredOnItsPixel)
{
    Series->AddXY(0.3, 0.4, RGB(10, 200, 30));
    const QImage Image = Chart->Render();
    ASSERT_EQ(Image.size(), QSize(290, 290));
    const QPoint C = Chart->ValueToPixel(0.3, 0.4);
    const QRgb Expected = qRgb(10, 200, 30);
    // The 5 by 5 window reaches one pixel beyond the 3 by 3 square on each side, so a square that
    // is too large or off centre is caught: at offset (2, 0) the picture must be black again.
    for (int Dy = -2; Dy <= 2; ++Dy)
        for (int Dx = -2; Dx <= 2; ++Dx) {
            const bool InSquare = std::abs(Dx) <= 1 && std::abs(Dy) <= 1;
            EXPECT_EQ(Image.pixel(C + QPoint(Dx, Dy)), InSquare ? Expected : qRgb(0, 0, 0)) << Dx << "," << Dy;
        }
    // Together the two counts account for every pixel of the plot: 9 in the point's colour and the
    // rest pure black, which leaves no room for blended edges.
    EXPECT_EQ(CountInPlot(Image, Expected), 9);
    EXPECT_EQ(CountInPlot(Image, qRgb(0, 0, 0)), Chart->PlotRect().width() * Chart->PlotRect().height() - 9);

    // Two pixels either side of the centre make 5 * 5 = 25, and the offset (-2, 2) is now a corner
    // of the square.
    Series->setPointerHorizSize(2);
    const QImage Larger = Chart->Render();
    EXPECT_EQ(CountInPlot(Larger, Expected), 25);
    EXPECT_EQ(Larger.pixel(C + QPoint(-2, 2)), Expected);
}

TEST_F(ChartTest, LaterPointsCoverEarlierOnesInXOrderAndSeriesOrder)
{
    Series->AddXY(0.3 + 0.85 / 289, 0.4, clWhite);  // one pixel right
    Series->AddXY(0.3, 0.4, clRed);                  // sorts before it
    const QImage Image = Chart->Render();
    const QPoint C = Chart->ValueToPixel(0.3, 0.4);
    // Counting columns from C, red covers -1 to 1 and white 0 to 2. White has the larger x, so it
    // is painted last and wins the shared columns although it was added first; red stays visible
    // in column -1.
    EXPECT_EQ(Image.pixel(C + QPoint(1, 0)), qRgb(255, 255, 255));
    EXPECT_EQ(Image.pixel(C + QPoint(-1, 0)), qRgb(255, 0, 0));

    // A second series is drawn after the first, whatever the x.
    auto* Second = new TPointSeries(Chart.get());
    Second->AddXY(0.3 - 0.85 / 289, 0.4, clGray);
    EXPECT_EQ(Chart->Diagram().Points.size(), 3u);
    const QImage Both = Chart->Render();
    // The grey square covers columns -2 to 0 and hides the white at C, while column 1 is out of
    // its reach.
    EXPECT_EQ(Both.pixel(C), qRgb(128, 128, 128));
    EXPECT_EQ(Both.pixel(C + QPoint(1, 0)), qRgb(255, 255, 255));
}

TEST_F(ChartTest, PointsAreClippedToThePlotArea)
{
    Series->AddXY(0.85, 0.0, clWhite);  // the lower right corner
    Series->AddXY(0.95, 0.4, clWhite);  // beyond the range
    Series->AddXY(NAN, 0.4, clWhite);
    const QImage Image = Chart->Render();
    const QRect Plot = Chart->PlotRect();
    EXPECT_EQ(Chart->ValueToPixel(0.85, 0), Plot.bottomRight());
    EXPECT_EQ(Image.pixel(Plot.bottomRight()), qRgb(255, 255, 255));
    // The square centred on the corner pixel keeps 2 by 2 of its 9 pixels inside the plot. The
    // point beyond the range and the one with a NaN x add none.
    EXPECT_EQ(CountInPlot(Image, qRgb(255, 255, 255)), 4);
    EXPECT_NE(Image.pixel(Plot.bottomRight() + QPoint(1, 1)), qRgb(255, 255, 255));
    EXPECT_NE(Image.pixel(Plot.bottomRight() + QPoint(0, 1)), qRgb(255, 255, 255));
}

TEST_F(ChartTest, PanelWallAndAxesUseTheirColours)
{
    Chart->setColor(QColor(1, 2, 3));
    Chart->setBackColor(QColor(4, 5, 6));
    const QImage Image = Chart->Render();
    const QRect Plot = Chart->PlotRect();
    EXPECT_EQ(Image.pixel(1, 1), qRgb(1, 2, 3));
    EXPECT_EQ(Image.pixel(Plot.center()), qRgb(4, 5, 6));
    // The axis lines lie one pixel outside the plot rectangle, where the clipped points cannot
    // paint over them.
    EXPECT_EQ(Image.pixel(Plot.left() - 1, Plot.center().y()), qRgb(128, 128, 128)) << "left axis line";
    EXPECT_EQ(Image.pixel(Plot.center().x(), Plot.bottom() + 1), qRgb(128, 128, 128)) << "bottom axis line";
    Chart->setBackColor(QColor());
    EXPECT_EQ(Chart->Render().pixel(Plot.center()), qRgb(1, 2, 3)) << "no wall colour: the panel shows";
}

// Qt holds back the resize event of a hidden widget until it is shown, so the chart has to go by
// its present size when asked and cannot wait for the event.
TEST_F(ChartTest, FollowsItsSizeWhileHidden)
{
    ASSERT_FALSE(Chart->isVisible());
    double Previous = 0;
    for (int Size : {600, 290, 120}) {
        Chart->resize(Size, Size);
        EXPECT_EQ(Chart->Render().size(), QSize(Size, Size));
        const QRect Plot = Chart->PlotRect();
        EXPECT_TRUE(QRect(0, 0, Size, Size).contains(Plot)) << "at " << Size;
        EXPECT_EQ(Chart->ValueToPixel(0.85, 0.85), Plot.topRight()) << "at " << Size;
        // Fewer labels fit along a shorter axis.
        EXPECT_GE(Chart->BottomLabelStep(), Previous) << "at " << Size;
        Previous = Chart->BottomLabelStep();
    }
    Chart->resize(600, 600);
    // Growing again must make the step smaller, which shows that it is worked out from the present
    // size and does not merely keep the largest value so far.
    EXPECT_LT(Chart->BottomLabelStep(), Previous);
}

// The range is spread over width - 1 steps, so that 0 falls on the first pixel and 0.85 on the
// last, with y growing upwards. The round trip starts from pixels because a value loses its
// fraction of a pixel on the way.
TEST_F(ChartTest, PixelAndValueMappingsAreInverse)
{
    const QRect Plot = Chart->PlotRect();
    EXPECT_EQ(Chart->ValueToPixel(0, 0), Plot.bottomLeft());
    EXPECT_EQ(Chart->ValueToPixel(0.85, 0.85), Plot.topRight());
    for (QPoint P : {Plot.topLeft(), Plot.center(), Plot.bottomRight(), Plot.center() + QPoint(7, -13)}) {
        const QPointF V = Chart->PixelToValue(P);
        EXPECT_EQ(Chart->ValueToPixel(V.x(), V.y()), P);
    }
}

TEST_F(ChartTest, APictureTooLargeForTheMemoryLeavesThePanelColour)
{
    Chart->setColor(QColor(1, 2, 3));
    Series->AddXY(0.3, 0.4, clWhite);
    // QWIDGETSIZE_MAX is 16777215, so a square of that side has about 2.8e14 pixels. At four bytes
    // each that is over a thousand terabytes, and the allocation fails.
    Chart->resize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    ASSERT_EQ(Chart->width(), QWIDGETSIZE_MAX);
    QImage Picture;
    EXPECT_NO_THROW(Picture = Chart->Render());
    EXPECT_TRUE(Picture.isNull()) << "not even the panel fits";
    EXPECT_FALSE(Chart->PlotRect().isEmpty()) << "the layout is still known";

    // A paint of a corner shows the panel.
    QImage Corner(40, 40, QImage::Format_RGB32);
    Corner.fill(Qt::white);
    // The corner was filled with white first, so the panel colour read below must have been
    // painted by this call. It goes through the widget's normal painting, which has no finished
    // picture to copy.
    Chart->render(&Corner, QPoint(), QRegion(0, 0, 40, 40));
    EXPECT_EQ(Corner.pixel(20, 20), qRgb(1, 2, 3));

    // The failure must not stick: at a normal size the chart draws its points again.
    Chart->resize(290, 290);
    const QImage Small = Chart->Render();
    ASSERT_EQ(Small.size(), QSize(290, 290));
    EXPECT_EQ(Small.pixel(Chart->ValueToPixel(0.3, 0.4)), qRgb(255, 255, 255));
}

// ---------------------------------------------------------------------------
// The mouse

struct DragCase {
    // As y grows upwards, FromY greater than ToY means dragging down the screen.
    double FromX, FromY, ToX, ToY;  // in values
    bool Zooms;
    const char* Name;
};

// GoogleTest finds this by its argument's type and prints the case by name in its messages, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const DragCase& C, std::ostream* Os) { *Os << C.Name; }

class ChartDragTest : public ChartTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(ChartDragTest, LeftDragsZoomOrAreRejected)
{
    Show();
    Series->AddXY(0.25, 0.4, clWhite);
    const QImage Full = Chart->Render();
    const DragCase C = GetParam();
    // Both ends are mapped while the full ranges are in force. After the zoom the same values fall
    // on other pixels.
    const QPoint From = Chart->ValueToPixel(C.FromX, C.FromY), To = Chart->ValueToPixel(C.ToX, C.ToY);
    Drag(Qt::LeftButton, From, To);
    const TChart::TAxisRange Bottom = Chart->BottomAxisRange(), Left = Chart->LeftAxisRange();
    // The value width of one pixel. The ends of a drag are rounded to whole pixels, so the new
    // ranges can miss the case's values by a part of this.
    const double Pixel = 0.85 / (Chart->PlotRect().width() - 1);
    if (C.Zooms) {
        // An accepted drag runs from upper left to lower right, so the start gives the smallest x
        // and the largest y. LowerRight leads to 0.1 to 0.4 across and 0.2 to 0.6 up.
        EXPECT_NEAR(Bottom.Minimum, C.FromX, Pixel);
        EXPECT_NEAR(Bottom.Maximum, C.ToX, Pixel);
        EXPECT_NEAR(Left.Minimum, C.ToY, Pixel);
        EXPECT_NEAR(Left.Maximum, C.FromY, Pixel);
        EXPECT_TRUE(Chart->Zoomed());
        // A point at the rectangle's corner now sits at the plot's corner,
        // and the point in view is drawn larger apart from its neighbours.
        EXPECT_LE((Chart->ValueToPixel(C.ToX, C.ToY) - Chart->PlotRect().bottomRight()).manhattanLength(), 2);
        const QImage Zoomed = Chart->Render();
        EXPECT_NE(Zoomed, Full);
        EXPECT_EQ(Zoomed.pixel(Chart->ValueToPixel(0.25, 0.4)), qRgb(255, 255, 255));
        // grab() paints the widget itself, so this compares the screen with Render. The conversion
        // is needed because QImages of different formats do not compare equal.
        EXPECT_EQ(Chart->grab().toImage().convertToFormat(QImage::Format_RGB32), Zoomed);
        // Back to the full ranges by dragging towards the upper left.
        Drag(Qt::LeftButton, Chart->PlotRect().center(), Chart->PlotRect().center() - QPoint(40, 30));
    }
    // Both kinds of case end here: a rejected drag must have changed nothing, and an accepted one
    // has just been undone. The ranges are compared exactly, as they are to be restored and not
    // computed back.
    EXPECT_FALSE(Chart->Zoomed());
    EXPECT_EQ(Chart->BottomAxisRange().Minimum, 0);
    EXPECT_EQ(Chart->BottomAxisRange().Maximum, 0.85);
    EXPECT_EQ(Chart->LeftAxisRange().Maximum, 0.85);
    EXPECT_EQ(Chart->Render(), Full);
}

// A drag has to go both right and down to zoom, so UpperRight is rejected although it spans a
// proper rectangle. UnderTheMinimum moves 0.001 each way, less than one pixel, as 0.85 / 289 is
// already about 0.003.
INSTANTIATE_TEST_SUITE_P(Drags, ChartDragTest,
                         ::testing::Values(DragCase{0.1, 0.6, 0.4, 0.2, true, "LowerRight"},
                                           DragCase{0.2, 0.7, 0.8, 0.05, true, "LowerRightTall"},
                                           DragCase{0.3, 0.3, 0.3, 0.1, false, "NoWidth"},
                                           DragCase{0.3, 0.3, 0.6, 0.3, false, "NoHeight"},
                                           DragCase{0.3, 0.3, 0.301, 0.299, false, "UnderTheMinimum"},
                                           DragCase{0.4, 0.2, 0.1, 0.6, false, "UpperLeft"},
                                           DragCase{0.1, 0.2, 0.4, 0.6, false, "UpperRight"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ChartTest, RightDragPansBothAxes)
{
    Show();
    Series->AddXY(0.3, 0.4, clWhite);
    const QImage Full = Chart->Render();
    const QRect Plot = Chart->PlotRect();
    const QPoint Before = Chart->ValueToPixel(0.3, 0.4);
    const double PerPixelX = 0.85 / (Plot.width() - 1), PerPixelY = 0.85 / (Plot.height() - 1);
    Drag(Qt::RightButton, Plot.center(), Plot.center() + QPoint(30, -20));
    const TChart::TAxisRange Bottom = Chart->BottomAxisRange(), Left = Chart->LeftAxisRange();
    // The content follows the pointer: 30 pixels to the right bring values below 0 into view. The
    // range is shifted as a whole and not stopped at 0, so its width stays 0.85.
    EXPECT_NEAR(Bottom.Minimum, -30 * PerPixelX, 1e-9) << "dragging right shows smaller x";
    EXPECT_NEAR(Bottom.Maximum - Bottom.Minimum, 0.85, 1e-9);
    EXPECT_NEAR(Left.Minimum, -20 * PerPixelY, 1e-9) << "dragging up shows smaller y";
    EXPECT_NEAR(Left.Maximum - Left.Minimum, 0.85, 1e-9);
    // The point moved with the drag (the plot itself may move a little to
    // make room for other labels), on the painted picture too.
    const QPoint After = Chart->ValueToPixel(0.3, 0.4);
    EXPECT_NEAR(After.x() - Before.x(), 30, 3);
    EXPECT_NEAR(After.y() - Before.y(), -20, 3);
    const QImage Panned = Chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(Panned, Chart->Render());
    EXPECT_EQ(Panned.pixel(After), qRgb(255, 255, 255));
    EXPECT_NE(Panned.pixel(Before), qRgb(255, 255, 255));
    // UndoZoom takes back a pan as well, though a pan changes the place of the ranges and not
    // their width.
    Chart->UndoZoom();
    EXPECT_FALSE(Chart->Zoomed());
    EXPECT_EQ(Chart->Render(), Full);
}

} // namespace

int main(int argc, char** argv)
{
    // Set only when the environment names no platform, so another one can still be chosen from
    // outside. It has to happen before the application object is built, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    ::testing::InitGoogleTest(&argc, argv);
    // Built after InitGoogleTest, which removes its own flags from argv, and before the tests run,
    // as no widget can be created without it.
    QApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
