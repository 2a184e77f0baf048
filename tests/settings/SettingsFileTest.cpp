// Settings written back and read again: as the shortest argument list and as
// a settings file, every option round trips to equal settings; names are
// taken in any case and written in their own; a settings file reads TOML's
// forms, loses to the command line, and names its file and line for what it
// cannot use.
#include "settings/CommandLine.h"
#include "settings/Options.h"

#include "common/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using settings::CommandLine;
using settings::ParseCommandLine;
using Arguments = std::vector<std::string>;

// A failed parse is recorded with EXPECT, since gtest's ASSERT macros return without a value and
// so cannot be used here. The caller then goes on with default settings. A file or value that was
// read but refused does not fail here: it comes back in Refused, which each test checks for
// itself.
CommandLine Parsed(const Arguments& Given)
{
    std::string Error;
    const std::optional<CommandLine> Result = ParseCommandLine(Given, Error);
    EXPECT_TRUE(Result) << Error;
    return Result.value_or(CommandLine{});
}

// Command lines that between them use every option that is a setting, each
// in its forms: alone and with a value, repeated, names in another case,
// values that start with '-', text that needs quoting in TOML.
const std::vector<Arguments> EveryOption = {
    {"--gamma", "2,2", "--gamut-only", "--save", "a.png", "--points", "p.csv", "--data", "d.json"},
    {"--size", "600", "--fine", "--outline", "--labels", "--gamut", "--white", "--save", "a.svg"},
    {"--plane", "UPVP", "--observer", "CIE1964-10", "--style", "Light", "--title", "Loci \"\xCE\xB1\" \\ # [x]", "--fill",
     "Desaturate", "--encoding", "SRGB", "--save", "dir with space/a\xC3\xA9.png"},
    {"--gamut", "srgb,BT2020", "--gamut", "--white", "0.3127,0.329", "--white", "--display", "SRGB", "--planckian",
     "2000,3000", "--isotherms", "--daylight", "--illuminants", "a,D65", "--save", "a.pdf"},
    {"--points-in", "p.csv", "--points-in", "q.csv", "--rgb-space", "Display-P3", "--rgb-encoded", "--spectrum",
     "s.csv", "--image", "i.png", "--image-style", "Color", "--max-pixels", "1000", "--icc", "x.icc", "--save", "a.png"},
    {"--primaries", "0.68,0.32,0.265,0.69,0.15,0.06", "--white", "0.3127,0.329", "--inspect-uv", "0.2,0.3",
     "--coverage", "--gamut", "srgb"},
    {"--inspect", "0.31271,0.32902", "--fill", "gamut-only"},
    {"--inspect-upvp", "0.2,0.45", "--gamma", "-1"},
    {"--fill", "none", "--isotherms", "--planckian", "--title", "-dash", "--save", "x.png", "--points", "-"},
    {"--caption", "None", "--save", "a.png"},
    {"--plane", "uv", "--caption", "Loci \"\xCE\xB1\" \\ # [x]", "--caption", "-second", "--save", "a.svg"},
    {"--planckian", "--save", "a.png", "--planckian", "1000,100000,6504.5"},
};

// Guards the table above: a new option that has an Apply but no row in EveryOption fails here, so
// it cannot miss the round trip.
TEST(RoundTrip, EveryOptionIsInTheTable)
{
    for (const settings::Option& O : settings::Options()) {
        // An option without Apply sets nothing in the settings, so there would be nothing to carry
        // through a round trip.
        if (!O.Apply)
            continue;
        // The match is on the exact text of an argument, dashes included. A row that writes the
        // name in another case, or joins the value with '=', does not count as a use.
        const bool Used = std::any_of(EveryOption.begin(), EveryOption.end(), [&O](const Arguments& Line) {
            return std::find(Line.begin(), Line.end(), O.Name) != Line.end();
        });
        EXPECT_TRUE(Used) << O.Name << " has no round trip below";
    }
}

