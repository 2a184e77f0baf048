// The headless command line, run as the built program: what it writes must be
// what the window shows after one press with the same inputs.
#include "WindowFixture.h"
#include "common/ProgramRun.h"
#include "window/Headless.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <charconv>

namespace {

// Reads a number that must be written in the shortest form reading back to it.
double ShortestNumber(const QString& Text)
{
    // Failures are recorded with EXPECT, here and in ReadPoints, because GoogleTest's ASSERT
    // macros return without a value and so only fit functions returning void.
    const QByteArray Bytes = Text.toLatin1();
    double Value = 0;
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // pointer is checked too: "0.5x" would read as 0.5 with one character left over. It also
    // ignores the locale, so only a point counts as the decimal separator.
    const auto Read = std::from_chars(Bytes.data(), Bytes.data() + Bytes.size(), Value);
    EXPECT_TRUE(Read.ec == std::errc() && Read.ptr == Bytes.data() + Bytes.size()) << Bytes.constData();
    char Shortest[32];
    // Without a format or precision, to_chars writes the shortest text that reads back to the same
    // double. "0.50" reads as 0.5 but is written back as "0.5", so it fails here. A double's
    // shortest form takes at most 24 characters, so 32 are enough.
    const auto Written = std::to_chars(Shortest, Shortest + sizeof Shortest, Value);
    EXPECT_EQ(std::string(Shortest, Written.ptr), Bytes.toStdString()) << "not the shortest round-trip form";
    return Value;
}

// Turns the CSV back into the type Draw returns, so that the two lists can be compared directly.
std::vector<PlottedPoint> ReadPoints(const QString& Path)
{
    QFile File(Path);
    EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Path.toStdString();
    // A file that ends with a newline leaves an empty piece after it:
    // "x,y,color\n0.1,0.2,#FF0000\n" splits into three pieces, the last one empty.
    const QStringList Lines = QString::fromLatin1(File.readAll()).split(QLatin1Char('\n'));
    std::vector<PlottedPoint> Points;
    if (Lines.isEmpty())
        return Points;
    EXPECT_EQ(Lines.first(), QStringLiteral("x,y,color"));
    EXPECT_EQ(Lines.last(), QString()) << "the last line does not end";
    static const QRegularExpression Colour(QStringLiteral("^#([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})$"));
    // Starts after the header and stops before the empty last piece; in a file of one point only i
    // = 1 is read. Messages give i + 1, the line's number counted from one.
    for (qsizetype i = 1; i + 1 < Lines.size(); ++i) {
        const QStringList Fields = Lines[i].split(QLatin1Char(','));
        // The fields are indexed below, so a line without exactly three ends the reading; the
        // points read so far are still returned.
        if (Fields.size() != 3) {
            ADD_FAILURE() << "line " << i + 1 << ": " << Lines[i].toStdString();
            break;
        }
        const QRegularExpressionMatch Match = Colour.match(Fields[2]);
        EXPECT_TRUE(Match.hasMatch()) << "line " << i + 1 << ": " << Lines[i].toStdString();
        // Each group holds two hex digits, so the value is at most 255 and fits: "#FF8000" gives
        // 255, 128 and 0. Without a match the captures are empty and read as 0.
        const auto Channel = [&](int n) { return std::uint8_t(Match.captured(n).toUInt(nullptr, 16)); };
        Points.push_back({ShortestNumber(Fields[0]), ShortestNumber(Fields[1]), RGB(Channel(1), Channel(2), Channel(3))});
    }
    return Points;
}

// Gamma is kept as text, as a user would type it, so that a case can also hold something that is
// not a number.
struct ExportCase {
    const char* Gamma;
    bool GamutOnly;
};

void PrintTo(const ExportCase& Case, std::ostream* Out)
{
    *Out << "gamma \"" << Case.Gamma << "\"" << (Case.GamutOnly ? ", Gamut Only" : "");
}

// WindowTest already brings the GoogleTest base class, so the parameter comes from
// WithParamInterface; TestWithParam would bring that base in a second time.
class HeadlessExportTest : public WindowTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(HeadlessExportTest, WritesWhatTheWindowShowsAfterOnePress)
{
    const ExportCase& Case = GetParam();
    // The folder and what the program wrote into it are deleted when this object goes out of
    // scope.
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Picture = Folder.filePath(QStringLiteral("chart.png"));
    const QString Csv = Folder.filePath(QStringLiteral("points.csv"));
    QStringList Arguments{QStringLiteral("--gamma"), QString::fromLatin1(Case.Gamma)};
    if (Case.GamutOnly)
        Arguments << QStringLiteral("--gamut-only");
    Arguments << QStringLiteral("--save") << Picture << QStringLiteral("--points") << Csv;
    const ProgramRun Result = RunProgram(Arguments);
    ASSERT_EQ(Result.ExitCode, 0) << Result.Err.toStdString();
    // Standard error is not required to be empty, because the "abc" case puts a warning there.
    EXPECT_TRUE(Result.Out.isEmpty());

