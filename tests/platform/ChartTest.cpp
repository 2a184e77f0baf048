/*
 * Checks a chart widget and its point series through rendered images, axis ranges and simulated
 * mouse drags. The fixture builds a fresh 290 pixel square chart for a test, with one series, and
 * the tests add points, call Render and compare pixels at positions taken from ValueToPixel and
 * PlotRect, so they don't depend on exact margins. The drag tests show the widget and wait for it
 * to be exposed before they send mouse events, then read the axis ranges back. The main function
 * settles the platform plugin and creates the QApplication before the tests run, since a widget
 * can't be built without one.
 */
#include "platform/Chart.h"

#include <QApplication>
#include <QByteArray>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// The chart as the window sets it up.
class ChartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Chart = std::make_unique<TChart>();
        Chart->resize(290, 290);
        // Panel and wall are both black, so a test can tell a point in the plot from its
        // surroundings by colour alone.
        Chart->setColor(Qt::black);
        Chart->setBackColor(Qt::black);
        Chart->setBackWallBrushColor(Qt::black);
        Chart->setTitleVisible(false);
        Chart->setLegendVisible(false);
        Chart->setView3D(false);
        // Both axes span 0 to 0.85, which lets tests work out the value of one pixel as 0.85 /
        // (plot size - 1).
        for (auto Set : {&TChart::setBottomAxisMaximum, &TChart::setLeftAxisMaximum})
            (Chart.get()->*Set)(0.85);
        Chart->setBottomAxisMinimum(0);
        Chart->setLeftAxisMinimum(0);
        Chart->setBottomAxisIncrement(0.005);
        Chart->setLeftAxisIncrement(0.005);
        QFont Font(QStringLiteral("Arial"));
        // A size in pixels rather than points keeps the label metrics, and so the plot's margins,
        // independent of the screen's resolution.
        Font.setPixelSize(11);
        Chart->setAxisLabelsFont(Font);
        Chart->setAxisLabelsColor(QColor(128, 128, 128));
        // The chart owns the series through the constructor argument, so the fixture keeps a plain
        // pointer and must not delete it.
        Series = new TPointSeries(Chart.get());
        // The size counts pixels on each side of the centre: 1 gives a square of 2 * 1 + 1 = 3
        // pixels.
        Series->setPointerHorizSize(1);
        Series->setPointerVertSize(1);
        Series->setPointerPenVisible(false);
    }

    // Counts exact colour matches, so a blended pixel would not count. QRect's right and bottom
    // are the last pixels inside it, hence the inclusive loops.
    int CountInPlot(const QImage& Image, QRgb Colour)
    {
        const QRect Plot = Chart->PlotRect();
        int N = 0;
        for (int Y = Plot.top(); Y <= Plot.bottom(); ++Y)
            for (int X = Plot.left(); X <= Plot.right(); ++X)
                N += Image.pixel(X, Y) == Colour;
        return N;
    }

    // Positions are in widget pixels. The move to the midpoint comes first so the widget sees a
    // drag in progress, not just a jump to the end.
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

TEST_F(ChartTest, PointsStayInAscendingXWithTiesInOrderOfAddition)
{
    // Random points with many equal x, added in bursts with reads between
    // them, against a stable sort of everything added.
    std::mt19937 Random(3);
    struct Added {
        double X;
        int Order;
    };
    std::vector<Added> All;
    for (int Burst = 0; Burst < 12; ++Burst) {
        const int N = int(Random() % 300);
        for (int I = 0; I < N; ++I) {
            // Only 40 different x values, 0 to 0.195, are shared by up to 299 points a burst, so
            // ties are plentiful. The list and the series get the same double, which allows exact
            // comparison below.
            const double X = double(Random() % 40) * 0.005;
            const int Order = int(All.size());
            All.push_back({X, Order});
            // The order of addition serves as both y and colour. A point that moves without its
            // colour, or swaps with one of equal x, is then noticed.
            Series->AddXY(X, Order, QString(), TColor(Order));
        }
        // Earlier bursts are already sorted and stand before the new points, so a stable sort
        // keeps ties in order of addition across bursts too.
        std::stable_sort(All.begin(), All.end(), [](const Added& A, const Added& B) { return A.X < B.X; });
        ASSERT_EQ(Series->Count(), int(All.size()));
        for (int I = 0; I < Series->Count(); ++I) {
            ASSERT_EQ(Series->XValue(I), All[std::size_t(I)].X) << "burst " << Burst << " index " << I;
            ASSERT_EQ(Series->YValue(I), All[std::size_t(I)].Order) << "burst " << Burst << " index " << I;
            ASSERT_EQ(Series->ValueColor(I), TColor(All[std::size_t(I)].Order));
        }
    }
}

