/*
 * Feeds ReadPointsFile small CSV texts held in memory and checks the PointLayer or the InputError
 * that comes back. The case tables write one colour in different columns and expect the same
 * chromaticity, rank the column sets against each other, and compare fault messages character by
 * character. BytesOf turns text into the bytes the reader takes, while SRGBToXYZ and Orange work
 * out their numbers from the matrix that RGBToXYZFor gives. Some tests also vary the reader's last
 * argument, a piece size, to show that splitting the text changes neither points nor faults.
 */
#include "inputs/PointsFile.h"

#include "base/StrToFloat.h"
#include "colour/Displays.h"
#include "colour/TransferFunctions.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The span borrows the characters and copies nothing, so the text must outlive the call that reads
// it. A literal does, and so does a temporary string made in the same full expression.
std::span<const std::uint8_t> BytesOf(std::string_view Text)
{
    return {reinterpret_cast<const std::uint8_t*>(Text.data()), Text.size()};
}

// The flag says how R, G, B are read: false takes linear values in 0..1, true takes encoded values
// in 0..255 and decodes them. Red is therefore 1,0,0 here and 255,0,0 with EncodedSRGB.
const PointsRgb LinearSRGB{Displays::SRGB, false};
const PointsRgb EncodedSRGB{Displays::SRGB, true};

// The tristimulus values of linear sRGB (r, g, b), as text.
std::array<std::string, 3> SRGBToXYZ(double r, double g, double b)
{
    const mat_double M = RGBToXYZFor(Displays::SRGB);
    std::array<std::string, 3> Text;
    // Matrix times column vector, written out by row: for (1, 0, 0) the three texts are the first
    // column of M.
    for (std::size_t Row = 0; Row < 3; ++Row)
        Text[Row] = ShortestText(M(Row, 0) * r + M(Row, 1) * g + M(Row, 2) * b);
    return Text;
}

std::string Joined(const std::array<std::string, 3>& t)
{
    return t[0] + "," + t[1] + "," + t[2];
}

// One way of writing a colour and the chromaticity it must give. Text is an owning string because
// some rows are put together at run time from SRGBToXYZ.
struct SameColourCase {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores, as GoogleTest requires.
    std::string Title;
    std::string Text;
    // Empty for files placed by x,y or X,Y,Z; a file that has only R,G,B to go by is refused
    // without it.
    std::optional<PointsRgb> Rgb;
    Chromaticity Expected;
};

class PointsOfOneColour : public testing::TestWithParam<SameColourCase> {};

TEST_P(PointsOfOneColour, LandOnItsChromaticityWhateverTheColumns)
{
    const SameColourCase& c = GetParam();
    const diagram::PointLayer Layer = ReadPointsFile("p.csv", BytesOf(c.Text), c.Rgb);
    // Must be an ASSERT: with no point read, going on would index an empty vector below.
    ASSERT_EQ(1u, Layer.Points.size());
    // The tolerance leaves room for rounding in the matrix product and the division by X + Y + Z,
    // and for little else.
    EXPECT_NEAR(c.Expected.x, Layer.Points[0].At.x, 1e-12);
    EXPECT_NEAR(c.Expected.y, Layer.Points[0].At.y, 1e-12);
}

// sRGB red is the BT.709 red primary, x, y = 0.64, 0.33 (IEC 61966-2-1); the
// sRGB white is D65, 0.3127, 0.3290. The encoded orange 255,128,0 is linear
// 1, Decoded(128 / 255), 0: a value read without decoding lands elsewhere.
const Chromaticity Red{0.64, 0.33};
const Chromaticity White{0.3127, 0.3290};
// About 0.2159, where 128 / 255 undecoded is about 0.502, so the two greens give clearly different
// chromaticities.
const double Half = DisplayEncoding::SRGBTable::Decoded(128.0 / 255.0);

// The chromaticity of linear sRGB (1, g, 0).
Chromaticity Orange(double g)
{
    const mat_double M = RGBToXYZFor(Displays::SRGB);
    // With r = 1 and b = 0 the first column of M enters whole, the second is scaled by g and the
    // third drops out, so g = 0 would give Red.
    const double X = M(0, 0) + M(0, 1) * g, Y = M(1, 0) + M(1, 1) * g, Z = M(2, 0) + M(2, 1) * g;
    return {X / (X + Y + Z), Y / (X + Y + Z)};
}