// Takes each row through both written forms. The settings of the first parse are the reference,
// and the argument list and the file must each read back to equal ones.
TEST(RoundTrip, ArgumentsAndFileGiveEqualSettings)
{
    TemporaryFolder Folder;
    for (const Arguments& Given : EveryOption) {
        // The loop runs many rows through the same lines, so the trace adds the row's arguments to
        // any failure.
        SCOPED_TRACE(testing::PrintToString(Given));
        const CommandLine First = Parsed(Given);
        // Stops at a refused row, because comparing settings that were not accepted would prove
        // nothing about the writers.
        ASSERT_EQ(First.Refused, "");

        const Arguments Written = settings::ArgumentsOf(First.Values);
        const CommandLine Again = Parsed(Written);
        EXPECT_EQ(Again.Refused, "");
        EXPECT_TRUE(Again.Values == First.Values) << testing::PrintToString(Written);
        // The written list may drop or join arguments but never grow. In the row with
        // "--isotherms", "--planckian" and "--title", "-dash", the second switch is implied by the
        // first and the title becomes the single argument "--title=-dash".
        EXPECT_LE(Written.size(), Given.size());

        const std::string File = Folder / "s.toml";
        // The same name serves every row, so the write has to replace the previous text. Rows left
        // behind would give keys twice, which the reader refuses.
        ASSERT_TRUE(WriteFile(File, settings::SettingsFileOf(First.Values)));
        const CommandLine FromFile = Parsed({"--settings", File});
        EXPECT_EQ(FromFile.Refused, "");
        EXPECT_TRUE(FromFile.Values == First.Values) << *ReadFile(File);
    }
    // The window's own diagram is no arguments at all.
    EXPECT_TRUE(settings::ArgumentsOf({}).empty());
}

TEST(RoundTrip, InputsKeepTheirOrderAsArguments)
{
    const CommandLine First = Parsed({"--image", "b.png", "--points-in", "a.csv", "--image", "c.png", "--save", "x.png"});
    // Only the inputs keep the order they were typed in. --save moves from the end to the front,
    // while the points file stays between the two images instead of the images being grouped.
    EXPECT_EQ(settings::ArgumentsOf(First.Values),
              (Arguments{"--save", "x.png", "--image", "b.png", "--points-in", "a.csv", "--image", "c.png"}));
}

// One argument list and the list expected back. The lists are compared element by element, so
// Shortest must also follow the writer's order, in which --save comes first.
struct ShortestCase {
    Arguments Given;
    Arguments Shortest;
};

class Shortest : public testing::TestWithParam<ShortestCase> {};

// Names in any case come back in their own; repeated lists are joined;
// what a default or another option implies is left out.
TEST_P(Shortest, IsTheCanonicalArgumentList)
{
    const CommandLine Read = Parsed(GetParam().Given);
    EXPECT_EQ(Read.Refused, "");
    EXPECT_EQ(settings::ArgumentsOf(Read.Values), GetParam().Shortest);
}

// Covers the ways a list changes on its way through. A repeated single value keeps the last one
// (NONE, then DESATURATE gives desaturate), while repeated gamuts are joined to "smpte-c,ebu".
// Numbers are written plainly: "2e3,3000.0" becomes "2000,3000" and "0600" becomes "600". COLOR
// comes back as colour, and a title starting with '-' is tied to its option by '='.
INSTANTIATE_TEST_SUITE_P(
    Cases, Shortest,
    testing::Values(
        ShortestCase{{"--plane", "UpVp", "--save", "a.png"}, {"--save", "a.png", "--plane", "upvp"}},
        ShortestCase{{"--fill", "Clip", "--save", "a.png"}, {"--save", "a.png", "--fill", "clip"}},
        ShortestCase{{"--fill", "NONE", "--save", "a.png"}, {"--save", "a.png", "--fill", "none"}},
        ShortestCase{{"--fill", "none", "--fill", "DESATURATE", "--save", "a.png"},
                     {"--save", "a.png", "--fill", "desaturate"}},
        ShortestCase{{"--encoding", "SRGB", "--inspect", "0.3,0.3"}, {"--encoding", "srgb", "--inspect", "0.3,0.3"}},
        ShortestCase{{"--observer", "Cie2012-10", "--inspect", "0.3,0.3"},
                     {"--observer", "cie2012-10", "--inspect", "0.3,0.3"}},
        ShortestCase{{"--display", "Adobe-RGB", "--gamut", "SMPTE-C", "--gamut", "ebu", "--coverage"},
                     {"--gamut", "smpte-c,ebu", "--display", "adobe-rgb", "--coverage"}},
        ShortestCase{{"--illuminants", "d65,a", "--style", "LIGHT", "--save", "a.png"},
                     {"--save", "a.png", "--style", "light", "--illuminants", "D65,A"}},
        ShortestCase{{"--image", "i.png", "--image-style", "COLOR", "--save", "a.png"},
                     {"--save", "a.png", "--image", "i.png", "--image-style", "colour"}},
        ShortestCase{{"--points-in", "p.csv", "--rgb-space", "SRGB", "--save", "a.png"},
                     {"--save", "a.png", "--points-in", "p.csv", "--rgb-space", "srgb"}},
        ShortestCase{{"--isotherms", "--planckian", "--save", "a.png"}, {"--save", "a.png", "--isotherms"}},
        ShortestCase{{"--planckian", "2e3,3000.0", "--size", "0600", "--save", "a.png"},
                     {"--save", "a.png", "--size", "600", "--planckian", "2000,3000"}},
        ShortestCase{{"--title", "-x", "--save", "a.png"}, {"--save", "a.png", "--title=-x"}}));

