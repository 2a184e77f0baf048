// The built program as two files: the front, which runs every command line
// without bringing any of Qt's libraries into the process, and the window's
// module, which exports nothing but its entry and is loaded only to open the
// window, from beside the front or from where an installation puts it, and
// from nowhere else. Where the front looks is tested with a stand-in module
// that reports that it ran.
#include "common/ProgramRun.h"
#include "common/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string Program = OSTRIVAL_PROGRAM;
const std::string WindowModule = OSTRIVAL_QT_LIBRARY;
const std::string StandIn = OSTRIVAL_STAND_IN_MODULE;
// The module's name, and its path from the installed program's folder.
const std::string ModuleName = OSTRIVAL_QT_LIBRARY_NAME;
const std::string Installed = OSTRIVAL_QT_LIBRARY_INSTALLED;

// Runs a tool of the system and returns what it printed; fails the test when
// it does not succeed.
std::string Tool(const std::string& Name, const std::vector<std::string>& Arguments)
{
    const ProgramRun Run = RunProgram(Name, Arguments);
    EXPECT_EQ(Run.ExitCode, 0) << Name << ": " << Run.Err;
    return Run.Out;
}

TEST(Front, LinksNoQtLibraryButTheWindowModuleDoes)
{
    const std::string Front = Tool("ldd", {Program});
    EXPECT_NE(Front.find("libc.so"), std::string::npos) << Front;
    EXPECT_EQ(Front.find("Qt"), std::string::npos) << Front;
    EXPECT_EQ(Front.find("ostrival-qt"), std::string::npos) << Front;

    const std::string Window = Tool("ldd", {WindowModule});
    EXPECT_NE(Window.find("libQt6Widgets"), std::string::npos) << Window;
}

TEST(Front, WindowModuleExportsItsEntryAlone)
{
    std::vector<std::string> Defined;
    for (const std::string& Line : Lines(Tool("nm", {"-D", "--defined-only", WindowModule})))
        if (!Line.empty())
            Defined.push_back(Line.substr(Line.rfind(' ') + 1));
    EXPECT_EQ(Defined, std::vector<std::string>{"OstrivalWindowMain"});
}

class NoQt : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(NoQt, IsLoadedForACommandLine)
{
    TemporaryFolder Folder;
    std::vector<std::string> Arguments = GetParam();
    for (std::string& Argument : Arguments)
        if (Argument.starts_with("DIR/"))
            Argument = Folder / Argument.substr(4);
    ProgramOptions Options;
    Options.Environment = {"LD_DEBUG=libs"};
    const ProgramRun Run = RunProgram(Program, Arguments, Options);
    EXPECT_NE(Run.ExitCode, -1);
    // The loader reports every library it loads on standard error.
    EXPECT_NE(Run.Err.find("libc.so.6"), std::string::npos) << "no report from the loader";
    EXPECT_EQ(Run.Err.find("libQt"), std::string::npos) << Run.Err;
    EXPECT_EQ(Run.Err.find("ostrival-qt"), std::string::npos) << Run.Err;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, NoQt,
    testing::Values(std::vector<std::string>{"--fine", "--outline", "--labels", "--gamut", "--white", "--save", "DIR/x.png"},
                    std::vector<std::string>{"--gamma", "2.2", "--gamut-only", "--save", "DIR/x.svg", "--points", "DIR/p.csv"},
                    std::vector<std::string>{"--gamma", "0", "--points", "DIR/p.csv"},
                    std::vector<std::string>{"--size", "1", "--save", "DIR/x.pdf"}, std::vector<std::string>{"--help"},
                    std::vector<std::string>{"--version"}, std::vector<std::string>{"--bogus"}));

// A layout of files in a temporary folder: the front copied to Front (a
// path in the folder), and what else the case puts there.
struct LayoutCase {
    const char* Name;
    const char* Front;
    std::function<void(const TemporaryFolder&)> Place;
    const char* WorkingFolder;  // in the folder
    int ExitCode;
    const char* Says;  // the start of standard output (42) or error (1), "DIR" the folder
};

void PrintTo(const LayoutCase& c, std::ostream* Out) { *Out << c.Name; }

void Copy(const std::string& From, const std::string& To)
{
    std::filesystem::create_directories(std::filesystem::path(To).parent_path());
    std::filesystem::copy_file(From, To);
}

class ModuleSearch : public testing::TestWithParam<LayoutCase> {};