// Rows with the same expected value check one input form against another: 255,128,0 encoded,
// 1,Half,0 linear and the matching X,Y,Z must all meet at Orange(Half). Header case matters: X,Y
// without Z is read as a chromaticity, while X,Y,Z is a tristimulus. For 1e308 three times, a
// plain sum would be 3e308, beyond the largest double (about 1.8e308), and dividing by infinity
// would give 0 instead of 1/3; the reader has to scale before it adds.
INSTANTIATE_TEST_SUITE_P(
    PointsFile, PointsOfOneColour,
    testing::Values(
        SameColourCase{"Chromaticity", "x,y\n0.64,0.33\n", std::nullopt, Red},
        SameColourCase{"ChromaticityWithLowerZ", "x,y,z\n0.64,0.33,0.03\n", std::nullopt, Red},
        SameColourCase{"ChromaticityInCapitalsWithoutZ", "X,Y\n0.64,0.33\n", std::nullopt, Red},
        SameColourCase{"Tristimulus", "X,Y,Z\n" + Joined(SRGBToXYZ(1, 0, 0)) + "\n", std::nullopt, Red},
        SameColourCase{"TristimulusInAnyOrderAmongOthers",
                       "label,Z,note,X,Y\nred," + SRGBToXYZ(1, 0, 0)[2] + ",n," + SRGBToXYZ(1, 0, 0)[0] + "," +
                           SRGBToXYZ(1, 0, 0)[1] + "\n",
                       std::nullopt, Red},
        SameColourCase{"LinearRgb", "R,G,B\n1,0,0\n", LinearSRGB, Red},
        SameColourCase{"EncodedRgb", "r,g,b\n255,0,0\n", EncodedSRGB, Red},
        SameColourCase{"LinearGrey", "R,G,B\n0.5,0.5,0.5\n", LinearSRGB, White},
        SameColourCase{"EncodedGrey", "R,G,B\n128,128,128\n", EncodedSRGB, White},
        SameColourCase{"EncodedOrangeIsDecoded", "R,G,B\n255,128,0\n", EncodedSRGB, Orange(Half)},
        SameColourCase{"EncodedBetweenBytes", "R,G,B\n255,127.5,0\n", EncodedSRGB,
                       Orange(DisplayEncoding::SRGBTable::Decoded(127.5 / 255))},
        SameColourCase{"LinearOrange", "R,G,B\n1," + ShortestText(Half) + ",0\n", LinearSRGB, Orange(Half)},
        SameColourCase{"TristimulusOrange", "X,Y,Z\n" + Joined(SRGBToXYZ(1, Half, 0)) + "\n", std::nullopt,
                       Orange(Half)},
        SameColourCase{"TristimulusBeyondTheSumOfDoubles", "X,Y,Z\n1e308,1e308,1e308\n", std::nullopt,
                       {1.0 / 3, 1.0 / 3}},
        // 700 nm of the CIE 1931 table to four decimals: x + y = 1 but for rounding.
        SameColourCase{"RedEndOfTheLocus", "x,y\n0.7347,0.2653\n", std::nullopt, {0.7347, 0.2653}}),
    [](const testing::TestParamInfo<SameColourCase>& Info) { return Info.param.Title; });

// Has no title, so GoogleTest numbers these cases by their place in the table. Text can be a view
// because the rows are literals.
struct PriorityCase {
    std::string_view Text;
    Chromaticity Expected;
};

class PointsColumnPriority : public testing::TestWithParam<PriorityCase> {};

TEST_P(PointsColumnPriority, TakesChromaticityThenTristimulusThenRgb)
{
    // An RGB space is passed for each row, so R,G,B could always be used; where another point
    // comes out, the other columns won by rank and not because RGB was unavailable.
    const diagram::PointLayer Layer = ReadPointsFile("p.csv", BytesOf(GetParam().Text), LinearSRGB);
    ASSERT_EQ(1u, Layer.Points.size());
    EXPECT_NEAR(GetParam().Expected.x, Layer.Points[0].At.x, 1e-12);
    EXPECT_NEAR(GetParam().Expected.y, Layer.Points[0].At.y, 1e-12);
}