// Writes a settings file and parses it together with further arguments. gtest makes a new fixture
// object for each test, so no test sees another's folder.
class SettingsFile : public testing::Test {
protected:
    TemporaryFolder Folder;
    // Built from Folder, which must stay declared above it, because members are initialised in the
    // order of their declaration.
    std::string Path = Folder / "figure.toml";

    // Also is taken by value because --settings and the path are inserted in front of it. A second
    // call in one test writes to the same path, so only the latest text counts.
    CommandLine Read(const std::string& Text, Arguments Also = {})
    {
        EXPECT_TRUE(WriteFile(Path, Text));
        Also.insert(Also.begin(), {"--settings", Path});
        return Parsed(Also);
    }
};

TEST_F(SettingsFile, ReadsTomlAsTheCommandLine)
{
    const CommandLine FromFile = Read("# Figure 3\n"
                                      "\n"
                                      "plane = \"UPVP\"   # any case\n"
                                      "\"gamut\" = [ \"srgb\",\n"
                                      "   \"bt2020\", # two of them\n"
                                      "]\n"
                                      "planckian = [2000, 3000, 6500]\r\n"
                                      "isotherms = true\n"
                                      "daylight = false\n"
                                      "title = 'C:\\path \"x\"'\n"
                                      "white = [true, 0.3127, 0.329]\n"
                                      "gamma = 2.2\n"
                                      "size = 1200\n"
                                      "save = \"a\\u00E9\\t.png\"\n"
                                      "image = [\"a.png\", \"b.png\"]\n");
    // The same settings as arguments. The true in the white array stands for a bare --white, ahead
    // of the one with the coordinates; the image array becomes a repeated --image; daylight =
    // false equals leaving the switch out.
    const CommandLine Typed =
        Parsed({"--plane", "upvp", "--gamut", "srgb,bt2020", "--planckian", "2000,3000,6500", "--isotherms", "--title",
                "C:\\path \"x\"", "--white", "--white", "0.3127,0.329", "--gamma", "2.2", "--size", "1200", "--save",
                "a\xC3\xA9\t.png", "--image", "a.png", "--image", "b.png"});
    EXPECT_EQ(FromFile.Refused, "");
    // Compares the settings as a whole, so a key that wrongly changed some other setting would
    // show as well.
    EXPECT_TRUE(FromFile.Values == Typed.Values) << testing::PrintToString(settings::ArgumentsOf(FromFile.Values));
}

TEST_F(SettingsFile, LosesToTheCommandLine)
{
    // The two sources are merged option by option. Plane and size are in both and come from the
    // arguments, 200 replacing 100, while gamut is only in the file and survives.
    const CommandLine Both = Read("plane = \"uv\"\ngamut = [\"srgb\"]\nsize = 100\n", {"--plane", "xy", "--size", "200", "--save", "a.png"});
    EXPECT_EQ(Both.Refused, "");
    EXPECT_EQ(Both.Values.Plane, PlaneId::XY);
    EXPECT_EQ(Both.Values.Size, 200);
    EXPECT_EQ(Both.Values.GamutNames, std::vector<std::string>{"srgb"});
    // A bad value in the file that the command line overrides is not read.
    EXPECT_EQ(Read("plane = \"lab\"\n", {"--plane", "uv", "--save", "a.png"}).Refused, "");
}

