// The redraw: the grid's points and their colours, the gamma read from the
// box's text, the floating-point errors it ends with, and the chart's order
// the points are put in.
#include "DiagramFixture.h"

#include "common/RedrawFacts.h"

#include "base/StrToFloat.h"
#include "base/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using diagram::PlotPoint;

// One input of the grid test. Gamma is read twice, by the redraw and by std::stod in the test, so
// it must be a plain number that both accept. Count is the exact number of points expected.
struct GridCase {
    const char* Gamma;
    bool GamutOnly;
    std::size_t Count;
};

void PrintTo(const GridCase& c, std::ostream* Out)
{
    *Out << "gamma \"" << c.Gamma << '"' << (c.GamutOnly ? ", Gamut Only" : "");
}

class GridTest : public testing::TestWithParam<GridCase> {};

TEST_P(GridTest, PlotsEveryInsideGridPointRowByRowInItsColour)
{
    const GridCase& c = GetParam();
    const std::vector<PlotPoint> Points = GridPoints(c.Gamma, c.GamutOnly);
    ASSERT_EQ(Points.size(), c.Count);
    EXPECT_EQ(InverseGamma, 1.0 / std::stod(c.Gamma));

    // Both start at -1, below the smallest allowed index, so that the first point passes the order
    // check even at column 0.
    int LastRow = -1, LastColumn = -1;
    for (const PlotPoint& p : Points) {
        // Each coordinate is a whole number of grid steps, formed as index * 0.005.
        const int Row = int(std::lround(p.Y / 0.005)), Column = int(std::lround(p.X / 0.005));
        // Exact equality is meant: a coordinate built up by adding 0.005 repeatedly would gather
        // rounding errors and differ in its last bits from index * 0.005.
        ASSERT_EQ(p.Y, Row * 0.005) << p.X << ", " << p.Y;
        ASSERT_EQ(p.X, Column * 0.005) << p.X << ", " << p.Y;
        // Row 0 is not part of the grid, while column 0 is. The largest values allowed are y = 169
        // * 0.005 = 0.845 and x = 149 * 0.005 = 0.745.
        ASSERT_TRUE(Row >= 1 && Row < 170 && Column >= 0 && Column < 150) << p.X << ", " << p.Y;
        // The comparison is strict in both row and column, so a point plotted twice fails here as
        // well as one out of order.
        ASSERT_TRUE(Row > LastRow || (Row == LastRow && Column > LastColumn))
            << "out of the grid's order at " << p.X << ", " << p.Y;
        LastRow = Row;
        LastColumn = Column;
        ASSERT_TRUE(SpectralLocusMask::Inside(LocusMask(), p.X, p.Y)) << p.X << ", " << p.Y;

        int r, g, b;
        // The call passes the gamut flag but no gamma; InverseGamma was checked above to hold this
        // case's reciprocal.
        ChromaticityToRGB(p.X, p.Y, r, g, b, c.GamutOnly);
        ASSERT_EQ(p.Color, RGB(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b))) << p.X << ", " << p.Y;
        ASSERT_NE(p.Color, clBlack) << "black is never plotted";
    }

    // A second press with the same inputs gives the same points in the same order.
    const std::vector<PlotPoint> Again = GridPoints(c.Gamma, c.GamutOnly);
    // The sizes must agree before the loop, which indexes both vectors with the same i.
    ASSERT_EQ(Again.size(), Points.size());
    for (std::size_t i = 0; i < Points.size(); ++i)
        ASSERT_TRUE(Again[i].X == Points[i].X && Again[i].Y == Points[i].Y && Again[i].Color == Points[i].Color) << i;
}

// "Gamut Only" leaves the same chromaticities whatever the gamma: the
// colours of the display's gamut are never black.
INSTANTIATE_TEST_SUITE_P(Inputs, GridTest,
                         testing::Values(GridCase{"1", false, RedrawFacts::DefaultPoints},
                                         GridCase{"1", true, RedrawFacts::GamutOnlyPoints},
                                         GridCase{"2.2", false, RedrawFacts::DefaultPoints},
                                         GridCase{"2.2", true, RedrawFacts::GamutOnlyPoints}));

// Number says whether Text reads as a number. Where it is false, Gamma must be 1 and a message is
// expected.
struct GammaTextCase {
    const char* Text;
    long double Gamma;
    bool Number;
};

void PrintTo(const GammaTextCase& c, std::ostream* Out) { *Out << '"' << c.Text << '"'; }

class GammaText : public testing::TestWithParam<GammaTextCase> {};