// X,Y,Z = 1,2,1 is x, y = 0.25, 0.5; R,G,B = 0.5,0.5,0.5 is the white.
INSTANTIATE_TEST_SUITE_P(PointsFile, PointsColumnPriority,
                         testing::Values(PriorityCase{"R,G,B,X,Y,Z,x,y\n0.5,0.5,0.5,1,2,1,0.2,0.3\n", {0.2, 0.3}},
                                         PriorityCase{"R,G,B,X,Y,Z\n0.5,0.5,0.5,1,2,1\n", {0.25, 0.5}},
                                         PriorityCase{"R,G,B,X,Y\n0.5,0.5,0.5,0.2,0.3\n", {0.2, 0.3}},
                                         PriorityCase{"R,G,B,X,Y,z\n0.5,0.5,0.5,1,2,1\n", White}));

// Header names match in any case (Label, GROUP), a quoted field may hold a comma, and an empty
// label stays empty. An empty group is a group of its own: the fourth row opens number 2 under the
// name "", while the third goes back to 0 with lamps.
TEST(PointsFile, KeepsLabelsAndNumbersGroupsInOrderOfFirstAppearance)
{
    const std::string_view Text = "x,y,Label,GROUP\n"
                                  "0.3,0.3,one,lamps\n"
                                  "0.4,0.4,\"two, three\",skies\n"
                                  "0.2,0.5,,lamps\n"
                                  "0.1,0.6,four,\"\"\n";
    const diagram::PointLayer Layer = ReadPointsFile("pts.csv", BytesOf(Text));
    EXPECT_EQ("pts.csv", Layer.Name);
    EXPECT_EQ((std::vector<std::string>{"lamps", "skies", ""}), Layer.Groups);
    ASSERT_EQ(4u, Layer.Points.size());
    const std::vector<std::string> Labels{"one", "two, three", "", "four"};
    const std::vector<int> Groups{0, 1, 0, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Labels[i], Layer.Points[i].Label) << i;
        EXPECT_EQ(Groups[i], Layer.Points[i].Group) << i;
    }
    // Exact comparison is meant: x and y columns must reach the point as parsed, with no
    // arithmetic that could round them.
    EXPECT_EQ(0.4, Layer.Points[1].At.x);
    EXPECT_EQ(0.6, Layer.Points[3].At.y);
}

TEST(PointsFile, WithoutGroupColumnHasNoGroupsAndEveryPointInGroupZero)
{
    // The text starts with a UTF-8 byte order mark and a comment, ends its lines in CR LF and has
    // a blank line in the middle. If the mark or a CR stayed in a field, the header or the numbers
    // would not be recognised.
    const diagram::PointLayer Layer =
        ReadPointsFile("pts.csv", BytesOf("\xEF\xBB\xBF# from the meter\r\nx,y\r\n0.3,0.3\r\n\r\n0.4,0.4\r\n"));
    EXPECT_TRUE(Layer.Groups.empty());
    ASSERT_EQ(2u, Layer.Points.size());
    for (const diagram::MarkedPoint& p : Layer.Points) {
        EXPECT_EQ(0, p.Group);
        EXPECT_EQ("", p.Label);
    }
}