struct FileFaultCase {
    // Also becomes the last part of the test's name, so it must be unique in the list and made of
    // letters and digits only.
    const char* Name;
    const char* Text;
    const char* Refused;  // after "FILE: "
};

// gtest finds this overload by the argument's type and prints the case by name instead of by its
// raw bytes.
void PrintTo(const FileFaultCase& c, std::ostream* Out) { *Out << c.Name; }

// SettingsFile is already a testing::Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class FileFault : public SettingsFile, public testing::WithParamInterface<FileFaultCase> {};

TEST_P(FileFault, NamesTheFileAndLine)
{
    // Parsing itself succeeds here, or Parsed would fail the test: a fault in the file is reported
    // through Refused, not through Error.
    const CommandLine Refused = Read(GetParam().Text, {"--save", "a.png"});
    EXPECT_EQ(Refused.Refused, Path + ": " + GetParam().Refused);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileFault,
    testing::Values(
        FileFaultCase{"UnknownKey", "plane = \"uv\"\ncolour = \"x\"\n",
                      "line 2: unknown setting 'colour' (the keys are the long options' names, without --)"},
        FileFaultCase{"NotASettingOfTheFile", "settings = \"other.toml\"\n",
                      "line 1: unknown setting 'settings' (the keys are the long options' names, without --)"},
        FileFaultCase{"UnknownName", "# a\n\nplane = \"lab\"\n",
                      "line 3: --plane lab: unknown plane (accepted: xy, uv, upvp)"},
        FileFaultCase{"ValueOutOfRange", "size = 99999\n", "line 1: --size 99999: give a whole number of pixels from 16 to 8192"},
        FileFaultCase{"DisplayAsAWhole", "fine = true\n\nprimaries = [0.1, 0.1, 0.2, 0.2, 0.3, 0.3]\n",
                      "line 3: --primaries: the primaries are collinear or coincide (their triangle has no area)"},
        FileFaultCase{"Table", "[figure]\nplane = \"uv\"\n",
                      "line 1: a table ([...]) is not a setting: give each setting as key = value"},
        FileFaultCase{"BareWord", "plane = upvp\n", "line 1: 'upvp' is not a value: put text in double quotes"},
        FileFaultCase{"SwitchNotBoolean", "fine = \"yes\"\n", "line 1: fine is a switch: give true or false"},
        FileFaultCase{"ValueNotBoolean", "plane = true\n", "line 1: plane takes a value, not true or false"},
        FileFaultCase{"InputNotAName", "image = 5\n", "line 1: image takes a file name in quotes, or an array of them"},
        FileFaultCase{"Twice", "plane = \"xy\"\nplane = \"uv\"\n", "line 2: 'plane' is given twice (first on line 1)"},
        FileFaultCase{"OpenString", "title = \"abc\nsize = 20\n", "line 1: the string is not closed on its line"},
        FileFaultCase{"OpenArray", "gamut = [\"srgb\",\n", "line 2: the array is not closed"},
        FileFaultCase{"NoEquals", "plane \"uv\"\n", "line 1: 'plane' needs '=' and a value"},
        FileFaultCase{"NoValue", "plane =\n", "line 1: a value is missing after '='"},
        FileFaultCase{"TextAfter", "size = 100 200\n", "line 1: text after the value of 'size'"},
        FileFaultCase{"BadEscape", "title = \"a\\qb\"\n", "line 1: unknown escape '\\q' in a string"},
        FileFaultCase{"Surrogate", "title = \"\\uD800\"\n", "line 1: \\u names no Unicode scalar value"},
        FileFaultCase{"ControlCharacter", "title = \"a\x01\"\n", "line 1: a control character in a string: write it as an escape"},
        FileFaultCase{"FalseInAList", "gamut = [false, \"srgb\"]\n",
                      "line 1: gamut: only true may stand for its use without a value"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(SettingsFile, ThatCannotBeReadIsRefused)
{
    std::string Error;
    // Calls the parser directly, as Read would create the file that has to be missing.
    const std::optional<CommandLine> Missing = ParseCommandLine({"--settings", Folder / "none.toml", "--save", "a.png"}, Error);
    // Has to be an ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(Missing) << Error;
    // No line number here, as no line was read; the system's own error text follows the path. The
    // '/' binds tighter than '+', so the path is joined first.
    EXPECT_EQ(Missing->Refused, Folder / "none.toml" + ": No such file or directory");
}

} // namespace
