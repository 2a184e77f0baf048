// What the program does with what it finds at the names it writes to: devices,
// FIFOs and standard output written in place, links followed, read-only files,
// folders and missing folders refused, and a run killed mid-write or a disk
// that fills up leaving the old file and no temporary behind.
#include "common/ProgramRun.h"
#include "common/RedrawFacts.h"
#include "common/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The CSV of the default redraw: a heading and 12,919 points.
constexpr std::size_t CsvLines = RedrawFacts::DefaultCsvLines;

// What one case leaves for its checks after the run.
struct Scene {
    std::string Folder;
    std::string Fifo;
    std::thread Reader;  // reads the FIFO while the program writes it
    std::string Read;
};

struct FileCase {
    const char* Name;
    std::function<void(Scene&)> Prepare;  // what is in the way; may skip the test
    std::vector<std::string> Arguments;   // DIR: the folder
    int ExitCode;                         // or the signal that ends the run, with KillWith
    const char* Says;                     // in the one line on standard error; "": nothing there
    std::vector<std::string> After;       // the folder's entries afterwards
    std::function<void(Scene&, const ProgramRun&)> Check = {};
    int KillWith = 0;       // a signal sent once the program has run for a while
    bool FullDisk = false;  // the folder is a 256 KiB tmpfs, in a mount namespace of its own
};

void PrintTo(const FileCase& c, std::ostream* Out) { *Out << c.Name; }

std::vector<std::string> InFolder(std::vector<std::string> Arguments, const std::string& Folder)
{
    for (std::string& Argument : Arguments)
        if (Argument.starts_with("DIR"))
            Argument.replace(0, 3, Folder);
    return Arguments;
}

std::size_t CountLines(const std::string& Text)
{
    std::size_t Count = 0;
    for (const char c : Text)
        Count += c == '\n';
    return Count;
}

// The run of a case in a mount namespace of its own with a 256 KiB tmpfs on
// the folder: the exit status, standard error and the folder's entries come
// back from a child process through a pipe. Skips where namespaces or mounts
// are refused.
struct Outcome {
    ProgramRun Run;
    std::vector<std::string> After;
    bool Skipped = false;
};

