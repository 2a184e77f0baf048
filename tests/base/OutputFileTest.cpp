/*
 * Tests that a written file appears whole under its name or not at all, and that pipes, devices
 * and open descriptors are written in place. Tables of cases describe a folder before and after; a
 * runner writes half the data, lists the folder, writes the rest and ends the way the case says,
 * and the test compares messages and listings. The single-file and several-file tables run with
 * both unnamed and named temporaries. Cases that need a signal or a full disk fork a child, which
 * reports through a pipe. The umask, working directory, standard output and choice of temporary
 * belong to the whole process, so changes made in the test process are undone.
 */
#include "base/OutputFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string Picture = "the new picture";  // what every case writes, unless it asks for more
const std::string OldPicture = "old picture";

// Stops at the end of the file or at an error other than EINTR, and returns what came until then.
// On a pipe the end comes once every write end is closed.
std::string ReadAll(int File)
{
    std::string Text;
    char Buffer[4096];
    for (;;) {
        const ssize_t Read = ::read(File, Buffer, sizeof Buffer);
        if (Read < 0 && errno == EINTR)
            continue;
        if (Read <= 0)
            return Text;
        Text.append(Buffer, std::size_t(Read));
    }
}

// One write may take just part of the text, so it goes on from where the last one stopped. An
// error ends it without a report.
void WriteAll(int File, const std::string& Text)
{
    std::size_t Done = 0;
    while (Done < Text.size()) {
        const ssize_t Written = ::write(File, Text.data() + Done, Text.size() - Done);
        if (Written < 0 && errno == EINTR)
            continue;
        if (Written <= 0)
            return;
        Done += std::size_t(Written);
    }
}

// Searching backwards from position 0 can match only at the start, so this is a test for a prefix.
bool IsTemporary(const std::string& Name)
{
    return Name.rfind(".ostrival-", 0) == 0;
}

// One line per node under Folder, sorted: its path, its kind and what matters
// about it (a regular file's mode, its bytes and, when not this process's, its
// owner; a link's text; a device's numbers). With Temporaries, temporaries
// are counted there instead of listed.
std::vector<std::string> Describe(const fs::path& Folder, int* Temporaries = nullptr)
{
    std::vector<std::string> Lines;
    // The iterator does not enter folders through symbolic links, so a link is listed once, as
    // itself.
    for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Folder)) {
        if (Temporaries && IsTemporary(Entry.path().filename().string())) {
            // Added to the caller's count, which has to start at 0.
            ++*Temporaries;
            continue;
        }
        struct stat Info;
        // The link itself is looked at, not its target: stat would fail on a dangling link or a
        // loop, which some cases contain.
        if (::lstat(Entry.path().c_str(), &Info) != 0) {
            Lines.push_back(Entry.path().string() + " vanished");
            continue;
        }
        char Mode[16];
        // The mask 07777 keeps the setuid, setgid and sticky bits along with the permissions, so a
        // setuid bit that was wrongly kept would show, as in 4640 instead of 0640.
        std::snprintf(Mode, sizeof Mode, "%04o", unsigned(Info.st_mode & 07777));
        std::string Line = Entry.path().lexically_relative(Folder).string() + ' ';
        if (S_ISREG(Info.st_mode)) {
            std::string Bytes;
            // Short files are listed with their bytes; longer ones by size alone, which keeps a
            // failure's message readable.
            if (Info.st_size <= 64) {
                const int File = ::open(Entry.path().c_str(), O_RDONLY | O_CLOEXEC);
                Bytes = ReadAll(File);
                ::close(File);
            } else {
                Bytes = std::to_string(Info.st_size) + " bytes";
            }
            Line += "file " + std::string(Mode) + " '" + Bytes + "'";
            // Left out for the usual owner, so the expected lines do not depend on who runs the
            // tests.
            if (Info.st_uid != ::geteuid() || Info.st_gid != ::getegid())
                Line += " owner " + std::to_string(Info.st_uid) + ':' + std::to_string(Info.st_gid);
        } else if (S_ISLNK(Info.st_mode)) {
            Line += "link -> " + fs::read_symlink(Entry.path()).string();
        } else if (S_ISFIFO(Info.st_mode)) {
            // Described from lstat alone: opening a FIFO to read would wait for a writer.
            Line += "fifo " + std::string(Mode);
        } else if (S_ISCHR(Info.st_mode)) {
            Line += "char " + std::to_string(major(Info.st_rdev)) + ',' + std::to_string(minor(Info.st_rdev));
        } else if (S_ISDIR(Info.st_mode)) {
            Line += "dir";
        } else {
            Line += "other";
        }
        Lines.push_back(Line);
    }
    // Folders are read in no fixed order, so the expected lists must be in this sorted one. A
    // space sorts before '/', which puts "sub dir" ahead of "sub/made.ppm".
    std::sort(Lines.begin(), Lines.end());
    return Lines;
}