TEST_P(GammaText, GivesTheGammaOrOneWithTheReadersMessage)
{
    const GammaTextCase& c = GetParam();
    // Where the comma is the decimal separator, a text holding one may be a readable number, so
    // the expected message would not apply. Texts without a comma are tested in every locale.
    if (std::string_view(c.Text).find(',') != std::string_view::npos && SystemDecimalSeparator() != ".")
        GTEST_SKIP() << "the locale's decimal separator is " << SystemDecimalSeparator();
    // A marker that no reader's message equals. For a readable text the expected message below is
    // the same marker, which proves that GammaOf writes to Why only on failure.
    std::string Why = "untouched";
    EXPECT_EQ(diagram::GammaOf(c.Text, &Why), c.Gamma);
    EXPECT_EQ(diagram::GammaOf(c.Text), c.Gamma);
    std::string Message = "untouched";
    if (!c.Number)
        Message.assign("'").append(c.Text).append("' is not a valid floating point value");
    EXPECT_EQ(Why, Message);

    // The same text now goes through the whole redraw. An unreadable one must still draw every
    // default point, with InverseGamma = 1.
    const std::vector<PlotPoint> Points = GridPoints(c.Text, false);
    // The long double is narrowed before the division, since 1.0 / double(2.2L) can differ in its
    // last bit from a quotient formed in long double.
    EXPECT_EQ(InverseGamma, 1.0 / double(c.Gamma));
    EXPECT_EQ(Points.size(), RedrawFacts::DefaultPoints);
}

// Numbers, then the texts that are not (drawn as gamma 1).
std::vector<GammaTextCase> GammaTexts()
{
    // The second text shows that blanks around the number are accepted.
    std::vector<GammaTextCase> Cases = {{"2.2", 2.2L, true}, {" 2.2 ", 2.2L, true}, {"0.45", 0.45L, true}};
    for (const char* Text : RedrawFacts::UnreadableGammas)
        Cases.push_back({Text, 1.0L, false});
    return Cases;
}

INSTANTIATE_TEST_SUITE_P(Texts, GammaText, testing::ValuesIn(GammaTexts()));

using RedrawFacts::GammaErrorCase;
using RedrawFacts::GammaFault;

class GammaError : public testing::TestWithParam<GammaErrorCase> {};

TEST_P(GammaError, EndsTheRedrawWithThePointsEmptied)
{
    const GammaErrorCase& c = GetParam();
    // The vector starts with five points so that an empty one afterwards shows that Redraw cleared
    // it.
    std::vector<PlotPoint> Points(5, PlotPoint{0.3, 0.3, 0x123456});  // a previous press's points
    // A known value set beforehand, so that the checks below can tell whether Redraw got as far as
    // storing its own reciprocal.
    InverseGamma = 0.25;
    try {
        diagram::Redraw(LocusMask(), c.Gamma, false, Points);
        ADD_FAILURE() << "no error";
    } catch (const EMathError& e) {
        // The caught reference keeps the thrown object's own type, so the typeid comparison
        // demands exactly this class and not merely some EMathError.
        const std::type_info& Expected = c.Fault == GammaFault::ZeroDivide ? typeid(EZeroDivide)
                                         : c.Fault == GammaFault::Overflow ? typeid(EOverflow)
                                                                           : typeid(EInvalidOp);
        EXPECT_EQ(typeid(e), Expected) << e.Message();
        // The expected text ends with a full stop that the exception's message lacks, so one is
        // added before comparing.
        EXPECT_EQ(e.Message() + ".", c.Message);
    }
    EXPECT_TRUE(Points.empty()) << Points.size() << " points left";
    if (c.Fault == GammaFault::InvalidOp)
        EXPECT_EQ(InverseGamma, 1.0 / std::stod(c.Gamma)) << "the reciprocal is set before the walk";
    else
        EXPECT_EQ(InverseGamma, 0.25) << "the division fails before InverseGamma is set";

    // The next press with a usable gamma draws normally.
    EXPECT_EQ(GridPoints("1", false).size(), RedrawFacts::DefaultPoints);
}

INSTANTIATE_TEST_SUITE_P(Texts, GammaError, testing::ValuesIn(RedrawFacts::GammaErrors));

// --- the chart's order ---------------------------------------------------------

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// Points whose colours number them in the order of addition.
std::vector<PlotPoint> Numbered(const std::vector<double>& Xs)
{
    std::vector<PlotPoint> Points;
    for (std::size_t i = 0; i < Xs.size(); ++i)
        Points.push_back({Xs[i], 0.5, TColor(i)});
    return Points;
}

// Reads the numbers back in the present order of the points: x values 0.3, 0.2, 0.1 sorted
// ascending give 2, 1, 0.
std::vector<TColor> Order(const std::vector<PlotPoint>& Points)
{
    std::vector<TColor> Numbers;
    for (const PlotPoint& p : Points)
        Numbers.push_back(p.Color);
    return Numbers;
}

// SortedCount is the number of leading points the caller states are in order already; 0 states
// nothing. Expected lists the points' original numbers in their final order.
struct SortCase {
    const char* Name;
    std::vector<double> Xs;
    std::size_t SortedCount;
    std::vector<TColor> Expected;
};

void PrintTo(const SortCase& c, std::ostream* Out) { *Out << c.Name; }