TEST_F(ChartTest, ClearRemovesPointsColoursAndLabels)
{
    Series->AddXY(0.2, 0.1, QStringLiteral("first"), clRed);
    Series->AddXY(0.1, 0.3);
    // Indexes follow x, not addition: the point at 0.1 was added second but is index 0, which
    // pushes the labelled one to index 1.
    EXPECT_EQ(Series->Label(1), QStringLiteral("first"));
    EXPECT_EQ(Series->Label(0), QString());
    EXPECT_EQ(Series->ValueColor(0), RGB(255, 0, 0)) << "no colour given: the series colour";
    Series->Clear();
    EXPECT_EQ(Series->Count(), 0);
    EXPECT_THROW(Series->XValue(0), EListError);
    // The new point takes index 0 after Clear, so a label or colour kept from the old points would
    // show up here.
    Series->AddXY(0.5, 0.5, QString(), clGray);
    EXPECT_EQ(Series->Label(0), QString());
    EXPECT_EQ(Series->ValueColor(0), clGray);
    // With one point, index 1 is the first past the end. It must throw, as must a negative index.
    EXPECT_THROW(Series->YValue(1), EListError);
    EXPECT_THROW(Series->Label(-1), EListError);
}

TEST_F(ChartTest, APointIsASquareOfItsColourCentredOnItsPixel)
{
    const TColor Colour = RGB(10, 200, 30);
    Series->AddXY(0.3, 0.4, QString(), Colour);
    const QImage Image = Chart->Render();
    ASSERT_EQ(Image.size(), QSize(290, 290));
    const QPoint C = Chart->ValueToPixel(0.3, 0.4);
    const QRgb Expected = qRgb(10, 200, 30);
    // The 5 x 5 neighbourhood is one pixel wider than the square on each side, so a square that is
    // too big or off centre fails as well.
    for (int Dy = -2; Dy <= 2; ++Dy)
        for (int Dx = -2; Dx <= 2; ++Dx) {
            const bool InSquare = std::abs(Dx) <= 1 && std::abs(Dy) <= 1;
            EXPECT_EQ(Image.pixel(C + QPoint(Dx, Dy)), InSquare ? Expected : qRgb(0, 0, 0)) << Dx << "," << Dy;
        }
    EXPECT_EQ(CountInPlot(Image, Expected), 9);
    // Nothing else may be drawn inside the plot, such as grid lines: all pixels but the point's 9
    // stay black.
    EXPECT_EQ(CountInPlot(Image, qRgb(0, 0, 0)), Chart->PlotRect().width() * Chart->PlotRect().height() - 9);

    // A bigger pointer with an outline.
    Series->setPointerHorizSize(2);
    Series->setPointerVertSize(3);
    Series->setPointerPenVisible(true);
    const QImage Outlined = Chart->Render();
    // Sizes 2 and 3 give a 5 x 7 rectangle. The outline takes one pixel from each side and leaves
    // 3 x 5 = 15 in the point's colour.
    EXPECT_EQ(CountInPlot(Outlined, Expected), 3 * 5);
    // The outline is black like the wall, so this corner alone can't tell them apart; the count
    // above shows that the outline is there.
    EXPECT_EQ(Outlined.pixel(C + QPoint(-2, -3)), qRgb(0, 0, 0));
    EXPECT_EQ(Outlined.pixel(C + QPoint(1, 2)), Expected);
}

