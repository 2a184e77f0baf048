// The command line run as the built program: its exit statuses and messages,
// the gammas it cannot draw with, the picture formats it writes, and its
// answers to --help and --version.
#include "base/Utf8.h"
#include "common/ProgramRun.h"
#include "common/RedrawFacts.h"
#include "common/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

// The arguments with every "DIR" replaced by Folder.
std::vector<std::string> InFolder(std::vector<std::string> Arguments, const std::string& Folder)
{
    // The search starts again from the beginning after each replacement, so one argument may hold
    // several marks. It ends only because Folder itself does not contain "DIR". With /tmp/x as the
    // folder, "DIR/a.png" becomes "/tmp/x/a.png".
    for (std::string& Argument : Arguments)
        for (std::size_t At; (At = Argument.find("DIR")) != std::string::npos;)
            Argument.replace(At, 3, Folder);
    // Arguments was taken by value, so the shared parameter tables keep their marks and each test
    // puts in its own folder.
    return Arguments;
}

// Wraps the text in a vector of one and takes back its only element, so messages and arguments go
// through the same replacement and name the same paths.
std::string InFolder(std::string Text, const std::string& Folder) { return InFolder(std::vector{Text}, Folder)[0]; }

class GammaError : public testing::TestWithParam<RedrawFacts::GammaErrorCase> {};

TEST_P(GammaError, ExitsWithOneAndWritesNothing)
{
    TemporaryFolder Folder;
    // Both a picture and a CSV file are asked for, so that a gamma refused after either had been
    // written would leave an entry in the folder.
    const ProgramRun Run = RunOstrival(
        InFolder({"--gamma", GetParam().Gamma, "--fine", "--save", "DIR/chart.png", "--points", "DIR/points.csv"},
                 Folder.Path()));
    EXPECT_EQ(Run.ExitCode, 1);
    // The whole of standard error is compared, so a second line or a missing line end fails as
    // well.
    EXPECT_EQ(Run.Err, std::string("ostrival: ") + GetParam().Message + "\n");
    EXPECT_EQ(Run.Out, "");
    EXPECT_TRUE(Entries(Folder.Path()).empty());
}

// The cases come from the table in RedrawFacts, so a gamma added there is run here without a
// change to this file.
INSTANTIATE_TEST_SUITE_P(Gammas, GammaError, testing::ValuesIn(RedrawFacts::GammaErrors));

struct NotANumberCase {
    const char* Gamma;
    const char* Shown;  // as the warning echoes it
};

// Googletest finds this by its parameter type when it describes a case. It prints Shown and not
// Gamma, because the raw text of one case holds an escape byte that a terminal would act on.
void PrintTo(const NotANumberCase& c, std::ostream* Out) { *Out << c.Shown; }

class NotANumber : public testing::TestWithParam<NotANumberCase> {};

TEST_P(NotANumber, WarnsOnOneLineAndDrawsWithGammaOne)
{
    // The reference run: a plain gamma 1 with the points sent to standard output, where the run
    // under test can be compared with it byte for byte.
    const ProgramRun One = RunOstrival({"--gamma", "1", "--points", "-"});
    // Stops here if the reference failed, since comparing against its output would then prove
    // nothing.
    ASSERT_EQ(One.ExitCode, 0) << One.Err;
    const ProgramRun Run = RunOstrival({"--gamma", GetParam().Gamma, "--points", "-"});
    EXPECT_EQ(Run.ExitCode, 0);
    EXPECT_EQ(Run.Err, std::string("ostrival: warning: '") + GetParam().Shown +
                           "' is not a valid floating point value; drawing with gamma 1\n");
    EXPECT_EQ(Run.Out, One.Out);
    // Equal outputs could both be cut short or empty; the line count rules that out.
    EXPECT_EQ(Lines(Run.Out).size(), RedrawFacts::DefaultCsvLines);
}

