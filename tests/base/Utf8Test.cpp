// The one UTF-8 check (RFC 3629) against an encoder written here, the repair
// of text that is not UTF-8, and the JSON strings and CSV fields written with
// it.
#include "base/Quoting.h"
#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The bytes of code point c in a form of Length bytes (1 to 4), whether or
// not that form is the shortest, or c a scalar value.
std::string Encoded(std::uint32_t c, int Length)
{
    // The lead table below has no mark for a single byte, so c goes out as it is; the callers ask
    // for this form only when c is below 0x80.
    if (Length == 1)
        return std::string(1, static_cast<char>(c));
    std::string Bytes(static_cast<std::size_t>(Length), '\0');
    // Filled from the last byte backwards, six low bits at a time, so that what is left of c
    // belongs to the lead byte. U+20AC in three bytes: 0xAC, then 0x82, and the remaining 2 makes
    // the lead 0xE2.
    for (int k = Length - 1; k > 0; --k) {
        Bytes[static_cast<std::size_t>(k)] = static_cast<char>(0x80 | (c & 0x3F));
        c >>= 6;
    }
    // Indexed by Length; the first two entries are never read. The rest of c is not masked, so c
    // must fit the form: four bytes hold up to 0x1FFFFF, with lead 0xF7.
    static constexpr unsigned Lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    Bytes[0] = static_cast<char>(Lead[Length] | c);
    return Bytes;
}