TEST_F(ChartTest, LaterPointsCoverEarlierOnesInXOrder)
{
    Series->AddXY(0.3 + 0.85 / 289, 0.4, QString(), clWhite); // one pixel right
    Series->AddXY(0.3, 0.4, QString(), clRed);                // sorts before it
    const QImage Image = Chart->Render();
    const QPoint C = Chart->ValueToPixel(0.3, 0.4);
    // Both squares cover this pixel. White was added first but has the larger x, so it is drawn
    // last and wins; red shows only where white doesn't reach.
    EXPECT_EQ(Image.pixel(C + QPoint(1, 0)), qRgb(255, 255, 255));
    EXPECT_EQ(Image.pixel(C + QPoint(-1, 0)), qRgb(255, 0, 0));
}

TEST_F(ChartTest, PointsAreClippedToThePlotArea)
{
    Series->AddXY(0.85, 0.0, QString(), clWhite); // the lower right corner
    Series->AddXY(0.95, 0.4, QString(), clWhite); // beyond the range
    // A NaN coordinate has no pixel, so the point must leave no mark. The count of 4 below covers
    // this and the point out of range.
    Series->AddXY(NAN, 0.4, QString(), clWhite);
    const QImage Image = Chart->Render();
    const QRect Plot = Chart->PlotRect();
    EXPECT_EQ(Chart->ValueToPixel(0.85, 0), Plot.bottomRight());
    EXPECT_EQ(Image.pixel(Plot.bottomRight()), qRgb(255, 255, 255));
    // The square is centred on the corner pixel, so only 2 x 2 of its 3 x 3 pixels lie inside the
    // plot.
    EXPECT_EQ(CountInPlot(Image, qRgb(255, 255, 255)), 4);
    EXPECT_NE(Image.pixel(Plot.bottomRight() + QPoint(1, 1)), qRgb(255, 255, 255));
    EXPECT_NE(Image.pixel(Plot.bottomRight() + QPoint(0, 1)), qRgb(255, 255, 255));
}

TEST_F(ChartTest, PanelWallAndAxesUseTheirColours)
{
    Chart->setColor(QColor(1, 2, 3));
    Chart->setBackWallBrushColor(Qt::white); // pattern colour: a solid wall hides it
    Chart->setBackColor(QColor(4, 5, 6));
    const QImage Image = Chart->Render();
    const QRect Plot = Chart->PlotRect();
    EXPECT_EQ(Image.pixel(1, 1), qRgb(1, 2, 3));
    EXPECT_EQ(Image.pixel(Plot.center()), qRgb(4, 5, 6));
    // A default QColor is invalid, which stands for no wall colour. Only the next check renders
    // again; the axis checks after it still read the first image.
    Chart->setBackColor(QColor());
    EXPECT_EQ(Chart->Render().pixel(Plot.center()), qRgb(1, 2, 3)) << "no wall colour: the panel shows";
    EXPECT_EQ(Image.pixel(Plot.left() - 1, Plot.center().y()), qRgb(128, 128, 128)) << "left axis line";
    EXPECT_EQ(Image.pixel(Plot.center().x(), Plot.bottom() + 1), qRgb(128, 128, 128)) << "bottom axis line";
    EXPECT_GT(Plot.left(), 10) << "room for the left labels";
    EXPECT_LT(Plot.bottom(), 280) << "room for the bottom labels";
}