    const std::vector<PlottedPoint> Window = Draw(QString::fromLatin1(Case.Gamma), Case.GamutOnly);
    // Without this, two empty lists would pass as agreement.
    ASSERT_FALSE(Window.empty());
    // Exact equality of the doubles is possible because the shortest form loses nothing; the order
    // of the points must match too.
    EXPECT_EQ(ReadPoints(Csv), Window);

    const QImage Saved(Picture);
    ASSERT_FALSE(Saved.isNull());
    // A PNG may load in another pixel format than Render uses, and QImage's comparison takes
    // images of different formats as unequal, so both are converted first.
    EXPECT_EQ(Saved.convertToFormat(QImage::Format_RGB32),
              Form1->Chart1->Render().convertToFormat(QImage::Format_RGB32));
}

INSTANTIATE_TEST_SUITE_P(Inputs, HeadlessExportTest,
                         ::testing::Values(ExportCase{"1", false}, ExportCase{"2.2", false}, ExportCase{"2", true},
                                           ExportCase{"abc", true}));

struct ExportErrorCase {
    const char* Gamma;
    const char* Message;
};

void PrintTo(const ExportErrorCase& Case, std::ostream* Out) { *Out << "\"" << Case.Gamma << "\""; }

class HeadlessErrorTest : public ::testing::TestWithParam<ExportErrorCase> {};

TEST_P(HeadlessErrorTest, ExitsWithOneAndWritesNothing)
{
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Picture = Folder.filePath(QStringLiteral("chart.png"));
    const QString Csv = Folder.filePath(QStringLiteral("points.csv"));
    const ProgramRun Result = RunProgram({QStringLiteral("--gamma"), QString::fromLatin1(GetParam().Gamma), QStringLiteral("--save"),
                                   Picture, QStringLiteral("--points"), Csv});
    // Exit code 1 stands for a gamma that stops the drawing; a wrongly written command line gives
    // 2, as HeadlessUsageTest checks.
    EXPECT_EQ(Result.ExitCode, 1);
    EXPECT_TRUE(Result.Err.contains(QString::fromLatin1(GetParam().Message))) << Result.Err.toStdString();
    // The folder was created empty for this test, so a file found here could only come from the
    // failed run.
    EXPECT_FALSE(QFile::exists(Picture));
    EXPECT_FALSE(QFile::exists(Csv));
}

// "1e400" lies beyond the largest double, about 1.8e308, hence the overflow message.
INSTANTIATE_TEST_SUITE_P(Texts, HeadlessErrorTest,
                         ::testing::Values(ExportErrorCase{"0", "Floating point division by zero."},
                                           ExportErrorCase{"1e400", "Floating point overflow."},
                                           ExportErrorCase{"-1", "Invalid floating point operation."}));

TEST(HeadlessTest, UnreadableGammaWarnsOnOneLineAndDraws)
{
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Csv = Folder.filePath(QStringLiteral("points.csv"));
    // Only --points is given: one output is enough for a run, and no picture has to be asked for.
    const ProgramRun Result = RunProgram({QStringLiteral("--gamma"), QStringLiteral("abc"), QStringLiteral("--points"), Csv});
    EXPECT_EQ(Result.ExitCode, 0);
    // One newline in all, and that one at the very end, means exactly one complete line.
    EXPECT_EQ(Result.Err.count(QLatin1Char('\n')), 1) << Result.Err.toStdString();
    EXPECT_TRUE(Result.Err.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(Result.Err.contains(QStringLiteral("abc"))) << Result.Err.toStdString();
    EXPECT_TRUE(QFile::exists(Csv));
}

// Name also becomes part of the test's name, so it must be unique in the list and hold only
// letters, digits and underscores.
struct UsageCase {
    const char* Name;
    std::vector<const char*> Arguments;
};

void PrintTo(const UsageCase& Case, std::ostream* Out) { *Out << Case.Name; }

class HeadlessUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(HeadlessUsageTest, ExitsWithTwoAndShowsUsage)
{
    QStringList Arguments;
    for (const char* Argument : GetParam().Arguments)
        Arguments << QString::fromLatin1(Argument);
    const ProgramRun Result = RunProgram(Arguments);
    EXPECT_EQ(Result.ExitCode, 2);
    EXPECT_TRUE(Result.Err.contains(QStringLiteral("Usage: ostrival"))) << Result.Err.toStdString();
    // After a mistake the usage text goes to standard error; only a request with --help puts it on
    // standard output.
    EXPECT_TRUE(Result.Out.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Arguments, HeadlessUsageTest,
                         ::testing::Values(UsageCase{"UnknownOption", {"--bogus"}},
                                           UsageCase{"GammaWithoutValue", {"--gamma"}},
                                           UsageCase{"StrayArgument", {"--save", "x.png", "extra"}},
                                           UsageCase{"GamutOnlyWithoutOutput", {"--gamut-only"}}),
                         [](const ::testing::TestParamInfo<UsageCase>& Info) { return std::string(Info.param.Name); });

// Runs inside the test process, unlike the tests that start the program, so the exact bytes reach
// the functions without a shell or process launch in between. The literals below are split after
// \xBF because a hex escape would otherwise swallow the "a" that follows.
TEST(HeadlessTest, ArgumentsReachItAsQtReadsTheProgramsOwn)
{
    // Through the front (CommandLineArguments) into the Qt part, an
    // argument's bytes become the text QString::fromLocal8Bit makes of them.
    const char* Argv[] = {"ostrival",
                          "2.2",
                          "\xEF\xBB\xBF" "a.png",              // a byte-order mark first
                          "\xEF\xBB\xBF\xEF\xBB\xBF" "a.png",  // two
                          "a\xEF\xBB\xBF.png",                 // one inside
                          "x\xEF\xBB",                        // a cut-off character
                          "\xE9t\xE9.png",                     // Latin-1, not UTF-8
                          "\xC3\xA9t\xC3\xA9.png",
                          "\xEF\xBB\xBF",
                          ""};
    // The program's name is dropped and the empty argument kept: ten entries in Argv give nine
    // arguments, which is why Arguments[i] pairs with Argv[i + 1] below.
    const std::vector<std::string> Arguments = CommandLineArguments(int(std::size(Argv)), Argv);
    ASSERT_EQ(Arguments.size(), std::size(Argv) - 1);
    for (std::size_t i = 0; i < Arguments.size(); ++i)
        EXPECT_EQ(ArgumentText(Arguments[i]), QString::fromLocal8Bit(Argv[i + 1])) << Argv[i + 1];
}

TEST(HeadlessTest, HelpPrintsUsageAndSucceeds)
{
    const ProgramRun Result = RunProgram({QStringLiteral("--help")});
    EXPECT_EQ(Result.ExitCode, 0);
    EXPECT_TRUE(Result.Out.startsWith(QStringLiteral("Usage: ostrival"))) << Result.Out.toStdString();
    EXPECT_TRUE(Result.Out.contains(QStringLiteral("--points")));
    EXPECT_TRUE(Result.Err.isEmpty()) << Result.Err.toStdString();
}

} // namespace
