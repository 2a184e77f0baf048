// The fine PPM export the program's front draws without Qt: the same picture
// and messages as the Qt export, the chart it assumes is the window's, and the
// runs it leaves to the Qt part.
#include "ExportFixture.h"
#include "common/ProgramRun.h"
#include "window/ExportPicture.h"
#include "window/FastExport.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLocale>
#include <QTemporaryDir>

namespace {

struct FastCase {
    const char* Name;
    int Size;
    const char* Gamma;
    bool GamutOnly;
};

void PrintTo(const FastCase& c, std::ostream* Out) { *Out << c.Name; }

class FastExport : public testing::TestWithParam<FastCase> {};

// The front's picture against the Qt export's, in process and through the
// program writing a PNG (which the front leaves to the Qt part), byte for
// byte; and the same words on standard error.
TEST_P(FastExport, DrawsWhatTheQtExportDraws)
{
    const FastCase& c = GetParam();
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    QStringList Arguments = {"--fine", "--size", QString::number(c.Size), "--gamma", c.Gamma};
    if (c.GamutOnly)
        Arguments << "--gamut-only";
    const QString Fast = Folder.filePath(QStringLiteral("fast.ppm")), Slow = Folder.filePath(QStringLiteral("qt.png"));
    const ProgramRun FastRun = RunProgram(Arguments + QStringList{"--save", Fast});
    const ProgramRun SlowRun = RunProgram(Arguments + QStringList{"--save", Slow});
    ASSERT_EQ(FastRun.ExitCode, 0) << FastRun.Err.toStdString();
    ASSERT_EQ(SlowRun.ExitCode, 0) << SlowRun.Err.toStdString();
    EXPECT_EQ(FastRun.Err, SlowRun.Err);

    const QImage Written = QImage(Fast).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(Written.size(), QSize(c.Size, c.Size));
    EXPECT_EQ(Written, QImage(Slow).convertToFormat(QImage::Format_RGB32));
    Redraw(QString::fromLatin1(c.Gamma), c.GamutOnly);
    EXPECT_EQ(Written, Export::Render(*Form1->Chart1, c.Size, true, c.GamutOnly, {}).convertToFormat(QImage::Format_RGB32));
}

// Sizes from the smallest to one whose labels are drawn as outlines (over
// 64 px), the window's own, and gammas including text that is not a number.
INSTANTIATE_TEST_SUITE_P(Cases, FastExport,
                         testing::Values(FastCase{"Smallest", 16, "2.2", false}, FastCase{"Odd", 123, "1", true},
                                         FastCase{"WindowSize", 290, "2.2", true},
                                         FastCase{"Goal", 512, "2.2", false},
                                         FastCase{"NotANumber", 333, "abc", false},
                                         FastCase{"OutlineLabels", 1800, "0.45", true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(FastExportRules, TheChartItDrawsIsTheWindowsChart)
{
    const TChart& Chart = *Form1->Chart1;
    const ExportPicture::ChartStyle& Style = ExportPicture::WindowChart;
    const auto Rgb = [](const QColor& c) { return std::uint32_t(c.rgb() & 0xFFFFFF); };
    EXPECT_EQ(Style.Panel, Rgb(Chart.Color()));
    EXPECT_EQ(Style.Wall, Rgb(Chart.BackColor()));
    EXPECT_EQ(Style.Labels, Rgb(Chart.AxisLabelsColor()));
    EXPECT_EQ(Style.Bottom.Minimum, Chart.BottomAxisMinimum());
    EXPECT_EQ(Style.Bottom.Maximum, Chart.BottomAxisMaximum());
    EXPECT_EQ(Style.BottomIncrement, Chart.BottomAxisIncrement());
    EXPECT_EQ(Style.Left.Minimum, Chart.LeftAxisMinimum());
    EXPECT_EQ(Style.Left.Maximum, Chart.LeftAxisMaximum());
    EXPECT_EQ(Style.LeftIncrement, Chart.LeftAxisIncrement());
    EXPECT_EQ(Style.LabelPixelSize, Chart.AxisLabelsFontPixelSize());
    EXPECT_EQ(QFontInfo(Chart.AxisLabelsFont()).family(), QString::fromLatin1(Style.LabelFamily));
    EXPECT_EQ(Style.Width, Chart.width());
    EXPECT_EQ(Chart.width(), Chart.height());
    EXPECT_FALSE(Chart.TitleVisible() && !Chart.TitleText().isEmpty());
    EXPECT_FALSE(Chart.LegendVisible());
}

// The locales the front reads numbers for are ones Qt reads with a '.' too;
// the first set of LC_ALL, LC_NUMERIC and LANG decides, as for Qt.
TEST(FastExportRules, ItReadsNumbersOnlyWhereQtReadsThemWithAPoint)
{
    for (const char* Name : {"", "C", "POSIX", "C.UTF-8", "C.utf8", "en_US", "en_US.UTF-8", "en_GB.ISO-8859-1", "en_US@euro"}) {
        EXPECT_TRUE(PointLocale(Name, nullptr, nullptr)) << Name;
        const QLocale Locale(QString::fromLatin1(Name));
        EXPECT_EQ(Locale.decimalPoint(), QStringLiteral(".")) << Name;
        EXPECT_EQ(Locale.toString(0.85, 'f', 2), QStringLiteral("0.85")) << Name;
    }
    for (const char* Name : {"de_DE.UTF-8", "fr_FR", "en_ZA.UTF-8", "en_DK", "ru_RU", "Cx", "english"})
        EXPECT_FALSE(PointLocale(Name, nullptr, nullptr)) << Name;
    EXPECT_FALSE(PointLocale("", "de_DE.UTF-8", "C"));
    EXPECT_TRUE(PointLocale("C", "de_DE.UTF-8", "de_DE.UTF-8"));
    EXPECT_TRUE(PointLocale(nullptr, nullptr, "en_US.UTF-8"));
}

// Runs the front alone, with no Qt part beside it: what it draws itself
// succeeds; every run it must leave to the Qt part reports that it cannot load it.
TEST(FastExportRules, ItDrawsWithoutTheQtPartAndLeavesEverythingElseToIt)
{
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Front = Folder.filePath(QStringLiteral("ostrival"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSTRIVAL_PROGRAM), Front));
    const auto Run = [&](QStringList Arguments) {
        Arguments.replaceInStrings(QStringLiteral("OUT"), Folder.filePath(QStringLiteral("out")));
        return RunProgram(Front, Arguments);
    };

    const ProgramRun Alone = Run({"--fine", "--size", "512", "--gamma", "2.2", "--gamut-only", "--save", "OUT.ppm"});
    EXPECT_EQ(Alone.ExitCode, 0) << Alone.Err.toStdString();
    EXPECT_EQ(QImage(Folder.filePath(QStringLiteral("out.ppm"))).size(), QSize(512, 512));

    const QList<QStringList> LeftToQt = {
        {"--fine", "--save", "OUT.png"},                 // another format
        {"--size", "512", "--save", "OUT.ppm"},          // the grid
        {"--fine", "--outline", "--save", "OUT.ppm"},    // an overlay
        {"--fine", "--points", "OUT.csv", "--save", "OUT.ppm"},
        {"--fine", "--gamma", "0", "--save", "OUT.ppm"},  // the redraw's error box
        {"--fine", "--gamma", "-2", "--save", "OUT.ppm"},
        {"--fine", "--gamma", "1e-320", "--save", "OUT.ppm"},
    };
    for (const QStringList& Arguments : LeftToQt) {
        const ProgramRun Result = Run(Arguments);
        EXPECT_EQ(Result.ExitCode, 1) << Arguments.join(' ').toStdString();
        EXPECT_TRUE(Result.Err.contains(QStringLiteral("cannot load"))) << Result.Err.toStdString();
    }
    qputenv("LC_ALL", "de_DE.UTF-8");
    const ProgramRun German = Run({"--fine", "--save", "OUT.ppm"});
    qunsetenv("LC_ALL");
    EXPECT_TRUE(German.Err.contains(QStringLiteral("cannot load"))) << German.Err.toStdString();
}

} // namespace
