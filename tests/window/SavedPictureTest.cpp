// The window and the command line draw through the same core: after a press,
// the chart holds the pixels the built program writes with --save at the
// chart's size for the same gamma and "Gamut Only".
#include "WindowFixture.h"
#include "common/ProgramRun.h"

#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

struct InputCase {
    const char* Gamma;
    bool GamutOnly;
};

void PrintTo(const InputCase& Case, std::ostream* Out)
{
    *Out << "gamma \"" << Case.Gamma << "\"" << (Case.GamutOnly ? ", Gamut Only" : "");
}

class SavedPictureTest : public WindowTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(SavedPictureTest, WindowShowsThePixelsTheProgramSaves)
{
    const InputCase& Case = GetParam();
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const QString Path = Folder.filePath(QStringLiteral("chart.ppm"));
    std::vector<std::string> Arguments{"--gamma", Case.Gamma};
    if (Case.GamutOnly)
        Arguments.emplace_back("--gamut-only");
    Arguments.insert(Arguments.end(), {"--save", Path.toStdString()});
    const ProgramRun Result = RunOstrival(Arguments);
    ASSERT_EQ(Result.ExitCode, 0) << Result.Err;

    ASSERT_FALSE(Draw(QString::fromLatin1(Case.Gamma), Case.GamutOnly).empty());
    const QImage Saved(Path, "PPM");
    ASSERT_FALSE(Saved.isNull());
    EXPECT_EQ(Saved.size(), Form1->Chart1->size());
    EXPECT_TRUE(SamePixels(Form1->Chart1->Render(), Saved));
    // And what the window paints is that picture.
    EXPECT_TRUE(SamePixels(Form1->Chart1->grab().toImage(), Saved));
}

INSTANTIATE_TEST_SUITE_P(Inputs, SavedPictureTest, ::testing::Values(InputCase{"1", false}, InputCase{"2.2", true}));

} // namespace
