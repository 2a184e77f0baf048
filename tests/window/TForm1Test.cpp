// The main window: its layout, the redraw a press of "Redraw Diagram" makes,
// the boxes a bad gamma shows, and its teardown.
#include "WindowFixture.h"

#include "window/SpectralLocusMask.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdint>

namespace {

// The number of grid points a press plots with gamma 1: every white pixel
// of the mask once, Gamut Only leaving out what the display cannot show.
constexpr int PointsAtGammaOne = 12919;
constexpr int PointsAtGammaOneGamutOnly = 4538;

// ---------------------------------------------------------------------------
// Layout

TEST_F(WindowTest, OpensAsAFixedSizeDialogAtItsPlace)
{
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Ostrival"));
    EXPECT_EQ(Form1->size(), QSize(310, 361));
    EXPECT_EQ(Form1->ClientWidth(), 310);
    EXPECT_EQ(Form1->ClientHeight(), 361);
    EXPECT_EQ(Form1->pos(), QPoint(224, 114));
    EXPECT_EQ(Form1->minimumSize(), QSize(310, 361));
    EXPECT_EQ(Form1->maximumSize(), QSize(310, 361));

    const Qt::WindowFlags Flags = Form1->windowFlags();
    EXPECT_TRUE(Flags.testFlag(Qt::Window));
    EXPECT_TRUE(Flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(Flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(Flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(Flags.testFlag(Qt::WindowMaximizeButtonHint));

    Form1->resize(500, 400);
    EXPECT_EQ(Form1->size(), QSize(310, 361));
    EXPECT_EQ(Form1->pos(), QPoint(224, 114));
}

struct ControlCase {
    const char* Name;
    QRect Geometry;
    const char* Text;  // nullptr: the control has no text
};

void PrintTo(const ControlCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ControlLayoutTest : public WindowTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlLayoutTest, SitsAtItsPlaceWithItsText)
{
    const ControlCase& Case = GetParam();
    const auto* Control = Form1->findChild<QWidget*>(QString::fromLatin1(Case.Name));
    ASSERT_NE(Control, nullptr);
    EXPECT_EQ(Control->parentWidget(), Form1);
    EXPECT_EQ(Control->geometry(), Case.Geometry);
    EXPECT_TRUE(Control->isVisible());
    if (Case.Text) {
        EXPECT_EQ(Control->property("text").toString(), QString::fromUtf8(Case.Text));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ControlLayoutTest,
    ::testing::Values(ControlCase{"BitBtn1", QRect(8, 8, 113, 33), "Redraw Diagram"},
                      ControlCase{"Chart1", QRect(8, 64, 290, 290), nullptr},
                      ControlCase{"CheckBox1", QRect(152, 8, 81, 17), "Gamut Only"},
                      ControlCase{"Edit1", QRect(208, 24, 33, 21), "1"},
                      ControlCase{"Label1", QRect(8, 48, 208, 16), "1931 CIEXYZ Chromaticity Diagram"},
                      ControlCase{"Label2", QRect(152, 24, 48, 16), "Gamma"}),
    [](const ::testing::TestParamInfo<ControlCase>& Info) { return std::string(Info.param.Name); });

TEST_F(WindowTest, PublishedControlsAreTheFormsOwn)
{
    EXPECT_EQ(qobject_cast<QPushButton*>(Form1->BitBtn1), Form1->findChild<QPushButton*>("BitBtn1"));
    EXPECT_EQ(qobject_cast<QCheckBox*>(Form1->CheckBox1), Form1->findChild<QCheckBox*>("CheckBox1"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(Form1->Edit1), Form1->findChild<QLineEdit*>("Edit1"));
    EXPECT_EQ(qobject_cast<QLabel*>(Form1->Label1), Form1->findChild<QLabel*>("Label1"));
    EXPECT_EQ(qobject_cast<QLabel*>(Form1->Label2), Form1->findChild<QLabel*>("Label2"));
    ASSERT_EQ(Form1->Chart1->SeriesCount(), 1);
    EXPECT_EQ(Form1->Chart1->Series(0), Form1->Series1);
    EXPECT_EQ(Form1->Series1->ParentChart(), Form1->Chart1);
    EXPECT_FALSE(Form1->CheckBox1->isChecked());
    EXPECT_EQ(App->MainForm(), Form1);
}

TEST_F(WindowTest, TabMovesFromButtonToCheckBoxToGammaAndBack)
{
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    Form1->BitBtn1->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), Form1->BitBtn1);

    const std::vector<QWidget*> Forward{Form1->CheckBox1, Form1->Edit1, Form1->BitBtn1};
    for (QWidget* Expected : Forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Expected) << "after Tab, expected " << Expected->objectName().toStdString();
    }
    const std::vector<QWidget*> Backward{Form1->Edit1, Form1->CheckBox1, Form1->BitBtn1};
    for (QWidget* Expected : Backward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), Expected)
            << "after Shift+Tab, expected " << Expected->objectName().toStdString();
    }

    for (QWidget* NoFocus : {static_cast<QWidget*>(Form1->Chart1), static_cast<QWidget*>(Form1->Label1),
                             static_cast<QWidget*>(Form1->Label2)})
        EXPECT_EQ(NoFocus->focusPolicy(), Qt::NoFocus) << NoFocus->objectName().toStdString();
    QTest::mouseClick(Form1->Chart1, Qt::LeftButton, {}, Form1->Chart1->PlotRect().center());
    EXPECT_EQ(QApplication::focusWidget(), Form1->BitBtn1);
}

TEST_F(WindowTest, ChartStartsEmptyOnBlackWithFixedAxes)
{
    TChart* Chart = Form1->Chart1;
    EXPECT_EQ(Form1->Series1->Count(), 0);
    EXPECT_EQ(Chart->BottomAxisMinimum(), 0.0);
    EXPECT_EQ(Chart->BottomAxisMaximum(), 0.85);
    EXPECT_EQ(Chart->LeftAxisMinimum(), 0.0);
    EXPECT_EQ(Chart->LeftAxisMaximum(), 0.85);
    EXPECT_EQ(Chart->BottomAxisRange().Maximum, 0.85);
    EXPECT_EQ(Chart->LeftAxisRange().Maximum, 0.85);
    EXPECT_FALSE(Chart->TitleVisible());
    EXPECT_FALSE(Chart->LegendVisible());

    const QImage Empty = Chart->Render();
    const QRect Plot = Chart->PlotRect();
    ASSERT_FALSE(Plot.isEmpty());
    EXPECT_EQ(Empty.size(), QSize(290, 290));
    EXPECT_TRUE(PlotIsAll(Empty, Plot, 0x000000)) << "the plot area behind the points is not black";
    // The corners of the plot are the ends of the axes.
    EXPECT_EQ(Chart->ValueToPixel(0, 0), Plot.bottomLeft());
    EXPECT_EQ(Chart->ValueToPixel(0.85, 0.85), Plot.topRight());

    // What the window shows of the chart is that picture.
    EXPECT_EQ(Chart->grab().toImage().convertToFormat(QImage::Format_RGB32), Empty.convertToFormat(QImage::Format_RGB32));
}

// ---------------------------------------------------------------------------
// Input without a press

TEST_F(WindowTest, TickingAndTypingWithoutAPressLeaveTheChartAlone)
{
    const QImage Empty = Form1->Chart1->Render();
    SetGamutOnly(true);
    TypeGamma(QStringLiteral("2"));
    EXPECT_EQ(Form1->Series1->Count(), 0);
    EXPECT_EQ(Form1->Chart1->Render(), Empty);

    const std::vector<PlottedPoint> Drawn = Draw(QStringLiteral("2"), true);
    ASSERT_FALSE(Drawn.empty());
    const QImage Picture = Form1->Chart1->Render();
    SetGamutOnly(false);
    TypeGamma(QStringLiteral("0"));
    QTest::keyClick(Form1->Edit1, Qt::Key_Return);
    EXPECT_EQ(PointsOf(*Form1->Series1), Drawn);
    EXPECT_EQ(Form1->Chart1->Render(), Picture);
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
        SCOPED_TRACE(::testing::Message() << "point " << i << " " << P);
        // On the grid, as the redraw computes it: index times 0.005.
        const long Column = std::lround(P.X / 0.005), Row = std::lround(P.Y / 0.005);
        ASSERT_EQ(P.X, double(Column) * 0.005);
        ASSERT_EQ(P.Y, double(Row) * 0.005);
        ASSERT_GE(Column, 2) << "x = 0 and x = 0.005 fall in the mask's column 0, which is outside";
        ASSERT_GE(Row, 1) << "no point at y = 0";
        ASSERT_TRUE(SpectralLocusMask::Inside(*Form1->Mask(), P.X, P.Y));
        ASSERT_NE(P.Color, 0u) << "black is never plotted";
        ASSERT_LE(P.Color, 0xFFFFFFu);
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
    for (int Row = 0; Row < Mask.Height(); ++Row)
        for (int Column = 0; Column < Mask.Width(); ++Column)
            White += Mask.ScanLine(Row)[3 * Column] == 0xFF;
    EXPECT_EQ(White, PointsAtGammaOne);

    EXPECT_EQ(int(Draw(QStringLiteral("1"), true).size()), PointsAtGammaOneGamutOnly);
}

struct ColourCase {
    const char* Gamma;
    bool GamutOnly;
    double x;
    double y;
    std::optional<TColor> Expected;  // nothing: not plotted
};

void PrintTo(const ColourCase& Case, std::ostream* Out)
{
    *Out << "gamma \"" << Case.Gamma << "\"" << (Case.GamutOnly ? ", Gamut Only" : "") << " at (" << Case.x << ", "
         << Case.y << ")";
}

class ColourTest : public WindowTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourTest, PlotsTheDisplayColourOfTheChromaticity)
{
    const ColourCase& Case = GetParam();
    const std::vector<PlottedPoint> Points = Draw(QString::fromLatin1(Case.Gamma), Case.GamutOnly);
    const std::optional<TColor> Colour = ColourAt(Points, Case.x, Case.y);
    if (Case.Expected) {
        ASSERT_TRUE(Colour.has_value()) << "not plotted";
        EXPECT_EQ(*Colour, *Case.Expected) << std::hex << "got 0x" << *Colour << ", expected 0x" << *Case.Expected;
    } else {
        EXPECT_FALSE(Colour.has_value()) << "plotted in 0x" << std::hex << Colour.value_or(0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    KnownChromaticities, ColourTest,
    ::testing::Values(ColourCase{"1", false, 0.3, 0.3, 0x00FFC2D0}, ColourCase{"1", false, 0.45, 0.4, RGB(255, 109, 34)},
                      ColourCase{"2", false, 0.3, 0.3, RGB(230, 222, 255)},
                      ColourCase{"2", false, 0.45, 0.4, RGB(255, 167, 93)},
                      ColourCase{"1", true, 0.3, 0.3, RGB(208, 194, 255)},
                      ColourCase{"2", true, 0.45, 0.4, RGB(255, 167, 93)},
                      ColourCase{"1", false, 0.2, 0.7, RGB(0, 255, 0)}, ColourCase{"2", false, 0.2, 0.7, RGB(0, 255, 0)},
                      ColourCase{"1", true, 0.2, 0.7, std::nullopt}, ColourCase{"1", false, 0.6, 0.3, RGB(255, 0, 15)},
                      ColourCase{"1", true, 0.6, 0.3, std::nullopt},
                      // Outside the locus, and at its edges left and below.
                      ColourCase{"1", false, 0.7, 0.7, std::nullopt}, ColourCase{"1", false, 0.05, 0.05, std::nullopt},
                      ColourCase{"1", false, 0.005, 0.6, std::nullopt}, ColourCase{"1", false, 0.3, 0.0, std::nullopt}));

TEST_F(WindowTest, GridPointsAroundTheWhitePointAreNearWhite)
{
    const std::vector<PlottedPoint> Points = Draw(QStringLiteral("1"));
    for (const auto& [x, y] : {std::pair{0.31, 0.325}, std::pair{0.31, 0.33}, std::pair{0.315, 0.325}, std::pair{0.315, 0.33}}) {
        const std::optional<TColor> Colour = ColourAt(Points, x, y);
        ASSERT_TRUE(Colour.has_value()) << "(" << x << ", " << y << ") not plotted";
        EXPECT_GE(GetRValue(*Colour), 0xE0) << "(" << x << ", " << y << ")";
        EXPECT_GE(GetGValue(*Colour), 0xE0) << "(" << x << ", " << y << ")";
        EXPECT_GE(GetBValue(*Colour), 0xE0) << "(" << x << ", " << y << ")";
    }
}

TEST_F(WindowTest, EachPressStartsAfreshFromTheInputs)
{
    const std::vector<PlottedPoint> One = Draw(QStringLiteral("1"));
    const QImage OnePicture = Form1->Chart1->Render();
    Press();
    EXPECT_EQ(PointsOf(*Form1->Series1), One);
    EXPECT_EQ(Form1->Chart1->Render(), OnePicture);

    const std::vector<PlottedPoint> Two = Draw(QStringLiteral("2"), true);
    EXPECT_NE(Two, One);
    EXPECT_EQ(Draw(QStringLiteral("1")), One) << "the previous gamma or flag carried over";
    EXPECT_EQ(Form1->Chart1->Render(), OnePicture);
    EXPECT_TRUE(Boxes().empty());
}

// ---------------------------------------------------------------------------
// Gamma texts that stop the redraw, and texts that draw as gamma 1

struct GammaErrorCase {
    const char* Gamma;
    const char* Message;
};

void PrintTo(const GammaErrorCase& Case, std::ostream* Out) { *Out << "\"" << Case.Gamma << "\""; }

class GammaErrorTest : public WindowTest, public ::testing::WithParamInterface<GammaErrorCase> {};

TEST_P(GammaErrorTest, ShowsTheErrorBoxAndLeavesTheChartEmpty)
{
    const std::vector<PlottedPoint> One = Draw(QStringLiteral("1"));
    ASSERT_EQ(int(One.size()), PointsAtGammaOne);

    EXPECT_TRUE(Draw(QString::fromLatin1(GetParam().Gamma)).empty());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].Caption, QStringLiteral("window_tests"));
    EXPECT_EQ(Boxes()[0].Caption, App->Title());
    EXPECT_EQ(Boxes()[0].Text, QString::fromLatin1(GetParam().Message));
    EXPECT_EQ(Boxes()[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(PlotIsAll(Form1->Chart1->Render(), Form1->Chart1->PlotRect(), 0x000000));

    // The handler lets the error out; the box is the application's report of it.
    try {
        Form1->BitBtn1Click(Form1->BitBtn1);
        ADD_FAILURE() << "no error left the handler";
    } catch (const EMathError& E) {
        EXPECT_EQ(WithFullStop(QString::fromStdString(E.Message())), QString::fromLatin1(GetParam().Message));
    }
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Form1->Series1->Count(), 0);

    EXPECT_EQ(Draw(QStringLiteral("1")), One) << "the press after the error";
    EXPECT_EQ(Boxes().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GammaErrorTest,
    ::testing::Values(GammaErrorCase{"0", "Floating point division by zero."},
                      GammaErrorCase{"-0", "Floating point division by zero."},
                      GammaErrorCase{"1e-400", "Floating point division by zero."},
                      GammaErrorCase{"1e400", "Floating point overflow."},
                      GammaErrorCase{"1e-310", "Floating point overflow."},
                      GammaErrorCase{"-1", "Invalid floating point operation."}));

class UnreadableGammaTest : public WindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnreadableGammaTest, DrawsAsGammaOneWithoutABox)
{
    ASSERT_EQ(QLocale::system().decimalPoint(), QStringLiteral("."));
    const std::vector<PlottedPoint> One = Draw(QStringLiteral("1"));
    ASSERT_NE(Draw(QStringLiteral("2")), One);
    EXPECT_EQ(Draw(QString::fromLatin1(GetParam())), One);
    EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Texts, UnreadableGammaTest, ::testing::Values("", "abc", "1e5000", "1,5"));

// ---------------------------------------------------------------------------
// Creation and teardown

TEST_F(WindowTest, MaskIsTheLocusDrawnOnAFreshBitmap)
{
    const TBitmap* Mask = Form1->Mask();
    ASSERT_NE(Mask, nullptr);
    ASSERT_EQ(Mask->Width(), SpectralLocusMask::Size);
    ASSERT_EQ(Mask->Height(), SpectralLocusMask::Size);
    EXPECT_EQ(Mask->PixelFormat(), pf24bit);

    TBitmap Fresh;
    Fresh.SetPixelFormat(pf24bit);
    Fresh.SetWidth(SpectralLocusMask::Size);
    Fresh.SetHeight(SpectralLocusMask::Size);
    SpectralLocusMask::Draw(Fresh);
    for (int Row = 0; Row < SpectralLocusMask::Size; ++Row)
        ASSERT_TRUE(std::equal(Mask->ScanLine(Row), Mask->ScanLine(Row) + Mask->RowBytes(), Fresh.ScanLine(Row)))
            << "row " << Row;
}

TEST_F(WindowTest, TeardownRunsFormDestroyOnceAndDropsTheMask)
{
    int Runs = 0;
    bool MaskGone = false;
    const auto Original = Form1->OnDestroy;
    Form1->OnDestroy = [&](TObject* Sender) {
        Original(Sender);
        ++Runs;
        MaskGone = Form1->Mask() == nullptr;
    };
    Draw(QStringLiteral("1"));
    App.reset();
    EXPECT_EQ(Runs, 1);
    EXPECT_TRUE(MaskGone);
    EXPECT_TRUE(Boxes().empty());
}

} // namespace