// A file read in pieces of whole lines on the cores gives what reading it
// in one does: the points in order, the groups numbered by first
// appearance (some first met late in the file), the lines of its faults.
TEST(PointsFile, ReadInPiecesAsInOne)
{
    std::string Text = "# measured\nx,y,label,group\n";
    for (int i = 0; i < 2000; ++i) {
        // Adds 21 lines that hold no point (i = 0, 97, ..., 1940), blank for even i and a note for
        // odd i, so line numbers and point numbers drift apart.
        if (i % 97 == 0)
            Text += i % 2 ? "# a note\n" : "\n";
        // x stays below 0.4 and y below 0.4, so each row is a valid chromaticity. Rows up to 1499
        // use g0 to g2; g3 first appears at i = 1501, where 1501 % 7 = 3, so a later piece meets
        // names that the first one lacks.
        Text += ShortestText(0.2 + i * 1e-4) + "," + ShortestText(0.3 + i * 5e-5) + ",p" + std::to_string(i) + ",g" +
                std::to_string(i < 1500 ? i % 3 : i % 7) + "\n";
    }
    Text += "0.25,0.35,last,g9";  // no line end
    // SIZE_MAX is larger than any text, which keeps it in one piece and makes this the reference
    // for the split reads.
    const diagram::PointLayer Whole = ReadPointsFile("p.csv", BytesOf(Text), std::nullopt, SIZE_MAX);
    ASSERT_EQ(2001u, Whole.Points.size());
    EXPECT_EQ((std::vector<std::string>{"g0", "g1", "g2", "g3", "g4", "g5", "g6", "g9"}), Whole.Groups);
    for (const std::size_t PieceBytes : {std::size_t(1), std::size_t(700), Text.size() / 3}) {
        const diagram::PointLayer Pieces = ReadPointsFile("p.csv", BytesOf(Text), std::nullopt, PieceBytes);
        EXPECT_EQ(Whole.Groups, Pieces.Groups) << PieceBytes;
        ASSERT_EQ(Whole.Points.size(), Pieces.Points.size()) << PieceBytes;
        for (std::size_t i = 0; i < Whole.Points.size(); ++i) {
            const diagram::MarkedPoint &a = Whole.Points[i], &b = Pieces.Points[i];
            // ASSERT stops at the first point that differs instead of reporting up to 2001 of
            // them. Exact equality is right, since both reads parse the same characters.
            ASSERT_TRUE(a.At.x == b.At.x && a.At.y == b.At.y && a.Label == b.Label && a.Group == b.Group)
                << "point " << i << ", pieces of " << PieceBytes;
        }
    }

    // Faults near the start and near the end: the first is reported.
    std::string Late = Text, Both = Text;
    // rfind is needed to reach the last row, because x is also 0.25 at i = 500. Four characters
    // are replaced and the comma stays, so the row keeps its field count and fails only as a
    // number.
    Late.replace(Late.rfind("0.25,"), 4, "0.2x");
    Both.replace(Both.find("\n0.2001,") + 1, 6, "0.20x1");
    Both.replace(Both.rfind("0.25,"), 4, "0.2x");
    for (const std::size_t PieceBytes : {SIZE_MAX, std::size_t(1)}) {
        for (const auto& [Faulty, Message] :
             {std::pair{Late, "p.csv: line 2024: '0.2x' in column 'x' is not a number"},
              std::pair{Both, "p.csv: line 5: '0.20x1' in column 'x' is not a number"}}) {
            try {
                ReadPointsFile("p.csv", BytesOf(Faulty), std::nullopt, PieceBytes);
                ADD_FAILURE() << "no error, pieces of " << PieceBytes;
            } catch (const InputError& e) {
                // The string_view makes this a comparison of characters; two char pointers would
                // be compared by address.
                EXPECT_EQ(Message, std::string_view(e.what())) << "pieces of " << PieceBytes;
            }
        }
    }
}

// A text that must be refused and the message it must give. Rgb matters for the R,G,B rows, where
// it also sets the allowed range.
struct FaultCase {
    std::string_view Title;
    std::string_view Text;
    std::optional<PointsRgb> Rgb;
    std::string_view Message;  // the whole of what()
};

class PointsFaults : public testing::TestWithParam<FaultCase> {};

