// The command line as the front reads it: what each option sets, what it
// refuses and with which words, the --size texts it takes, and text from the
// command line echoed on one line.
#include "settings/CommandLine.h"

#include "base/Quoting.h"

#include "common/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using settings::CommandLine;
using settings::CommandLineArguments;
using settings::ParseCommandLine;

// Text in a test's name: printable ASCII as it is, other bytes as \xHH.
void PrintText(const std::string& Text, std::ostream* Out)
{
    // The digits are upper case, so a byte reads the same way here as in the messages checked
    // below, for example \x1B.
    static const char Hex[] = "0123456789ABCDEF";
    *Out << '"';
    for (const char c : Text) {
        // Where char is signed, a byte of 0x80 or more is negative, and shifting it would give an
        // index below zero. As unsigned, 0xE9 gives 0xE9 >> 4 = 14 and 0xE9 & 15 = 9, written
        // \xE9.
        const auto Byte = static_cast<unsigned char>(c);
        // The quote and the backslash are escaped although they are printable. A quote in the
        // output is then one of the two that enclose the text, and a backslash begins an escape.
        if (Byte >= 0x20 && Byte < 0x7F && c != '"' && c != '\\')
            *Out << c;
        else
            *Out << "\\x" << Hex[Byte >> 4] << Hex[Byte & 15];
    }
    *Out << '"';
}

// Parses one line with many options at once, then each overlay alone, then two edge cases. The
// first shows that the options can stand together, the second that no overlay switches on another.
TEST(CommandLine, EachOptionSetsItsOwnField)
{
    // One string serves all the parses in this test. It is printed only when an assertion on the
    // result fails, and its content after a successful parse is not checked.
    std::string Error;
    const std::optional<CommandLine> All =
        ParseCommandLine({"--gamma", "2.2", "--gamut-only", "--save", "a.png", "--points", "p.csv", "--size", "600",
                          "--fine", "--outline", "--labels", "--gamut", "--white"},
                         Error);
    // ASSERT rather than EXPECT: the lines below dereference the optional, so the test has to stop
    // here if it is empty.
    ASSERT_TRUE(All) << Error;
    // Gamma is kept as the text that was typed, not as a number, while Size below is already
    // converted.
    EXPECT_EQ(All->Values.Gamma, "2.2");
    EXPECT_TRUE(All->Values.GamutOnly);
    EXPECT_EQ(All->Values.SavePath, "a.png");
    EXPECT_EQ(All->Values.PointsPath, "p.csv");
    EXPECT_EQ(All->Values.Size, 600);
    // On this line --gamut is followed directly by --white, and --white by nothing, yet both are
    // set. Their values may be left out, and --gamut does not swallow the option after it as its
    // list.
    EXPECT_TRUE(All->Values.Fine && All->Values.Outline && All->Values.Labels && All->Values.Gamut && All->Values.White);
    EXPECT_EQ(All->Refused, "");
    // An output was asked for, here --save and --points, so the run needs no window.
    EXPECT_TRUE(All->Headless());
    EXPECT_FALSE(All->Help || All->Version);

    // Each overlay alone sets only its own field.
    const char* const Overlays[] = {"--outline", "--labels", "--gamut", "--white"};
    // Overlays and Set must list the four overlays in the same order, since index i of one is
    // compared with index j of the other. For i = 1, --labels, only Set[1] may be true. --save is
    // there because an overlay without a picture or data output is refused.
    for (int i = 0; i < 4; ++i) {
        const std::optional<CommandLine> One = ParseCommandLine({Overlays[i], "--save", "a.png"}, Error);
        ASSERT_TRUE(One) << Error;
        const bool Set[] = {One->Values.Outline, One->Values.Labels, One->Values.Gamut, One->Values.White};
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(Set[j], i == j) << Overlays[i];
        EXPECT_FALSE(One->Values.Fine);
        // Size stays 0 when --size is not given. No accepted size can be 0, because the range
        // starts at 16.
        EXPECT_EQ(One->Values.Size, 0);
    }

    // An empty gamma text is still a gamma text: it is typed into the box.
    const std::optional<CommandLine> EmptyGamma = ParseCommandLine({"--gamma", "", "--points", "p.csv"}, Error);
    ASSERT_TRUE(EmptyGamma) << Error;
    // An empty text has to remain distinct from no text at all: without --gamma the field tests as
    // false, as checked at the end of this test.
    EXPECT_EQ(EmptyGamma->Values.Gamma, "");

    // Nothing at all opens the window.
    const std::optional<CommandLine> None = ParseCommandLine({}, Error);
    // An empty argument list is a successful parse, not an error.
    ASSERT_TRUE(None) << Error;
    EXPECT_FALSE(None->Headless());
    EXPECT_FALSE(None->Values.Gamma);
}