TEST_F(ChartTest, LabelStepClimbsTheOneTwoFiveSequenceAsTheChartShrinks)
{
    // Divides out the power of ten: 0.005 has a log10 of about -2.3, rounded down to -3, so the
    // mantissa is 0.005 / 0.001 = 5. The 1e-9 keeps a step such as 0.01 from rounding down one
    // power too far and giving 10.
    auto IsOneTwoFive = [](double Step) {
        const double Mantissa = Step / std::pow(10.0, std::floor(std::log10(Step) + 1e-9));
        return std::fabs(Mantissa - 1) < 1e-6 || std::fabs(Mantissa - 2) < 1e-6 || std::fabs(Mantissa - 5) < 1e-6;
    };
    double Previous = 0;
    // Sizes must run from large to small, because each step is compared with the one before it.
    // The small tolerances absorb floating-point error only.
    for (int Size : {6000, 1200, 600, 400, 290, 200, 120, 60}) {
        Chart->resize(Size, Size);
        const double Bottom = Chart->BottomLabelStep(), Left = Chart->LeftLabelStep();
        EXPECT_TRUE(IsOneTwoFive(Bottom)) << Bottom;
        EXPECT_TRUE(IsOneTwoFive(Left)) << Left;
        // The axis increment set in the fixture is the lower limit for the step, however much room
        // there is.
        EXPECT_GE(Bottom, 0.005 - 1e-12);
        EXPECT_GE(Bottom, Previous - 1e-12) << "at " << Size;
        if (Size == 6000) {
            EXPECT_DOUBLE_EQ(Bottom, 0.005) << "room for every increment";
        }
        if (Size == 290) {
            EXPECT_GT(Bottom, 0.005);
            EXPECT_GT(Left, 0.005);
        }
        Previous = Bottom;
    }
}

TEST_F(ChartTest, TakesNoFocus)
{
    EXPECT_EQ(Chart->focusPolicy(), Qt::NoFocus);
}

struct DragCase {
    // Y values grow upwards, so a drag down the screen has ToY below FromY.
    double FromX, FromY, ToX, ToY; // in values
    bool Zooms;
    const char* Name;
};

// GoogleTest finds this by argument type and prints the case's name in failure messages instead of
// its raw bytes.
void PrintTo(const DragCase& C, std::ostream* Os) { *Os << C.Name; }

class ChartDragTest : public ChartTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(ChartDragTest, LeftDragsZoomOrAreRejected)
{
    Chart->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Chart.get()));
    const DragCase C = GetParam();
    const QPoint From = Chart->ValueToPixel(C.FromX, C.FromY), To = Chart->ValueToPixel(C.ToX, C.ToY);
    Drag(Qt::LeftButton, From, To);
    const TChart::TAxisRange Bottom = Chart->BottomAxisRange(), Left = Chart->LeftAxisRange();
    // The ends of a drag are rounded to whole pixels, so the zoomed range can only match the
    // requested values to within about one pixel.
    const double Pixel = 0.85 / (Chart->PlotRect().width() - 1);
    if (C.Zooms) {
        EXPECT_NEAR(Bottom.Minimum, C.FromX, Pixel);
        EXPECT_NEAR(Bottom.Maximum, C.ToX, Pixel);
        // Dragging to the lower right ends at the smaller y, so the end gives the left axis its
        // minimum and the start its maximum.
        EXPECT_NEAR(Left.Minimum, C.ToY, Pixel);
        EXPECT_NEAR(Left.Maximum, C.FromY, Pixel);
        EXPECT_TRUE(Chart->Zoomed());
        // A point at the rectangle's corner now sits at the plot's corner.
        EXPECT_LE((Chart->ValueToPixel(C.ToX, C.ToY) - Chart->PlotRect().bottomRight()).manhattanLength(), 2);
        // Back to the full ranges by dragging towards the upper left.
        Drag(Qt::LeftButton, Chart->PlotRect().center(), Chart->PlotRect().center() - QPoint(40, 30));
    }
    // Both kinds of case end here: a zoom has been undone, a rejected drag never changed anything.
    // The comparisons are exact because the original limits must come back, not values recomputed
    // from pixels.
    EXPECT_FALSE(Chart->Zoomed());
    EXPECT_EQ(Chart->BottomAxisRange().Minimum, 0);
    EXPECT_EQ(Chart->BottomAxisRange().Maximum, 0.85);
    EXPECT_EQ(Chart->LeftAxisRange().Maximum, 0.85);
}