// Read whole and, where the text allows, in pieces of a few bytes on the
// cores: the same message.
TEST_P(PointsFaults, NameTheFileTheLineAndTheFault)
{
    // 1 << 20 bytes is more than any text in the table, so the first pass reads it whole; a size
    // of 1 asks for the finest split.
    for (const std::size_t PieceBytes : {std::size_t(1) << 20, std::size_t(1)}) {
        try {
            ReadPointsFile("pts.csv", BytesOf(GetParam().Text), GetParam().Rgb, PieceBytes);
            // ADD_FAILURE and not FAIL, which would return and skip the remaining piece size.
            ADD_FAILURE() << "no error, pieces of " << PieceBytes;
        } catch (const InputError& e) {
            EXPECT_EQ(GetParam().Message, std::string_view(e.what())) << "pieces of " << PieceBytes;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    PointsFile, PointsFaults,
    testing::Values(
        FaultCase{"EmptyFile", "", std::nullopt, "pts.csv: no points"},
        FaultCase{"HeaderOnly", "# none yet\nx,y\n", std::nullopt, "pts.csv: no points"},
        FaultCase{"NoPlacingColumns", "a,b\n1,2\n", std::nullopt,
                  "pts.csv: line 1: no x,y, X,Y,Z or R,G,B columns in the header"},
        FaultCase{"MixedCaseWithZ", "x,Y,z\n1,2,3\n", std::nullopt,
                  "pts.csv: line 1: no x,y, X,Y,Z or R,G,B columns in the header"},
        FaultCase{"NotANumber", "# c\nx,y\n0.3,0.3\n0.3,abc\n", std::nullopt,
                  "pts.csv: line 4: 'abc' in column 'y' is not a number"},
        FaultCase{"ControlCharacter", "x,y\n\"0.3\x1B\",0.3\n", std::nullopt,
                  "pts.csv: line 2: '0.3\\x1B' in column 'x' is not a number"},
        FaultCase{"TooFewFields", "x,y,label\n0.3,0.3\n", std::nullopt,
                  "pts.csv: line 2: 2 fields where the header has 3"},
        FaultCase{"RgbWithoutSpace", "R,G,B\n1,0,0\n", std::nullopt,
                  "pts.csv: line 1: R,G,B columns need an RGB space (a display)"},
        FaultCase{"LinearAboveOne", "R,G,B\n0,1.5,0\n", LinearSRGB, "pts.csv: line 2: G 1.5 is outside 0..1"},
        FaultCase{"LinearNegative", "R,G,B\n-0.1,0,0\n", LinearSRGB, "pts.csv: line 2: R -0.1 is outside 0..1"},
        FaultCase{"EncodedAbove255", "R,G,B\n0,0,256\n", EncodedSRGB, "pts.csv: line 2: B 256 is outside 0..255"},
        FaultCase{"Black", "R,G,B\n0,0,0\n", EncodedSRGB,
                  "pts.csv: line 2: R, G, B = 0, 0, 0 is black, which has no chromaticity"},
        FaultCase{"XBelowZero", "x,y\n-0.1,0.3\n", std::nullopt,
                  "pts.csv: line 2: x, y = -0.1, 0.3 is not a chromaticity (x < 0)"},
        FaultCase{"YZero", "x,y\n0.3,0\n", std::nullopt,
                  "pts.csv: line 2: x, y = 0.3, 0 is not a chromaticity (y <= 0)"},
        FaultCase{"SumAboveOne", "x,y\n0.7,0.31\n", std::nullopt,
                  "pts.csv: line 2: x, y = 0.7, 0.31 is not a chromaticity (x + y > 1)"},
        FaultCase{"TristimulusZero", "X,Y,Z\n0,0,0\n", std::nullopt,
                  "pts.csv: line 2: X + Y + Z is not above 0 (X, Y, Z = 0, 0, 0)"},
        FaultCase{"TristimulusNegativeSum", "X,Y,Z\n-1,0.5,0\n", std::nullopt,
                  "pts.csv: line 2: X + Y + Z is not above 0 (X, Y, Z = -1, 0.5, 0)"},
        FaultCase{"TristimulusNegativeZ", "X,Y,Z\n0.5,0.5,-0.1\n", std::nullopt,
                  "pts.csv: line 2: X, Y, Z = 0.5, 0.5, -0.1 is not a colour (Z < 0)"},
        FaultCase{"LabelNotUtf8", "x,y,label\n0.3,0.3,\xFF\n", std::nullopt,
                  "pts.csv: line 2: column 'label' is not UTF-8"},
        FaultCase{"GroupNotUtf8", "x,y,group\n0.3,0.3,a\n0.3,0.3,\xC3\n", std::nullopt,
                  "pts.csv: line 3: column 'group' is not UTF-8"}),
    [](const testing::TestParamInfo<FaultCase>& Info) { return std::string(Info.param.Title); });

} // namespace