Outcome RunOnFullDisk(const std::string& Folder, const std::vector<std::string>& Arguments)
{
    Outcome Result;
    int Pipe[2];
    if (pipe(Pipe) != 0) {
        ADD_FAILURE() << "pipe";
        return Result;
    }
    const pid_t Child = fork();
    if (Child == 0) {
        close(Pipe[0]);
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", Folder.c_str(), "tmpfs", 0, "size=256k") != 0)
            _exit(77);
        const ProgramRun Run = RunOstrival(Arguments);
        std::ostringstream Report;
        Report << Run.ExitCode << '\n' << Run.Signal << '\n' << Run.Err.size() << '\n' << Run.Err;
        for (const std::string& Name : Entries(Folder))
            Report << Name << '\n';
        const std::string Text = Report.str();
        for (std::size_t Done = 0; Done < Text.size();) {
            const ssize_t Written = write(Pipe[1], Text.data() + Done, Text.size() - Done);
            if (Written <= 0)
                _exit(1);
            Done += std::size_t(Written);
        }
        _exit(0);
    }
    close(Pipe[1]);
    std::string Text;
    char Buffer[4096];
    for (ssize_t Read; (Read = read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
        Text.append(Buffer, std::size_t(Read));
    close(Pipe[0]);
    int Status = 0;
    waitpid(Child, &Status, 0);
    if (WIFEXITED(Status) && WEXITSTATUS(Status) == 77) {
        Result.Skipped = true;
        return Result;
    }
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "the child failed: " << Status;
    std::istringstream Report(Text);
    std::size_t ErrSize = 0;
    Report >> Result.Run.ExitCode >> Result.Run.Signal >> ErrSize;
    Report.get();
    Result.Run.Err.resize(ErrSize);
    Report.read(Result.Run.Err.data(), std::streamsize(ErrSize));
    for (std::string Name; std::getline(Report, Name);)
        Result.After.push_back(Name);
    return Result;
}

// Whether the process has a file in Folder open: the temporary it writes
// (unnamed or not) or the target itself.
bool WritesInto(pid_t Pid, const std::string& Folder)
{
    std::error_code Error;
    for (const auto& Fd : std::filesystem::directory_iterator("/proc/" + std::to_string(Pid) + "/fd", Error)) {
        const std::string Target = std::filesystem::read_symlink(Fd.path(), Error).string();
        if (!Error && Target.starts_with(Folder + "/"))
            return true;
    }
    return false;
}

// Starts the program, waits until it has run for 100 ms and is writing its
// file, and sends it the signal. It must not have finished by then, or the
// case would check nothing.
ProgramRun RunAndKill(const std::vector<std::string>& Arguments, const std::string& Folder, int Signal)
{
    const std::string Real = std::filesystem::canonical(Folder).string();
    RunningProgram Running(OSTRIVAL_PROGRAM, Arguments);
    const auto Start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (!Running.Finished() && !WritesInto(Running.Pid(), Real) &&
           std::chrono::steady_clock::now() - Start < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(Running.Finished()) << "the program finished before it was killed: make it slower";
    Running.Signal(Signal);
    return Running.Wait();
}

class OutputFiles : public testing::TestWithParam<FileCase> {};

TEST_P(OutputFiles, EndAsTheCaseSays)
{
    const FileCase& c = GetParam();
    TemporaryFolder Folder;
    Scene S;
    S.Folder = Folder.Path();
    if (c.Prepare) {
        c.Prepare(S);
        if (IsSkipped() || HasFatalFailure())
            return;
    }
    const std::vector<std::string> Arguments = InFolder(c.Arguments, Folder.Path());
    ProgramRun Run;
    std::vector<std::string> After;
    if (c.FullDisk) {
        const Outcome Full = RunOnFullDisk(Folder.Path(), Arguments);
        if (Full.Skipped)
            GTEST_SKIP() << "no private mount namespace or tmpfs here";
        Run = Full.Run;
        After = Full.After;
    } else {
        Run = c.KillWith ? RunAndKill(Arguments, Folder.Path(), c.KillWith) : RunOstrival(Arguments);
        After = Entries(Folder.Path());
    }
    if (S.Reader.joinable()) {
        // A reader still waiting for a writer that never came is let go.
        const int Fd = open(S.Fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (Fd >= 0)
            close(Fd);
        S.Reader.join();
    }

    if (c.KillWith) {
        EXPECT_EQ(Run.Signal, c.KillWith) << "exit status " << Run.ExitCode;
    } else {
        EXPECT_EQ(Run.ExitCode, c.ExitCode) << Run.Err;
    }
    if (*c.Says) {
        EXPECT_EQ(CountLines(Run.Err), 1u) << Run.Err;
        EXPECT_TRUE(Run.Err.starts_with("ostrival: ")) << Run.Err;
        EXPECT_NE(Run.Err.find(c.Says), std::string::npos) << Run.Err;
    } else {
        EXPECT_EQ(Run.Err, "");
    }
    EXPECT_EQ(After, c.After);
    if (c.Check)
        c.Check(S, Run);
}

// A file of the old contents, for the checks that it is still there.
const std::string Old = "the picture from before\n";

void PrepareOld(Scene& S, const std::string& Name) { ASSERT_TRUE(WriteFile(S.Folder + "/" + Name, Old)); }

void CheckOld(const Scene& S, const std::string& Name) { EXPECT_EQ(ReadFile(S.Folder + "/" + Name), Old); }

const std::string LongName = std::string(251, 'n') + ".csv";  // 255 bytes, the longest name

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputFiles,
    testing::Values(
        FileCase{"DeviceNode",
                 [](Scene& S) {
                     const std::string Null = S.Folder + "/null";
                     if (mknod(Null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                         GTEST_SKIP() << "mknod refused";
                     const int Fd = open(Null.c_str(), O_WRONLY);
                     if (Fd < 0)
                         GTEST_SKIP() << "devices cannot be opened on this file system";
                     close(Fd);
                 },
                 {"--points", "DIR/null"}, 0, "", {"null"},
                 [](Scene& S, const ProgramRun&) {
                     struct stat Status;
                     ASSERT_EQ(lstat((S.Folder + "/null").c_str(), &Status), 0);
                     EXPECT_TRUE(S_ISCHR(Status.st_mode));
                     EXPECT_EQ(Status.st_rdev, makedev(1, 3));
                 }},
        FileCase{"Fifo",
                 [](Scene& S) {
                     S.Fifo = S.Folder + "/fifo";
                     ASSERT_EQ(mkfifo(S.Fifo.c_str(), 0666), 0);
                     S.Reader = std::thread([&S] { S.Read = ReadFile(S.Fifo).value_or(""); });
                 },
                 {"--points", "DIR/fifo"}, 0, "", {"fifo"},
                 [](Scene& S, const ProgramRun&) {
                     EXPECT_EQ(FileType(S.Folder + "/fifo"), mode_t(S_IFIFO));
                     EXPECT_TRUE(S.Read.starts_with("x,y,color\n0.01,0.6,#00FF3F\n")) << S.Read.substr(0, 40);
                     EXPECT_EQ(CountLines(S.Read), CsvLines);
                 }},
        FileCase{"StandardOutput", {}, {"--points", "-"}, 0, "", {},
                 [](Scene&, const ProgramRun& Run) {
                     EXPECT_TRUE(Run.Out.starts_with("x,y,color\n"));
                     EXPECT_EQ(CountLines(Run.Out), CsvLines);
                 }},
        FileCase{"ReadOnlyFile",
                 [](Scene& S) {
                     PrepareOld(S, "old.png");
                     ASSERT_EQ(chmod((S.Folder + "/old.png").c_str(), 0444), 0);
                 },
                 {"--save", "DIR/old.png"}, 1, "Permission denied", {"old.png"},
                 [](Scene& S, const ProgramRun&) {
                     CheckOld(S, "old.png");
                     struct stat Status;
                     ASSERT_EQ(stat((S.Folder + "/old.png").c_str(), &Status), 0);
                     EXPECT_EQ(Status.st_mode & 07777, 0444u);
                 }},
        FileCase{"DanglingLink",
                 [](Scene& S) { ASSERT_EQ(symlink("made.csv", (S.Folder + "/link.csv").c_str()), 0); },
                 {"--points", "DIR/link.csv"}, 0, "", {"link.csv", "made.csv"},
                 [](Scene& S, const ProgramRun&) {
                     EXPECT_EQ(FileType(S.Folder + "/link.csv"), mode_t(S_IFLNK));
                     EXPECT_EQ(FileType(S.Folder + "/made.csv"), mode_t(S_IFREG));
                     EXPECT_EQ(CountLines(ReadFile(S.Folder + "/made.csv").value_or("")), CsvLines);
                 }},
        FileCase{"LongestName", {}, {"--points", "DIR/" + LongName}, 0, "", {LongName},
                 [](Scene& S, const ProgramRun&) {
                     EXPECT_EQ(CountLines(ReadFile(S.Folder + "/" + LongName).value_or("")), CsvLines);
                 }},
        FileCase{"Folder", [](Scene& S) { ASSERT_EQ(mkdir((S.Folder + "/dir.png").c_str(), 0755), 0); },
                 {"--size", "64", "--save", "DIR/dir.png"}, 1, "Is a directory", {"dir.png"},
                 [](Scene& S, const ProgramRun&) { EXPECT_TRUE(Entries(S.Folder + "/dir.png").empty()); }},
        FileCase{"MissingFolder", {}, {"--save", "DIR/none/a.png"}, 1, "No such file or directory", {}},
        FileCase{"PathThroughAFile", [](Scene& S) { PrepareOld(S, "file"); }, {"--save", "DIR/file/a.png"}, 1,
                 "Not a directory", {"file"}, [](Scene& S, const ProgramRun&) { CheckOld(S, "file"); }},
        FileCase{"TerminatedMidWrite", [](Scene& S) { PrepareOld(S, "big.png"); },
                 {"--size", "8192", "--fine", "--save", "DIR/big.png"}, 0, "", {"big.png"},
                 [](Scene& S, const ProgramRun&) { CheckOld(S, "big.png"); }, SIGTERM},
        FileCase{"KilledMidWrite", [](Scene& S) { PrepareOld(S, "big.png"); },
                 {"--size", "8192", "--fine", "--save", "DIR/big.png"}, 0, "", {"big.png"},
                 [](Scene& S, const ProgramRun&) { CheckOld(S, "big.png"); }, SIGKILL},
        FileCase{"DiskFull", {}, {"--points", "DIR/points.csv"}, 1, "No space left on device", {}, {}, 0, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