// Only drags to the lower right zoom. In UnderTheMinimum the ends differ by 0.001, while a pixel
// is worth at least 0.85 / 289, about 0.003, so they land at most one pixel apart.
INSTANTIATE_TEST_SUITE_P(Drags, ChartDragTest,
                         ::testing::Values(DragCase{0.1, 0.6, 0.4, 0.2, true, "LowerRight"},
                                           DragCase{0.5, 0.7, 0.8, 0.05, true, "LowerRightTall"},
                                           DragCase{0.3, 0.3, 0.3, 0.1, false, "NoWidth"},
                                           DragCase{0.3, 0.3, 0.6, 0.3, false, "NoHeight"},
                                           DragCase{0.3, 0.3, 0.301, 0.299, false, "UnderTheMinimum"},
                                           DragCase{0.4, 0.2, 0.1, 0.6, false, "UpperLeft"},
                                           DragCase{0.1, 0.2, 0.4, 0.6, false, "UpperRight"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(ChartTest, RightDragPansBothAxes)
{
    Chart->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Chart.get()));
    const QRect Plot = Chart->PlotRect();
    // The first and last pixels stand for the ends of the range, so there is one interval fewer
    // than there are pixels.
    const double PerPixelX = 0.85 / (Plot.width() - 1), PerPixelY = 0.85 / (Plot.height() - 1);
    Drag(Qt::RightButton, Plot.center(), Plot.center() + QPoint(30, -20));
    const TChart::TAxisRange Bottom = Chart->BottomAxisRange(), Left = Chart->LeftAxisRange();
    // A pan moves by whole pixels from a known range, so a tight tolerance works here, unlike for
    // a zoom. The span must stay 0.85: a pan shifts the range without scaling it.
    EXPECT_NEAR(Bottom.Minimum, -30 * PerPixelX, 1e-9) << "dragging right shows smaller x";
    EXPECT_NEAR(Bottom.Maximum - Bottom.Minimum, 0.85, 1e-9);
    EXPECT_NEAR(Left.Minimum, -20 * PerPixelY, 1e-9) << "dragging up shows smaller y";
    EXPECT_NEAR(Left.Maximum - Left.Minimum, 0.85, 1e-9);
    Chart->UndoZoom();
    EXPECT_FALSE(Chart->Zoomed());
}

TEST_F(ChartTest, PixelAndValueMappingsAreInverse)
{
    const QRect Plot = Chart->PlotRect();
    EXPECT_EQ(Chart->ValueToPixel(0, 0), Plot.bottomLeft());
    EXPECT_EQ(Chart->ValueToPixel(0.85, 0.85), Plot.topRight());
    // Only the way from pixel to value and back is exact; a value between two pixels would be
    // rounded.
    for (QPoint P : {Plot.topLeft(), Plot.center(), Plot.bottomRight(), Plot.center() + QPoint(7, -13)}) {
        const QPointF V = Chart->PixelToValue(P);
        EXPECT_EQ(Chart->ValueToPixel(V.x(), V.y()), P);
    }
}

TEST_F(ChartTest, TheChartOwnsExactlyItsSeries)
{
    EXPECT_EQ(Chart->SeriesCount(), 1);
    EXPECT_EQ(Chart->Series(0), Series);
    EXPECT_EQ(Chart->Series(1), nullptr);
    EXPECT_EQ(Chart->Series(-1), nullptr);

    // A series made without a parent belongs to no chart until AddSeries. Deleting it afterwards
    // must also take it off the chart's list, or the chart would keep a dangling pointer.
    auto* Loose = new TPointSeries(nullptr);
    EXPECT_EQ(Loose->ParentChart(), nullptr);
    Chart->AddSeries(Loose);
    EXPECT_EQ(Chart->SeriesCount(), 2);
    EXPECT_EQ(Loose->ParentChart(), Chart.get());
    delete Loose;
    EXPECT_EQ(Chart->SeriesCount(), 1);

    // QPointer turns null when its object is destroyed, which shows that the chart deletes its
    // series. The fixture's Series pointer dangles from here on and must not be used.
    QPointer<TPointSeries> Watch(Series);
    Chart.reset();
    EXPECT_TRUE(Watch.isNull());
}

} // namespace

int main(int argc, char** argv)
{
    // Lets the tests run without a display, but keeps a platform chosen by the caller. It has to
    // precede QApplication, which reads the variable when it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    ::testing::InitGoogleTest(&argc, argv);
    QApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
