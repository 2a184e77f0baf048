// The program run as a hostile user would run it, each case a whole process
// started by a shell in a folder of its own: what it answers (exit status and
// the one line on standard error) and what the folder holds before and after,
// every file by its bytes. A run changes no file unless all of it succeeds,
// never writes into its own inputs, writes standard output and /dev/fd/N in
// place, and ends with one line, never an abort.
#include "common/ProgramRun.h"
#include "common/RedrawFacts.h"
#include "common/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder's regular files and links by name (in sub-folders too), each as its
// kind, size and a hash of its bytes.
std::map<std::string, std::string> Contents(const std::string& Folder)
{
    std::map<std::string, std::string> Files;
    std::error_code Error;
    for (auto It = fs::recursive_directory_iterator(Folder, Error); It != fs::recursive_directory_iterator();
         It.increment(Error)) {
        const std::string Name = It->path().lexically_relative(Folder).string();
        const fs::file_type Type = fs::symlink_status(It->path(), Error).type();
        if (Type == fs::file_type::symlink) {
            Files[Name] = "link to " + fs::read_symlink(It->path(), Error).string();
        } else if (Type == fs::file_type::regular) {
            std::ifstream In(It->path(), std::ios::binary);
            std::uint64_t Hash = 14695981039346656037ULL;  // FNV-1a
            std::uint64_t Size = 0;
            for (char c; In.get(c); ++Size)
                Hash = (Hash ^ std::uint8_t(c)) * 1099511628211ULL;
            Files[Name] = std::to_string(Size) + " bytes, " + std::to_string(Hash);
        } else if (Type == fs::file_type::directory) {
            Files[Name] = "folder";
        } else {
            Files[Name] = "other";
        }
    }
    return Files;
}

// What the setting-up of the cases uses: a small photograph, a points file,
// and a CSV that is not one.
const char* const Fixtures = R"(
    "$OSTRIVAL" --size 32 --save photo.png 2>/dev/null
    printf 'x,y,label\n0.3,0.3,a\n0.4,0.35,b\n' > pts.csv
    printf 'x,y\n0.3,O.3\n' > bad.csv
)";

struct HostileCase {
    const char* Name;
    const char* Setup;    // shell commands run in the folder first; "exit 77" skips the case
    const char* Command;  // the run, as a shell command; $OSTRIVAL is the program, $CORPUS the fuzzing seeds,
                          // $POINTS_LINES the lines of the default points CSV
    int ExitCode;
    const char* Says;  // in the one line on standard error ("": nothing there)
    std::vector<std::string> Changed;  // the files that may differ afterwards (new, changed or gone)
    const char* Check = "";            // a shell test of the folder afterwards, which must succeed
};

void PrintTo(const HostileCase& c, std::ostream* Out) { *Out << c.Name; }

ProgramRun Shell(const std::string& Script, const std::string& Folder)
{
    ProgramOptions Options;
    Options.WorkingFolder = Folder;
    Options.Environment = {std::string("OSTRIVAL=") + OSTRIVAL_PROGRAM, std::string("CORPUS=") + OSTRIVAL_CORPUS,
                           "POINTS_LINES=" + std::to_string(RedrawFacts::DefaultCsvLines)};
    return RunProgram("bash", {"-c", Script}, Options);
}

class HostileRun : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileRun, AnswersOnOneLineAndChangesOnlyWhatItMay)
{
    const HostileCase& c = GetParam();
    TemporaryFolder Folder;
    const ProgramRun Setup = Shell(std::string(Fixtures) + c.Setup, Folder.Path());
    if (Setup.ExitCode == 77)
        GTEST_SKIP() << Setup.Err;
    ASSERT_EQ(Setup.ExitCode, 0) << Setup.Err;
    const std::map<std::string, std::string> Before = Contents(Folder.Path());

    const ProgramRun Run = Shell(c.Command, Folder.Path());
    EXPECT_EQ(Run.ExitCode, c.ExitCode) << Run.Err;
    if (*c.Says) {
        EXPECT_EQ(Lines(Run.Err).size(), 1u) << Run.Err;
        EXPECT_TRUE(Run.Err.starts_with("ostrival: ")) << Run.Err;
        EXPECT_NE(Run.Err.find(c.Says), std::string::npos) << Run.Err;
    } else {
        EXPECT_EQ(Run.Err, "");
    }

    std::map<std::string, std::string> After = Contents(Folder.Path());
    std::map<std::string, std::string> Kept = Before;
    for (const std::string& Name : c.Changed) {
        After.erase(Name);
        Kept.erase(Name);
    }
    EXPECT_EQ(After, Kept) << "files changed that the case does not allow";
    if (*c.Check) {
        const ProgramRun Check = Shell(c.Check, Folder.Path());
        EXPECT_EQ(Check.ExitCode, 0) << "the check failed: " << c.Check << "\n" << Check.Out << Check.Err;
    }
}