// Must return void for the ASSERT macros. A failed one leaves this function but not its caller,
// which goes on with the failure recorded.
void Put(const fs::path& Path, const std::string& Text, mode_t Mode)
{
    const int File = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(File, 0) << Path;
    WriteAll(File, Text);
    ::close(File);
    // Sets the mode exactly. The one given to open is cut by the umask and has no effect on a file
    // that exists.
    ASSERT_EQ(::chmod(Path.c_str(), Mode), 0);
}

// --- the cases -----------------------------------------------------------------

enum class Way {
    Commit,                // written whole and committed
    Abandon,               // written whole, then dropped without Commit
    StandardOutput,        // a pipe for standard output
    ClosedStandardOutput,  // the same pipe without a reader
    Killed,                // a child process writes half and is killed (SIGKILL; SIGTERM with a named temporary)
    FullDisk,              // a child process writes to a tmpfs of 64 KiB
};

// The table below names these members in its initialisers, which have to keep the order of
// declaration. A member left out takes the default given here.
struct FileCase {
    const char* Name;
    // Builds what the folder holds before; returns the path to write, relative
    // to the folder unless absolute, or sets Skip when this machine cannot set
    // the case up.
    std::function<std::string(const fs::path& Folder, std::string& Skip)> Arrange;
    std::vector<std::string> After;  // Describe() of the folder afterwards
    std::string Error = "";          // what Open, Write or Commit says
    Way How = Way::Commit;
    const char* Fifo = nullptr;      // read by a thread while written
    bool ViaTemporary = false;       // the bytes wait in a temporary until Commit
    std::size_t Bytes = 0;           // how much is written (0: the picture)
};

// GoogleTest finds this by the argument's type and prints the case's name instead of its raw
// bytes.
void PrintTo(const FileCase& C, std::ostream* Os)
{
    *Os << C.Name;
}

// 255 bytes is the usual limit of a file name on Linux, so a temporary named by adding to this
// name could not be made. It is defined ahead of FileCases because objects in one source file are
// initialised in order, and the table copies it.
const std::string LongName(255, 'n');