// The cases are a word, the empty string, and a text that begins with a digit but goes on with an
// escape sequence. In the last, the byte 0x1B must come back as the four visible characters \x1B,
// so that the warning cannot drive the terminal.
INSTANTIATE_TEST_SUITE_P(Gammas, NotANumber,
                         testing::Values(NotANumberCase{"abc", "abc"}, NotANumberCase{"", ""},
                                         NotANumberCase{"2\x1b[2J", "2\\x1B[2J"}));

struct FormatCase {
    const char* Extension;
    // The bytes the file must begin with. They are built from a literal, which ends at its first
    // zero byte, so a signature given here must not contain one.
    std::string Magic;
};

void PrintTo(const FormatCase& c, std::ostream* Out) { *Out << c.Extension; }

class Format : public testing::TestWithParam<FormatCase> {};

TEST_P(Format, IsWrittenAsTheExtensionSays)
{
    TemporaryFolder Folder;
    const std::string Name = std::string("chart.") + GetParam().Extension;
    // The size is fixed at 100 because the PPM case expects "100 100" in its header. The drawing
    // options are on so that each format has to carry the outline and labels too.
    const ProgramRun Run = RunOstrival({"--size", "100", "--fine", "--outline", "--labels", "--save", Folder / Name});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
    EXPECT_EQ(Run.Err, "");
    EXPECT_EQ(Run.Out, "");
    // Exactly one entry: the picture under the name asked for, with no temporary file left beside
    // it.
    EXPECT_EQ(Entries(Folder.Path()), std::vector<std::string>{Name});
    // A file that cannot be read becomes an empty string, which then fails the signature check.
    const std::string Bytes = ReadFile(Folder / Name).value_or("");
    EXPECT_TRUE(Bytes.starts_with(GetParam().Magic)) << Bytes.substr(0, 16);
    // A file that held little more than its signature would pass the check above. A 100 by 100
    // PPM, for example, has 15 bytes of header and 30000 of pixels.
    EXPECT_GT(Bytes.size(), 100u);
}

// "JPEG" expects the same signature as "jpg", which shows that the case of the extension does not
// matter. The last argument names each test after its extension; such names must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Extensions, Format,
                         testing::Values(FormatCase{"png", "\x89PNG\r\n\x1a\n"}, FormatCase{"ppm", "P6\n100 100\n255\n"},
                                         FormatCase{"bmp", "BM"}, FormatCase{"jpg", "\xFF\xD8\xFF"},
                                         FormatCase{"JPEG", "\xFF\xD8\xFF"}, FormatCase{"svg", "<?xml"},
                                         FormatCase{"pdf", "%PDF-"}),
                         [](const auto& Info) { return std::string(Info.param.Extension); });

// Draws the chart once without --size and once with --size 290, and expects identical files, which
// ties the default size to 290 pixels a side.
TEST(Program, SaveWithoutASizeIsTheChartAtItsOwnSize)
{
    TemporaryFolder Folder;
    ASSERT_EQ(RunOstrival({"--gamma", "2.2", "--gamut-only", "--save", Folder / "plain.ppm"}).ExitCode, 0);
    ASSERT_EQ(RunOstrival({"--gamma", "2.2", "--gamut-only", "--size", "290", "--save", Folder / "sized.ppm"}).ExitCode, 0);
    const std::string Plain = ReadFile(Folder / "plain.ppm").value_or("");
    EXPECT_TRUE(Plain.starts_with("P6\n290 290\n255\n"));
    // The fallback here is "-" where Plain falls back to an empty string, so two unreadable files
    // can never compare equal.
    EXPECT_EQ(Plain, ReadFile(Folder / "sized.ppm").value_or("-"));
}

// One command line that must be refused. Arguments and FirstLine may both hold DIR, which the test
// replaces with the same folder, so a message can quote a full path.
struct RefusedCase {
    const char* Name;
    std::vector<std::string> Arguments;  // DIR: the test's folder
    std::string FirstLine;               // of standard error
    bool Usage;                          // the usage follows
    // Puts files into the folder before the program runs. Left empty in cases that need none, and
    // an empty function tests as false.
    std::function<void(const std::string& Folder)> Prepare = {};
};

