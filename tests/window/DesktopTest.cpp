// The main window as a desktop program: Ctrl+C and Ctrl+S, the chart's
// tooltip and the application icon. One application and one window for the
// whole run, on the offscreen platform.

#include "colour/ChromaticityToRGB.h"
#include "window/Application.h"
#include "window/Chart.h"
#include "window/Dialogs.h"
#include "window/Desktop.h"
#include "window/TForm1.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <tuple>
#include <vector>

namespace {

// What one message box would have shown, kept for checking in place of a box that would block the
// run.
struct Box {
    QString Caption;
    QString Text;
    QMessageBox::Icon Icon;
};

// The shared window, shown and active, redrawn as asked; boxes are recorded.
class Desktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink captures this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        SetMessageSink([this](const QString& Caption, const QString& Text, QMessageBox::Icon Icon) {
            Boxes.push_back({Caption, Text, Icon});
        });
        // The first test to run shows the window and later ones find it visible. It must be
        // active, as key presses and focus depend on that. If the wait fails, the test body is
        // skipped.
        if (!Form1->isVisible()) {
            Form1->show();
            QApplication::setActiveWindow(Form1);
            ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        }
        // Drops the dialog function of an earlier test, whose captured locals are gone by now. The
        // clipboard is emptied too, so that what a test finds there is its own.
        Form1->Desktop()->SetSaveDialog({});
        QGuiApplication::clipboard()->clear();
    }

    void TearDown() override { SetMessageSink({}); }

    // Goes through the form's own controls and click handler, as a user would. The settings stay
    // in the shared window, so each test has to redraw with its own.
    static void Redraw(const QString& Gamma, bool GamutOnly = false)
    {
        Form1->Edit1->setText(Gamma);
        Form1->CheckBox1->setChecked(GamutOnly);
        // Only a math error counts as an expected failure. Any other exception goes on to fail the
        // test.
        try {
            Form1->BitBtn1Click(nullptr);
        } catch (const EMathError&) {
            // the chart stays empty
        }
    }

    // Images from the clipboard, a file and the chart may differ in format, and QImage's
    // comparison would then call them unequal even with the same colours.
    static QImage Rgb(const QImage& Image) { return Image.convertToFormat(QImage::Format_RGB32); }

    std::vector<Box> Boxes;
};

// ---- Ctrl+C ----------------------------------------------------------------

struct CopyCase {
    const char* Name;
    bool FocusOnGammaBox;
    bool SelectGammaText;
    bool ChartCopied;  // else the selected text is
};

// Names the case in failure messages, where GoogleTest would otherwise print its bytes.
void PrintTo(const CopyCase& C, std::ostream* Out) { *Out << C.Name; }

class CopyShortcut : public Desktop, public ::testing::WithParamInterface<CopyCase> {};

// Ctrl+C has two possible owners, the window and the text box. Selected text goes to the text box,
// and otherwise the chart is copied even with the focus in the box.
TEST_P(CopyShortcut, PutsTheChartOnTheClipboardUnlessTextIsSelected)
{
    const CopyCase& C = GetParam();
    Redraw("2.2");
    // The two controls have different pointer types, so one side is cast to give the conditional a
    // common type.
    QWidget* Focus = C.FocusOnGammaBox ? static_cast<QWidget*>(Form1->Edit1) : Form1->BitBtn1;
    Focus->setFocus();
    // The selection is set after the focus, so that taking the focus cannot change it.
    if (C.SelectGammaText)
        Form1->Edit1->selectAll();
    else
        Form1->Edit1->deselect();

    QTest::keyClick(Focus, Qt::Key_C, Qt::ControlModifier);

    const QClipboard* Clipboard = QGuiApplication::clipboard();
    if (C.ChartCopied) {
        ASSERT_FALSE(Clipboard->image().isNull());
        // The chart has not been redrawn since the key press, so a fresh Render must equal the
        // copied picture pixel for pixel.
        EXPECT_EQ(Rgb(Clipboard->image()), Rgb(Form1->Chart1->Render()));
    } else {
        // No picture may be there beside the text. The text is the gamma that Redraw put in the
        // box.
        EXPECT_TRUE(Clipboard->image().isNull());
        EXPECT_EQ(Clipboard->text(), QStringLiteral("2.2"));
    }
}

