/*
 * Checks the observer tables in two independent ways, digit for digit against the CSV files and
 * against rows, sums and peaks written out here. Each ObserverData instance carries one observer's
 * expected figures through both EveryObserver tests, which read the table through ObserverRow and,
 * for the older 2 and 10 degree observers, through ColorMatchingFunction as well. The chromaticity
 * tests build on that by recomputing x and y from the same triples. The death tests pin the
 * assertion text and exit code for a wavelength or observer outside the accepted set.
 */
#include "colour/ColorMatchingFunctions.h"
#include "colour/Observer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Half a unit in the sixth decimal: an expected 0.171407 accepts results from 0.1714065 to
// 0.1714075.
constexpr double SixDecimals = 5e-7;

struct CsvRow {
    unsigned Wavelength;
    double XBar, YBar, ZBar;
};

// A file that can't be opened yields no rows instead of an error, so callers must check the row
// count. The first line is dropped as the header, and a line with fewer than four fields throws
// from at().
std::vector<CsvRow> ReadCsv(const std::string& Name)
{
    std::ifstream File(std::string(OSTRIVAL_DATA_DIR) + "/" + Name);
    std::string Line;
    std::getline(File, Line);
    std::vector<CsvRow> Rows;
    while (std::getline(File, Line)) {
        std::vector<std::string> Fields;
        std::stringstream Stream(Line);
        for (std::string Field; std::getline(Stream, Field, ',');)
            Fields.push_back(Field);
        Rows.push_back({static_cast<unsigned>(std::stoul(Fields.at(0))), std::strtod(Fields.at(1).c_str(), nullptr),
                        std::strtod(Fields.at(2).c_str(), nullptr), std::strtod(Fields.at(3).c_str(), nullptr)});
    }
    return Rows;
}

struct ObserverData {
    ObserverId Id;
    TObserver Legacy;       // the ColorMatchingFunction observer of the same table, 0 for none
    // File name under OSTRIVAL_DATA_DIR, as ReadCsv expects it.
    const char* Csv;
    TWavelength First;
    TWavelength Middle;
    ColorMatchingTriple AtFirst, AtMiddle, AtLast;
    double SumX, SumY, SumZ;
    TWavelength PeakY;      // the only wavelength where YBar is PeakYValue, the largest
    double PeakYValue;
    // First wavelength of the zero tail: ZBar must be nonzero just below it and exactly 0 from
    // here through 830.
    TWavelength ZBarZeroFrom;
};

class EveryObserver : public testing::TestWithParam<ObserverData> {};

TEST_P(EveryObserver, TableIsTheCsvDigitForDigit)
{
    const ObserverData& d = GetParam();
    const std::vector<CsvRow> Rows = ReadCsv(d.Csv);
    // One row per nanometre with both ends included: 831 - 360 = 471 rows, or 441 when the table
    // starts at 390. This has to stop the test, because with an unreadable file the loop below
    // would compare nothing and pass.
    ASSERT_EQ(831 - d.First, Rows.size());
    ASSERT_EQ(d.First, DescribeObserver(d.Id).First);
    ASSERT_EQ(830u, DescribeObserver(d.Id).Last);
    for (const CsvRow& Row : Rows) {
        const ColorMatchingTriple t = ObserverRow(d.Id, Row.Wavelength);
        // Exact equality is intended: strtod and the table must arrive at the same double from the
        // same digits.
        EXPECT_EQ(Row.XBar, t.XBar) << Row.Wavelength << " nm";
        EXPECT_EQ(Row.YBar, t.YBar) << Row.Wavelength << " nm";
        EXPECT_EQ(Row.ZBar, t.ZBar) << Row.Wavelength << " nm";
        // Observers without a legacy number must skip this, since passing 0 would fail
        // ColorMatchingFunction's observer assertion and end the test process.
        if (d.Legacy != 0) {
            const ColorMatchingTriple l = ColorMatchingFunction(d.Legacy, Row.Wavelength);
            EXPECT_TRUE(l.XBar == t.XBar && l.YBar == t.YBar && l.ZBar == t.ZBar) << Row.Wavelength << " nm";
        }
    }
}

