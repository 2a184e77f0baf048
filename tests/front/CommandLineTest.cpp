// The command line as the front reads it, without Qt: what each option sets,
// the texts of what it refuses, and, where the reading of a value used to be
// Qt's (QString::fromLocal8Bit of each argument, QString::toInt for --size,
// QFileInfo::suffix for the picture format), the same answers as Qt gives.
#include "window/CommandLine.h"
#include "window/PictureRules.h"

#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Text in a test's name: printable ASCII as it is, other bytes as \xHH.
void PrintText(const std::string& Text, std::ostream* Out)
{
    static const char Hex[] = "0123456789ABCDEF";
    *Out << '"';
    for (const char c : Text) {
        // The cast comes first because plain char may be signed: byte 0xE9 would then be negative,
        // fail the range test and give a negative index into Hex. As unsigned it prints as \xE9.
        const auto Byte = static_cast<unsigned char>(c);
        // The quote and the backslash are escaped like unprintable bytes, so a quote in the output
        // marks an end of the text and a backslash starts an escape.
        if (Byte >= 0x20 && Byte < 0x7F && c != '"' && c != '\\')
            *Out << c;
        else
            *Out << "\\x" << Hex[Byte >> 4] << Hex[Byte & 15];
    }
    *Out << '"';
}

// The arguments as main gets them, through the front's own reading.
std::optional<CommandLine> ParseArgv(const std::vector<std::string>& Arguments, std::string& Error)
{
    // Slot 0 holds the program's name, as in main; CommandLineArguments leaves it out of what it
    // returns.
    std::vector<const char*> Argv{"ostrival"};
    for (const std::string& Argument : Arguments)
        Argv.push_back(Argument.c_str());
    // Argv points into the strings of Arguments, so these must stay alive and unchanged during the
    // call. As c_str() is used, a zero byte inside an argument would end it there.
    return ParseCommandLine(CommandLineArguments(int(Argv.size()), Argv.data()), Error);
}

TEST(CommandLine, EachOptionSetsItsOwnField)
{
    std::string Error;
    const std::optional<CommandLine> All =
        ParseCommandLine({"--gamma", "2.2", "--gamut-only", "--save", "a.png", "--points", "p.csv", "--size", "600",
                          "--fine", "--outline", "--labels", "--gamut", "--white"},
                         Error);
    // An ASSERT, as the lines below dereference the optional and that is undefined when it is
    // empty. Error is streamed to show why the line was refused.
    ASSERT_TRUE(All) << Error;
    EXPECT_EQ(All->Gamma, "2.2");
    EXPECT_TRUE(All->GamutOnly);
    EXPECT_EQ(All->SavePath, "a.png");
    EXPECT_EQ(All->PointsPath, "p.csv");
    EXPECT_EQ(All->Size, 600);
    EXPECT_TRUE(All->Fine && All->Outline && All->Labels && All->Gamut && All->White);
    // Two kinds of failure are kept apart: a refused command line returns no value and fills
    // Error, while a bad value still returns a CommandLine and is told in its ValueError.
    EXPECT_EQ(All->ValueError, "");
    EXPECT_TRUE(All->Headless());
    EXPECT_FALSE(All->Help || All->Version);

    // An empty gamma text is still a gamma text: it is typed into the box.
    const std::optional<CommandLine> EmptyGamma = ParseCommandLine({"--gamma", "", "--points", "p.csv"}, Error);
    // --points is there because --gamma without an output is refused as a whole, see GammaAlone
    // below.
    ASSERT_TRUE(EmptyGamma) << Error;
    EXPECT_EQ(EmptyGamma->Gamma, "");

    // Nothing at all opens the window.
    const std::optional<CommandLine> None = ParseCommandLine({}, Error);
    ASSERT_TRUE(None) << Error;
    EXPECT_FALSE(None->Headless());
    // Gamma is itself optional: this tests that no text was given, unlike the empty text above,
    // which is a value.
    EXPECT_FALSE(None->Gamma);
}

TEST(CommandLine, HelpAndVersionNeedNoOutput)
{
    std::string Error;
    // --fine without --save is refused on its own account (FineWithoutSave); asking for help lifts
    // that rule. The --version line below does the same for --gamut-only without an output.
    const std::optional<CommandLine> Help = ParseCommandLine({"--fine", "-h"}, Error);
    ASSERT_TRUE(Help) << Error;
    EXPECT_TRUE(Help->Help);
    const std::optional<CommandLine> Version = ParseCommandLine({"--gamut-only", "--version"}, Error);
    ASSERT_TRUE(Version) << Error;
    EXPECT_TRUE(Version->Version);
}

// A command line that must yield no CommandLine at all. Name becomes part of the test's name, so
// it has to be unique in its table and made of letters and digits; Error is compared whole.
struct RefusedCase {
    const char* Name;
    std::vector<std::string> Arguments;
    const char* Error;
};