// The 0644 expected of new files is what 0666 leaves under the umask 022 that InFolder sets.
const FileCase FileCases[] = {
    {.Name = "NewFile",
     .Arrange = [](const fs::path&, std::string&) { return std::string("picture.ppm"); },
     .After = {"picture.ppm file 0644 'the new picture'"},
     .ViaTemporary = true},
    {.Name = "ReplacedFileKeepsItsMode",
     .Arrange =
         [](const fs::path& Folder, std::string&) {
             // 0600 differs from the 0644 of a new file, so a mode that was not carried over
             // shows.
             Put(Folder / "picture.ppm", OldPicture, 0600);
             return std::string("picture.ppm");
         },
     .After = {"picture.ppm file 0600 'the new picture'"},
     .ViaTemporary = true},
    {.Name = "AbandonedWriteLeavesTheOldFile",
     .Arrange =
         [](const fs::path& Folder, std::string&) {
             Put(Folder / "picture.ppm", OldPicture, 0644);
             return std::string("picture.ppm");
         },
     .After = {"picture.ppm file 0644 'old picture'"},
     .How = Way::Abandon,
     .ViaTemporary = true},
    {.Name = "Fifo",
     .Arrange =
         [](const fs::path& Folder, std::string&) {
             // The listing afterwards must still show a FIFO: a temporary renamed over it would
             // leave a regular file.
             EXPECT_EQ(::mkfifo((Folder / "pipe").c_str(), 0644), 0);
             return std::string("pipe");
         },
     .After = {"pipe fifo 0644"},
     .Fifo = "pipe"},
    {.Name = "LinkToFifo",
     .Arrange =
         [](const fs::path& Folder, std::string&) {
             EXPECT_EQ(::mkfifo((Folder / "pipe").c_str(), 0644), 0);
             fs::create_symlink("pipe", Folder / "link");
             return std::string("link");
         },
     .After = {"link link -> pipe", "pipe fifo 0644"},
     .Fifo = "pipe"},
    {.Name = "CharacterDevice",
     .Arrange =
         [](const fs::path& Folder, std::string& Skip) {
             // On a file system mounted nodev the node could be made but not opened, so that is
             // asked first. Making it needs privileges too, and a refusal skips the case.
             struct statvfs Disk;
             if (::statvfs(Folder.c_str(), &Disk) == 0 && (Disk.f_flag & ST_NODEV))
                 Skip = "devices cannot be used in " + Folder.string();
             else if (::mknod((Folder / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                 Skip = std::string("mknod: ") + std::strerror(errno);
             return std::string("null");
         },
     .After = {"null char 1,3"}},
    {.Name = "Directory",
     .Arrange =
         [](const fs::path& Folder, std::string&) {
             fs::create_directory(Folder / "folder.ppm");
             return std::string("folder.ppm");
         },
     .After = {"folder.ppm dir"},
     .Error = "Is a directory"},
    {.Name = "ReadOnlyFile",
     .Arrange =
         [](const fs::path& Folder, std::string&) {
             // The folder itself is writable, so a rename could replace this file all the same.
             // The case expects the file's own mode to be respected.
             Put(Folder / "picture.ppm", OldPicture, 0444);
             return std::string("picture.ppm");
         },
     .After = {"picture.ppm file 0444 'old picture'"},
     .Error = "Permission denied"},
    {.Name = "MissingFolder",
     .Arrange = [](const fs::path&, std::string&) { return std::string("missing/picture.ppm"); },
     .After = {},
     .Error = "No such file or directory"},
    {.Name = "DanglingLinkCreatesItsTarget",
     .Arrange =
         [](const fs::path& Folder, std::string&) {
             fs::create_symlink("made.ppm", Folder / "link");
             return std::string("link");
         },
     .After = {"link link -> made.ppm", "made.ppm file 0644 'the new picture'"},
     .ViaTemporary = true},
    // sub/next's text is read in sub, not where the first link is.
    {.Name = "ChainOfLinks",
     .Arrange =
         [](const fs::path& Folder, std::string&) {
             fs::create_directory(Folder / "sub");
             fs::create_symlink("sub/next", Folder / "link");
             fs::create_symlink("made.ppm", Folder / "sub" / "next");
             // A decoy: sub/next's text read from the top folder would lead here. It must keep the
             // old picture while sub/made.ppm gets the new one.
             Put(Folder / "made.ppm", OldPicture, 0644);
             return std::string("link");
         },
     .After = {"link link -> sub/next", "made.ppm file 0644 'old picture'", "sub dir",
               "sub/made.ppm file 0644 'the new picture'", "sub/next link -> made.ppm"},
     .ViaTemporary = true},
    {.Name = "LinkLoop",
     .Arrange =
         [](const fs::path& Folder, std::string&) {
             fs::create_symlink("loop", Folder / "loop");
             return std::string("loop");
         },
     .After = {"loop link -> loop"},
     .Error = "Too many levels of symbolic links"},
    {.Name = "LongestName",
     .Arrange =
         [](const fs::path& Folder, std::string&) {
             Put(Folder / LongName, OldPicture, 0644);
             return LongName;
         },
     .After = {LongName + " file 0644 'the new picture'"},
     .ViaTemporary = true},
    {.Name = "OwnerKeptSetuidDropped",
     .Arrange =
         [](const fs::path& Folder, std::string& Skip) {
             const fs::path Path = Folder / "picture.ppm";
             Put(Path, OldPicture, 0644);
             if (::geteuid() != 0 || ::chown(Path.c_str(), 1234, 1234) != 0)
                 Skip = "needs root to give the file away";
             // Set after the chown, because a change of owner can clear the setuid bit. The file
             // starts as 04640 and is expected to end as 0640 with the same owner.
             EXPECT_EQ(::chmod(Path.c_str(), 04640), 0);
             return std::string("picture.ppm");
         },
     .After = {"picture.ppm file 0640 'the new picture' owner 1234:1234"},
     .ViaTemporary = true},
    {.Name = "FullDisk",
     .Arrange =
         [](const fs::path& Folder, std::string&) {
             // The mount point for the child's tmpfs. Of the 1048576 bytes to write, the first
             // half alone, 524288, is eight times the 65536 that fit. The parent sees this folder
             // empty throughout.
             fs::create_directory(Folder / "disk");
             return std::string("disk/big.bin");
         },
     .After = {"disk dir"},
     .Error = "No space left on device",
     .How = Way::FullDisk,
     .ViaTemporary = true,
     .Bytes = 1 << 20},
    {.Name = "KilledWhileWriting",
     .Arrange =
         [](const fs::path& Folder, std::string&) {
             Put(Folder / "picture.ppm", OldPicture, 0644);
             return std::string("picture.ppm");
         },
     .After = {"picture.ppm file 0644 'old picture'"},
     .How = Way::Killed,
     .ViaTemporary = true},
    {.Name = "StandardOutput",
     .Arrange = [](const fs::path&, std::string&) { return std::string("-"); },
     .After = {},
     .How = Way::StandardOutput},
    // /dev/stdout leads through /proc to the pipe, which only the kernel can follow.
    {.Name = "DevStdoutToPipe",
     .Arrange = [](const fs::path&, std::string&) { return std::string("/dev/stdout"); },
     .After = {},
     .How = Way::StandardOutput},
    // Without SIGPIPE held back, this would end the test program.
    {.Name = "StandardOutputWithoutReader",
     .Arrange = [](const fs::path&, std::string&) { return std::string("-"); },
     .After = {},
     .Error = "Broken pipe",
     .How = Way::ClosedStandardOutput},
};

// --- running a case ------------------------------------------------------------

struct Outcome {
    std::string Error;
    // Tells RunCase whether a FIFO's reader met its writer or is still waiting for one.
    bool Opened = false;
    // During and Temporaries mean something only when this is set.
    bool HalfWritten = false;
    std::vector<std::string> During;  // the folder while half the bytes are written
    int Temporaries = 0;              // temporaries in it then
    std::vector<std::string> After;
    std::string Seen;                 // what the reader of the FIFO or of standard output got
    std::string Skip;
};

// Opens Path, writes half of Data, looks at Folder, writes the rest, then
// commits or abandons.
void WriteHere(const std::string& Path, const std::string& Data, bool Commit, const fs::path& Folder, Outcome& Out)
{
    // Local on purpose: without Commit, its destructor at the end of this function is what drops
    // the write, before the caller lists the folder again.
    OutputFile File;
    Out.Error = File.Open(Path);
    if (!Out.Error.empty())
        return;
    Out.Opened = true;
    const std::size_t Half = Data.size() / 2;
    if (!File.Write(Data.data(), Half)) {
        Out.Error = File.Error();
    } else {
        Out.HalfWritten = true;
        // Listed with the file still open and uncommitted, when the folder must look as it did
        // before.
        Out.During = Describe(Folder, &Out.Temporaries);
        if (!File.Write(Data.data() + Half, Data.size() - Half))
            Out.Error = File.Error();
    }
    if (Commit) {
        // Called even after a failed Write, and then expected to give the same error again. A
        // different message is appended, so that the comparison with the case's error fails.
        const std::string Committed = File.Commit();
        if (Out.Error.empty())
            Out.Error = Committed;
        else if (Committed != Out.Error)
            Out.Error += " | then Commit says: " + Committed;
    }
}

// Waits for a whole line, which is how the parent learns that the child has reached its halfway
// point. An end of file also ends it, with what came so far.
std::string ReadLine(int File)
{
    std::string Line;
    char Byte;
    while (::read(File, &Byte, 1) == 1 && Byte != '\n')
        Line += Byte;
    return Line;
}

// The length goes first, as in "5:hello", so the text may be empty or hold colons and line ends.
void Send(std::string& To, const std::string& Text)
{
    To += std::to_string(Text.size()) + ':' + Text;
}

// Takes the string at At and moves At past it. In "0:5:hello" the first call returns "" and sets
// At to 2, the second returns "hello" and sets it to 9. With nothing left it returns "", as for
// the error after a report that holds just a reason to skip.
std::string Receive(const std::string& From, std::size_t& At)
{
    const std::size_t Colon = From.find(':', At);
    if (Colon == std::string::npos)
        return {};
    const std::size_t Length = std::stoul(From.substr(At, Colon - At));
    At = Colon + 1 + Length;
    return From.substr(Colon + 1, Length);
}

// Writes Path in the case's way and gathers what the test compares. Named is used just to choose
// the signal; the kind of temporary is already set for the process, and forked children inherit
// it.
Outcome RunCase(const FileCase& C, bool Named, const std::string& Path, const fs::path& Folder)
{
    Outcome Out;
    const std::string Data = C.Bytes != 0 ? std::string(C.Bytes, 'x') : Picture;
    switch (C.How) {
    case Way::Commit:
    case Way::Abandon: {
        std::thread Reader;
        if (C.Fifo)
            Reader = std::thread([&] {
                // Run in a thread because the two ends of a FIFO have to meet: this open waits
                // until the other side opens it for writing.
                const int File = ::open((Folder / C.Fifo).c_str(), O_RDONLY | O_CLOEXEC);
                Out.Seen = ReadAll(File);
                ::close(File);
            });
        WriteHere(Path, Data, C.How == Way::Commit, Folder, Out);
        if (Reader.joinable()) {
            // A reader still waiting for a writer is let go.
            if (!Out.Opened)
                ::close(::open((Folder / C.Fifo).c_str(), O_WRONLY | O_CLOEXEC));
            // Joined before Out is used again: the thread fills Out.Seen while WriteHere fills the
            // other members.
            Reader.join();
        }
        break;
    }
    case Way::StandardOutput:
    case Way::ClosedStandardOutput: {
        int Ends[2];
        EXPECT_EQ(::pipe2(Ends, O_CLOEXEC), 0);
        // With the read end closed before the write, writing fails with EPIPE instead of filling
        // the pipe.
        if (C.How == Way::ClosedStandardOutput)
            ::close(Ends[0]);
        // Text already buffered for the real standard output must leave now, or it could end up in
        // the pipe among the picture's bytes.
        std::fflush(stdout);
        // Kept so that the real standard output can be put back. Restoring it also closes the
        // pipe's last write end, without which the ReadAll below would wait for ever.
        const int Saved = ::dup(STDOUT_FILENO);
        ::dup2(Ends[1], STDOUT_FILENO);
        ::close(Ends[1]);
        WriteHere(Path, Data, true, Folder, Out);
        ::dup2(Saved, STDOUT_FILENO);
        ::close(Saved);
        if (C.How == Way::StandardOutput) {
            // Read only after the write is over, which works because the 15 bytes of the picture
            // fit in the pipe's buffer.
            Out.Seen = ReadAll(Ends[0]);
            ::close(Ends[0]);
        }
        break;
    }
    case Way::Killed: {
        // The child reports once half is written, then waits to be killed.
        int Ends[2];
        EXPECT_EQ(::pipe2(Ends, O_CLOEXEC), 0);
        // Flushed before the fork, so that the child does not start with a copy of unwritten
        // output.
        std::fflush(nullptr);
        const pid_t Child = ::fork();
        if (Child == 0) {
            OutputFile File;
            std::string Error = File.Open(Path);
            if (Error.empty() && !File.Write(Data.data(), Data.size() / 2))
                Error = File.Error();
            // An empty line says that half is written; otherwise the line is the error. The child
            // then stays alive with its file open.
            WriteAll(Ends[1], Error + '\n');
            // Only a handled signal that did not end the process gets past this.
            ::pause();
            ::_exit(3);
        }
        ::close(Ends[1]);
        // The parent's own write end is closed by now, so a child that dies without reporting
        // gives an end of file here instead of an endless wait.
        Out.Error = ReadLine(Ends[0]);
        ::close(Ends[0]);
        if (Out.Error.empty()) {
            Out.Opened = Out.HalfWritten = true;
            Out.During = Describe(Folder, &Out.Temporaries);
        }
        // SIGKILL cannot be caught, so it is sent where the temporary has no name and vanishes
        // with its last descriptor. A named one has to be removed by a handler, which SIGTERM lets
        // run.
        const int Signal = Named ? SIGTERM : SIGKILL;
        ::kill(Child, Signal);
        int Status = 0;
        ::waitpid(Child, &Status, 0);
        // A handler that cleaned up must still let the process end by the same signal, as an
        // ordinary exit would hide the cause from whoever waits for it.
        if (!WIFSIGNALED(Status) || WTERMSIG(Status) != Signal)
            Out.Error += "the child did not end by signal " + std::to_string(Signal);
        break;
    }
    case Way::FullDisk: {
        // The tmpfs is mounted in the child's own mount namespace, where the
        // child also looks at the folder; it goes with the child.
        int Ends[2];
        EXPECT_EQ(::pipe2(Ends, O_CLOEXEC), 0);
        std::fflush(nullptr);
        const pid_t Child = ::fork();
        if (Child == 0) {
            std::string Report;
            // Needs privileges; a refusal skips the case. Making the mounts private all the way
            // down from "/" comes before the new mount, or the tmpfs could spread back to the
            // parent's namespace.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", (Folder / "disk").c_str(), "tmpfs", 0, "size=64k") != 0) {
                Send(Report, std::string("cannot mount a small tmpfs: ") + std::strerror(errno));
            } else {
                Outcome Inner;
                WriteHere(Path, Data, true, Folder, Inner);
                // The empty first string means that nothing is to be skipped. The error and then
                // the folder's lines follow, and the parent reads them in that order.
                Send(Report, "");
                Send(Report, Inner.Error);
                for (const std::string& Line : Describe(Folder))
                    Send(Report, Line);
            }
            WriteAll(Ends[1], Report);
            ::_exit(0);
        }
        ::close(Ends[1]);
        // Read to its end before waitpid: a child blocked on a full pipe could never exit.
        const std::string Report = ReadAll(Ends[0]);
        ::close(Ends[0]);
        int Status = 0;
        ::waitpid(Child, &Status, 0);
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "status " << Status;
        std::size_t At = 0;
        Out.Skip = Receive(Report, At);
        Out.Error = Receive(Report, At);
        while (At < Report.size())
            Out.After.push_back(Receive(Report, At));
        // Returns with the child's listing, since one made below, in the parent's namespace, would
        // not show the tmpfs. HalfWritten stays false, so the test makes no comparison of the
        // halfway state.
        return Out;
    }
    }
    Out.After = Describe(Folder);
    return Out;
}

// --- the tests -----------------------------------------------------------------

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        // mkdtemp writes the folder's name over the X's in this buffer. If it fails, FPath stays
        // empty, which the tests can check and the destructor honours.
        std::string Template = (fs::temp_directory_path() / "ostrival-output-XXXXXX").string();
        if (::mkdtemp(Template.data()))
            FPath = Template;
    }
    ~TemporaryFolder()
    {
        if (!FPath.empty())
            fs::remove_all(FPath);
    }
    const fs::path& Path() const { return FPath; }

private:
    fs::path FPath;
};