TEST_P(ModuleSearch, FindsTheWindowOnlyBesideTheFrontOrWhereItIsInstalled)
{
    const LayoutCase& c = GetParam();
    TemporaryFolder Folder;
    const std::string Root = std::filesystem::canonical(Folder.Path()).string();
    Copy(Program, Root + "/" + c.Front);
    c.Place(Folder);
    std::filesystem::create_directories(Root + "/" + c.WorkingFolder);
    ProgramOptions Options;
    Options.WorkingFolder = Root + "/" + c.WorkingFolder;
    Options.Environment = {"LD_LIBRARY_PATH=" + Options.WorkingFolder};
    const ProgramRun Run = RunProgram(Root + "/" + c.Front, {}, Options);

    std::string Says = c.Says;
    for (std::size_t At; (At = Says.find("DIR")) != std::string::npos;)
        Says.replace(At, 3, Root);
    EXPECT_EQ(Run.ExitCode, c.ExitCode) << Run.Err;
    const std::string& Output = c.ExitCode == 42 ? Run.Out : Run.Err;
    EXPECT_TRUE(Output.starts_with(Says)) << Output;
    EXPECT_EQ(Lines(Output).size(), 1u) << Output;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ModuleSearch,
    testing::Values(
        LayoutCase{"Beside", "build/ostrival",
                   [](const TemporaryFolder& F) { Copy(StandIn, F / ("build/" + ModuleName)); }, "build", 42,
                   "stand-in window: 1 argument, DIR/build/ostrival"},
        LayoutCase{"Installed", "bin/ostrival",
                   [](const TemporaryFolder& F) { Copy(StandIn, F / ("bin/" + Installed)); }, ".", 42,
                   "stand-in window: 1 argument"},
        LayoutCase{"InstalledBeforeBeside", "bin/ostrival",
                   [](const TemporaryFolder& F) {
                       Copy(StandIn, F / ("bin/" + Installed));
                       WriteFile(F / ("bin/" + ModuleName), "not a library");
                   },
                   ".", 42, "stand-in window"},
        LayoutCase{"BesideTheProgramALinkPointsTo", "real/ostrival",
                   [](const TemporaryFolder& F) {
                       Copy(StandIn, F / ("real/" + ModuleName));
                       std::filesystem::create_directories(F / "elsewhere");
                       std::filesystem::create_symlink(F / "real/ostrival", F / "elsewhere/ostrival");
                   },
                   "elsewhere", 42, "stand-in window"},
        LayoutCase{"NotFromTheWorkingFolderOrTheLibraryPath", "alone/ostrival",
                   [](const TemporaryFolder& F) {
                       std::filesystem::create_directories(F / "work");
                       Copy(StandIn, F / ("work/" + ModuleName));
                   },
                   "work", 1, "ostrival: cannot load DIR/alone/" OSTRIVAL_QT_LIBRARY_NAME ": "},
        LayoutCase{"NotAModule", "build/ostrival",
                   [](const TemporaryFolder& F) { WriteFile(F / ("build/" + ModuleName), "not a library"); }, "build", 1,
                   "ostrival: cannot load DIR/build/" OSTRIVAL_QT_LIBRARY_NAME ": "}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A display number with no X server: neither its socket file nor its
// abstract socket (listed in /proc/net/unix) is there.
std::string DisplayWithoutServer()
{
    std::ifstream Sockets("/proc/net/unix");
    const std::string Listed((std::istreambuf_iterator<char>(Sockets)), std::istreambuf_iterator<char>());
    for (int n = 173; n < 1000; ++n) {
        const std::string Number = std::to_string(n);
        const std::string Socket = "/tmp/.X11-unix/X" + Number;
        if (!std::filesystem::exists(Socket) && Listed.find(Socket + "\n") == std::string::npos)
            return std::string(":").append(Number);
    }
    ADD_FAILURE() << "every display from :173 to :999 has a server";
    return ":173";
}

struct NoDisplayCase {
    const char* Name;
    std::vector<std::string> Environment;  // "DISPLAY=FREE": a display with no server
    const char* Reason;                    // what the line says after "no display could be opened: "
};

void PrintTo(const NoDisplayCase& c, std::ostream* Out) { *Out << c.Name; }

class NoDisplay : public testing::TestWithParam<NoDisplayCase> {};

// Qt's platform plugin that cannot open ends the window's run with one line
// on standard error and exit status 1, not Qt's abort.
TEST_P(NoDisplay, IsOneLineAndExitStatusOne)
{
    ProgramOptions Options;
    std::string Free;
    for (std::string Variable : GetParam().Environment) {
        if (Variable == "DISPLAY=FREE") {
            Free = DisplayWithoutServer();
            Variable = "DISPLAY=" + Free;
        }
        Options.Environment.push_back(Variable);
    }
    const ProgramRun Run = RunProgram(Program, {}, Options);
    EXPECT_EQ(Run.Signal, 0) << Run.Err;
    EXPECT_EQ(Run.ExitCode, 1) << Run.Err;
    EXPECT_EQ(Lines(Run.Err), std::vector<std::string>{"ostrival: no display could be opened: " +
                                                       std::string(GetParam().Reason) + Free});
    EXPECT_EQ(Run.Out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, NoDisplay,
    testing::Values(NoDisplayCase{"DisplayUnset",
                                  {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"},
                                  "could not connect to display"},
                    NoDisplayCase{"NoServerAtTheDisplay",
                                  {"DISPLAY=FREE", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"},
                                  "could not connect to display "},
                    NoDisplayCase{"DefaultPlatformWithoutADisplay",
                                  {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="},
                                  "could not connect to display"},
                    NoDisplayCase{"UnknownPlatform",
                                  {"QT_QPA_PLATFORM=nowhere"},
                                  "Could not find the Qt platform plugin \"nowhere\" in \"\""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Front, RunsCommandLinesWithoutTheWindowModule)
{
    TemporaryFolder Folder;
    Copy(Program, Folder / "alone/ostrival");
    const ProgramRun Version = RunProgram(Folder / "alone/ostrival", {"--version"});
    EXPECT_EQ(Version.ExitCode, 0) << Version.Err;
    EXPECT_TRUE(Version.Out.starts_with("ostrival ")) << Version.Out;
    const ProgramRun Export = RunProgram(Folder / "alone/ostrival", {"--fine", "--save", Folder / "a.png", "--points", Folder / "p.csv"});
    EXPECT_EQ(Export.ExitCode, 0) << Export.Err;
    EXPECT_EQ(Entries(Folder.Path()), (std::vector<std::string>{"a.png", "alone", "p.csv"}));
}

} // namespace