// GoogleTest finds this overload through the argument's type and prints the case by its name
// instead of dumping the bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* Out) { *Out << c.Name; }

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, SaysWhatIsWrong)
{
    std::string Error;
    EXPECT_FALSE(ParseCommandLine(GetParam().Arguments, Error));
    EXPECT_EQ(Error, GetParam().Error);
}

// The order of the checks matters in some cases: an unknown option is refused even with --help
// after it, and --save as the last word is reported for its missing value although --points has
// already given an output.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    testing::Values(
        RefusedCase{"UnknownOption", {"--bogus"}, "unknown option '--bogus'"},
        RefusedCase{"NamesAreExact", {"--Help"}, "unknown option '--Help'"},
        RefusedCase{"StrayArgument", {"--save", "x.png", "extra"}, "unknown option 'extra'"},
        RefusedCase{"UnknownBeforeHelp", {"--bogus", "--help"}, "unknown option '--bogus'"},
        RefusedCase{"GammaWithoutValue", {"--gamma"}, "--gamma needs a value"},
        RefusedCase{"SaveWithoutValue", {"--points", "p.csv", "--save"}, "--save needs a value"},
        RefusedCase{"SizeWithoutValue", {"--save", "a.png", "--size"}, "--size needs a value"},
        RefusedCase{"FineWithoutSave",
                    {"--fine", "--points", "p.csv"},
                    "--size, --fine, --outline, --labels, --gamut and --white need --save"},
        RefusedCase{"SizeWithoutSave",
                    {"--size", "64", "--points", "p.csv"},
                    "--size, --fine, --outline, --labels, --gamut and --white need --save"},
        RefusedCase{"GamutOnlyAlone", {"--gamut-only"}, "--gamma and --gamut-only need --save or --points"},
        RefusedCase{"GammaAlone", {"--gamma", "2"}, "--gamma and --gamut-only need --save or --points"},
        RefusedCase{"BadSizeAlone", {"--size", "abc"}, "--gamma and --gamut-only need --save or --points"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A command line that is well formed but holds a bad value: parsing succeeds and the complaint is
// found in ValueError.
struct ValueCase {
    const char* Name;
    std::vector<std::string> Arguments;
    const char* ValueError;
};

void PrintTo(const ValueCase& c, std::ostream* Out) { *Out << c.Name; }

class ValueRefused : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueRefused, OnOneLineThatNamesTheFirstBadValue)
{
    std::string Error;
    const std::optional<CommandLine> Options = ParseCommandLine(GetParam().Arguments, Error);
    ASSERT_TRUE(Options) << Error;
    EXPECT_EQ(Options->ValueError, GetParam().ValueError);
    EXPECT_TRUE(Options->Headless());
}