class SortForChart : public testing::TestWithParam<SortCase> {};

TEST_P(SortForChart, PutsThePointsInAscendingXTiesInOrderOfAddition)
{
    std::vector<PlotPoint> Points = Numbered(GetParam().Xs);
    std::vector<PlotPoint> Buffer;
    diagram::SortForChart(Points, GetParam().SortedCount, Buffer);
    EXPECT_EQ(Order(Points), GetParam().Expected);
}

// In SortedPrefixThenNew the first three points are in order and four are new: 0.0 (number 4)
// comes first, then 0.1 (0), the two 0.3 (1, 3), the two 0.5 (2, 6) and 0.6 (5). AllSortedAlready
// shows that the prefix is taken at the caller's word: 0.3, 0.1 stays as it is when both are
// stated to be sorted.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortForChart,
    testing::Values(SortCase{"Empty", {}, 0, {}}, SortCase{"Ascending", {0.1, 0.2, 0.3}, 0, {0, 1, 2}},
                    SortCase{"Descending", {0.3, 0.2, 0.1}, 0, {2, 1, 0}},
                    SortCase{"TwoRowsTies", {0.1, 0.2, 0.3, 0.1, 0.2}, 0, {0, 3, 1, 4, 2}},
                    SortCase{"NaNLastInOrder", {NaN, 0.2, NaN, 0.1}, 0, {3, 1, 0, 2}},
                    SortCase{"MinusInfinityFirst", {0.0, -Infinity, 0.0}, 0, {1, 0, 2}},
                    SortCase{"SortedPrefixThenNew", {0.1, 0.3, 0.5, 0.3, 0.0, 0.6, 0.5}, 3, {4, 0, 1, 3, 2, 6, 5}},
                    SortCase{"NewEqualToPrefixGoesAfter", {0.2, 0.2, 0.2, 0.1}, 2, {3, 0, 1, 2}},
                    SortCase{"PrefixWithNaN", {0.1, NaN, 0.05, NaN}, 2, {2, 0, 1, 3}},
                    SortCase{"AllSortedAlready", {0.3, 0.1}, 2, {0, 1}},
                    SortCase{"NewAllAfter", {0.1, 0.2, 0.3, 0.4}, 2, {0, 1, 2, 3}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(SortForChartProperty, AgreesWithAStableSortForAnyRunsAndPrefix)
{
    // Few distinct values, so that ties are common; a NaN among them.
    const double Values[] = {0.0, 0.005, 0.01, 0.3, 0.3, 0.745, NaN, -0.1};
    // The fixed seed repeats the same rounds on each run, so a failing round number can be
    // reproduced.
    std::mt19937 Random(2024);
    std::vector<PlotPoint> Buffer;  // kept between calls, as the chart does
    for (int Round = 0; Round < 200; ++Round) {
        const std::size_t N = std::uniform_int_distribution<std::size_t>(0, 400)(Random);
        std::vector<double> Xs(N);
        for (double& x : Xs)
            x = Values[std::uniform_int_distribution<int>(0, 7)(Random)];
        std::vector<PlotPoint> Points = Numbered(Xs);
        // NaN compares false with everything, which breaks the strict weak ordering
        // std::stable_sort requires. Mapping it to infinity, which is not among the values, puts
        // the NaNs last and equal to one another, so they keep their order of addition.
        const auto Key = [](const PlotPoint& p) { return std::isnan(p.X) ? Infinity : p.X; };
        const auto Less = [&](const PlotPoint& a, const PlotPoint& b) { return Key(a) < Key(b); };
        const std::size_t Sorted = std::uniform_int_distribution<std::size_t>(0, N)(Random);
        // Meets the precondition of SortForChart for the prefix; the points after it stay in
        // random order.
        std::stable_sort(Points.begin(), Points.begin() + std::ptrdiff_t(Sorted), Less);
        // The copy is taken after the prefix is sorted, because ties are settled by the positions
        // SortForChart is given, not by the original numbering.
        std::vector<PlotPoint> Expected = Points;
        std::stable_sort(Expected.begin(), Expected.end(), Less);

        diagram::SortForChart(Points, Sorted, Buffer);
        ASSERT_EQ(Order(Points), Order(Expected)) << "round " << Round << ", " << N << " points, " << Sorted << " sorted";
    }
}

TEST(SortForChartProperty, OrdersTheGridByXThenByTheRowsY)
{
    std::vector<PlotPoint> Points = ChartPoints("1", false);
    ASSERT_EQ(Points.size(), RedrawFacts::DefaultPoints);
    // The grid is made in rows of rising y, so a sort by x that keeps ties in order leaves each
    // column with rising y. The strict comparisons also rule out two points at the same place.
    for (std::size_t i = 1; i < Points.size(); ++i)
        ASSERT_TRUE(Points[i - 1].X < Points[i].X || (Points[i - 1].X == Points[i].X && Points[i - 1].Y < Points[i].Y))
            << i;
}

} // namespace