// (The CSV of the default redraw is a heading and 12,919 points.)
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileRun,
    testing::Values(
        // Standard output and /dev/fd/N are written in place, whatever they lead to.
        HostileCase{"DevStdoutAppendsToTheFileItLeadsTo", "printf 'IMPORTANT\\n' > log.csv",
                    R"sh("$OSTRIVAL" --points /dev/stdout >> log.csv)sh", 0, "", {"log.csv"},
                    R"sh([ "$(head -n 1 log.csv)" = IMPORTANT ] && [ "$(sed -n 2p log.csv)" = x,y,color ] &&
                       [ "$(wc -l < log.csv)" = $((POINTS_LINES + 1)) ])sh"},
        HostileCase{"CoverageAndDataShareStandardOutput", "",
                    R"sh("$OSTRIVAL" --gamut srgb --coverage --data /dev/stdout > both.txt)sh", 0, "", {"both.txt"},
                    R"sh(head -n 1 both.txt | grep -q '^gamut,area_xy' && grep -q '"gamuts"' both.txt)sh"},
        HostileCase{"DeletedFileBehindADescriptor", "",
                    R"sh(exec 7> d.txt; rm d.txt; "$OSTRIVAL" --points /dev/fd/7 &&
                       [ "$(wc -l < /proc/self/fd/7)" = "$POINTS_LINES" ])sh",
                    0, "", {}},
        HostileCase{"ProcSelfFdTruncatedByTheShell", "printf 'OLD\\n' > out.csv",
                    R"sh("$OSTRIVAL" --points /proc/self/fd/1 1> out.csv)sh", 0, "", {"out.csv"},
                    R"sh([ "$(head -n 1 out.csv)" = x,y,color ] && [ "$(wc -l < out.csv)" = "$POINTS_LINES" ])sh"},
        // No output may name an input, through any path.
        HostileCase{"SaveOverTheImage", "", R"sh("$OSTRIVAL" --image photo.png --save photo.png)sh", 2,
                    "photo.png: --save names the input of --image photo.png", {}},
        HostileCase{"PointsOverThePointsRead", "", R"sh("$OSTRIVAL" --points-in pts.csv --save x.png --points pts.csv)sh", 2,
                    "--points names the input of --points-in", {}},
        HostileCase{"DataOverTheImageThroughALink", "ln -s photo.png alias.json",
                    R"sh("$OSTRIVAL" --image photo.png --data alias.json)sh", 2, "--data names the input", {}},
        HostileCase{"DataOverTheImageThroughStandardOutput", "",
                    R"sh("$OSTRIVAL" --image photo.png --data /dev/stdout >> photo.png)sh", 2, "names the input", {}},
        HostileCase{"SaveOverTheImageThroughProc", "",
                    R"sh("$OSTRIVAL" --image /proc/self/cwd/photo.png --save "$PWD/./photo.png")sh", 2,
                    "names the input", {}},
        // Links are followed by the kernel, with its protections: root does not
        // follow another user's link in a shared sticky folder.
        HostileCase{"AnotherUsersLinkInAStickyFolder",
                    R"sh([ "$(id -u)" = 0 ] && [ "$(cat /proc/sys/fs/protected_symlinks)" = 1 ] ||
                           { echo "needs root and fs.protected_symlinks = 1" >&2; exit 77; }
                         mkdir -m 1777 shared; printf 'OLD\n' > target.png
                         ln -s ../target.png shared/link.png; ln -s ../new.png shared/dangling.png
                         chown -h 1234:1234 shared/link.png shared/dangling.png)sh",
                    R"sh("$OSTRIVAL" --save shared/link.png --points shared/dangling.png)sh", 1,
                    "shared/link.png: Permission denied", {}},
        // A failed run leaves every earlier file as it was.
        HostileCase{"MissingFolderForDataKeepsThePicture", "printf 'OLD\\n' > keep.png",
                    R"sh("$OSTRIVAL" --save keep.png --data /nonexistent/d.json)sh", 1,
                    "/nonexistent/d.json: No such file or directory", {}},
        HostileCase{"BadInputKeepsEveryOutput", "printf 'OLD\\n' > keep.png; printf 'OLD\\n' > keep.json",
                    R"sh("$OSTRIVAL" --save keep.png --data keep.json --points-in bad.csv)sh", 1,
                    "bad.csv: line 2", {}},
        HostileCase{"FailedStandardOutputKeepsThePicture", "printf 'OLD\\n' > keep.png",
                    R"sh("$OSTRIVAL" --save keep.png --gamut srgb --coverage > /dev/full)sh", 1, "standard output", {}},
        HostileCase{"AllOutputsTogether", "printf 'OLD\\n' > a.png; printf 'OLD\\n' > a.json",
                    R"sh("$OSTRIVAL" --size 64 --save a.png --data a.json --points a.csv)sh", 0, "",
                    {"a.png", "a.json", "a.csv"},
                    R"sh([ "$(head -c 4 a.png | tail -c 3)" = PNG ] && grep -q '"plane"' a.json &&
                       [ "$(wc -l < a.csv)" = "$POINTS_LINES" ])sh"},
        // Values that would draw nonsense, or numbers for no colour, are refused.
        HostileCase{"WhiteOnAPrimarysCorner", "",
                    R"sh("$OSTRIVAL" --white 0.6399999,0.33 --save x.png --data x.json)sh", 2,
                    "--white: the white point is too near a side of the triangle of the primaries", {}},
        HostileCase{"InspectBeyondXPlusYOne", "", R"sh("$OSTRIVAL" --inspect 0.6,0.5)sh", 2,
                    "is not a chromaticity (x + y > 1)", {}},
        // What is written is UTF-8, whatever the names it holds.
        HostileCase{"FileNameNotUtf8", "cp pts.csv \"$(printf 'p\\377.csv')\"",
                    R"sh("$OSTRIVAL" --points-in "$(printf 'p\377.csv')" --data d.json)sh", 0, "", {"d.json"},
                    R"sh(iconv -f UTF-8 -t UTF-8 d.json > /dev/null && grep -q "$(printf 'p\357\277\275.csv')" d.json)sh"},
        // Damaged or endless pictures and profiles are refused for what is wrong with them.
        HostileCase{"PngWithACutShortProfile", "",
                    R"sh("$OSTRIVAL" --image "$CORPUS/image/rgb8-iccp-cut-short.png" --save x.png)sh", 1,
                    "byte 81: iCCP: the compressed profile is cut short", {}},
        HostileCase{"EndlessStreamAsAnImage", "", R"sh("$OSTRIVAL" --image /dev/zero --save x.png)sh", 1,
                    "/dev/zero: not a PNG, JPEG or TIFF file", {}},
        HostileCase{"ProfileWithATagPastItsEnd", "",
                    R"sh("$OSTRIVAL" --icc "$CORPUS/icc/tag-past-end.icc" --coverage --save x.png)sh", 1,
                    "tag 'rXYZ' at byte 300 runs past the end of the profile (312 bytes)", {}},
        HostileCase{"ProfileWithOverlappingTags", "",
                    R"sh("$OSTRIVAL" --icc "$CORPUS/icc/overlapping-tags.icc" --data x.json)sh", 1,
                    "tags 'rXYZ' (bytes 236 to 255) and 'gXYZ' (bytes 246 to 265) overlap", {}},
        HostileCase{"ProfileDescriptionsAsUtf8", "",
                    R"sh("$OSTRIVAL" --icc "$CORPUS/icc/shared-curves-latin1-desc.icc" \
                                    --icc "$CORPUS/icc/mluc-cjk-desc.icc" --coverage > c.csv)sh",
                    0, "", {"c.csv"},
                    R"sh(iconv -f UTF-8 -t UTF-8 c.csv > /dev/null && grep -q '^Café,' c.csv && grep -q '^中' c.csv)sh"},
        // No display: one line, not Qt's abort.
        HostileCase{"WindowWithoutADisplay", "",
                    R"sh(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$OSTRIVAL")sh", 1,
                    "no display could be opened", {}},
        // Settings files: written alone, never over an input, read back to the
        // same picture; a fault names the file and line and changes nothing.
        HostileCase{"WriteSettingsWritesOnlyTheFile", "",
                    R"sh("$OSTRIVAL" --plane upvp --gamut srgb,bt2020 --fine --save x.png --write-settings f.toml)sh",
                    0, "", {"f.toml"},
                    R"sh([ ! -e x.png ] && grep -qx 'plane = "upvp"' f.toml && grep -qx 'save = "x.png"' f.toml)sh"},
        HostileCase{"SettingsFileDrawsAsTheCommandLine",
                    "\"$OSTRIVAL\" --plane uv --fine --gamut srgb --size 64 --save typed.png && "
                    "printf 'plane = \"uv\"\\nfine = true\\ngamut = [\"srgb\"]\\n' > f.toml",
                    R"sh("$OSTRIVAL" --settings f.toml --size 64 --save read.png)sh", 0, "", {"read.png"},
                    "cmp typed.png read.png"},
        HostileCase{"WriteSettingsOverItsOwnSettings", "printf 'plane = \"uv\"\\n' > f.toml",
                    R"sh("$OSTRIVAL" --settings f.toml --fine --write-settings ./f.toml)sh", 2,
                    "./f.toml: --write-settings names the input of --settings f.toml", {}},
        HostileCase{"SaveOverTheSettingsFile", "printf 'plane = \"uv\"\\n' > f.png",
                    R"sh("$OSTRIVAL" --settings f.png --save f.png)sh", 2,
                    "f.png: --save names the input of --settings f.png", {}},
        HostileCase{"SettingsFileFaultNamesItsLine", "printf 'plane = \"uv\"\\n\\nsize = 5\\n' > f.toml",
                    R"sh("$OSTRIVAL" --settings f.toml --save x.png)sh", 2,
                    "f.toml: line 3: --size 5: give a whole number of pixels from 16 to 8192", {}},
        HostileCase{"SettingsFromADirectory", "mkdir d",
                    R"sh("$OSTRIVAL" --settings d --save x.png)sh", 2, "d: ", {}},
        HostileCase{"WriteSettingsOfANameNotUtf8", "",
                    R"sh("$OSTRIVAL" --save "$(printf 'caf\351.png')" --write-settings f.toml)sh", 2,
                    "--save caf\xe9.png: not UTF-8 text", {}},
        // Limits the system sets end the run with one line, not a signal.
        HostileCase{"FileSizeLimit", "printf 'OLD\\n' > big.ppm",
                    R"sh(ulimit -f 100; "$OSTRIVAL" --size 2048 --fine --save big.ppm)sh", 1,
                    "big.ppm: File too large", {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The README's commands under a table of memory limits: each either
// succeeds or says in one line that the memory ran out, with nothing
// written; none ends by a signal (std::bad_alloc once aborted the run). The
// limits are close together at the bottom, where the loader's own needs end:
// which of them a run fits in moves with every change of the program.
struct MemoryCase {
    const char* Command;
    std::vector<std::string> Writes;
};

void PrintTo(const MemoryCase& c, std::ostream* Out) { *Out << c.Command; }

class MemoryLimit : public testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryLimit, EndsWithOneLineAndNothingWrittenOrSucceeds)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any of these limits";
#endif
    bool SawRefusal = false;
    for (const int KiB : {20'000, 20'500, 21'000, 22'000, 24'000, 27'000, 30'000, 40'000, 60'000, 100'000, 200'000, 400'000}) {
        SCOPED_TRACE("ulimit -v " + std::to_string(KiB));
        TemporaryFolder Folder;
        ASSERT_EQ(Shell(Fixtures, Folder.Path()).ExitCode, 0);
        const std::map<std::string, std::string> Before = Contents(Folder.Path());
        const ProgramRun Run =
            Shell("ulimit -v " + std::to_string(KiB) + "; exec \"$OSTRIVAL\" " + GetParam().Command, Folder.Path());
        ASSERT_EQ(Run.Signal, 0);
        // The shell itself may not start under the smallest limits.
        if (Run.ExitCode == 127 || Run.ExitCode == 126 || (Run.ExitCode == 1 && Run.Err.find("ostrival") != 0))
            continue;
        std::map<std::string, std::string> After = Contents(Folder.Path());
        if (Run.ExitCode == 0) {
            for (const std::string& Name : GetParam().Writes)
                EXPECT_EQ(After.erase(Name), 1u) << Name;
            EXPECT_EQ(After, Before);
        } else {
            SawRefusal = true;
            EXPECT_EQ(Run.ExitCode, 1) << Run.Err;
            EXPECT_EQ(Lines(Run.Err).size(), 1u) << Run.Err;
            EXPECT_NE(Run.Err.find("not enough memory"), std::string::npos) << Run.Err;
            EXPECT_EQ(After, Before);
        }
    }
    EXPECT_TRUE(SawRefusal) << "no limit was small enough to refuse the run";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MemoryLimit,
    testing::Values(MemoryCase{"--save x.png", {"x.png"}},
                    MemoryCase{"--size 2048 --fine --outline --labels --save x.png --data x.json", {"x.png", "x.json"}},
                    MemoryCase{"--size 1024 --fine --planckian --isotherms --daylight --gamut srgb,bt2020 --save x.svg",
                               {"x.svg"}},
                    MemoryCase{"--points-in pts.csv --image photo.png --save x.pdf --points x.csv",
                               {"x.pdf", "x.csv"}}));

} // namespace