// A case's fresh folder under the umask 022; afterwards the unnamed
// temporaries are the writer's way again.
template <class TParam>
class InFolder : public ::testing::TestWithParam<TParam> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Folder.Path().empty());
        // Holds the umask to go back to. The one set here makes the modes in the tables
        // independent of the user's own.
        FUmask = ::umask(022);
    }
    void TearDown() override
    {
        // Undone here instead of in the test body, because a body can return early through an
        // ASSERT or a skip.
        OutputFile::UseNamedTemporaryForTesting(false);
        ::umask(FUmask);
    }

    TemporaryFolder Folder;

private:
    mode_t FUmask = 0;
};

// Each case with the unnamed temporary and with the named one of file
// systems without O_TMPFILE.
class OutputFileCases : public InFolder<std::tuple<FileCase, bool>> {};

TEST_P(OutputFileCases, LeaveTheFolderAsExpected)
{
    const auto& [C, Named] = GetParam();
    OutputFile::UseNamedTemporaryForTesting(Named);
    std::string Skip;
    const std::string Path = C.Arrange(Folder.Path(), Skip);
    if (!Skip.empty())
        GTEST_SKIP() << Skip;
    // Taken after Arrange, so it includes the old files, links and devices that must still look
    // the same halfway through.
    const std::vector<std::string> Before = Describe(Folder.Path());

    // "-" must not become a name inside the folder. An absolute path such as /dev/stdout needs no
    // exception, as joining it to a folder gives the absolute path itself.
    const Outcome Out = RunCase(C, Named, Path == "-" ? Path : (Folder.Path() / Path).string(), Folder.Path());
    if (!Out.Skip.empty())
        GTEST_SKIP() << Out.Skip;

    EXPECT_EQ(Out.Error, C.Error);
    if (Out.HalfWritten) {
        EXPECT_EQ(Out.During, Before) << "while half is written";
        // An unnamed temporary has no entry in the folder, so none is counted. A named one shows
        // up once, unless the case writes in place.
        EXPECT_EQ(Out.Temporaries, Named && C.ViaTemporary ? 1 : 0) << "temporaries while half is written";
    }
    // Temporaries are not filtered from this listing, so one left behind would appear as an extra
    // line.
    EXPECT_EQ(Out.After, C.After);
    if (C.Fifo || C.How == Way::StandardOutput) {
        EXPECT_EQ(Out.Seen, Picture);
    }
}