TEST_P(EveryObserver, PublishedRowsSumsPeakAndZeroTail)
{
    const ObserverData& d = GetParam();
    const auto ExpectRow = [&](TWavelength w, const ColorMatchingTriple& Expected) {
        const ColorMatchingTriple t = ObserverRow(d.Id, w);
        EXPECT_EQ(Expected.XBar, t.XBar) << w << " nm";
        EXPECT_EQ(Expected.YBar, t.YBar) << w << " nm";
        EXPECT_EQ(Expected.ZBar, t.ZBar) << w << " nm";
    };
    ExpectRow(d.First, d.AtFirst);
    ExpectRow(d.Middle, d.AtMiddle);
    ExpectRow(830, d.AtLast);

    double SumX = 0, SumY = 0, SumZ = 0;
    // Sums at 1 nm steps, both ends included; the 5e-5 tolerance below is half a unit in the
    // fourth decimal of the expected sums.
    for (TWavelength w = d.First; w <= 830; ++w) {
        const ColorMatchingTriple t = ObserverRow(d.Id, w);
        SumX += t.XBar;
        SumY += t.YBar;
        SumZ += t.ZBar;
        // Comparing the two conditions tests both directions. With PeakY 555 and a peak of 1.0,
        // row 555 must hold 1.0 and rows 554 and 556 must not, so a tie fails too.
        EXPECT_EQ(w == d.PeakY, t.YBar == d.PeakYValue) << w << " nm";
        EXPECT_LE(t.YBar, d.PeakYValue) << w << " nm";
        // Two-way again: for a tail from 650, a zero at 649 fails just as a nonzero at 650 does.
        EXPECT_EQ(w >= d.ZBarZeroFrom, t.ZBar == 0.0) << w << " nm";
    }
    EXPECT_NEAR(d.SumX, SumX, 5e-5);
    EXPECT_NEAR(d.SumY, SumY, 5e-5);
    EXPECT_NEAR(d.SumZ, SumZ, 5e-5);
}

// The rows, sums, peaks and zero tails are the checks of data/README.md.
INSTANTIATE_TEST_SUITE_P(
    ColorMatchingFunction, EveryObserver,
    testing::Values(
        ObserverData{ObserverId::CIE1931_2, 2, "cie1931_2deg_1nm.csv", 360, 555, {0.0001299, 3.917e-6, 0.0006061},
                     {0.5120501, 1.0, 0.005749999}, {1.251141e-6, 4.5181e-7, 0.0}, 106.8655, 106.8569, 106.8923, 555,
                     1.0, 650},
        ObserverData{ObserverId::CIE1964_10, 10, "cie1964_10deg_1nm.csv", 360, 555, {1.222e-7, 1.3398e-8, 5.35027e-7},
                     {0.616053, 0.99911, 0.001091}, {1.55314e-6, 6.297e-7, 0.0}, 116.6485, 116.6619, 116.6740, 557,
                     1.0, 560},
        ObserverData{ObserverId::CIE2012_2, 0, "cie2012_2deg_1nm.csv", 390, 556,
                     {0.003769647, 0.0004146161, 0.0184726}, {0.5448696, 0.999993, 0.00211128},
                     {1.762465e-6, 7.05386e-7, 0.0}, 113.0423, 113.0423, 113.0423, 556, 0.999993, 616},
        ObserverData{ObserverId::CIE2012_10, 0, "cie2012_10deg_1nm.csv", 390, 556,
                     {0.00295242, 0.0004076779, 0.01318752}, {0.6410999, 0.999944, 0.001294325},
                     {1.579199e-6, 6.34538e-7, 0.0}, 118.5181, 118.5181, 118.5181, 556, 0.999944, 616}),
    [](const testing::TestParamInfo<ObserverData>& Info) {
        // Googletest allows only letters, digits and underscores in a parameter name, so hyphens
        // have to go.
        std::string Name(DescribeObserver(Info.param.Id).Name);
        std::replace(Name.begin(), Name.end(), '-', '_');
        return Name;
    });

TEST(ColorMatchingFunction, ObserversDifferAtEveryWavelength)
{
    // Catches both observer numbers being answered from one table; a difference in one component
    // is enough.
    for (TWavelength w = 360; w <= 830; ++w) {
        const ColorMatchingTriple a = ColorMatchingFunction(2, w);
        const ColorMatchingTriple b = ColorMatchingFunction(10, w);
        EXPECT_FALSE(a.XBar == b.XBar && a.YBar == b.YBar && a.ZBar == b.ZBar) << w << " nm";
    }
}

struct SpectralCase {
    TObserver Observer;
    TWavelength Wavelength;
    double x, y;
};

class SpectralChromaticityCases : public testing::TestWithParam<SpectralCase> {};