int ShortestLength(std::uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

std::string Bytes(std::initializer_list<unsigned> List)
{
    std::string Text;
    for (const unsigned b : List)
        Text += static_cast<char>(b);
    return Text;
}

TEST(Utf8, EveryScalarValueInItsShortestFormIsOneSequence)
{
    for (std::uint32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are code points but not scalar values; the next test expects them to be
        // refused.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const std::string Text = Encoded(c, ShortestLength(c));
        ASSERT_EQ(Utf8SequenceLength(Text, 0), Text.size()) << std::hex << c;
        // The ASCII neighbours show that a sequence ends where it should, with the byte after it
        // read on its own.
        ASSERT_TRUE(IsUtf8("a" + Text + "b")) << std::hex << c;
        // Cut short, it starts no sequence.
        if (Text.size() > 1) {
            ASSERT_EQ(Utf8SequenceLength(Text.substr(0, Text.size() - 1), 0), 0u) << std::hex << c;
        }
    }
}

TEST(Utf8, SurrogatesLongerFormsAndValuesBeyondTheLastAreRefused)
{
    for (std::uint32_t c = 0xD800; c <= 0xDFFF; ++c)
        ASSERT_FALSE(IsUtf8(Encoded(c, 3))) << std::hex << c;
    // Starts one byte past the shortest form: 0x2F is tried as C0 AF, E0 80 AF and F0 80 80 AF.
    // From 0x10000 on, the shortest form already has four bytes, so there is nothing longer to
    // try.
    for (std::uint32_t c = 0; c < 0x10000; ++c)
        for (int Length = ShortestLength(c) + 1; Length <= 4; ++Length)
            ASSERT_FALSE(IsUtf8(Encoded(c, Length))) << std::hex << c << " in " << Length << " bytes";
    // Samples the rest of what four bytes can hold, from F4 90 80 80 up.
    for (std::uint32_t c = 0x110000; c < 0x200000; c += 0x111)
        ASSERT_FALSE(IsUtf8(Encoded(c, 4))) << std::hex << c;
}

// Every text of one or two bytes: valid exactly when it is one or two
// encoded scalar values.
TEST(Utf8, EveryTextOfTwoBytesAsTheEncoderHasIt)
{
    // Indexed by the first byte times 256 plus the second, the way i is split below.
    std::vector<bool> Valid(0x10000, false);
    for (std::uint32_t a = 0; a < 0x80; ++a)
        for (std::uint32_t b = 0; b < 0x80; ++b)
            Valid[a << 8 | b] = true;
    for (std::uint32_t c = 0x80; c < 0x800; ++c) {
        const std::string Text = Encoded(c, 2);
        // Without the casts a signed char of 0x80 or more would turn negative and index outside
        // the table. U+0080 is C2 80 and marks entry 0xC280.
        Valid[static_cast<unsigned char>(Text[0]) << 8 | static_cast<unsigned char>(Text[1])] = true;
    }
    for (unsigned i = 0; i < 0x10000; ++i) {
        const std::string Text = Bytes({i >> 8, i & 0xFF});
        ASSERT_EQ(IsUtf8(Text), Valid[i]) << std::hex << i;
        // Alone, the first byte is valid only as ASCII, even where the pair is a valid sequence.
        ASSERT_EQ(IsUtf8(Text.substr(0, 1)), (i >> 8) < 0x80) << std::hex << (i >> 8);
        const std::string Repaired = RepairedUtf8(Text);
        ASSERT_TRUE(IsUtf8(Repaired)) << std::hex << i;
        if (Valid[i]) {
            ASSERT_EQ(Repaired, Text) << std::hex << i;
        }
    }
}

// Name becomes part of the test's name, so it must be unique in the suite and hold only letters
// and digits.
struct RepairCase {
    const char* Name;
    std::string Text;
    std::string Repaired;
};

void PrintTo(const RepairCase& c, std::ostream* Out) { *Out << c.Name; }

class Repair : public testing::TestWithParam<RepairCase> {};

TEST_P(Repair, ReplacesEachByteThatStartsNoSequence)
{
    EXPECT_EQ(RepairedUtf8(GetParam().Text), GetParam().Repaired);
    EXPECT_TRUE(IsUtf8(GetParam().Repaired));
    // Repair changes a text exactly when it is not valid.
    EXPECT_EQ(IsUtf8(GetParam().Text), GetParam().Text == GetParam().Repaired);
}

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// Each refused byte gets its own U+FFFD, so the three bytes of a surrogate give three. Literals
// are split, as in "\x80" "b", because a hex escape would otherwise take in the letter after it.
INSTANTIATE_TEST_SUITE_P(
    Texts, Repair,
    testing::Values(RepairCase{"Empty", "", ""}, RepairCase{"Ascii", "srgb, \"p3\"\n", "srgb, \"p3\"\n"},
                    RepairCase{"Valid", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA8"},
                    RepairCase{"Latin1", "caf\xE9", "caf" + R},
                    RepairCase{"ByteFF", "p\xFF.csv", "p" + R + ".csv"},
                    RepairCase{"StrayContinuation", "a\x80" "b", "a" + R + "b"},
                    RepairCase{"CutShortAtTheEnd", "\xE2\x82", R + R},
                    RepairCase{"CutShortBeforeAscii", "\xF0\x9F\x8E" "a", R + R + R + "a"},
                    RepairCase{"Overlong", "\xC0\xAF", R + R},
                    RepairCase{"Surrogate", "\xED\xA0\x80", R + R + R},
                    RepairCase{"BeyondU10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
                    RepairCase{"AfterALongAsciiRun", "0123456789abcdef\xFF", "0123456789abcdef" + R},
                    RepairCase{"ValidAfterStray", "\xFF\xC3\xA9", R + "\xC3\xA9"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

struct QuotingCase {
    const char* Name;
    std::string Text;
    std::string Json;
    std::string Csv;
};

void PrintTo(const QuotingCase& c, std::ostream* Out) { *Out << c.Name; }

class Quoting : public testing::TestWithParam<QuotingCase> {};

TEST_P(Quoting, IsValidUtf8AndEscapedAsTheFormatNeeds)
{
    const QuotingCase& c = GetParam();
    EXPECT_EQ(JsonString(c.Text), c.Json);
    EXPECT_EQ(CsvField(c.Text), c.Csv);
    EXPECT_TRUE(IsUtf8(JsonString(c.Text)));
    EXPECT_TRUE(IsUtf8(CsvField(c.Text)));
    // The text already there must stay in front, and the two appended forms must equal the
    // returned ones.
    std::string Appended = "x";
    AppendJsonString(Appended, c.Text);
    AppendCsvField(Appended, c.Text);
    EXPECT_EQ(Appended, "x" + c.Json + c.Csv);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Quoting,
    testing::Values(
        QuotingCase{"Empty", "", "\"\"", ""},
        QuotingCase{"Plain", "srgb", "\"srgb\"", "srgb"},
        QuotingCase{"Utf8", "caf\xC3\xA9", "\"caf\xC3\xA9\"", "caf\xC3\xA9"},
        QuotingCase{"NotUtf8", "p\xFF.csv", "\"p" + R + ".csv\"", "p" + R + ".csv"},
        QuotingCase{"Comma", "Display P3, D65", "\"Display P3, D65\"", "\"Display P3, D65\""},
        QuotingCase{"Quotes", "say \"hi\"", "\"say \\\"hi\\\"\"", "\"say \"\"hi\"\"\""},
        QuotingCase{"Backslash", "C:\\icc", "\"C:\\\\icc\"", "C:\\icc"},
        QuotingCase{"LineBreaks", "a\r\nb", "\"a\\u000D\\u000Ab\"", "\"a\r\nb\""},
        QuotingCase{"ControlAndDelete", std::string("\0\x1F\x7F", 3), "\"\\u0000\\u001F\\u007F\"",
                    std::string("\0\x1F\x7F", 3)},
        QuotingCase{"LeadingBlank", " lead", "\" lead\"", "\" lead\""},
        QuotingCase{"TrailingTab", "trail\t", "\"trail\\u0009\"", "\"trail\t\""},
        QuotingCase{"CommentMark", "#1 profile", "\"#1 profile\"", "\"#1 profile\""},
        QuotingCase{"MarkInside", "profile #1", "\"profile #1\"", "profile #1"},
        QuotingCase{"StrayByteAndQuote", "\xFE,\"", "\"" + R + ",\\\"\"", "\"" + R + ",\"\"\""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