// Runs the table twice and builds names such as NewFile_Unnamed and NewFile_NamedTemporary. They
// must be unique and free of characters other than letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, OutputFileCases, ::testing::Combine(::testing::ValuesIn(FileCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<OutputFileCases::ParamType>& Info) {
                             return std::string(std::get<0>(Info.param).Name) +
                                    (std::get<1>(Info.param) ? "_NamedTemporary" : "_Unnamed");
                         });

TEST(SameOutputFile, ComparesWhatThePathsLeadTo)
{
    TemporaryFolder Folder;
    ASSERT_FALSE(Folder.Path().empty());
    Put(Folder.Path() / "a", "a", 0644);
    Put(Folder.Path() / "b", "b", 0644);
    fs::create_symlink("a", Folder.Path() / "link");
    fs::create_symlink("new.ppm", Folder.Path() / "later");
    fs::create_directory(Folder.Path() / "sub");

    struct Pair {
        const char* A;
        const char* B;
        bool Same;
    };
    const Pair Pairs[] = {
        {"a", "a", true},
        {"link", "a", true},
        {"./a", "a", true},
        {"sub/../a", "a", true},
        {"a", "b", false},
        {"new.ppm", "./new.ppm", true},
        {"later", "new.ppm", true},  // a dangling link and the name it will create
        {"new.ppm", "other.ppm", false},
        {"new.ppm", "sub/new.ppm", false},
        {"a", "sub/a", false},
        {"-", "-", true},
    };
    const fs::path Was = fs::current_path();
    // The pairs are relative paths, so they are looked up from the test's folder. The checks in
    // the loop are EXPECTs, which do not return, so the old working directory is restored after a
    // mismatch too.
    fs::current_path(Folder.Path());
    for (const Pair& P : Pairs) {
        SCOPED_TRACE(std::string(P.A) + " and " + P.B);
        EXPECT_EQ(SameOutputFile(P.A, P.B), P.Same);
        // The answer must not depend on the order of the two paths.
        EXPECT_EQ(SameOutputFile(P.B, P.A), P.Same);
    }
    fs::current_path(Was);
}

} // namespace

