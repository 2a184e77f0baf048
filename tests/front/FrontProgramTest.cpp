// The built program as two files: the front, which brings none of Qt's
// libraries into a run, and the Qt part, which exports nothing but its entry
// and is loaded from beside the front (the build folder) or from where an
// installation puts it, and from nowhere else.
#include "common/ProgramRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Runs a tool of the system and returns what it printed; fails the test when
// it does not succeed.
QString Tool(const QString& Program, const QStringList& Arguments)
{
    const ProgramRun Run = RunProgram(Program, Arguments);
    EXPECT_EQ(Run.ExitCode, 0) << Program.toStdString() << ": " << Run.Err.toStdString();
    return Run.Out;
}

QStringList Entries(const QString& Folder)
{
    return QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Sets an environment variable for the programs a test runs, and clears it
// again after.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* Name, const QByteArray& Value) : FName(Name) { qputenv(Name, Value); }
    ~ScopedEnvironment() { qunsetenv(FName); }

private:
    const char* FName;
};

const QString Program = QStringLiteral(OSTRIVAL_PROGRAM);
const QString QtLibrary = QStringLiteral(OSTRIVAL_QT_LIBRARY);

TEST(Front, LoadsNoQtLibraryButThePartItLoadsDoes)
{
    const QString Front = Tool(QStringLiteral("ldd"), {Program});
    ASSERT_TRUE(Front.contains(QStringLiteral("libc.so"))) << Front.toStdString();
    EXPECT_FALSE(Front.contains(QStringLiteral("Qt"))) << Front.toStdString();

    const QString QtPart = Tool(QStringLiteral("ldd"), {QtLibrary});
    EXPECT_TRUE(QtPart.contains(QStringLiteral("libQt6Widgets"))) << QtPart.toStdString();
}

TEST(Front, QtPartExportsItsEntryAlone)
{
    QStringList Defined;
    for (const QString& Line : Tool(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), QtLibrary})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        Defined << Line.section(QLatin1Char(' '), -1);
    EXPECT_EQ(Defined, QStringList{QStringLiteral("OstrivalQtMain")});
}

TEST(Front, WithoutItsQtPartAnswersWhatNeedsNoQtAndRefusesTheRestOnOneLine)
{
    // The front alone in a folder, run from the build folder (which holds the
    // Qt part) with the loader's search path pointing there too.
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Alone = QFileInfo(Folder.path()).canonicalFilePath();
    const QString Copy = Alone + QStringLiteral("/ostrival");
    ASSERT_TRUE(QFile::copy(Program, Copy));
    const QString BuildFolder = QFileInfo(QtLibrary).absolutePath();
    const ScopedEnvironment SearchPath("LD_LIBRARY_PATH", BuildFolder.toLocal8Bit());

    const ProgramRun Version = RunProgram(Copy, {QStringLiteral("--version")}, BuildFolder);
    EXPECT_EQ(Version.ExitCode, 0) << Version.Err.toStdString();
    EXPECT_TRUE(Version.Out.startsWith(QStringLiteral("ostrival "))) << Version.Out.toStdString();

    const ProgramRun BadSize = RunProgram(Copy, {"--size", "15", "--save", Alone + "/a.png"}, BuildFolder);
    EXPECT_EQ(BadSize.ExitCode, 2);
    EXPECT_EQ(BadSize.Err, QStringLiteral("ostrival: --size 15: give a whole number of pixels from 16 to 8192\n"));

    const ProgramRun Export = RunProgram(Copy, {"--points", Alone + "/points.csv"}, BuildFolder);
    EXPECT_EQ(Export.ExitCode, 1);
    const QString Expected = QStringLiteral("ostrival: cannot load %1/libostrival-qt.so: ").arg(Alone);
    EXPECT_TRUE(Export.Err.startsWith(Expected)) << Export.Err.toStdString();
    EXPECT_EQ(Export.Err.count(QLatin1Char('\n')), 1) << Export.Err.toStdString();
    EXPECT_TRUE(Export.Err.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(Export.Out.isEmpty());
    EXPECT_EQ(Entries(Alone), QStringList{QStringLiteral("ostrival")});
}

TEST(Front, InstalledFindsItsQtPartWhereTheInstallationPutIt)
{
    QTemporaryDir Prefix;
    ASSERT_TRUE(Prefix.isValid());
    Tool(QStringLiteral(OSTRIVAL_CMAKE),
         {QStringLiteral("--install"), QStringLiteral(OSTRIVAL_BUILD_DIR), QStringLiteral("--prefix"), Prefix.path()});
    QStringList Libraries;
    for (QDirIterator It(Prefix.path(), {QStringLiteral("*.so")}, QDir::Files, QDirIterator::Subdirectories); It.hasNext();)
        Libraries << QDir(Prefix.path()).relativeFilePath(It.next());
    ASSERT_EQ(Libraries.size(), 1) << Libraries.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(Libraries[0].endsWith(QStringLiteral("/ostrival/libostrival-qt.so"))) << Libraries[0].toStdString();
    EXPECT_FALSE(Libraries[0].startsWith(QStringLiteral("bin/"))) << Libraries[0].toStdString();

    const QString Csv = Prefix.filePath(QStringLiteral("points.csv"));
    const ProgramRun Run = RunProgram(Prefix.filePath(QStringLiteral("bin/ostrival")), {"--points", Csv});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
    EXPECT_TRUE(QFileInfo(Csv).size() > 0);
}

TEST(Front, ArgumentsReachTheQtPartAsQtReadsThem)
{
    // Qt's reading of an argument drops one leading byte-order mark; a second
    // one is part of the file's name.
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Mark(QChar(0xFEFF));
    const ProgramRun Run = RunProgram(Program, {Mark + "--points", Mark + Mark + "points.csv"}, Folder.path());
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
    EXPECT_EQ(Entries(Folder.path()), QStringList{Mark + "points.csv"});
}

} // namespace