// Both lines would be refused without the help or version option: --fine needs --save or --data,
// and --gamut-only needs an output. Asking for help or the version lifts that demand, also when it
// comes last on the line. It does not excuse an unknown option, as the case UnknownBeforeHelp
// below shows.
TEST(CommandLine, HelpAndVersionNeedNoOutput)
{
    std::string Error;
    const std::optional<CommandLine> Help = ParseCommandLine({"--fine", "-h"}, Error);
    ASSERT_TRUE(Help) << Error;
    EXPECT_TRUE(Help->Help);
    const std::optional<CommandLine> Version = ParseCommandLine({"--gamut-only", "--version"}, Error);
    ASSERT_TRUE(Version) << Error;
    EXPECT_TRUE(Version->Version);
}

// The message is compared in full, so the order and punctuation of the option names count. A new
// option that needs an output changes this text and with it the three cases that share it.
constexpr const char* NeedOutput = "--gamma, --gamut-only, --fill, --encoding, --display, --primaries, --observer "
                                   "and --gamut need --save, --points, --data, --inspect or --coverage";

// A command line whose form is wrong: an unknown option, a missing value, or an option without the
// output it needs. Parsing such a line gives no result at all, unlike the bad values of ValueCase.
struct RefusedCase {
    // Becomes part of the test's name, so it has to be unique in the suite and made of letters,
    // digits and underscores.
    const char* Name;
    std::vector<std::string> Arguments;
    // The whole expected message, not a fragment of it.
    const char* Error;
};

// GoogleTest finds this overload through the namespace of RefusedCase, so it has to stay beside
// the type. Without it a parameter would be printed as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* Out) { *Out << c.Name; }

class ParseRefused : public testing::TestWithParam<RefusedCase> {};

// A refused line leaves the optional empty and puts the reason in Error, which is compared by
// content.
TEST_P(ParseRefused, SaysWhatIsWrong)
{
    std::string Error;
    EXPECT_FALSE(ParseCommandLine(GetParam().Arguments, Error));
    EXPECT_EQ(Error, GetParam().Error);
}

