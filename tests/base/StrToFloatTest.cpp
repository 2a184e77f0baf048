#include "base/StrToFloat.h"

#include "base/SysUtils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <regex>
#include <iterator>
#include <ostream>
#include <string>

namespace {

struct Accepted {
    std::string Text;
    std::string Separator;
    long double Value;
};

// Long texts are shown by their start and length.
std::string Shown(const std::string& Text)
{
    if (Text.size() <= 24)
        return Text;
    std::string Short = Text.substr(0, 20);
    Short.append("...(").append(std::to_string(Text.size())).append(" bytes)");
    return Short;
}

void PrintTo(const Accepted& C, std::ostream* Os) { *Os << '"' << Shown(C.Text) << "\" sep \"" << C.Separator << '"'; }

class TextToFloatAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(TextToFloatAccepts, ToTheNearestLongDouble)
{
    const Accepted& C = GetParam();
    const long double V = TextToFloat(C.Text, C.Separator);
    EXPECT_EQ(V, C.Value);
    EXPECT_EQ(std::signbit(V), std::signbit(C.Value)) << "sign of zero";
}

// Head, then Count copies of Fill, then Tail.
std::string Text(std::string Head, char Fill, std::size_t Count, const std::string& Tail = "")
{
    Head.append(Count, Fill);
    Head.append(Tail);
    return Head;
}

// 1 + 2^-64 exactly: halfway between 1 and the next long double.
const std::string Halfway = "1.0000000000000000000542101086242752217003726400434970855712890625";

INSTANTIATE_TEST_SUITE_P(
    Texts, TextToFloatAccepts,
    ::testing::Values(Accepted{"1", ".", 1.0L}, Accepted{" 2.2 ", ".", 2.2L}, Accepted{"-0", ".", -0.0L},
                      Accepted{"+1e3", ".", 1000.0L}, Accepted{"1E-3", ".", 1e-3L}, Accepted{"5.", ".", 5.0L},
                      Accepted{".5", ".", 0.5L}, Accepted{"-.5e+1", ".", -5.0L}, Accepted{"1e-400", ".", 1e-400L},
                      Accepted{"1e-4940", ".", 1e-4940L}, Accepted{"1e-5000", ".", 0.0L},
                      Accepted{"-1e-5000", ".", -0.0L}, Accepted{"1e4932", ".", 1e4932L},
                      Accepted{"0e999999999999999999999", ".", 0.0L}, Accepted{"1e-0000000000000000000003", ".", 1e-3L},
                      Accepted{"0.1", ".", 0.1L}, Accepted{"1,5", ",", 1.5L},
                      Accepted{"1\xD9\xAB" "25", "\xD9\xAB", 1.25L}, // Arabic decimal separator
                      Accepted{"   007   ", ".", 7.0L},
                      Accepted{Halfway, ".", 1.0L},                                     // ties to even
                      Accepted{Text(Halfway, '0', 5000, "1"), ".", 1.0L + 0x1p-63L}, // just above
                      Accepted{Text("1.", '9', 4998), ".", 2.0L},
                      Accepted{Text("", '0', 5000, "3.25"), ".", 3.25L}));

struct Rejected {
    std::string Text;
    std::string Separator;
};

void PrintTo(const Rejected& C, std::ostream* Os) { *Os << '"' << Shown(C.Text) << "\" sep \"" << C.Separator << '"'; }

class TextToFloatRejects : public ::testing::TestWithParam<Rejected> {};

TEST_P(TextToFloatRejects, WithTheConversionError)
{
    const Rejected& C = GetParam();
    try {
        const long double V = TextToFloat(C.Text, C.Separator);
        ADD_FAILURE() << "converted to " << double(V);
    } catch (const EConvertError& E) {
        EXPECT_EQ(E.Message(), Text("'", ' ', 0, C.Text).append("' is not a valid floating point value"));
    }
    long double Untouched = 42;
    EXPECT_FALSE(TryTextToFloat(C.Text, C.Separator, Untouched));
    EXPECT_EQ(Untouched, 42);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextToFloatRejects,
    ::testing::Values(Rejected{"", "."}, Rejected{" ", "."}, Rejected{".", "."}, Rejected{"abc", "."},
                      Rejected{"1,5", "."}, Rejected{"1.5", ","}, Rejected{"inf", "."}, Rejected{"-infinity", "."},
                      Rejected{"nan", "."}, Rejected{"0x10", "."}, Rejected{"1 000", "."}, Rejected{"1e", "."},
                      Rejected{"1e+", "."}, Rejected{"e5", "."}, Rejected{"--1", "."}, Rejected{"+-1", "."},
                      Rejected{"- 1", "."}, Rejected{"1.2.3", "."}, Rejected{"1e4933", "."},
                      Rejected{"1e5000", "."}, Rejected{"-1e5000", "."}, Rejected{Text("1", '0', 5000), "."},
                      Rejected{"\t1", "."}, Rejected{"1\n", "."}, Rejected{"1d", "."}, Rejected{"1.5", "\xD9\xAB"},
                      Rejected{"1\xD9", "\xD9\xAB"}, Rejected{std::string("1\0", 2), "."}, Rejected{"1e5.", "."},
                      Rejected{"\xC2\xA0" "1", "."}, Rejected{"1.5", ""}));

// Numbers of 15 to 21 significant digits with powers of ten from 10^-32 to
// 10^32, about where the reading stops using one exact long double operation
// (19 digits, 10^+-27) and hands over to the C library: every one reads as
// the C library reads it, through either separator.
TEST(TextToFloat, AgreesWithTheCLibraryAroundItsExactReading)
{
    std::mt19937_64 Random(23);
    for (int I = 0; I < 50000; ++I) {
        const int Digits = 15 + int(Random() % 7);
        std::string Mantissa;
        for (int k = 0; k < Digits; ++k)
            Mantissa += char('0' + (k == 0 ? 1 + Random() % 9 : Random() % 10));
        const int Point = int(Random() % std::uint64_t(Digits + 1));
        const int Power = int(Random() % 65) - 32;
        const std::string Plain = Mantissa.substr(0, std::size_t(Point)) + "." + Mantissa.substr(std::size_t(Point)) +
                                  "e" + std::to_string(Power);
        const long double Expected = std::strtold(Plain.c_str(), nullptr);
        for (const std::string Separator : {".", ","}) {
            std::string S = Plain;
            S.replace(std::size_t(Point), 1, Separator);
            long double Value = 0;
            ASSERT_TRUE(TryTextToFloat(S, Separator, Value)) << S;
            ASSERT_EQ(Value, Expected) << S;
        }
    }
}

// Random texts pieced from the grammar's own bytes, the separator, the bytes
// of the two-byte separator alone, other separators and arbitrary bytes: a
// text converts exactly when it matches the grammar of StrToFloat.h (written
// as a regular expression) and its value is within range, to the C library's
// reading of it; a text that does not convert leaves the value alone, and
// TextToFloat throws for it.
struct GrammarCase {
    const char* Name;
    std::string Separator;
    std::string SeparatorPattern;  // the separator in the regular expression
};

void PrintTo(const GrammarCase& C, std::ostream* Out) { *Out << C.Name; }

class RandomTexts : public testing::TestWithParam<GrammarCase> {};

TEST_P(RandomTexts, ConvertExactlyWhenTheyMatchTheGrammar)
{
    const std::string& Separator = GetParam().Separator;
    const std::string& Point = GetParam().SeparatorPattern;
    const std::regex Grammar("^ *[+-]?([0-9]+(" + Point + "[0-9]*)?|" + Point + "[0-9]+)([eE][+-]?[0-9]+)? *$");
    const std::string Pieces[] = {" ", "+", "-", "e", "E", Separator, "\xD9", "\xAB", ".", ",", "\t", "x", "0", "1",
                                  "5", "9", "4", "7", "3", "2", "8", "6"};
    std::mt19937 Random(11);
    int Converted = 0;
    for (int I = 0; I < 40000; ++I) {
        std::string S;
        for (std::size_t n = Random() % 16; n > 0; --n) {
            const std::uint32_t Pick = Random() % 32;
            if (Pick < std::size(Pieces))
                S += Pieces[Pick];
            else if (Pick < 28)
                S += char('0' + Random() % 10);
            else
                S += char(Random() % 256);
        }
        // The C library's reading: the separator as a point, the blanks gone.
        std::string Plain;
        for (std::size_t i = 0; i < S.size(); ++i) {
            if (S.compare(i, Separator.size(), Separator) == 0) {
                Plain += '.';
                i += Separator.size() - 1;
            } else if (S[i] != ' ') {
                Plain += S[i];
            }
        }
        errno = 0;
        const long double Read = std::strtold(Plain.c_str(), nullptr);
        const bool Overflows = errno == ERANGE && std::isinf(Read);
        const bool Converts = std::regex_match(S, Grammar) && !Overflows;

        long double Value = 12345.0L;
        ASSERT_EQ(TryTextToFloat(S, Separator, Value), Converts) << Shown(S);
        if (!Converts) {
            EXPECT_EQ(Value, 12345.0L) << Shown(S);
            EXPECT_THROW((void)TextToFloat(S, Separator), EConvertError) << Shown(S);
            continue;
        }
        ++Converted;
        EXPECT_EQ(TextToFloat(S, Separator), Value) << Shown(S);
        EXPECT_EQ(std::signbit(Value), std::signbit(Read)) << Shown(S);
        if (errno != ERANGE) {
            EXPECT_EQ(Value, Read) << Shown(S);
        }
    }
    // Enough of the texts convert for the values to be checked.
    EXPECT_GT(Converted, 1000);
}

INSTANTIATE_TEST_SUITE_P(TextToFloat, RandomTexts,
                         testing::Values(GrammarCase{"Point", ".", "\\."},
                                         GrammarCase{"ArabicDecimalSeparator", "\xD9\xAB", "\xD9\xAB"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
