// The main window: the redraw a press of "Redraw Diagram" makes, the boxes a
// bad gamma shows, the window's fixed size, and its creation and teardown.
#include "FormFile.h"
#include "WindowFixture.h"

#include "common/RedrawFacts.h"

#include "diagram/SpectralLocusMask.h"

#include <QApplication>
#include <QLocale>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace {

// The number of grid points a press plots with gamma 1: every white pixel
// of the mask once, Gamut Only leaving out what the display cannot show.
constexpr int PointsAtGammaOne = int(RedrawFacts::DefaultPoints);
constexpr int PointsAtGammaOneGamutOnly = int(RedrawFacts::GamutOnlyPoints);

// ---------------------------------------------------------------------------
// The window

// The window is where and as large as window/TForm1.ui says, and keeps that
// size: it cannot be resized, minimised or maximised.
TEST_F(WindowTest, StandsAsItsFormFileSaysAndCannotBeResizedMinimisedOrMaximised)
{
    // The expected place and size are read from the form file at run time, so moving or resizing
    // the window there needs no change in this test.
    const std::optional<FormFileProperties> File = ReadFormFile(QStringLiteral(OSTRIVAL_MAIN_FORM));
    ASSERT_TRUE(File.has_value()) << OSTRIVAL_MAIN_FORM;
    ASSERT_TRUE(File->Dialog);
    EXPECT_EQ(Form1->pos(), File->Place);
    EXPECT_EQ(Form1->size(), File->ClientSize);
    // Qt holds a requested size between the widget's minimum and maximum, so on a window of fixed
    // size this request must change nothing.
    Form1->resize(File->ClientSize + QSize(190, 40));
    EXPECT_EQ(Form1->size(), File->ClientSize);
    EXPECT_EQ(Form1->pos(), File->Place);
    const Qt::WindowFlags Flags = Form1->windowFlags();
    EXPECT_TRUE(Flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(Flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(Flags.testFlag(Qt::WindowMaximizeButtonHint));

    // Every control lies wholly inside the window.
    const QList<QWidget*> Controls = Form1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Only direct children are taken, because geometry() is relative to a widget's parent and
    // could not be compared with the window's own rectangle for deeper ones.
    ASSERT_FALSE(Controls.isEmpty());
    for (const QWidget* Control : Controls)
        if (Control->isVisible()) {
            EXPECT_TRUE(Form1->rect().contains(Control->geometry())) << Control->objectName().toStdString();
        }
}

TEST_F(WindowTest, ChartStartsEmptyOnBlackWithTheAxesAtThePlotsCorners)
{
    TChart* Chart = Form1->Chart1;
    EXPECT_EQ(Form1->Series1->Count(), 0);
    const QImage Empty = Chart->Render();
    const QRect Plot = Chart->PlotRect();
    ASSERT_FALSE(Plot.isEmpty());
    EXPECT_EQ(Empty.size(), Chart->size());
    EXPECT_TRUE(PlotIsAll(Empty, Plot, 0x000000)) << "the plot area behind the points is not black";
    // Pixel rows count downwards while y grows upwards, so the origin falls on the bottom left.
    // QRect's corners are pixels inside the rectangle, so the axis ends 0 and 0.85 land on the
    // plot's outermost columns and rows, not one beyond.
    EXPECT_EQ(Chart->ValueToPixel(0, 0), Plot.bottomLeft());
    EXPECT_EQ(Chart->ValueToPixel(0.85, 0.85), Plot.topRight());

    // What the window shows of the chart is that picture.
    EXPECT_TRUE(SamePixels(Chart->grab().toImage(), Empty));
}

TEST_F(WindowTest, ClickingTheChartLeavesTheFocusWhereItWas)
{
    // Activation happens asynchronously, and QApplication::focusWidget() reports a widget only
    // while the application has an active window, so the test waits before it relies on the focus.
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    Form1->Edit1->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), Form1->Edit1);
    QTest::mouseClick(Form1->Chart1, Qt::LeftButton, {}, Form1->Chart1->PlotRect().center());
    EXPECT_EQ(QApplication::focusWidget(), Form1->Edit1);
}

// ---------------------------------------------------------------------------
// Input without a press

TEST_F(WindowTest, TickingAndTypingWithoutAPressLeaveTheChartAlone)
{
    const QImage Empty = Form1->Chart1->Render();
    SetGamutOnly(true);
    TypeGamma(QStringLiteral("2"));
    EXPECT_EQ(Form1->Series1->Count(), 0);
    EXPECT_TRUE(SamePixels(Form1->Chart1->Render(), Empty));

    // The second half repeats the check on a filled chart, where an unwanted redraw or clearing
    // would show.
    const std::vector<PlottedPoint> Drawn = Draw(QStringLiteral("2"), true);
    ASSERT_FALSE(Drawn.empty());
    const QImage Picture = Form1->Chart1->Render();
    SetGamutOnly(false);
    // Gamma 0 is an error when drawn, so if Return in the edit box started a redraw, a message box
    // would give it away along with the changed chart.
    TypeGamma(QStringLiteral("0"));
    QTest::keyClick(Form1->Edit1, Qt::Key_Return);
    EXPECT_EQ(PointsOf(*Form1->Series1), Drawn);
    EXPECT_TRUE(SamePixels(Form1->Chart1->Render(), Picture));
    EXPECT_TRUE(Boxes().empty());
}