// In StrayArgument, --save has already taken x.png, so the extra word is read as an option and
// refused. FineWithoutSave and SizeWithoutSave do ask for an output, --points, but one that has no
// use for those options, so --points alone is not enough. ControlCharactersEscaped expects the
// escape byte and 0x7F as four visible characters each, which keeps the message on one line and
// stops it from driving the terminal.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseRefused,
    testing::Values(
        RefusedCase{"UnknownOption", {"--bogus"}, "unknown option '--bogus'"},
        RefusedCase{"NamesAreExact", {"--Help"}, "unknown option '--Help'"},
        RefusedCase{"StrayArgument", {"--save", "x.png", "extra"}, "unknown option 'extra'"},
        RefusedCase{"UnknownBeforeHelp", {"--bogus", "--help"}, "unknown option '--bogus'"},
        RefusedCase{"ControlCharactersEscaped", {"--a\x1b[2J\x7f"}, "unknown option '--a\\x1B[2J\\x7F'"},
        RefusedCase{"GammaWithoutValue", {"--gamma"}, "--gamma needs a value"},
        RefusedCase{"SaveWithoutValue", {"--points", "p.csv", "--save"}, "--save needs a value"},
        RefusedCase{"PointsWithoutValue", {"--points"}, "--points needs a value"},
        RefusedCase{"SizeWithoutValue", {"--save", "a.png", "--size"}, "--size needs a value"},
        RefusedCase{"FineWithoutSave",
                    {"--fine", "--points", "p.csv"},
                    "--size, --fine, --plane, --style, --title, --caption, --outline, --labels, --gamut, --white, "
                    "--planckian, --isotherms, --daylight, --illuminants, --points-in, --spectrum, --image and --icc "
                    "need --save or --data"},
        RefusedCase{"SizeWithoutSave",
                    {"--size", "64", "--points", "p.csv"},
                    "--size, --fine, --plane, --style, --title, --caption, --outline, --labels, --gamut, --white, "
                    "--planckian, --isotherms, --daylight, --illuminants, --points-in, --spectrum, --image and --icc "
                    "need --save or --data"},
        RefusedCase{"WhiteAlone",
                    {"--white"},
                    "--size, --fine, --plane, --style, --title, --caption, --outline, --labels, --gamut, --white, "
                    "--planckian, --isotherms, --daylight, --illuminants, --points-in, --spectrum, --image and --icc "
                    "need --save or --data"},
        RefusedCase{"GamutOnlyAlone", {"--gamut-only"}, NeedOutput},
        RefusedCase{"GammaAlone", {"--gamma", "2"}, NeedOutput},
        RefusedCase{"DisplayAlone", {"--display", "srgb"}, NeedOutput},
        RefusedCase{"CoverageWithoutGamuts", {"--coverage"}, "--coverage needs --gamut NAME[,NAME...] or --icc FILE"},
        RefusedCase{"InspectWithoutValue", {"--inspect"}, "--inspect needs a value"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A command line whose form is right but which holds a value that cannot be used. Parsing
// succeeds, and the complaint is stored in the result's Refused field instead of Error.
struct ValueCase {
    const char* Name;
    std::vector<std::string> Arguments;
    // A std::string, where RefusedCase has a plain pointer, because several expected texts are
    // joined at run time from Formats or Displays.
    std::string Refused;
};

void PrintTo(const ValueCase& c, std::ostream* Out) { *Out << c.Name; }

class ValueRefused : public testing::TestWithParam<ValueCase> {};

// Three things are checked together: the parse gives a result, Refused holds the exact text, and
// the run still counts as headless, so a bad value does not turn it into a window session.
TEST_P(ValueRefused, OnOneLineThatNamesTheFirstBadValue)
{
    std::string Error;
    const std::optional<CommandLine> Options = ParseCommandLine(GetParam().Arguments, Error);
    ASSERT_TRUE(Options) << Error;
    // When several values are bad, one is reported. With --size 8193 and a.tiff it is the size;
    // with --size abc and then 20000 it is the first size, and a later good size does not clear
    // the complaint.
    EXPECT_EQ(Options->Refused, GetParam().Refused);
    EXPECT_TRUE(Options->Headless());
}

// Shared by the --display and --gamut messages, which list the accepted names in the same order.
constexpr const char* Displays = "ebu, srgb, display-p3, dci-p3, bt2020, adobe-rgb, ntsc-1953, smpte-c";
// Starts with a colon because the file name comes first in the message, with its control
// characters already escaped.
constexpr const char* Formats = ": unknown picture format (use .png, .ppm, .bmp, .jpg, .svg or .pdf)";

// The uv and u′v′ cases are converted to xy before they are judged. For uv 0.6,0.35 the divisor is
// 2·0.6 − 8·0.35 + 4 = 2.4, so x = 1.8/2.4 = 0.75 and y = 0.7/2.4 ≈ 0.292, whose sum exceeds 1.
// For uv 2,1 the divisor is 4 − 8 + 4 = 0, so no xy point exists. The long decimals in the
// expected texts are the unrounded doubles, so reordering that arithmetic may change their last
// digits. NoExtension has its dot in the folder name, which does not count as an extension.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueRefused,
    testing::Values(
        ValueCase{"SizeBeforeFormat",
                  {"--size", "8193", "--save", "a.tiff"},
                  "--size 8193: give a whole number of pixels from 16 to 8192"},
        ValueCase{"FirstSizeOnly",
                  {"--size", "abc", "--size", "20000", "--save", "a.png"},
                  "--size abc: give a whole number of pixels from 16 to 8192"},
        ValueCase{"LaterGoodSizeDoesNotClearIt",
                  {"--size", "15", "--size", "64", "--save", "a.png"},
                  "--size 15: give a whole number of pixels from 16 to 8192"},
        ValueCase{"SizeControlCharacters",
                  {"--size", "5\n12", "--save", "a.png"},
                  "--size 5\\x0A12: give a whole number of pixels from 16 to 8192"},
        ValueCase{"UnknownFormat", {"--save", "a.tiff"}, (std::string("a.tiff") + Formats)},
        ValueCase{"NoExtension", {"--points", "p.csv", "--save", "dir.png/a"}, (std::string("dir.png/a") + Formats)},
        ValueCase{"FormatControlCharacters", {"--save", "a\t.tif"}, (std::string("a\\x09.tif") + Formats)},
        ValueCase{"EmptySave", {"--save", ""}, "--save: the file name is empty"},
        ValueCase{"EmptyPoints", {"--points", ""}, "--points: the file name is empty"},
        ValueCase{"SameFile", {"--save", "same.png", "--points", "same.png"}, "same.png: --save and --points name the same file"},
        ValueCase{"UnknownDisplay",
                  {"--display", "p3", "--save", "a.png"},
                  "--display p3: unknown display (accepted: " + std::string(Displays) + ")"},
        ValueCase{"UnknownGamutInAList",
                  {"--gamut", "srgb,rec709", "--coverage"},
                  "--gamut srgb,rec709: unknown display 'rec709' (accepted: " + std::string(Displays) + ")"},
        ValueCase{"UnknownObserver",
                  {"--observer", "cie1931", "--inspect", "0.3,0.3"},
                  "--observer cie1931: unknown observer (accepted: cie1931-2, cie1964-10, cie2012-2, cie2012-10)"},
        ValueCase{"TooFewPrimaries",
                  {"--primaries", "0.64,0.33", "--save", "a.png"},
                  "--primaries 0.64,0.33: give six numbers rx,ry,gx,gy,bx,by (e.g. 0.64,0.33,0.30,0.60,0.15,0.06)"},
        ValueCase{"CollinearPrimaries",
                  {"--primaries", "0.1,0.1,0.2,0.2,0.3,0.3", "--white", "0.2,0.2", "--save", "a.png"},
                  "--primaries: the primaries are collinear or coincide (their triangle has no area)"},
        ValueCase{"WhiteNotAPair",
                  {"--white", "0.31;0.33", "--save", "a.png"},
                  "--white 0.31;0.33: give the white point as x,y (e.g. 0.3127,0.3290)"},
        ValueCase{"DisplayAndPrimaries",
                  {"--display", "srgb", "--primaries", "0.64,0.33,0.3,0.6,0.15,0.06", "--save", "a.png"},
                  "--display and --primaries both give the primaries: use one"},
        ValueCase{"InspectBelowTheAxis",
                  {"--inspect", "0.3,0"},
                  "--inspect 0.3,0: not a chromaticity of the xy plane (y must be above 0 and the point inside the "
                  "plane's domain)"},
        ValueCase{"InspectWhereTheDenominatorVanishes",
                  {"--inspect-uv", "2,1"},
                  "--inspect-uv 2,1: not a chromaticity of the uv plane (v must be above 0 and the point inside the "
                  "plane's domain)"},
        ValueCase{"InspectNotNumbers", {"--inspect-upvp", "a,b"}, "--inspect-upvp a,b: give two numbers u\u2032,v\u2032"},
        ValueCase{"InspectBeyondXPlusYOne",
                  {"--inspect", "0.6,0.5"},
                  "--inspect 0.6,0.5: x, y = 0.6, 0.5 is not a chromaticity (x + y > 1)"},
        ValueCase{"InspectAtNegativeX",
                  {"--inspect", "-0.01,0.3"},
                  "--inspect -0.01,0.3: x, y = -0.01, 0.3 is not a chromaticity (x < 0)"},
        ValueCase{"InspectUvBeyondXPlusYOne",
                  {"--inspect-uv", "0.6,0.35"},
                  "--inspect-uv 0.6,0.35: x, y = 0.7499999999999999, 0.29166666666666663 is not a chromaticity "
                  "(x + y > 1)"},
        ValueCase{"InspectUpVpAtNegativeX",
                  {"--inspect-upvp", "-0.5,0.2"},
                  "--inspect-upvp -0.5,0.2: x, y = -0.7758620689655173, 0.13793103448275865 is not a chromaticity "
                  "(x < 0)"},
        ValueCase{"WhiteARoundingFromAPrimary",
                  {"--white", "0.6399999,0.33", "--save", "a.png"},
                  "--white: the white point is too near a side of the triangle of the primaries (the green primary's "
                  "share of the white is 1.2e-07, below 0.001)"},
        ValueCase{"WhiteARoundingInsideASideOfADisplay",
                  {"--display", "srgb", "--white", "0.4699999,0.465", "--inspect", "0.3,0.3"},
                  "--white: the white point is too near a side of the triangle of the primaries (the blue primary's "
                  "share of the white is 1.2e-07, below 0.001)"},
        ValueCase{"WhiteAtACornerOfThePrimaries",
                  {"--primaries", "0.64,0.33,0.3,0.6,0.15,0.06", "--white", "0.1500001,0.0600001", "--data", "d.json"},
                  "--primaries: the white point is too near a side of the triangle of the primaries (the green "
                  "primary's share of the white is 9.8e-08, below 0.001)"},
        ValueCase{"WhiteNotAChromaticity",
                  {"--primaries", "0.2,0.2,1.2,0.2,0.2,1.2", "--white", "0.5,0.6", "--coverage", "--gamut", "srgb"},
                  "--primaries: the white point is not a chromaticity (x + y > 1)"},
        ValueCase{"UnknownPlane",
                  {"--plane", "lab", "--save", "a.png"},
                  "--plane lab: unknown plane (accepted: xy, uv, upvp)"},
        ValueCase{"UnknownFill",
                  {"--fill", "clamp", "--save", "a.png"},
                  "--fill clamp: unknown fill (accepted: clip, gamut-only, desaturate, none)"},
        ValueCase{"UnknownEncoding",
                  {"--encoding", "pq", "--inspect", "0.3,0.3"},
                  "--encoding pq: unknown encoding (accepted: gamma, srgb)"},
        ValueCase{"PlanckianOutOfRange",
                  {"--planckian", "2700,500", "--save", "a.png"},
                  "--planckian 2700,500: give temperatures from 1000 to 100000 K, separated by commas (e.g. 2700,5000)"},
        ValueCase{"UnknownIlluminant",
                  {"--illuminants", "D65,F2", "--save", "a.png"},
                  "--illuminants D65,F2: unknown illuminant 'F2' (accepted: A, C, D50, D55, D65, D75, E)"},
        ValueCase{"UnknownStyle", {"--style", "sepia", "--save", "a.png"}, "--style sepia: unknown style (accepted: dark, light)"},
        ValueCase{"TitleWithAControlCharacter",
                  {"--title", "a\x1b[2Jb", "--save", "a.png"},
                  "--title a\\x1B[2Jb: the title must be UTF-8 text without control characters"},
        ValueCase{"TitleNotUtf8",
                  {"--title", "caf\xe9", "--save", "a.png"},
                  "--title caf\xe9: the title must be UTF-8 text without control characters"},
        ValueCase{"CaptionWithAControlCharacter",
                  {"--caption", "a\tb", "--save", "a.png"},
                  "--caption a\\x09b: the caption must be UTF-8 text without control characters"},
        ValueCase{"CaptionNotUtf8",
                  {"--caption", "caf\xe9", "--save", "a.png"},
                  "--caption caf\xe9: the caption must be UTF-8 text without control characters"},
        ValueCase{"FineWithoutFill", {"--fine", "--fill", "none", "--save", "a.png"}, "--fine and --fill none: choose one"},
        ValueCase{"SameFileBySpelling",
                  {"--save", "./same.png", "--points", "same.png"},
                  "./same.png: --save and --points name the same file"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(CommandLine, SaveAndPointsThroughALinkAreTheSameFile)
{
    TemporaryFolder Folder;
    const std::string Real = Folder / "real.png", Link = Folder / "link.png";
    // The target is written first, so the link points to a file that exists when the paths are
    // compared.
    ASSERT_TRUE(WriteFile(Real, "old"));
    ASSERT_EQ(symlink(Real.c_str(), Link.c_str()), 0);
    std::string Error;
    const std::optional<CommandLine> Options = ParseCommandLine({"--save", Link, "--points", Real}, Error);
    ASSERT_TRUE(Options) << Error;
    // The message shows the path as it was given to --save, not the file that the link leads to.
    EXPECT_EQ(Options->Refused, Link + ": --save and --points name the same file");

    // Nothing here creates p.csv: an output file that does not exist yet is accepted, and a link
    // as such is no reason to refuse.
    const std::optional<CommandLine> Apart = ParseCommandLine({"--save", Link, "--points", Folder / "p.csv"}, Error);
    ASSERT_TRUE(Apart) << Error;
    EXPECT_EQ(Apart->Refused, "");
}

struct SizeCase {
    const char* Text;
    int Size;  // 0: refused
};

// The texts include an empty one, some with spaces and one with bytes outside ASCII, so they are
// printed quoted and escaped.
void PrintTo(const SizeCase& c, std::ostream* Out) { PrintText(c.Text, Out); }

class SizeText : public testing::TestWithParam<SizeCase> {};

// A size is either stored or refused, never both: the stored number must match, and Refused must
// be empty exactly when a nonzero size is expected.
TEST_P(SizeText, IsAWholeNumberOfPixelsInRange)
{
    std::string Error;
    const std::optional<CommandLine> Options = ParseCommandLine({"--size", GetParam().Text, "--save", "a.png"}, Error);
    ASSERT_TRUE(Options) << Error;
    EXPECT_EQ(Options->Values.Size, GetParam().Size);
    EXPECT_EQ(Options->Refused.empty(), GetParam().Size != 0) << Options->Refused;
}

// 16 and 8192 are the ends of the range, with 15 and 8193 just outside. 0512 must be read as
// decimal; as octal it would be 330, which is also in range. 4294967808 is 2^32 + 512 and would
// pass as 512 if it were cut to 32 bits. --512 is taken as the value of --size, not as another
// option, and then refused as a number.
INSTANTIATE_TEST_SUITE_P(Texts, SizeText,
                         testing::Values(SizeCase{"16", 16}, SizeCase{"8192", 8192}, SizeCase{"+512", 512},
                                         SizeCase{" 512 ", 512}, SizeCase{"0512", 512}, SizeCase{"15", 0},
                                         SizeCase{"8193", 0}, SizeCase{"-16", 0}, SizeCase{"", 0}, SizeCase{"+", 0},
                                         SizeCase{"--512", 0}, SizeCase{"5 12", 0}, SizeCase{"512px", 0},
                                         SizeCase{"0x200", 0}, SizeCase{"5e2", 0}, SizeCase{"512.0", 0},
                                         SizeCase{"1,024", 0}, SizeCase{"4294967808", 0},
                                         SizeCase{"99999999999999999999999", 0}, SizeCase{"\xEF\xBC\x95\xEF\xBC\x91\xEF\xBC\x92", 0}));

// The program name in the first place is dropped, and each remaining argument loses the bytes EF
// BB BF at most once, and only at its start.
TEST(Arguments, LoseOneLeadingByteOrderMark)
{
    const char* Argv[] = {"ostrival", "\xEF\xBB\xBF--help", "\xEF\xBB\xBF\xEF\xBB\xBFx.png", "x\xEF\xBB\xBF", "\xEF\xBB", ""};
    // The count has to match the six entries of Argv; five arguments come back.
    const std::vector<std::string> Arguments = CommandLineArguments(6, Argv);
    // The doubled mark keeps its second copy, a mark after the x stays, the two-byte beginning of
    // a mark is left alone, and the empty argument is kept rather than skipped.
    EXPECT_EQ(Arguments, (std::vector<std::string>{"--help", "\xEF\xBB\xBFx.png", "x\xEF\xBB\xBF", "\xEF\xBB", ""}));
}

// A text and the form in which Printable echoes it. The refusal messages above show the same
// escapes.
struct PrintableCase {
    const char* Text;
    const char* Shown;
};

void PrintTo(const PrintableCase& c, std::ostream* Out) { PrintText(c.Text, Out); }

class PrintableText : public testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableText, WritesControlCharactersAsHex)
{
    EXPECT_EQ(Printable(GetParam().Text), GetParam().Shown);
}

// The limits are 0x1F and 0x7F, which are escaped, and the space and the tilde just inside them,
// which are not. Small values keep two digits, so a newline becomes \x0A. Bytes from 0x80 up pass
// unchanged, even a lone E9 that is not valid UTF-8, which is why the TitleNotUtf8 message above
// contains that raw byte. PrintText differs here: it escapes those bytes too.
INSTANTIATE_TEST_SUITE_P(Texts, PrintableText,
                         testing::Values(PrintableCase{"plain.png", "plain.png"}, PrintableCase{"a\nb", "a\\x0Ab"},
                                         PrintableCase{"\x01\x1f", "\\x01\\x1F"}, PrintableCase{"\x7f", "\\x7F"},
                                         PrintableCase{"\x1b[31m", "\\x1B[31m"}, PrintableCase{" ~", " ~"},
                                         PrintableCase{"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
                                         PrintableCase{"\xE9", "\xE9"}));

} // namespace