// --- several files of one run --------------------------------------------------

namespace {

struct TogetherCase {
    const char* Name;
    std::vector<std::pair<std::string, bool>> Files;  // each file's name, and whether it is there before
    int FailAt;                                       // the file whose name turns into a folder; -1: none
    std::vector<std::string> After;
};

void PrintTo(const TogetherCase& C, std::ostream* Os)
{
    *Os << C.Name;
}

// A failure has to undo what went before it. Where a file existed its old bytes are expected back;
// where none did, as for a.ppm in the middle case, the name is expected to be gone. The failing
// name is listed as the folder the test itself put there.
const TogetherCase TogetherCases[] = {
    {"AllPlaced", {{"a.ppm", true}, {"b.ppm", false}, {"c.ppm", true}}, -1,
     {"a.ppm file 0644 'the new picture'", "b.ppm file 0644 'the new picture'", "c.ppm file 0644 'the new picture'"}},
    {"LastFailsOldFilesComeBack", {{"a.ppm", true}, {"b.ppm", true}, {"c.ppm", false}}, 2,
     {"a.ppm file 0644 'old picture'", "b.ppm file 0644 'old picture'", "c.ppm dir"}},
    {"MiddleFailsNewNameRemoved", {{"a.ppm", false}, {"b.ppm", true}, {"c.ppm", true}}, 1,
     {"b.ppm dir", "c.ppm file 0644 'old picture'"}},
    {"FirstFailsNothingPlaced", {{"a.ppm", true}, {"b.ppm", false}}, 0, {"a.ppm dir"}},
};

class CommitTogetherCases : public InFolder<std::tuple<TogetherCase, bool>> {};

TEST_P(CommitTogetherCases, PlaceEveryFileOrNone)
{
    const auto& [C, Named] = GetParam();
    OutputFile::UseNamedTemporaryForTesting(Named);
    // Given its full size at once, so the addresses collected in Pointers stay valid.
    std::vector<OutputFile> Files(C.Files.size());
    std::vector<OutputFile*> Pointers;
    for (std::size_t i = 0; i < C.Files.size(); ++i) {
        const fs::path Path = Folder.Path() / C.Files[i].first;
        if (C.Files[i].second)
            Put(Path, OldPicture, 0644);
        ASSERT_EQ(Files[i].Open(Path.string()), "");
        ASSERT_TRUE(Files[i].Write(Picture.data(), Picture.size()));
        Pointers.push_back(&Files[i]);
    }
    if (C.FailAt >= 0) {
        // A folder in the way of the file's name makes its rename fail.
        const fs::path Path = Folder.Path() / C.Files[std::size_t(C.FailAt)].first;
        // Swapped in after Open succeeded, since Open refuses a folder by itself and the failure
        // is wanted at the commit. The remove does nothing for a file that was not there before.
        fs::remove(Path);
        fs::create_directory(Path);
    }
    std::string Error;
    const std::size_t Failed = CommitTogether(Pointers, Error);
    if (C.FailAt < 0) {
        // Success is told by an index one past the last file, failure by the index of the file
        // that failed.
        EXPECT_EQ(Failed, C.Files.size());
        EXPECT_EQ(Error, "");
    } else {
        EXPECT_EQ(Failed, std::size_t(C.FailAt));
        EXPECT_EQ(Error, "Is a directory");
    }
    EXPECT_EQ(Describe(Folder.Path()), C.After);
}

INSTANTIATE_TEST_SUITE_P(, CommitTogetherCases,
                         ::testing::Combine(::testing::ValuesIn(TogetherCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<CommitTogetherCases::ParamType>& Info) {
                             return std::string(std::get<0>(Info.param).Name) +
                                    (std::get<1>(Info.param) ? "_NamedTemporary" : "_Unnamed");
                         });

// --- descriptors written in place ----------------------------------------------

struct DescriptorCase {
    const char* Name;
    int Flags;          // how the descriptor is opened on a file holding the old picture
    bool Deleted;       // the file is removed while the descriptor stays open
    const char* Path;   // the name written to; %d: the descriptor
    const char* Error;  // what Open says
    const char* Holds;  // the file's bytes afterwards
};

void PrintTo(const DescriptorCase& C, std::ostream* Os)
{
    *Os << C.Name;
}

// With O_APPEND the picture follows the old bytes; with O_TRUNC the file is emptied first and
// holds the picture alone. The last row has no %d, so its name stays as written and the descriptor
// that was opened is left untouched.
const DescriptorCase DescriptorCases[] = {
    {"AppendedThroughDevFd", O_WRONLY | O_APPEND, false, "/dev/fd/%d", "", "old picturethe new picture"},
    {"AppendedThroughProcSelf", O_WRONLY | O_APPEND, false, "/proc/self/fd/%d", "", "old picturethe new picture"},
    {"WrittenAtItsOffset", O_WRONLY | O_TRUNC, false, "/dev/fd/%d", "", "the new picture"},
    {"DeletedFile", O_WRONLY | O_TRUNC, true, "/dev/fd/%d", "", "the new picture"},
    {"ReadOnlyDescriptor", O_RDONLY, false, "/dev/fd/%d", "Bad file descriptor", "old picture"},
    {"ClosedDescriptor", O_RDONLY, false, "/dev/fd/999", "Bad file descriptor", "old picture"},
};

class DescriptorTargets : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorTargets, AreWrittenInPlaceNeverReplaced)
{
    const DescriptorCase& C = GetParam();
    TemporaryFolder Folder;
    const fs::path Path = Folder.Path() / "log.txt";
    Put(Path, OldPicture, 0644);
    const int Descriptor = ::open(Path.c_str(), C.Flags | O_CLOEXEC);
    ASSERT_GE(Descriptor, 0);
    if (C.Deleted) {
        // The file lives on while the descriptor is open, though no name in the folder leads to it
        // any more.
        ASSERT_EQ(::unlink(Path.c_str()), 0);
    }
    char Name[64];
    std::snprintf(Name, sizeof Name, C.Path, Descriptor);
    {
        // In a scope of its own, so that the checks below also cover the destructor: it must not
        // close the caller's descriptor.
        OutputFile File;
        EXPECT_EQ(File.Open(Name), C.Error);
        if (*C.Error == '\0') {
            EXPECT_TRUE(File.InPlace());
            EXPECT_TRUE(File.Write(Picture.data(), Picture.size()));
            EXPECT_EQ(File.Commit(), "");
        }
    }
    // The descriptor is still open, and nothing else is in the folder.
    EXPECT_GE(::fcntl(Descriptor, F_GETFD), 0);
    // Counts whatever is in the folder, so a temporary left there would make it one too many.
    EXPECT_EQ(Describe(Folder.Path()).size(), C.Deleted ? 0u : 1u);
    // Opened anew through /proc, which gives a reader with its own offset at the start even if
    // Descriptor is write-only, and reaches the deleted file too.
    const int Reader = ::open(("/proc/self/fd/" + std::to_string(Descriptor)).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(Reader, 0);
    EXPECT_EQ(ReadAll(Reader), C.Holds);
    ::close(Reader);
    ::close(Descriptor);
}

INSTANTIATE_TEST_SUITE_P(, DescriptorTargets, ::testing::ValuesIn(DescriptorCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(WritesInto, FindsAnInputThroughAnyName)
{
    TemporaryFolder Folder;
    ASSERT_FALSE(Folder.Path().empty());
    Put(Folder.Path() / "photo.png", "a", 0644);
    Put(Folder.Path() / "other.png", "b", 0644);
    fs::create_symlink("photo.png", Folder.Path() / "link.png");
    fs::create_directory(Folder.Path() / "sub");
    // Gives the photo a second name under /proc, for the pairs that reach it through a descriptor.
    const int Open = ::open((Folder.Path() / "photo.png").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(Open, 0);
    const std::string ThroughProc = "/proc/self/fd/" + std::to_string(Open);

    struct Pair {
        std::string Output;
        std::string Input;
        bool Into;
    };
    // The first two false rows pair the photo with a different file and with a name that does not
    // exist yet; the third has a missing input.
    const Pair Pairs[] = {
        {"photo.png", "photo.png", true},
        {"link.png", "photo.png", true},
        {"photo.png", "link.png", true},
        {"sub/../photo.png", "./photo.png", true},
        {ThroughProc, "photo.png", true},
        {"photo.png", ThroughProc, true},
        {"other.png", "photo.png", false},
        {"new.png", "photo.png", false},
        {"photo.png", "missing.png", false},
        {"/dev/null", "/dev/null", false},  // a device is written in place, not replaced
    };
    const fs::path Was = fs::current_path();
    fs::current_path(Folder.Path());
    for (const Pair& P : Pairs) {
        SCOPED_TRACE(P.Output + " over " + P.Input);
        // Checked in one order: the first argument is the output and the second the input.
        EXPECT_EQ(WritesInto(P.Output, P.Input), P.Into);
    }
    fs::current_path(Was);
    ::close(Open);
}

} // namespace

namespace {

// Every signal that ends the process by default removes a named temporary
// on its way: the old file stays and nothing else is left.
class EndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignal, LeavesTheOldFileAndNoNamedTemporary)
{
    TemporaryFolder Folder;
    const fs::path Path = Folder.Path() / "picture.ppm";
    Put(Path, OldPicture, 0644);
    int Ends[2];
    ASSERT_EQ(::pipe2(Ends, O_CLOEXEC), 0);
    std::fflush(nullptr);
    const pid_t Child = ::fork();
    if (Child == 0) {
        // Set in the child alone, so the parent's choice stays as it was and needs no reset.
        OutputFile::UseNamedTemporaryForTesting(true);
        OutputFile File;
        std::string Error = File.Open(Path.string());
        if (Error.empty() && !File.Write(Picture.data(), Picture.size()))
            Error = File.Error();
        WriteAll(Ends[1], Error + '\n');
        ::pause();
        ::_exit(3);
    }
    ::close(Ends[1]);
    // Waits until the child has written its bytes without an error; the signal must not come
    // before the temporary exists.
    EXPECT_EQ(ReadLine(Ends[0]), "");
    ::close(Ends[0]);
    int Temporaries = 0;
    Describe(Folder.Path(), &Temporaries);
    // Shows that there was a temporary to remove, without which the last check would prove
    // nothing.
    EXPECT_EQ(Temporaries, 1) << "while writing";
    ::kill(Child, GetParam());
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    // The cleaning up must not swallow the signal: the parent still has to see it as the cause of
    // death.
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == GetParam()) << "status " << Status;
    // Listed without a counter, so a surviving temporary would be an extra line and fail the
    // comparison.
    EXPECT_EQ(Describe(Folder.Path()), std::vector<std::string>{"picture.ppm file 0644 'old picture'"});
}

// SIGKILL is absent because no handler can run for it. SIGRTMIN + 2 stands for the real-time
// signals, which also end a process by default.
INSTANTIATE_TEST_SUITE_P(, EndingSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                                           SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF, SIGRTMIN + 2),
                         [](const auto& Info) {
                             // Gives "TERM" for SIGTERM but null for a real-time signal, whose
                             // test is named by its distance from SIGRTMIN: RT2.
                             const char* Name = sigabbrev_np(Info.param);
                             return Name ? std::string(Name) : "RT" + std::to_string(Info.param - SIGRTMIN);
                         });

} // namespace
