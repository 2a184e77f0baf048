/*
 * Runs CsvReader over short texts held in memory and compares header, line numbers, fields,
 * numbers and error messages with tables of expected results. The layout cases read each file to
 * its end and compare records; the fault cases convert the fields to numbers until an InputError
 * comes, and compare its whole message. The remaining tests cover column lookup, rounding to
 * double, UTF-8 checking and QuotedText, which quotes and escapes a text. The readers get the name
 * "f.csv", so the expected messages begin with it.
 */
#include "inputs/Csv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The span borrows the characters and copies nothing, so the text must outlive whatever reads the
// span. String literals do; a text built at run time has to be kept in a variable, as
// ReadAsTheNearestDouble does.
std::span<const std::uint8_t> BytesOf(std::string_view Text)
{
    return {reinterpret_cast<const std::uint8_t*>(Text.data()), Text.size()};
}

struct Record {
    // Lines count from 1, and a record has the line it starts on, even when a quoted field carries
    // it over several lines.
    long Line;
    std::vector<std::string> Fields;
};

struct LayoutCase {
    std::string_view Title;
    std::string_view Text;
    std::vector<std::string> Header;
    long HeaderLine;
    std::vector<Record> Records;
};

class CsvLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(CsvLayouts, GiveTheHeaderAndEachRecordWithItsLine)
{
    const LayoutCase& c = GetParam();
    CsvReader Csv("f.csv", BytesOf(c.Text));
    // A fatal check, as the header's names and size are used from here on.
    ASSERT_TRUE(Csv.HasHeader());
    EXPECT_EQ(c.Header, Csv.Header());
    EXPECT_EQ(c.HeaderLine, Csv.HeaderLine());
    std::vector<Record> Read;
    while (Csv.Next()) {
        Record r{Csv.Line(), {}};
        // Reads as many fields as the header has names, so padding beyond them is not looked at.
        // Each field is copied into a string before the next call of Next, so the comparison does
        // not depend on how long Field's result stays valid.
        for (std::size_t i = 0; i < Csv.Header().size(); ++i)
            r.Fields.emplace_back(Csv.Field(i));
        Read.push_back(r);
    }
    // Fatal, because the loop below indexes c.Records with the positions of Read.
    ASSERT_EQ(c.Records.size(), Read.size());
    for (std::size_t i = 0; i < Read.size(); ++i) {
        EXPECT_EQ(c.Records[i].Line, Read[i].Line) << "record " << i;
        EXPECT_EQ(c.Records[i].Fields, Read[i].Fields) << "record " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Csv, CsvLayouts,
    testing::Values(
        LayoutCase{"Lf", "a,b\n1,2\n3,4\n", {"a", "b"}, 1, {{2, {"1", "2"}}, {3, {"3", "4"}}}},
        LayoutCase{"CrLfWithoutFinalLineEnd", "a,b\r\n1,2\r\n3,4", {"a", "b"}, 1, {{2, {"1", "2"}}, {3, {"3", "4"}}}},
        LayoutCase{"LoneCr", "a,b\r1,2\r\r3,4\r", {"a", "b"}, 1, {{2, {"1", "2"}}, {4, {"3", "4"}}}},
        LayoutCase{"ByteOrderMark", "\xEF\xBB\xBF" "a,b\n1,2\n", {"a", "b"}, 1, {{2, {"1", "2"}}}},
        LayoutCase{"CommentsAndBlankLinesCount",
                   "# made by hand\n\n   \t\n  # indented comment\na,b\n# between\n1,2\n\n3,4\n# last",
                   {"a", "b"},
                   5,
                   {{7, {"1", "2"}}, {9, {"3", "4"}}}},
        LayoutCase{"BlanksTrimmedOutsideQuotesKeptInside",
                   " a ,\tb\t\n 1 , \" 2 \" \n",
                   {"a", "b"},
                   1,
                   {{2, {"1", " 2 "}}}},
        LayoutCase{"QuotedCommasAndDoubledQuotes",
                   "label,note\n\"red, deep\",\"say \"\"hi\"\"\"\n\"\"\"\",\"a\"\"b\"\"c\"\n\"\",plain\n",
                   {"label", "note"},
                   1,
                   {{2, {"red, deep", "say \"hi\""}}, {3, {"\"", "a\"b\"c"}}, {4, {"", "plain"}}}},
        LayoutCase{"QuotedLineEndsAreTextAndCounted",
                   "a,b\n\"two\nlines\",\"and\r\nmore\"\n1,2\n",
                   {"a", "b"},
                   1,
                   {{2, {"two\nlines", "and\r\nmore"}}, {5, {"1", "2"}}}},
        LayoutCase{"QuotedHeaderNames", "\"x\",\"a \"\"b\"\"\"\n1,2\n", {"x", "a \"b\""}, 1, {{2, {"1", "2"}}}},
        LayoutCase{"SpreadsheetPaddingIgnored", "a,b,,\n1,2,,\n3,4\n", {"a", "b"}, 1,
                   {{2, {"1", "2"}}, {3, {"3", "4"}}}},
        LayoutCase{"LongFieldsAcrossWords",
                   "a long name,b\nabcdefghijklmnopqrstuvwxyz0123456789,x\n0123456,89abcdef0123\r\n1234567,89\n",
                   {"a long name", "b"},
                   1,
                   {{2, {"abcdefghijklmnopqrstuvwxyz0123456789", "x"}}, {3, {"0123456", "89abcdef0123"}},
                    {4, {"1234567", "89"}}}},
        LayoutCase{"EmptyFieldsKept", "a,b,c\n,,3\n", {"a", "b", "c"}, 1, {{2, {"", "", "3"}}}},
        LayoutCase{"HeaderOnly", "a,b\n", {"a", "b"}, 1, {}}),
    [](const testing::TestParamInfo<LayoutCase>& Info) { return std::string(Info.param.Title); });

TEST(CsvReader, FileWithoutHeaderHasNoRecords)
{
    // Nothing at all, a lone byte order mark, blank lines and comments: none of these is an error,
    // and Next may still be called and returns false.
    for (const std::string_view Text : {"", "\xEF\xBB\xBF", "\n\n  \r\n", "# only\n# comments"}) {
        CsvReader Csv("f.csv", BytesOf(Text));
        EXPECT_FALSE(Csv.HasHeader()) << Text;
        EXPECT_FALSE(Csv.Next()) << Text;
    }
}

TEST(CsvReader, FindsColumnsIgnoringCaseOrExactly)
{
    // The names "X" and "x" differ in case alone. Column gives the first match, 0, though column 2
    // matches "x" exactly; ExactColumn tells them apart. The blanks around the names are not part
    // of them.
    CsvReader Csv("f.csv", BytesOf(" X , Label ,x\n"));
    EXPECT_EQ(std::optional<std::size_t>(0), Csv.Column("x"));
    EXPECT_EQ(std::optional<std::size_t>(1), Csv.Column("LABEL"));
    EXPECT_EQ(std::optional<std::size_t>(2), Csv.ExactColumn("x"));
    EXPECT_EQ(std::optional<std::size_t>(0), Csv.ExactColumn("X"));
    EXPECT_EQ(std::nullopt, Csv.Column("group"));
    EXPECT_EQ(std::nullopt, Csv.ExactColumn("label"));
}

struct FaultCase {
    std::string_view Title;
    std::string_view Text;
    std::string_view Message;  // the whole of what()
};

class CsvFaults : public testing::TestWithParam<FaultCase> {};

// The constructor stands inside the try too, so a fault in the header is compared in the same way
// as one in a record or a number.
TEST_P(CsvFaults, NameTheFileTheLineAndTheFault)
{
    const FaultCase& c = GetParam();
    try {
        CsvReader Csv("f.csv", BytesOf(c.Text));
        // Converting every field brings out faults of single values as well as those of the
        // layout. The first fault ends the loop.
        while (Csv.Next())
            for (std::size_t i = 0; i < Csv.Header().size(); ++i)
                Csv.Number(i);
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ(c.Message, std::string_view(e.what()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Csv, CsvFaults,
    testing::Values(
        FaultCase{"QuoteNotClosed", "a,b\n1,2\n3,\"4\n5,6\n", "f.csv: line 3: a quoted field is not closed"},
        FaultCase{"TextAfterClosingQuote", "a,b\n1,\"2\"x\n", "f.csv: line 2: text after a closing quote"},
        FaultCase{"TooFewFields", "a,b,c\n# note\n1,2\n", "f.csv: line 3: 2 fields where the header has 3"},
        FaultCase{"OneField", "a,b\n1\n", "f.csv: line 2: 1 field where the header has 2"},
        FaultCase{"TooManyFields", "a,b\n0,5,0,5\n", "f.csv: line 2: 4 fields where the header has 2"},
        FaultCase{"HeaderWithoutNames", ",,\n1,2\n", "f.csv: line 1: the header names no column"},
        FaultCase{"NoValue", "a,b\n1,\n", "f.csv: line 2: no value in column 'b'"},
        FaultCase{"NotANumber", "a,b\n1,abc\n", "f.csv: line 2: 'abc' in column 'b' is not a number"},
        FaultCase{"DecimalComma", "a\n\"0,5\"\n", "f.csv: line 2: '0,5' in column 'a' is not a number"},
        FaultCase{"ControlCharactersEscaped", "a\n\"1\x01\t\"\n",
                  "f.csv: line 2: '1\\x01\\x09' in column 'a' is not a number"},
        FaultCase{"NotUtf8Escaped", "a\n1\xFF\n", "f.csv: line 2: '1\\xFF' in column 'a' is not a number"},
        FaultCase{"LongTextCut", "a\nabcdefghijabcdefghijabcdefghijabcdefghijabcdefghij\n",
                  "f.csv: line 2: 'abcdefghijabcdefghijabcdefghijabcdefghij'... in column 'a' is not a number"},
        FaultCase{"NotANumberNan", "a\nnan\n", "f.csv: line 2: 'nan' in column 'a' is not a number"},
        FaultCase{"NotANumberInf", "a\ninf\n", "f.csv: line 2: 'inf' in column 'a' is not a number"},
        FaultCase{"BeyondDouble", "a\n1e400\n", "f.csv: line 2: '1e400' in column 'a' is out of range"},
        FaultCase{"BeyondDoubleNegative", "a\n-2e308\n", "f.csv: line 2: '-2e308' in column 'a' is out of range"}),
    [](const testing::TestParamInfo<FaultCase>& Info) { return std::string(Info.param.Title); });

struct NumberCase {
    // The field as it stands in the file, with its blanks and quotes.
    std::string_view Field;
    double Value;
};

class CsvNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(CsvNumbers, ReadAsTheNearestDouble)
{
    // Kept in a variable because the reader is given a view of these bytes.
    const std::string Text = "v\n" + std::string(GetParam().Field) + "\n";
    CsvReader Csv("f.csv", BytesOf(Text));
    ASSERT_TRUE(Csv.Next());
    // Compared exactly, without a tolerance: the field must round to the same double as the
    // literal in the table.
    EXPECT_EQ(GetParam().Value, Csv.Number(0));
}

// Underflow is not an error: 1e-400 reads as 0, whereas 1e400 is refused in CsvFaults. The largest
// finite double still reads. A plus sign, quotes and surrounding blanks are accepted.
INSTANTIATE_TEST_SUITE_P(Csv, CsvNumbers,
                         testing::Values(NumberCase{"0.3127", 0.3127}, NumberCase{" -1.5e-3 ", -1.5e-3},
                                         NumberCase{"\"+255\"", 255.0}, NumberCase{"1E2", 100.0},
                                         NumberCase{".5", 0.5}, NumberCase{"1e-400", 0.0},
                                         NumberCase{"1.7976931348623157e308", std::numeric_limits<double>::max()}));

TEST(CsvReader, TextMustBeUtf8)
{
    CsvReader Csv("f.csv",
                  BytesOf("label\nGr\xC3\xBCn\n\xC3\x28\n\xED\xA0\x80\n\xC0\xAF\nlonger label \xF4\x90\x80\x80\n"));
    ASSERT_TRUE(Csv.Next());
    EXPECT_EQ("Gr\xC3\xBCn", Csv.Text(0));
    // A cut sequence, a surrogate, an overlong '/', beyond U+10FFFF after ASCII.
    for (const long Line : {3, 4, 5, 6}) {
        // Next succeeds on malformed bytes; the fault comes from Text. After the exception the
        // reader must still go on to the following record.
        ASSERT_TRUE(Csv.Next());
        try {
            Csv.Text(0);
            ADD_FAILURE() << "line " << Line << " taken";
        } catch (const InputError& e) {
            EXPECT_EQ("f.csv: line " + std::to_string(Line) + ": column 'label' is not UTF-8", e.what());
        }
    }
}

TEST(QuotedText, KeepsUtf8AndEscapesTheRest)
{
    EXPECT_EQ("'Gr\xC3\xBCn'", QuotedText("Gr\xC3\xBCn"));
    // The final \xC3 would begin a two-byte sequence but nothing follows, so it is escaped, while
    // the complete \xC3\xBC above is kept. The line feed and DEL are valid UTF-8 but are escaped
    // as control characters.
    EXPECT_EQ("'a\\x0Ab\\x7F\\xC3'", QuotedText("a\nb\x7F\xC3"));
    EXPECT_EQ("''", QuotedText(""));
}

} // namespace
