// The export as the built program runs it: the pictures it writes in each
// format, and every error refused with one line, no file and no temporary
// file left, and an existing file untouched.
#include "ExportFixture.h"
#include "common/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Starts the built program as a child process and judges it from outside, by its exit code, its
// standard error and the files it leaves. The tests that save a picture work in a fresh temporary
// folder, and this listing of the folder shows what a run added or removed. Successful pictures
// are read back and compared with one drawn in this process or by a second run. The failure cases
// come from a table, and a single test body prepares the same kind of folder for each of them.
QStringList Entries(const QString& Folder)
{
    // Hidden and system entries are listed too, so a leftover temporary file shows even if its
    // name begins with a dot. Sorting by name lets two listings be compared directly.
    return QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

struct FormatCase {
    // Used both as the file's extension and as the test's name, so it may hold only letters,
    // digits and underscores. "JPEG" also shows that capitals in the extension are accepted.
    const char* Name;
    // True where the format keeps the exact pixels. For the others only the exit code, the folder
    // and the picture's size are checked.
    bool Lossless;
};

void PrintTo(const FormatCase& c, std::ostream* Out) { *Out << c.Name; }

class ExportFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(ExportFormat, WritesAPictureThatReadsBackAsTheChartDrawnInProcess)
{
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Path = Folder.filePath(QStringLiteral("chart.") + QString::fromLatin1(GetParam().Name));
    const ProgramRun Result = RunProgram({"--gamma", "2.2", "--size", "301", "--fine", "--outline", "--labels", "--gamut",
                                   "--white", "--save", Path});
    ASSERT_EQ(Result.ExitCode, 0) << Result.Err.toStdString();
    EXPECT_TRUE(Result.Err.isEmpty()) << Result.Err.toStdString();
    // The picture has to be the only entry, which also catches a temporary file left after a
    // successful run.
    EXPECT_EQ(Entries(Folder.path()), QStringList{QFileInfo(Path).fileName()});

    const QImage Written(Path);
    ASSERT_FALSE(Written.isNull());
    EXPECT_EQ(Written.size(), QSize(301, 301));
    if (GetParam().Lossless) {
        // The redraw must come before the render, which takes its colours from the gamma the form
        // last set. Its false matches the missing --gamut-only; --gamut is one of the overlays and
        // a different option.
        Redraw(QStringLiteral("2.2"), false);
        const QImage Expected = Export::Render(*Form1->Chart1, 301, true, false, {true, true, true, true});
        // QImage counts pictures of different pixel formats as unequal, and each file reader
        // chooses its own format, so both sides are converted first.
        EXPECT_EQ(Written.convertToFormat(QImage::Format_RGB32), Expected.convertToFormat(QImage::Format_RGB32));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportFormat,
                         testing::Values(FormatCase{"png", true}, FormatCase{"ppm", true}, FormatCase{"bmp", true},
                                         FormatCase{"jpg", false}, FormatCase{"JPEG", false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ExportProgram, SizeOfTheChartItselfWritesWhatTheWindowShows)
{
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Plain = Folder.filePath(QStringLiteral("plain.png"));
    const QString Sized = Folder.filePath(QStringLiteral("sized.ppm"));
    ASSERT_EQ(RunProgram({"--gamma", "2.2", "--gamut-only", "--save", Plain}).ExitCode, 0);
    // The same run with the size spelled out. The other command gives none, so equal pictures mean
    // that the default is 290; PNG and PPM both keep exact pixels.
    ASSERT_EQ(RunProgram({"--gamma", "2.2", "--gamut-only", "--size", "290", "--save", Sized}).ExitCode, 0);
    EXPECT_EQ(QImage(Plain).convertToFormat(QImage::Format_RGB32), QImage(Sized).convertToFormat(QImage::Format_RGB32));
}

struct ErrorCase {
    const char* Name;
    QStringList Arguments;  // "OUT" is the picture's path
    // Relative to the test's folder: "file/..." leads through a plain file and "none/..." through
    // a folder that does not exist.
    const char* Target;     // the picture's path, in the test's folder
    // In the table 2 goes with a command line that is refused, such as a bad size or extension,
    // and 1 with a run that fails later, on the folder or the gamma.
    int ExitCode;
    // A part of the message, not the whole line.
    const char* Says;
};

void PrintTo(const ErrorCase& c, std::ostream* Out) { *Out << c.Name; }

class ExportError : public testing::TestWithParam<ErrorCase> {};

TEST_P(ExportError, ExitsWithOneLineAndLeavesTheFolderAsItWas)
{
    const ErrorCase& c = GetParam();
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    // A file in the way of a folder, and a good picture already there.
    {
        QFile Blocker(Folder.filePath(QStringLiteral("file")));
        ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    }
    const QString Target = Folder.filePath(QString::fromLatin1(c.Target));
    const QByteArray Good = "a good picture from before";
    // True where an older picture can be put at the target. For "out.png" the parent is the
    // temporary folder itself, so one is written; for "none/out.ppm" and "file/out.png" there is
    // no folder to hold it.
    const bool Existing = QFileInfo(Target).dir().exists() && !QFileInfo(Target).dir().path().endsWith("/file");
    if (Existing) {
        QFile Old(Target);
        ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
        Old.write(Good);
    }
    // Taken after the preparation, so it includes the blocking file and any older picture.
    const QStringList Before = Entries(Folder.path());

    QStringList Arguments = c.Arguments;
    // The search respects case, so "OUT" is replaced while the "out" within "--outline" stays as
    // it is.
    Arguments.replaceInStrings(QStringLiteral("OUT"), Target);
    const ProgramRun Result = RunProgram(Arguments);
    EXPECT_EQ(Result.ExitCode, c.ExitCode);
    // Exactly one newline means one complete line; the two checks after it test how the line
    // begins and what reason it gives.
    EXPECT_EQ(Result.Err.count(QLatin1Char('\n')), 1) << Result.Err.toStdString();
    EXPECT_TRUE(Result.Err.startsWith(QStringLiteral("ostrival: "))) << Result.Err.toStdString();
    EXPECT_TRUE(Result.Err.contains(QString::fromLatin1(c.Says))) << Result.Err.toStdString();

    // This compares names only, so an older picture that was overwritten would pass here; its
    // bytes are compared below.
    EXPECT_EQ(Entries(Folder.path()), Before) << "a file made or removed";
    if (Existing) {
        QFile Old(Target);
        ASSERT_TRUE(Old.open(QIODevice::ReadOnly));
        EXPECT_EQ(Old.readAll(), Good);
    } else {
        EXPECT_FALSE(QFileInfo::exists(Target));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportError,
    testing::Values(ErrorCase{"SizeTooSmall", {"--size", "15", "--save", "OUT"}, "out.png", 2, "--size 15"},
                    ErrorCase{"SizeTooLarge", {"--fine", "--size", "8193", "--save", "OUT"}, "out.png", 2, "--size 8193"},
                    ErrorCase{"SizeNotANumber", {"--size", "abc", "--save", "OUT"}, "out.ppm", 2, "--size abc"},
                    ErrorCase{"SizeWithUnits", {"--size", "512px", "--fine", "--save", "OUT"}, "out.ppm", 2, "512px"},
                    ErrorCase{"UnknownExtension", {"--fine", "--save", "OUT"}, "out.tiff", 2, "unknown picture format"},
                    ErrorCase{"NoExtension", {"--save", "OUT"}, "out", 2, "unknown picture format"},
                    ErrorCase{"FolderIsAFile", {"--fine", "--size", "64", "--save", "OUT"}, "file/out.png", 1, "out.png"},
                    ErrorCase{"MissingFolder", {"--size", "64", "--save", "OUT"}, "none/out.ppm", 1, "out.ppm"},
                    ErrorCase{"GammaZero", {"--gamma", "0", "--fine", "--size", "64", "--save", "OUT"}, "out.png", 1,
                              "division by zero"},
                    ErrorCase{"GammaNegative", {"--gamma", "-1", "--fine", "--outline", "--save", "OUT"}, "out.ppm", 1,
                              "Invalid floating point operation"},
                    // Fine PPM exports, which the front draws without Qt.
                    ErrorCase{"FineMissingFolder", {"--fine", "--size", "64", "--save", "OUT"}, "none/out.ppm", 1, "out.ppm"},
                    ErrorCase{"FineFolderIsAFile", {"--fine", "--save", "OUT"}, "file/out.ppm", 1, "out.ppm"},
                    ErrorCase{"FineGammaZero", {"--gamma", "0", "--fine", "--save", "OUT"}, "out.ppm", 1,
                              "division by zero"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ExportProgram, AFailedRenameLeavesNoTemporaryFile)
{
    // The picture's name is taken by a folder: the write gets as far as the
    // temporary file and fails at the rename.
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("taken.ppm")));
    const ProgramRun Result = RunProgram({"--fine", "--size", "64", "--save", Folder.filePath(QStringLiteral("taken.ppm"))});
    EXPECT_EQ(Result.ExitCode, 1);
    EXPECT_EQ(Result.Err.count(QLatin1Char('\n')), 1) << Result.Err.toStdString();
    // The blocking folder must be the only entry left, so the temporary file has to be removed
    // after the rename fails.
    EXPECT_EQ(Entries(Folder.path()), QStringList{QStringLiteral("taken.ppm")});
    EXPECT_TRUE(QFileInfo(Folder.filePath(QStringLiteral("taken.ppm"))).isDir());
}

TEST(ExportProgram, ExportOptionsWithoutSaveAreRefused)
{
    for (const char* Option : {"--fine", "--outline", "--labels", "--gamut", "--white"}) {
        // Each option is tried alone, so every one of them has to be refused by itself. The points
        // file does not exist, yet the message must be about --save.
        const ProgramRun Result = RunProgram({QString::fromLatin1(Option), "--points", "/nonexistent/points.csv"});
        EXPECT_EQ(Result.ExitCode, 2) << Option;
        EXPECT_TRUE(Result.Err.contains(QStringLiteral("need --save"))) << Result.Err.toStdString();
    }
}

TEST(ExportProgram, HelpNamesEveryOptionAndShowsTheExport)
{
    QProcess Process;
    Process.start(QStringLiteral(OSTRIVAL_PROGRAM), {QStringLiteral("--help")});
    // Waits up to a minute. The result is also false if the program could not be started, which
    // ends the test before any output is read.
    ASSERT_TRUE(Process.waitForFinished(60000));
    const QString Out = QString::fromLocal8Bit(Process.readAllStandardOutput());
    for (const char* Option : {"--size", "--fine", "--outline", "--labels", "--gamut", "--white", "--save", ".ppm",
                               ".jpg", "--size 2048 --fine"})
        EXPECT_TRUE(Out.contains(QString::fromLatin1(Option))) << Option;
}

} // namespace