void PrintTo(const RefusedCase& c, std::ostream* Out) { *Out << c.Name; }

class ProgramRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(ProgramRefused, ExitsWithTwoBeforeWritingAnything)
{
    const RefusedCase& c = GetParam();
    TemporaryFolder Folder;
    if (c.Prepare)
        c.Prepare(Folder.Path());
    // Taken after Prepare, so that the files it made count as already there and only what the
    // program adds shows up as a difference.
    const std::vector<std::string> Before = Entries(Folder.Path());
    const ProgramRun Run = RunOstrival(InFolder(c.Arguments, Folder.Path()));
    EXPECT_EQ(Run.ExitCode, 2);
    EXPECT_EQ(Run.Out, "");
    const std::vector<std::string> Err = Lines(Run.Err);
    // The lines below index into Err, which must not be empty for that.
    ASSERT_FALSE(Err.empty());
    EXPECT_EQ(Err[0], InFolder(c.FirstLine, Folder.Path()));
    // With the usage, standard error is the message, an empty line and then the usage text.
    // Without it, the message is the only line.
    if (c.Usage) {
        ASSERT_GT(Err.size(), 2u);
        EXPECT_EQ(Err[1], "");
        EXPECT_TRUE(Err[2].starts_with("Usage: ostrival")) << Err[2];
    } else {
        EXPECT_EQ(Err.size(), 1u) << Run.Err;
    }
    // Many cases name a second output that is valid in itself, such as DIR/p.csv. It must not
    // appear either: the whole command line is checked before the first file is written.
    EXPECT_EQ(Entries(Folder.Path()), Before);
}