INSTANTIATE_TEST_SUITE_P(Focus, CopyShortcut,
                         ::testing::Values(CopyCase{"Button", false, false, true},
                                           CopyCase{"GammaBoxNothingSelected", true, false, true},
                                           CopyCase{"GammaBoxTextSelected", true, true, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---- Ctrl+S ----------------------------------------------------------------

enum class Saved {
    Nothing,  // cancelled, or refused with an error box
    Raster,   // a picture with the chart's pixels
    Vector,   // a file starting with the format's signature
};

struct SaveCase {
    const char* Name;
    const char* File;  // in a fresh folder; empty: the dialog is cancelled
    Saved What;
    // A vector file starts with one of these.
    const char* Signature = "";
    const char* OtherSignature = "";
};

void PrintTo(const SaveCase& C, std::ostream* Out) { *Out << C.Name; }

class SaveShortcut : public Desktop, public ::testing::WithParamInterface<SaveCase> {};

// The dialog is replaced by a function that returns the path, so the whole way from the shortcut
// to the file runs without a user. An empty path counts as cancelling.
TEST_P(SaveShortcut, WritesTheChartOrReportsWhyNot)
{
    const SaveCase& C = GetParam();
    Redraw("1.8", true);
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    // Each case gets its own folder, which makes the listing at the end a full account of what was
    // written.
    const QString Path = *C.File ? Folder.filePath(QString::fromLatin1(C.File)) : QString();
    int Asked = 0;
    // The lambda refers to this test's locals and must not be called after it ends; the next SetUp
    // replaces it.
    Form1->Desktop()->SetSaveDialog([&](QWidget* Parent) {
        ++Asked;
        EXPECT_EQ(Parent, Form1);
        return Path;
    });

    QTest::keyClick(Form1->BitBtn1, Qt::Key_S, Qt::ControlModifier);

    EXPECT_EQ(Asked, 1);
    switch (C.What) {
    case Saved::Raster: {
        EXPECT_TRUE(Boxes.empty());
        // The raster formats listed below lose nothing, so the file read back must match the chart
        // exactly. JPEG has a test of its own.
        const QImage Picture(Path);
        ASSERT_FALSE(Picture.isNull());
        EXPECT_EQ(Rgb(Picture), Rgb(Form1->Chart1->Render()));
        break;
    }
    case Saved::Vector: {
        EXPECT_TRUE(Boxes.empty());
        QFile File(Path);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        const QByteArray Head = File.read(64);
        // The second signature is tried only when there is one, as every file starts with an empty
        // string.
        EXPECT_TRUE(Head.startsWith(C.Signature) || (*C.OtherSignature && Head.startsWith(C.OtherSignature)))
            << Head.toStdString();
        break;
    }
    case Saved::Nothing:
        // Cancelling is silent, while a refused save gives exactly one error box that names the
        // path first and keeps to one line.
        if (Path.isEmpty()) {
            EXPECT_TRUE(Boxes.empty());
        } else {
            ASSERT_EQ(Boxes.size(), 1u);
            EXPECT_EQ(Boxes[0].Icon, QMessageBox::Critical);
            EXPECT_EQ(Boxes[0].Caption, Application->Title());
            EXPECT_TRUE(Boxes[0].Text.startsWith(Path + QStringLiteral(": "))) << Boxes[0].Text.toStdString();
            EXPECT_FALSE(Boxes[0].Text.contains(QLatin1Char('\n'))) << "one line";
        }
        break;
    }
    // Nothing else (no temporary file) is left in the folder.
    const QStringList Left = QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden);
    // The listing includes hidden files, so a leftover from a failed or finished save would show.
    // A successful save leaves its one file and a refused one leaves nothing.
    EXPECT_EQ(Left, C.What != Saved::Nothing ? QStringList{QString::fromLatin1(C.File)} : QStringList{});
}

// An SVG file may begin with the XML declaration or directly with its root element, so either is
// accepted. MissingFolder and UnknownFormat fail for different reasons, the place and the type,
// but must be reported alike.
INSTANTIATE_TEST_SUITE_P(Paths, SaveShortcut,
                         ::testing::Values(SaveCase{"Png", "diagram.png", Saved::Raster},
                                           SaveCase{"Bmp", "diagram.bmp", Saved::Raster},
                                           SaveCase{"Ppm", "diagram.ppm", Saved::Raster},
                                           SaveCase{"Svg", "diagram.svg", Saved::Vector, "<?xml", "<svg"},
                                           SaveCase{"Pdf", "diagram.pdf", Saved::Vector, "%PDF-"},
                                           SaveCase{"MissingFolder", "no-such-folder/diagram.png", Saved::Nothing},
                                           SaveCase{"UnknownFormat", "diagram.gif", Saved::Nothing},
                                           SaveCase{"Cancelled", "", Saved::Nothing}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// JPEG changes pixel values, so only the size is compared. SaveChart is called directly here,
// without the key press.
TEST_F(Desktop, SaveWritesJpegAtTheChartsSize)
{
    Redraw("2.2");
    QTemporaryDir Folder;
    const QString Path = Folder.filePath("diagram.jpg");
    Form1->Desktop()->SetSaveDialog([&](QWidget*) { return Path; });
    Form1->Desktop()->SaveChart();
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(QImage(Path).size(), Form1->Chart1->size());
}

// ---- The tooltip -----------------------------------------------------------

// The tooltip's lines at the pixel showing (x, y).
QStringList ToolTipLines(double x, double y)
{
    // Asks for the text directly, without an event or a visible tip, so the cases need not wait
    // for one.
    const QPoint Pixel = Form1->Chart1->ValueToPixel(x, y);
    return Form1->Desktop()->ToolTipAt(Pixel).split('\n');
}

// The chromaticity at the pixel showing (x, y).
QPointF UnderPixel(double x, double y)
{
    // A pixel covers a small range of values, so the result can differ a little from (x, y).
    // Expectations are built from this value, as it is the one the tooltip can know.
    return Form1->Chart1->PixelToValue(Form1->Chart1->ValueToPixel(x, y));
}

// The chromaticity the tooltip names, read back from its first line.
QPointF Named(const QString& Line)
{
    // If the line cannot be read, both numbers stay NaN and the caller's comparisons fail too, as
    // nothing is near NaN.
    double x = NAN, y = NAN;
    EXPECT_EQ(std::sscanf(Line.toLatin1().constData(), "x %lf, y %lf", &x, &y), 2) << Line.toStdString();
    return {x, y};
}

// The colour the redraw gives the grid point nearest (x, y), as #RRGGBB;
// gamma as last redrawn.
QString GridColour(double x, double y, bool GamutOnly)
{
    int r, g, b;
    // Snaps to the grid of 0.005: x = 0.313 gives 62.6 steps, rounded to 63, which is 0.315.
    ChromaticityToRGB(std::round(x / 0.005) * 0.005, std::round(y / 0.005) * 0.005, r, g, b, GamutOnly);
    // All three channels at 0 mean that the point has no colour, so no name is returned.
    if (r == 0 && g == 0 && b == 0)
        return {};
    // Each channel is padded to two hex digits, so 10, 200, 30 becomes #0AC81E. Without the
    // padding small values would shorten the name.
    return QStringLiteral("#%1%2%3").arg(r, 2, 16, QLatin1Char('0')).arg(g, 2, 16, QLatin1Char('0')).arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

struct TipCase {
    const char* Name;
    double x, y;
    bool GamutOnly;
    bool Inside;
    bool Shown;  // the display reproduces it
    bool Drawn;
};

void PrintTo(const TipCase& C, std::ostream* Out) { *Out << C.Name; }

class ToolTip : public Desktop, public ::testing::WithParamInterface<TipCase> {};

// Checks the four lines one by one. The number of lines is asserted first because the rest index
// into them.
TEST_P(ToolTip, TellsChromaticityLocusGamutAndColour)
{
    const TipCase& C = GetParam();
    Redraw("2.2", C.GamutOnly);
    const QStringList Lines = ToolTipLines(C.x, C.y);
    ASSERT_EQ(Lines.size(), 4) << Lines.join(" | ").toStdString();

    const QPointF At = UnderPixel(C.x, C.y);
    ASSERT_NEAR(At.x(), C.x, 0.005);  // within a pixel
    ASSERT_NEAR(At.y(), C.y, 0.005);
    // Half a unit of the third decimal is the most that rounding can add, hence 0.0005.
    const QPointF Said = Named(Lines[0]);
    EXPECT_NEAR(Said.x(), At.x(), 0.0005);
    EXPECT_NEAR(Said.y(), At.y(), 0.0005);
    // The number reader would also accept more or fewer digits, so the exact form with three
    // decimals is checked apart.
    EXPECT_TRUE(QRegularExpression(R"(^x -?\d\.\d{3}, y -?\d\.\d{3}$)").match(Lines[0]).hasMatch()) << Lines[0].toStdString();
    EXPECT_EQ(Lines[1], C.Inside ? "inside the spectral locus" : "outside the spectral locus");
    EXPECT_EQ(Lines[2], C.Shown ? "the display can show it" : "the display cannot show it");
    // The expected colour is taken at the pixel's value and not at the case's, as the two may
    // round to different grid points.
    if (C.Drawn)
        EXPECT_EQ(Lines[3], "drawn in " + GridColour(At.x(), At.y(), C.GamutOnly));
    else
        EXPECT_EQ(Lines[3], "not drawn");
}

// The same chromaticity (0.2, 0.7) appears twice: inside the locus but beyond the display, it is
// drawn with the gamut box off and left out with it on. The white point is drawn either way.
INSTANTIATE_TEST_SUITE_P(Positions, ToolTip,
                         ::testing::Values(TipCase{"WhitePoint", 0.313, 0.329, false, true, true, true},
                                           TipCase{"WhitePointGamutOnly", 0.313, 0.329, true, true, true, true},
                                           TipCase{"BeyondTheGreenPrimary", 0.2, 0.7, false, true, false, true},
                                           TipCase{"BeyondTheGreenPrimaryGamutOnly", 0.2, 0.7, true, true, false, false},
                                           TipCase{"RightOfTheLocus", 0.8, 0.6, false, false, false, false},
                                           TipCase{"BelowTheLineOfPurples", 0.5, 0.05, false, false, false, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Over the plot the tooltip shows the chromaticity under the pointer to three
// decimals and what the redraw made of it; elsewhere it shows nothing.
TEST_F(Desktop, ToolTipShowsOverThePlotOnly)
{
    Redraw("1");
    TChart& Chart = *Form1->Chart1;
    const QRect Plot = Chart.PlotRect();
    // The pixels are worked out after the redraw, from the layout then in force. For the two
    // places outside the plot the texts are left empty and are not compared.
    const struct {
        QPoint Pixel;
        bool Shown;
        const char* Locus;
        const char* Display;
        bool Drawn;
    } Cases[] = {
        {Chart.ValueToPixel(0.313, 0.329), true, "inside the spectral locus", "the display can show it", true},
        // (0.85, 0.85): beyond the locus and the mask's reach, blue below 0.
        {Plot.topRight(), true, "outside the spectral locus", "the display cannot show it", false},
        // (0, 0): y = 0 has no colour.
        {Plot.bottomLeft(), true, "outside the spectral locus", "the display cannot show it", false},
        {Plot.topLeft() - QPoint(2, 2), false, "", "", false},
        {QPoint(1, 1), false, "", "", false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << "pixel " << C.Pixel.x() << "," << C.Pixel.y());
        QToolTip::hideText();  // takes effect after a short delay
        // Without this wait a tip from the case before could still be visible and be taken for an
        // answer to this one.
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        // The event is sent straight to the chart, so no pointer has to rest there and no hover
        // delay applies.
        QHelpEvent Event(QEvent::ToolTip, C.Pixel, Chart.mapToGlobal(C.Pixel));
        QApplication::sendEvent(&Chart, &Event);
        EXPECT_EQ(QToolTip::isVisible(), C.Shown);
        if (!C.Shown)
            continue;
        const QPointF At = Chart.PixelToValue(C.Pixel);
        const QStringList Expected = {
            QString::asprintf("x %.3f, y %.3f", At.x(), At.y()), QString::fromLatin1(C.Locus),
            QString::fromLatin1(C.Display),
            C.Drawn ? "drawn in " + GridColour(At.x(), At.y(), false) : QStringLiteral("not drawn")};
        EXPECT_EQ(QToolTip::text(), Expected.join('\n'));
    }
    // Tooltips are shared by the whole application, so the last one is put away before the next
    // test.
    QToolTip::hideText();
}

// Asking for tooltips between redraws, even after a failed one, changes
// nothing the next redraw draws.
TEST_F(Desktop, ToolTipLeavesTheRedrawAlone)
{
    // A full copy of the drawn points as tuples, which lets the two redraws be compared exactly,
    // order included.
    const auto Points = [] {
        const TPointSeries& S = *Form1->Chart1->Series(0);
        std::vector<std::tuple<double, double, TColor>> P;
        for (int i = 0; i < S.Count(); ++i)
            P.emplace_back(S.XValue(i), S.YValue(i), S.ValueColor(i));
        return P;
    };
    Redraw("2.2", true);
    const auto Before = Points();
    // Two empty lists would compare equal and prove nothing, so the first redraw must have drawn
    // something.
    ASSERT_FALSE(Before.empty());

    Redraw("-1", true);  // fails: the gamma's reciprocal is negative
    ASSERT_EQ(Form1->Chart1->Series(0)->Count(), 0);
    const QStringList Lines = ToolTipLines(0.313, 0.329);
    ASSERT_EQ(Lines.size(), 4);
    // Whether the display can show a colour does not depend on the redraw having worked. Whether
    // it was drawn does, and the failed redraw left the series empty.
    EXPECT_EQ(Lines[2], "the display can show it");
    EXPECT_EQ(Lines[3], "not drawn");
    (void)ToolTipLines(0.2, 0.7);

    Redraw("2.2", true);
    (void)ToolTipLines(0.6, 0.3);
    // Tooltips were asked for both between the failed redraw and this one and after it, so a
    // change to shared settings or to the points themselves would show here.
    EXPECT_EQ(Points(), Before);
}

// ---- The icon -----------------------------------------------------------------

TEST(ApplicationIcon, IsTheProgramsOwnAndCarriedByTheWindow)
{
    const QImage Drawn(QStringLiteral(OSTRIVAL_ICON));
    ASSERT_EQ(Drawn.size(), QSize(32, 32));
    const QIcon Icon = QApplication::windowIcon();
    ASSERT_FALSE(Icon.isNull());
    // Asked for at the file's own size, so no scaling comes between the two pictures and they can
    // be compared pixel for pixel.
    const QImage Shown = Icon.pixmap(QSize(32, 32)).toImage();
    // In the premultiplied format fully transparent pixels all become 0, so a colour hidden behind
    // zero alpha cannot make equal-looking icons differ.
    EXPECT_EQ(Shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              Drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // Equal cache keys mean that the window carries the very same icon and not one that merely
    // looks like it.
    EXPECT_EQ(Form1->windowIcon().cacheKey(), Icon.cacheKey());
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform when it is built. A
    // platform set from outside is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    ::testing::InitGoogleTest(&argc, argv);
    TApplication App(argc, argv);
    App.Initialize();
    // The icon is installed before the form is created, so the window exists with it from the
    // start. The tests use the global Form1, so the form has to be there before they run.
    InstallApplicationIcon();
    App.CreateForm(Form1);
    return RUN_ALL_TESTS();
}