// ---------------------------------------------------------------------------
// The redraw

TEST_F(WindowTest, PressPlotsEveryInsideGridPointInAscendingX)
{
    const std::vector<PlottedPoint> Points = Draw(QStringLiteral("1"));
    ASSERT_EQ(int(Points.size()), PointsAtGammaOne);
    EXPECT_TRUE(Boxes().empty());

    for (std::size_t i = 0; i < Points.size(); ++i) {
        const PlottedPoint& P = Points[i];
        // Names the point in the message of whichever assertion below fails.
        SCOPED_TRACE(::testing::Message() << "point " << i << " " << P);
        // On the grid, as the redraw computes it: index times 0.005.
        const long Column = std::lround(P.X / 0.005), Row = std::lround(P.Y / 0.005);
        // lround finds the grid index despite the rounding of the division, and the product must
        // then match bit for bit: 0.3 gives column 60, and 60 * 0.005 is compared exactly.
        // Coordinates summed up in steps of 0.005 would gather rounding errors and could fail.
        ASSERT_EQ(P.X, double(Column) * 0.005);
        ASSERT_EQ(P.Y, double(Row) * 0.005);
        ASSERT_TRUE(SpectralLocusMask::Inside(*Form1->Mask(), P.X, P.Y));
        ASSERT_NE(P.Color, 0u) << "black is never plotted";
        // Points run by x first and, within one x, by strictly rising y. The strict comparison
        // also rules out a point plotted twice.
        if (i > 0) {
            const PlottedPoint& Before = Points[i - 1];
            ASSERT_LE(Before.X, P.X) << "x not ascending";
            if (Before.X == P.X) {
                ASSERT_LT(Before.Y, P.Y) << "equal x not in the order the rows were added";
            }
        }
    }

    // Every white mask pixel is read by exactly one grid point.
    int White = 0;
    const TBitmap& Mask = *Form1->Mask();
    // Each pixel takes three bytes in the 24-bit mask, so 3 * Column is the first byte of a pixel,
    // and that byte alone decides whether it counts as white.
    for (int Row = 0; Row < Mask.Height(); ++Row)
        for (int Column = 0; Column < Mask.Width(); ++Column)
            White += Mask.ScanLine(Row)[3 * Column] == 0xFF;
    EXPECT_EQ(White, PointsAtGammaOne);

    const std::vector<PlottedPoint> GamutOnly = Draw(QStringLiteral("1"), true);
    EXPECT_EQ(int(GamutOnly.size()), PointsAtGammaOneGamutOnly);
    // Gamut Only leaves points out and changes none of the others.
    std::map<std::pair<double, double>, TColor> Full;
    // Doubles can serve as keys here because both draws compute a grid point by the same
    // multiplication and so reach identical values.
    for (const PlottedPoint& P : Points)
        Full[{P.X, P.Y}] = P.Color;
    for (const PlottedPoint& P : GamutOnly) {
        const auto Found = Full.find({P.X, P.Y});
        ASSERT_TRUE(Found != Full.end()) << P;
        ASSERT_EQ(Found->second, P.Color) << P;
    }
}

TEST_F(WindowTest, EachPressStartsAfreshFromTheInputs)
{
    const std::vector<PlottedPoint> One = Draw(QStringLiteral("1"));
    const QImage OnePicture = Form1->Chart1->Render();
    // Presses again with the inputs untouched. If the points were added to the old ones instead of
    // replacing them, the list would be twice as long.
    Press();
    EXPECT_EQ(PointsOf(*Form1->Series1), One);
    EXPECT_TRUE(SamePixels(Form1->Chart1->Render(), OnePicture));

    const std::vector<PlottedPoint> Two = Draw(QStringLiteral("2"), true);
    // The two drawings must differ, or the return to gamma 1 below would prove nothing.
    EXPECT_NE(Two, One);
    EXPECT_FALSE(SamePixels(Form1->Chart1->Render(), OnePicture));
    EXPECT_EQ(Draw(QStringLiteral("1")), One) << "the previous gamma or flag carried over";
    EXPECT_TRUE(SamePixels(Form1->Chart1->Render(), OnePicture));
    EXPECT_TRUE(Boxes().empty());
}

// ---------------------------------------------------------------------------
// Gamma texts that stop the redraw, and texts that draw as gamma 1

using RedrawFacts::GammaErrorCase;

class GammaErrorTest : public WindowTest, public ::testing::WithParamInterface<GammaErrorCase> {};