// Some cases sit right at a limit: 8193 is one above the largest size, and 0.6 + 0.5 = 1.1 is just
// past x + y = 1. For the white point, moving x by 1e-7 from the red corner (0.64, 0.33) gives
// green and blue equal shares of 1e-7 / 0.84, which the message prints as 1.2e-07.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramRefused,
    testing::Values(
        RefusedCase{"UnknownOption", {"--bogus"}, "ostrival: unknown option '--bogus'", true},
        RefusedCase{"ControlCharacters", {"--\x1b]0;x\x07"}, "ostrival: unknown option '--\\x1B]0;x\\x07'", true},
        RefusedCase{"MissingValue", {"--points", "DIR/p.csv", "--gamma"}, "ostrival: --gamma needs a value", true},
        RefusedCase{"ExportOptionWithoutSave",
                    {"--labels", "--points", "DIR/p.csv"},
                    "ostrival: --size, --fine, --plane, --style, --title, --caption, --outline, --labels, --gamut, "
                    "--white, --planckian, --isotherms, --daylight, --illuminants, --points-in, --spectrum, --image "
                    "and --icc need --save or --data",
                    true},
        RefusedCase{"SizeOutOfRange",
                    {"--fine", "--size", "8193", "--save", "DIR/a.png"},
                    "ostrival: --size 8193: give a whole number of pixels from 16 to 8192",
                    false},
        RefusedCase{"UnknownFormat",
                    {"--save", "DIR/a.tiff", "--points", "DIR/p.csv"},
                    "ostrival: DIR/a.tiff: unknown picture format (use .png, .ppm, .bmp, .jpg, .svg or .pdf)",
                    false},
        RefusedCase{"EmptySaveName", {"--save", "", "--points", "DIR/p.csv"}, "ostrival: --save: the file name is empty", false},
        RefusedCase{"EmptyPointsName", {"--points", ""}, "ostrival: --points: the file name is empty", false},
        RefusedCase{"SameFile",
                    {"--save", "DIR/same.png", "--points", "DIR/same.png"},
                    "ostrival: DIR/same.png: --save and --points name the same file",
                    false},
        RefusedCase{"SameFileThroughALink",
                    {"--save", "DIR/link.png", "--points", "DIR/real.png"},
                    "ostrival: DIR/link.png: --save and --points name the same file",
                    false,
                    [](const std::string& Folder) {
                        // The assertions leave only this function when they fail, but the failure
                        // still counts against the test.
                        ASSERT_TRUE(WriteFile(Folder + "/real.png", "old"));
                        // The two options then give different names for one file, so comparing the
                        // names as text would not catch it; the link has to be followed.
                        ASSERT_EQ(symlink((Folder + "/real.png").c_str(), (Folder + "/link.png").c_str()), 0);
                    }},
        // A white a rounding inside the EBU triangle's red corner would make a
        // near-singular matrix: refused before the matrix is made or drawn with.
        RefusedCase{"WhiteARoundingFromAPrimary",
                    {"--white", "0.6399999,0.33", "--save", "DIR/a.png", "--data", "DIR/d.json"},
                    "ostrival: --white: the white point is too near a side of the triangle of the primaries (the "
                    "green primary's share of the white is 1.2e-07, below 0.001)",
                    false},
        RefusedCase{"InspectBeyondXPlusYOne",
                    {"--inspect", "0.6,0.5"},
                    "ostrival: --inspect 0.6,0.5: x, y = 0.6, 0.5 is not a chromaticity (x + y > 1)",
                    false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Program, HelpListsEveryOptionAndFormat)
{
    const ProgramRun Run = RunOstrival({"--help"});
    EXPECT_EQ(Run.ExitCode, 0);
    EXPECT_EQ(Run.Err, "");
    EXPECT_TRUE(Run.Out.starts_with("Usage: ostrival")) << Run.Out;
    // Each word is looked for on its own and printed when absent, so one run reports every word
    // that is missing. An option added to the program needs its entry here.
    for (const char* Word : {"--gamma", "--gamut-only", "--save", "--points", "--size", "--fine", "--outline", "--labels",
                             "--gamut", "--white", "--display", "--primaries", "--coverage", "--observer", "--inspect", "--plane", "--fill",
                             "--encoding", "--planckian", "--isotherms", "--daylight", "--illuminants", "--style",
                             "--title", "--data", "--points-in", "--rgb-space", "--rgb-encoded", "--spectrum",
                             "--image", "--image-style", "--max-pixels", "--icc", "--help",
                             "--version", ".png", ".ppm", ".bmp", ".jpg", ".svg", ".pdf"})
        EXPECT_NE(Run.Out.find(Word), std::string::npos) << Word;
    // The short form must print the same text, byte for byte.
    EXPECT_EQ(RunOstrival({"-h"}).Out, Run.Out);
}

TEST(Program, VersionIsOneLine)
{
    const ProgramRun Run = RunOstrival({"--version"});
    EXPECT_EQ(Run.ExitCode, 0);
    EXPECT_EQ(Run.Err, "");
    // regex_match has to cover the whole output, so anything before the name or after the one line
    // end fails. "ostrival 1.2.3" with its line end would pass.
    EXPECT_TRUE(std::regex_match(Run.Out, std::regex("ostrival [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << Run.Out;
}

TEST(Program, ArgumentsLoseOneLeadingByteOrderMark)
{
    // As Qt's reading of the arguments did: "\xEF\xBB\xBF--points" is --points,
    // and a second mark is part of the file's name.
    TemporaryFolder Folder;
    ProgramOptions Options;
    // The file name in this test is relative, so the program has to run inside the temporary
    // folder for the file to land where Entries looks.
    Options.WorkingFolder = Folder.Path();
    // The option carries one mark and loses it. The file name carries two, loses the first and
    // keeps the second, as the folder's listing then shows.
    const ProgramRun Run = RunOstrival({"\xEF\xBB\xBF--points", "\xEF\xBB\xBF\xEF\xBB\xBFpoints.csv"}, Options);
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
    EXPECT_EQ(Entries(Folder.Path()), std::vector<std::string>{"\xEF\xBB\xBFpoints.csv"});
}

class FullOutput : public testing::TestWithParam<const char*> {};

TEST_P(FullOutput, ExitsWithOneAndSaysSoOnOneLine)
{
    ProgramOptions Options;
    // On Linux every write to this device fails with "no space left", which gives a full disk
    // without having to fill one.
    Options.OutputFile = "/dev/full";
    const ProgramRun Run = RunOstrival({GetParam()}, Options);
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_EQ(Run.Err, "ostrival: standard output: No space left on device\n");
}

// One short output and one long. A short text may sit in a buffer until it is flushed, so its
// error may surface only then, and it must still reach the exit status.
INSTANTIATE_TEST_SUITE_P(Options, FullOutput, testing::Values("--version", "--help"));

} // namespace

namespace {

// --coverage prints one CSV row per named gamut: its area and the share of
// the display's gamut it covers, in xy and u'v'. Published shares of BT.2020
// (e.g. the figures quoted with ITU-R BT.2020 comparisons): BT.709 52.9 % in
// xy and 58.0 % in u'v', DCI-P3 71.7 % and 72.9 %.
TEST(Program, CoveragePrintsEachNamedGamutsShareOfTheDisplay)
{
    // "SRGB" is given in capitals and its row is expected as "srgb", so names are matched without
    // regard to case and printed in their own spelling.
    const ProgramRun Run = RunOstrival({"--display", "bt2020", "--gamut", "SRGB,dci-p3", "--coverage"});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
    EXPECT_EQ(Run.Err, "");
    const std::vector<std::string> Rows = Lines(Run.Out);
    // The header and one row for each of the two gamuts. The loop below reads Rows[i + 1], so a
    // shorter output has to stop the test here.
    ASSERT_EQ(Rows.size(), 3u) << Run.Out;
    EXPECT_EQ(Rows[0], "gamut,area_xy,covers_xy_percent,area_upvp,covers_upvp_percent");
    const struct {
        const char* Name;
        double Xy, UpVp;
    } Expected[] = {{"srgb", 52.9, 58.0}, {"dci-p3", 71.7, 72.9}};
    for (std::size_t i = 0; i < std::size(Expected); ++i) {
        char Name[32] = {};
        double AreaXy = 0, Xy = 0, AreaUpVp = 0, UpVp = 0;
        // The width 31 leaves room for the closing zero in Name[32]. A result of 5 means the name
        // and all four numbers were read; with fewer, the values checked below would still be 0.
        ASSERT_EQ(std::sscanf(Rows[i + 1].c_str(), "%31[^,],%lf,%lf,%lf,%lf", Name, &AreaXy, &Xy, &AreaUpVp, &UpVp), 5)
            << Rows[i + 1];
        EXPECT_STREQ(Name, Expected[i].Name);
        // The expected shares are given to one decimal, so the tolerance is half of its last
        // digit; the u'v' share gets slightly more.
        EXPECT_NEAR(Xy, Expected[i].Xy, 0.05) << Name;
        EXPECT_NEAR(UpVp, Expected[i].UpVp, 0.06) << Name;
        EXPECT_GT(AreaXy, AreaUpVp) << Name;  // the u'v' plane is the smaller
    }
}

// The display converts the fill: naming the window's own (ebu) draws the
// default picture byte for byte, another display draws other colours, and
// its white moves with --white.
TEST(Program, TheDisplayConvertsTheFill)
{
    TemporaryFolder Folder;
    // Puts the display options before the common ones, runs the program and returns the picture's
    // bytes. It checks with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    const auto Draw = [&Folder](std::vector<std::string> Display, const std::string& Name) {
        std::vector<std::string> Arguments = {"--fine", "--size", "64", "--save", Folder.Path() + "/" + Name};
        Arguments.insert(Arguments.begin(), Display.begin(), Display.end());
        const ProgramRun Run = RunOstrival(Arguments);
        EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
        return ReadFile(Folder.Path() + "/" + Name).value_or("");
    };
    const std::string Default = Draw({}, "default.ppm");
    // An empty default would make the comparison with the ebu picture pass without a picture.
    ASSERT_FALSE(Default.empty());
    EXPECT_EQ(Draw({"--display", "ebu"}, "ebu.ppm"), Default);
    const std::string Srgb = Draw({"--display", "srgb"}, "srgb.ppm");
    // Without this, a run that wrote nothing would count as drawing other colours.
    EXPECT_FALSE(Srgb.empty());
    EXPECT_NE(Srgb, Default);
    EXPECT_NE(Draw({"--display", "srgb", "--white", "0.32,0.33"}, "white.ppm"), Srgb);
}

} // namespace

namespace {

// A number field of --inspect's one-line JSON object; NaN where it is absent
// or null.
double JsonField(const std::string& Json, const std::string& Name)
{
    // The quotes and the colon are part of the key, so "y" does not match inside a longer name.
    // The first match in the text is the one used.
    const std::string Key = "\"" + Name + "\": ";
    const std::size_t At = Json.find(Key);
    if (At == std::string::npos)
        return std::nan("");
    return std::strtod(Json.c_str() + At + Key.size(), nullptr);
}

// --inspect prints one JSON object. D65 as sRGB's white (0.3127, 0.3290):
// u'v' (0.19783, 0.46832) (CIE 15:2018), CCT about 6504 K with Duv +0.0032,
// in the gamut and drawn white; a purple has a complementary (negative)
// dominant wavelength; the same point in every plane gives the same numbers.
TEST(Program, InspectPrintsTheNumbersOfOneChromaticity)
{
    const ProgramRun White = RunOstrival({"--display", "srgb", "--inspect", "0.3127,0.3290"});
    EXPECT_EQ(White.ExitCode, 0) << White.Err;
    ASSERT_TRUE(White.Out.starts_with("{") && White.Out.ends_with("}\n")) << White.Out;
    // u' = 4x / (-2x + 12y + 3) = 1.2508 / 6.3226 = 0.19783, and v' = 9y over the same divisor =
    // 0.46832. The tolerance is half a unit of the fifth decimal.
    EXPECT_NEAR(JsonField(White.Out, "up"), 0.19783, 5e-6);
    EXPECT_NEAR(JsonField(White.Out, "vp"), 0.46832, 5e-6);
    EXPECT_NEAR(JsonField(White.Out, "cct"), 6504, 1);
    EXPECT_NEAR(JsonField(White.Out, "duv"), 0.0032, 1e-4);
    EXPECT_NE(White.Out.find("\"in_gamut\": true"), std::string::npos) << White.Out;
    EXPECT_NE(White.Out.find("\"rgb\": \"#FFFFFF\""), std::string::npos) << White.Out;
    // The point is the white itself, so no direction leads from the white through it to the locus,
    // and there is no wavelength to name.
    EXPECT_NE(White.Out.find("\"dominant_nm\": null"), std::string::npos) << White.Out;

    const ProgramRun Purple = RunOstrival({"--inspect", "0.35,0.15"});
    EXPECT_EQ(Purple.ExitCode, 0) << Purple.Err;
    // The complementary wavelength is written as a negative number, so below -490 means longer
    // than 490 nm.
    EXPECT_LT(JsonField(Purple.Out, "dominant_nm"), -490) << Purple.Out;
    EXPECT_NE(Purple.Out.find("\"in_gamut\": false"), std::string::npos) << Purple.Out;

    // These are the 1960 u, v and not u'v'. For (0.3, 0.6) the divisor -2x + 12y + 3 is 9.6, so u
    // = 1.2 / 9.6 = 0.125 and v = 6y / 9.6 = 0.375.
    const ProgramRun SameInUv = RunOstrival({"--inspect-uv", "0.125,0.375"});
    const ProgramRun SameInXy = RunOstrival({"--inspect", "0.3,0.6"});
    EXPECT_NEAR(JsonField(SameInUv.Out, "cct"), JsonField(SameInXy.Out, "cct"), 1e-6);
    EXPECT_NEAR(JsonField(SameInUv.Out, "y"), 0.6, 1e-15);
}

// A file name that is not UTF-8 (byte 0xFF) is written into --data's JSON
// with that byte as U+FFFD, so that the file stays valid UTF-8.
TEST(Program, DataIsValidUtf8WhateverTheFileName)
{
    TemporaryFolder Folder;
    const std::string Points = Folder.Path() + "/p\xFF.csv";
    ASSERT_TRUE(WriteFile(Points, "x,y,label\n0.3127,0.329,D65\n"));
    const ProgramRun Run = RunOstrival({"--points-in", Points, "--data", Folder.Path() + "/d.json"});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
    const std::string Json = ReadFile(Folder.Path() + "/d.json").value_or("");
    EXPECT_TRUE(IsUtf8(Json));
    // EF BF BD is U+FFFD in UTF-8. The folder's path is expected unchanged, which holds as long as
    // it has no character that JSON must escape.
    EXPECT_NE(Json.find("\"file\": \"" + Folder.Path() + "/p\xEF\xBF\xBD.csv\""), std::string::npos) << Json;
}

} // namespace

namespace {

// Counts matches by moving on one character after each, so overlapping ones count too: "aa" occurs
// twice in "aaa". The patterns used below begin with a brace and cannot overlap themselves.
std::size_t Occurrences(const std::string& Text, const std::string& Word)
{
    std::size_t Count = 0;
    for (std::size_t At = Text.find(Word); At != std::string::npos; At = Text.find(Word, At + 1))
        ++Count;
    return Count;
}

// --data writes the numbers behind the picture: the locus at every
// nanometre of the observer's table, each Planckian mark with its isotherm,
// the illuminants and each gamut's coverage of the display's (a share, 0
// to 1: BT.709 covers 0.529 of BT.2020 in xy); naming --save's file for it
// is refused before anything is written.
TEST(Program, DataHoldsTheNumbersBehindThePicture)
{
    TemporaryFolder Folder;
    const std::string Data = Folder.Path() + "/d.json";
    const ProgramRun Run = RunOstrival({"--observer", "cie2012-2", "--display", "bt2020", "--planckian", "2700,6500",
                                        "--isotherms", "--illuminants", "D65", "--gamut", "srgb", "--data", Data});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
    const std::string Json = ReadFile(Data).value_or("");
    ASSERT_TRUE(Json.starts_with("{\n") && Json.ends_with("}\n")) << Json.substr(0, 80);
    EXPECT_NE(Json.find("\"observer\": \"cie2012-2\""), std::string::npos);
    // Both ends count: 830 - 390 + 1 = 441 entries, one for each nanometre.
    EXPECT_EQ(Occurrences(Json, "{\"nm\": "), 441u) << "the 2012 table runs from 390 nm to 830 nm";
    EXPECT_NE(Json.find("{\"nm\": 390, "), std::string::npos);
    EXPECT_EQ(Occurrences(Json, "{\"k\": 2700, "), 2u) << "a mark and its isotherm";
    EXPECT_NE(Json.find("{\"name\": \"D65\", \"x\": 0.31"), std::string::npos);
    // Only one gamut is named, so the first coverage_xy in the file is the one for srgb.
    EXPECT_NEAR(JsonField(Json, "coverage_xy"), 0.529, 0.0005);

    // The extra "/./" makes the two names differ as text while they lead to the same file, and the
    // message quotes the name as --data gave it.
    const ProgramRun Same = RunOstrival({"--save", Folder.Path() + "/a.png", "--data", Folder.Path() + "/./a.png"});
    EXPECT_EQ(Same.ExitCode, 2);
    EXPECT_EQ(Same.Err, "ostrival: " + Folder.Path() + "/./a.png: --save and --data name the same file\n");
}

} // namespace