// 15 and 8193 lie one outside the limits 16 and 8192. When several values are bad, the size is
// told before the picture format, and the first bad size stays even if a good one follows. "%2"
// must come out unchanged, which a message built by filling in numbered placeholders could spoil.
// In "dir.png/a" the dot belongs to the folder, so the file has no extension.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueRefused,
    testing::Values(
        ValueCase{"SizeTooSmall", {"--size", "15", "--save", "a.png"}, "--size 15: give a whole number of pixels from 16 to 8192"},
        ValueCase{"SizeBeforeFormat",
                  {"--size", "8193", "--save", "a.tiff"},
                  "--size 8193: give a whole number of pixels from 16 to 8192"},
        ValueCase{"FirstSizeOnly",
                  {"--size", "abc", "--size", "20000", "--save", "a.png"},
                  "--size abc: give a whole number of pixels from 16 to 8192"},
        ValueCase{"LaterGoodSizeDoesNotClearIt",
                  {"--size", "15", "--size", "64", "--save", "a.png"},
                  "--size 15: give a whole number of pixels from 16 to 8192"},
        ValueCase{"PercentSignsAreText",
                  {"--size", "%2", "--save", "a.png"},
                  "--size %2: give a whole number of pixels from 16 to 8192"},
        ValueCase{"UnknownFormat", {"--save", "a.tiff"}, "a.tiff: unknown picture format (use .png, .ppm, .bmp or .jpg)"},
        ValueCase{"NoExtension", {"--points", "p.csv", "--save", "dir.png/a"},
                  "dir.png/a: unknown picture format (use .png, .ppm, .bmp or .jpg)"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// What QString::toInt made of an argument, within the export's limits.
std::optional<int> QtSize(const std::string& Text)
{
    bool Number = false;
    // toInt gives 0 on failure, so Number is needed to tell a failed reading from a real zero. It
    // reads base 10 here, hence "0x200" fails.
    const int Size = QString::fromLocal8Bit(Text.c_str()).toInt(&Number);
    if (Number && Size >= MinimumPictureSize && Size <= MaximumPictureSize)
        return Size;
    return std::nullopt;
}

// Checks the front's --size against Qt's; returns whether it took the size.
bool ExpectSizeAsQtReadsIt(const std::string& Text)
{
    std::string Error;
    const std::optional<CommandLine> Options = ParseArgv({"--size", Text, "--save", "a.png"}, Error);
    EXPECT_TRUE(Options) << Error;
    // The EXPECT above does not stop the function, so it has to leave here before Options is
    // dereferenced.
    if (!Options)
        return false;
    const std::optional<int> Expected = QtSize(Text);
    // A refused size is expected to leave Size at 0, which lies below the minimum and so cannot be
    // mistaken for an accepted one.
    EXPECT_EQ(Options->Size, Expected.value_or(0)) << '"' << Text << '"';
    EXPECT_EQ(Options->ValueError.empty(), Expected.has_value()) << '"' << Text << "\": " << Options->ValueError;
    return Options->ValueError.empty();
}

struct SizeCase {
    const char* Text;
    int Size;  // 0: refused
};

// The texts hold control characters and bytes beyond ASCII, so they are printed escaped.
void PrintTo(const SizeCase& c, std::ostream* Out) { PrintText(c.Text, Out); }

class SizeText : public testing::TestWithParam<SizeCase> {};

// Each text is checked twice: against the answer written in the table, then against Qt's at run
// time, so a change in either reading shows up.
TEST_P(SizeText, IsReadAsQtReadsIt)
{
    std::string Error;
    const std::optional<CommandLine> Options = ParseArgv({"--size", GetParam().Text, "--save", "a.png"}, Error);
    ASSERT_TRUE(Options) << Error;
    EXPECT_EQ(Options->Size, GetParam().Size);
    EXPECT_EQ(Options->ValueError.empty(), GetParam().Size != 0) << Options->ValueError;
    ExpectSizeAsQtReadsIt(GetParam().Text);
}

// 4294967808 is 2^32 + 512 and would pass as 512 if the number wrapped at 32 bits; the long run of
// zeros shows that many digits alone are no overflow. Literals such as "\xEF\xBB\xBF" "512" are
// split because a hex escape would otherwise swallow the digits after it.
INSTANTIATE_TEST_SUITE_P(
    Texts, SizeText,
    testing::Values(SizeCase{"16", 16}, SizeCase{"8192", 8192}, SizeCase{"+512", 512}, SizeCase{" 512", 512},
                    SizeCase{"512 ", 512}, SizeCase{"\t\n 512\r\v\f", 512}, SizeCase{" +512 ", 512},
                    SizeCase{"0000000000000000000000512", 512}, SizeCase{"\xEF\xBB\xBF" "512", 512},
                    SizeCase{"15", 0}, SizeCase{"8193", 0}, SizeCase{"-16", 0}, SizeCase{"-0", 0}, SizeCase{"", 0},
                    SizeCase{" ", 0}, SizeCase{"+", 0}, SizeCase{"+ 512", 0}, SizeCase{"5 12", 0},
                    SizeCase{"++512", 0}, SizeCase{"+-512", 0}, SizeCase{"--512", 0}, SizeCase{"512px", 0},
                    SizeCase{"0x200", 0}, SizeCase{"512.0", 0}, SizeCase{"5e2", 0}, SizeCase{"1,024", 0},
                    SizeCase{"4294967808", 0}, SizeCase{"99999999999999999999999", 0},
                    SizeCase{"\xC2\xA0" "512", 0}, SizeCase{"512\xE3\x80\x80", 0}, SizeCase{"\xEF\xBC\x95\xEF\xBC\x91\xEF\xBC\x92", 0},
                    SizeCase{"\xD9\xA5\xD9\xA1\xD9\xA2", 0}, SizeCase{"512\xEF\xBB\xBF", 0}, SizeCase{"\xE9" "512", 0}));

TEST(SizeText, EveryCharacterBeforeInAndAfterANumberAsQtReadsIt)
{
    // Every character of the Basic Multilingual Plane (as UTF-8) and every
    // byte that is not UTF-8 on its own, before, inside and after "512".
    std::vector<std::string> Characters;
    // The loop ends when c wraps from 0xFFFF to 0. Zero itself is left out, as it would end the
    // argument's C string; surrogates are skipped because one alone is no character.
    for (char16_t c = 1; c != 0; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            Characters.push_back(QString(QChar(c)).toStdString());
    for (int Byte = 0x80; Byte <= 0xFF; ++Byte)
        Characters.push_back(std::string(1, char(Byte)));
    int Taken = 0;
    for (const std::string& c : Characters)
        for (const std::string& Text : {c + "512", "51" + c + "2", "512" + c})
            Taken += ExpectSizeAsQtReadsIt(Text);
    // Digits: 0512 to 7512 before, all ten inside and after; '+' before; the
    // six ASCII spaces before and after; the byte-order mark before.
    EXPECT_EQ(Taken, 8 + 10 + 10 + 1 + 6 + 6 + 1);
}

TEST(Arguments, LoseOneLeadingByteOrderMarkAsQtsReadingDoes)
{
    // Only a whole mark at the very start goes, and only one: the doubled mark keeps its second, a
    // mark at the end stays, and so do the first two bytes of one. The empty argument must survive
    // as an entry, since it may be an option's value.
    const char* Argv[] = {"ostrival", "\xEF\xBB\xBF--help", "\xEF\xBB\xBF\xEF\xBB\xBFx.png", "x\xEF\xBB\xBF", "\xEF\xBB", ""};
    const std::vector<std::string> Arguments = CommandLineArguments(6, Argv);
    EXPECT_EQ(Arguments, (std::vector<std::string>{"--help", "\xEF\xBB\xBFx.png", "x\xEF\xBB\xBF", "\xEF\xBB", ""}));
}

// The format the program chose by before: Qt's suffix of the path, lower-cased.
std::string QtPictureFormat(const std::string& Path)
{
    // suffix() is what follows the last dot of the file name, so "a.tar.png" gives "png" and
    // "a.png/" nothing, its file name being empty.
    const QString Suffix = QFileInfo(QString::fromStdString(Path)).suffix().toLower();
    if (Suffix == QLatin1String("png") || Suffix == QLatin1String("ppm") || Suffix == QLatin1String("bmp"))
        return Suffix.toStdString();
    if (Suffix == QLatin1String("jpg") || Suffix == QLatin1String("jpeg"))
        return "jpg";
    // The empty string stands for an unknown format; the tests below rely on it.
    return {};
}

struct FormatCase {
    const char* Path;
    const char* Format;
};

void PrintTo(const FormatCase& c, std::ostream* Out) { PrintText(c.Path, Out); }

class PictureFormat : public testing::TestWithParam<FormatCase> {};

// Checking QtPictureFormat against the table too confirms the yardstick that the sweep below
// measures the front by.
TEST_P(PictureFormat, IsTheExtensionsAsQtFindsIt)
{
    EXPECT_EQ(PictureFormatOf(GetParam().Path), GetParam().Format);
    EXPECT_EQ(QtPictureFormat(GetParam().Path), GetParam().Format);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PictureFormat,
    testing::Values(FormatCase{"a.png", "png"}, FormatCase{"A.PNG", "png"}, FormatCase{"a.Ppm", "ppm"},
                    FormatCase{"x/y.bmp", "bmp"}, FormatCase{"a.jpg", "jpg"}, FormatCase{"a.JpEg", "jpg"},
                    FormatCase{"a.tar.png", "png"}, FormatCase{"a.png.tiff", ""}, FormatCase{".png", "png"},
                    FormatCase{"/tmp/.ppm", "ppm"}, FormatCase{"..bmp", "bmp"}, FormatCase{"dir.png/a", ""},
                    FormatCase{"a.png/", ""}, FormatCase{"a.", ""}, FormatCase{"a", ""}, FormatCase{"", ""},
                    FormatCase{"a.pngx", ""}, FormatCase{"a.jp", ""}, FormatCase{"a.jpe", ""},
                    FormatCase{"a. png", ""}, FormatCase{"a.p\xC3\xB1g", ""}));

TEST(PictureFormat, NoOtherCharacterInTheExtensionMakesAFormatForQtOrTheFront)
{
    // Every character of the Basic Multilingual Plane in place of each letter
    // of each extension: only the letter itself, in either case, keeps it.
    int Kept = 0;
    for (char16_t c = 1; c != 0; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const std::string Character = QString(QChar(c)).toStdString();
        for (const std::string Extension : {"png", "ppm", "bmp", "jpg", "jpeg"})
            for (std::size_t i = 0; i < Extension.size(); ++i) {
                // For "png" and i = 1 this gives "dir/a.p" + Character + "g". Character may also
                // be a dot or a slash, which moves where the extension starts or the file name
                // begins.
                const std::string Path = "dir/a." + Extension.substr(0, i) + Character + Extension.substr(i + 1);
                const std::string Expected = QtPictureFormat(Path);
                EXPECT_EQ(PictureFormatOf(Path), Expected) << Path;
                Kept += !Expected.empty();
            }
    }
    // The extensions have 16 letters together and each is kept in two cases, so 32 paths have a
    // format. No single replacement turns one extension into another, as png and ppm differ in two
    // places.
    EXPECT_EQ(Kept, 2 * (3 + 3 + 3 + 3 + 4));
}

} // namespace