TEST_P(SpectralChromaticityCases, MatchesPublishedValueToSixDecimals)
{
    const SpectralCase& c = GetParam();
    // No expected coordinate is negative, so an output the function leaves unwritten fails.
    double x = -1, y = -1;
    SpectralChromaticity(c.Observer, c.Wavelength, x, y);
    EXPECT_NEAR(c.x, x, SixDecimals);
    EXPECT_NEAR(c.y, y, SixDecimals);
}

INSTANTIATE_TEST_SUITE_P(SpectralChromaticity, SpectralChromaticityCases,
                         testing::Values(SpectralCase{2, 420, 0.171407, 0.005102},
                                         SpectralCase{2, 520, 0.074302, 0.833803},
                                         SpectralCase{2, 555, 0.337363, 0.658848},
                                         SpectralCase{2, 680, 0.733417, 0.266583},
                                         SpectralCase{10, 555, 0.381161, 0.618164}));

TEST(SpectralChromaticity, IsTwoProductsWithOneReciprocal)
{
    // Every wavelength of both tables, bit for bit: x = XBar * (1 / s), not XBar / s.
    for (TObserver Observer : {TObserver{2}, TObserver{10}})
        for (TWavelength w = 360; w <= 830; ++w) {
            const ColorMatchingTriple t = ColorMatchingFunction(Observer, w);
            // The grouping matters: floating-point addition is not associative, and another order
            // could change the last bit and break the exact comparisons below.
            const double r = 1.0 / ((t.XBar + t.YBar) + t.ZBar);
            double x, y;
            SpectralChromaticity(Observer, w, x, y);
            ASSERT_EQ(t.XBar * r, x) << w << " nm";
            ASSERT_EQ(t.YBar * r, y) << w << " nm";
            ASSERT_GT(x, 0.0);
            // Where ZBar is 0, x + y is 1 apart from rounding, and that rounding may land just
            // above 1.
            ASSERT_LT(x + y, 1.0 + 1e-15);
        }
}

TEST(SpectralChromaticity, RedEndOfTheTwoDegreeLocusIsOnePoint)
{
    for (TWavelength w = 650; w <= 830; ++w) {
        double x, y;
        SpectralChromaticity(2, w, x, y);
        EXPECT_NEAR(1.0, x + y, 1e-15) << w << " nm";
        // From here XBar and YBar keep a constant ratio to six decimals. At 830 nm, 1.251141e-6 /
        // (1.251141e-6 + 4.5181e-7) = 0.734690.
        if (w >= 699) {
            EXPECT_NEAR(0.734690, x, SixDecimals) << w << " nm";
            EXPECT_NEAR(0.265310, y, SixDecimals) << w << " nm";
        }
    }
}

// The assertion names the expression, the source file and the line, then ends
// the process with exit code 3.
constexpr const char* WavelengthReport =
    "^Assertion failed: Wavelength >= 360 && Wavelength <= 830, file [^\n]*ColorMatchingFunctions\\.cpp, line "
    "[0-9]+\nAbnormal program termination\n$";

TEST(ColorMatchingFunctionDeathTest, WavelengthOutOfRangeEndsTheProgram)
{
    // The threadsafe style runs the test binary afresh for each death test instead of continuing
    // in a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ColorMatchingFunction(2, 359), testing::ExitedWithCode(3), WavelengthReport);
    EXPECT_EXIT(ColorMatchingFunction(10, 831), testing::ExitedWithCode(3), WavelengthReport);
    // The converted -1 falls outside 360 to 830 whether TWavelength is signed or not.
    EXPECT_EXIT(ColorMatchingFunction(2, static_cast<TWavelength>(-1)), testing::ExitedWithCode(3), WavelengthReport);
    double x, y;
    EXPECT_EXIT(SpectralChromaticity(2, 0, x, y), testing::ExitedWithCode(3), WavelengthReport);
}

TEST(ColorMatchingFunctionDeathTest, UnknownObserverEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 555 nm is valid, so only the observer number can trigger the assertion.
    EXPECT_EXIT(ColorMatchingFunction(3, 555), testing::ExitedWithCode(3),
                "^Assertion failed: Observer == 2 \\|\\| Observer == 10, file [^\n]*ColorMatchingFunctions\\.cpp, "
                "line [0-9]+\nAbnormal program termination\n$");
}

// Together with the failures at 359 and 831, this fixes both limits as inclusive.
TEST(ColorMatchingFunction, EndsOfTheRangeAreAccepted)
{
    EXPECT_EQ(0.0001299, ColorMatchingFunction(2, 360).XBar);
    EXPECT_EQ(1.55314e-6, ColorMatchingFunction(10, 830).XBar);
}

} // namespace