TEST_P(GammaErrorTest, ShowsTheErrorBoxAndLeavesTheChartEmpty)
{
    // The chart is filled first, so that finding it empty after the error shows that the failing
    // press removed the earlier points.
    const std::vector<PlottedPoint> One = Draw(QStringLiteral("1"));
    ASSERT_EQ(int(One.size()), PointsAtGammaOne);

    EXPECT_TRUE(Draw(QString::fromLatin1(GetParam().Gamma)).empty());
    ASSERT_EQ(Boxes().size(), 1u);
    // The literal fixes the caption's text, and the next check ties it to the application's title,
    // so the two cannot drift apart together unnoticed.
    EXPECT_EQ(Boxes()[0].Caption, QStringLiteral("window_tests"));
    EXPECT_EQ(Boxes()[0].Caption, App->Title());
    EXPECT_EQ(Boxes()[0].Text, QString::fromLatin1(GetParam().Message));
    EXPECT_EQ(Boxes()[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(PlotIsAll(Form1->Chart1->Render(), Form1->Chart1->PlotRect(), 0x000000));

    // The handler lets the error out; the box is the application's report of it.
    try {
        // Calling the handler directly goes round the application's error report, so the exception
        // reaches this test instead of becoming a box.
        Form1->BitBtn1Click(Form1->BitBtn1);
        ADD_FAILURE() << "no error left the handler";
    } catch (const EMathError& E) {
        // The expected message is the text of the box, so the exception's own message goes through
        // WithFullStop before the two are compared.
        EXPECT_EQ(WithFullStop(QString::fromStdString(E.Message())), QString::fromLatin1(GetParam().Message));
    }
    // Still the one box from the press: the direct call must not report anything itself.
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Form1->Series1->Count(), 0);

    // The error must leave nothing behind that spoils the next drawing, and that drawing must add
    // no box.
    EXPECT_EQ(Draw(QStringLiteral("1")), One) << "the press after the error";
    EXPECT_EQ(Boxes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GammaErrorTest,
    ::testing::ValuesIn(RedrawFacts::GammaErrors));

class UnreadableGammaTest : public WindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnreadableGammaTest, DrawsAsGammaOneWithoutABox)
{
    // The texts are chosen for a decimal point. Under a locale with another separator a text could
    // read differently, so the test stops here rather than give a misleading result.
    ASSERT_EQ(QLocale::system().decimalPoint(), QStringLiteral("."));
    const std::vector<PlottedPoint> One = Draw(QStringLiteral("1"));
    // Drawing with gamma 2 in between replaces the points of gamma 1. Otherwise a press that did
    // nothing would leave them in place and pass the next check.
    ASSERT_NE(Draw(QStringLiteral("2")), One);
    EXPECT_EQ(Draw(QString::fromLatin1(GetParam())), One);
    EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Texts, UnreadableGammaTest, ::testing::ValuesIn(RedrawFacts::UnreadableGammas));

// ---------------------------------------------------------------------------
// Creation and teardown

TEST_F(WindowTest, MaskIsTheLocusDrawnOnAFreshBitmap)
{
    const TBitmap* Mask = Form1->Mask();
    // The pointer is used right away, so a missing mask has to end the test here.
    ASSERT_NE(Mask, nullptr);
    ASSERT_EQ(Mask->Width(), SpectralLocusMask::Size);
    ASSERT_EQ(Mask->Height(), SpectralLocusMask::Size);
    EXPECT_EQ(Mask->PixelFormat(), pf24bit);

    // Set up with the format and size the form's mask was just checked to have, so that the rows
    // below are equally long and can be compared byte by byte.
    TBitmap Fresh;
    Fresh.SetPixelFormat(pf24bit);
    Fresh.SetWidth(SpectralLocusMask::Size);
    Fresh.SetHeight(SpectralLocusMask::Size);
    SpectralLocusMask::Draw(Fresh);
    // ScanLine gives a pointer for each row, so going row by row assumes nothing about how the
    // rows follow one another in memory.
    for (int Row = 0; Row < SpectralLocusMask::Size; ++Row)
        ASSERT_TRUE(std::equal(Mask->ScanLine(Row), Mask->ScanLine(Row) + Mask->RowBytes(), Fresh.ScanLine(Row)))
            << "row " << Row;
}

TEST_F(WindowTest, TeardownRunsFormDestroyOnceAndDropsTheMask)
{
    int Runs = 0;
    bool MaskGone = false;
    // A copy of the handler is kept because the next statement replaces it; the wrapper calls the
    // copy first, so that the mask is looked at after the form's own cleanup.
    const auto Original = Form1->OnDestroy;
    Form1->OnDestroy = [&](TObject* Sender) {
        Original(Sender);
        ++Runs;
        MaskGone = Form1->Mask() == nullptr;
    };
    // Draws once, so that the teardown is tested on a window that has been used and holds points.
    Draw(QStringLiteral("1"));
    // Destroying the application triggers the handler. Form1 must not be used after this line,
    // which is why the handler stores its findings in local variables, declared early enough to
    // outlive the call.
    App.reset();
    EXPECT_EQ(Runs, 1);
    EXPECT_TRUE(MaskGone);
    EXPECT_TRUE(Boxes().empty());
}

} // namespace
