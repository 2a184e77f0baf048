/*
 * Checks the illuminants' data, name lookup and spectral power against published figures, a CSV
 * file and each illuminant's own definition. Two parameterized suites run tables of cases, one
 * through IlluminantChromaticity and one through IlluminantByName. The plain tests then tie the
 * list of names, the descriptor table and the enum to one order, compare C's table with its
 * source, and sample IlluminantPower at and between tabulated wavelengths and at the ends of its
 * range. The death test pins how a wavelength outside that range ends the program.
 */
#include "colour/Illuminants.h"

#include "CsvReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string_view>

namespace {

// Tolerance is absolute and applies to x and y separately: D65 for the 2° observer passes with x
// from 0.31262 to 0.31282.
struct WhiteCase {
    IlluminantId Illuminant;
    ObserverId Observer;
    double x, y;
    double Tolerance;
};

class IlluminantWhites : public testing::TestWithParam<WhiteCase> {};

TEST_P(IlluminantWhites, MatchPublishedChromaticities)
{
    const WhiteCase& c = GetParam();
    const Chromaticity xy = IlluminantChromaticity(c.Illuminant, c.Observer);
    EXPECT_NEAR(c.x, xy.x, c.Tolerance);
    EXPECT_NEAR(c.y, xy.y, c.Tolerance);
}

constexpr double Third = 1.0 / 3.0;

// CIE 15:2004 Table T.3 (chromaticity of the CIE illuminants, 2° and 10°),
// except: E, x = y = 1/3 by definition (to 1e-7 for the 2012 observers, whose
// three column sums are equal, data/README.md; to 1e-4 for the 1931 table,
// whose sums differ by 0.03 %).
INSTANTIATE_TEST_SUITE_P(
    Illuminants, IlluminantWhites,
    testing::Values(WhiteCase{IlluminantId::A, ObserverId::CIE1931_2, 0.44757, 0.40745, 1e-4},
                    WhiteCase{IlluminantId::C, ObserverId::CIE1931_2, 0.31006, 0.31616, 1e-4},
                    WhiteCase{IlluminantId::D50, ObserverId::CIE1931_2, 0.34567, 0.35850, 1e-4},
                    WhiteCase{IlluminantId::D55, ObserverId::CIE1931_2, 0.33242, 0.34743, 1e-4},
                    WhiteCase{IlluminantId::D65, ObserverId::CIE1931_2, 0.31272, 0.32903, 1e-4},
                    WhiteCase{IlluminantId::D75, ObserverId::CIE1931_2, 0.29902, 0.31485, 1e-4},
                    WhiteCase{IlluminantId::E, ObserverId::CIE1931_2, Third, Third, 1e-4},
                    WhiteCase{IlluminantId::A, ObserverId::CIE1964_10, 0.45117, 0.40594, 1e-4},
                    WhiteCase{IlluminantId::C, ObserverId::CIE1964_10, 0.31039, 0.31905, 1e-4},
                    WhiteCase{IlluminantId::D50, ObserverId::CIE1964_10, 0.34773, 0.35952, 1e-4},
                    WhiteCase{IlluminantId::D55, ObserverId::CIE1964_10, 0.33411, 0.34877, 1e-4},
                    WhiteCase{IlluminantId::D65, ObserverId::CIE1964_10, 0.31382, 0.33100, 1e-4},
                    WhiteCase{IlluminantId::D75, ObserverId::CIE1964_10, 0.29968, 0.31740, 1e-4},
                    WhiteCase{IlluminantId::E, ObserverId::CIE2012_2, Third, Third, 1e-7},
                    WhiteCase{IlluminantId::E, ObserverId::CIE2012_10, Third, Third, 1e-7}));

// An Expected of nullopt means the text must be refused.
struct NameCase {
    std::string_view Text;
    std::optional<IlluminantId> Expected;
};

class IlluminantNameCases : public testing::TestWithParam<NameCase> {};

TEST_P(IlluminantNameCases, ResolvesOnlyTheAcceptedNames)
{
    // The quotes in the failure message keep the empty name and the leading space visible.
    EXPECT_EQ(GetParam().Expected, IlluminantByName(GetParam().Text)) << "'" << GetParam().Text << "'";
}

// Lower case is accepted (d55, e), but a prefix (D6), a leading space, the empty text and names
// outside the set are not.
INSTANTIATE_TEST_SUITE_P(IlluminantByName, IlluminantNameCases,
                         testing::Values(NameCase{"A", IlluminantId::A}, NameCase{"C", IlluminantId::C},
                                         NameCase{"D50", IlluminantId::D50}, NameCase{"d55", IlluminantId::D55},
                                         NameCase{"D65", IlluminantId::D65}, NameCase{"D75", IlluminantId::D75},
                                         NameCase{"e", IlluminantId::E}, NameCase{"D60", std::nullopt},
                                         NameCase{"D6", std::nullopt}, NameCase{"F2", std::nullopt},
                                         NameCase{" A", std::nullopt}, NameCase{"", std::nullopt}));

TEST(IlluminantNames, ListsEveryIlluminantInOrderUnderItsOwnName)
{
    const auto Names = IlluminantNames();
    // A fatal check, because the fixed indices and the loop below would read past the end of a
    // shorter list.
    ASSERT_EQ(7u, Names.size());
    ASSERT_EQ(Names.size(), AllIlluminants().size());
    EXPECT_EQ("A", Names[0]);
    EXPECT_EQ("E", Names[6]);
    for (std::size_t i = 0; i < Names.size(); ++i) {
        const IlluminantDescriptor& d = AllIlluminants()[i];
        // An illuminant's enum value is its index in the table, so A must stay 0 and E 6;
        // reordering one without the other fails here.
        EXPECT_EQ(static_cast<IlluminantId>(i), d.Id);
        EXPECT_EQ(Names[i], d.Name);
        // Compares addresses, not contents: the lookup must return the table's own element rather
        // than a copy.
        EXPECT_EQ(&d, &DescribeIlluminant(d.Id));
        EXPECT_EQ(d.Id, IlluminantByName(Names[i]));
    }
}

TEST(IlluminantC, TableIsTheCsvDigitForDigit)
{
    const auto Rows = ReadDataCsv("illuminants/cie_c_5nm.csv");
    // Fatal, so that a CSV of another length cannot lead the loop past the end of CTable.
    ASSERT_EQ(static_cast<std::size_t>(Illuminants::CRows), Rows.size());
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        ASSERT_EQ(2u, Rows[i].size());
        // Row i stands for 300 + 5i nm, so row 52 is 560 nm; these whole numbers are exact in a
        // double, hence EXPECT_EQ.
        EXPECT_EQ(300.0 + 5.0 * static_cast<double>(i), Rows[i][0]);
        // Compared without tolerance: a table entry written with a digit changed or dropped
        // differs from the parsed CSV value.
        EXPECT_EQ(Rows[i][1], Illuminants::CTable[i]) << Rows[i][0] << " nm";
        EXPECT_EQ(Rows[i][1], IlluminantPower(IlluminantId::C, 300 + 5 * static_cast<TWavelength>(i)));
    }
}

TEST(IlluminantPower, FollowsEachDefinition)
{
    // A: 100 at 560 nm by its definition; Planck's law with c2 = 1.435e-2 m K at 2848 K elsewhere.
    EXPECT_DOUBLE_EQ(100.0, IlluminantPower(IlluminantId::A, 560));
    // Planck's law as a ratio to its value at 560 nm, so its constant factor cancels. Wavelengths
    // are in nm here, which turns c2 = 1.435e-2 m K into 1.435e7 nm K. At 400 nm the exponents are
    // about 12.60 and 9.00, giving about 14.708.
    EXPECT_NEAR(100.0 * std::pow(560.0 / 400, 5) * (std::exp(1.435e7 / (2848.0 * 560)) - 1) /
                    (std::exp(1.435e7 / (2848.0 * 400)) - 1),
                IlluminantPower(IlluminantId::A, 400), 1e-12);
    // A's published value at 400 nm: 14.7080 (CIE S 014-2 / ISO 11664-2).
    EXPECT_NEAR(14.7080, IlluminantPower(IlluminantId::A, 400), 5e-5);
    // C: linear between its 5 nm rows, nothing beyond 780 nm.
    const double C560 = IlluminantPower(IlluminantId::C, 560);
    const double C565 = IlluminantPower(IlluminantId::C, 565);
    // 562 nm lies 2/5 of the way from 560 to 565, hence the weights 0.6 and 0.4.
    EXPECT_DOUBLE_EQ(0.6 * C560 + 0.4 * C565, IlluminantPower(IlluminantId::C, 562));
    // Exactly zero one step past the last row, with no fading out or extrapolation; 780 nm itself
    // still has power.
    EXPECT_EQ(0.0, IlluminantPower(IlluminantId::C, 781));
    EXPECT_EQ(0.0, IlluminantPower(IlluminantId::C, 830));
    EXPECT_GT(IlluminantPower(IlluminantId::C, 780), 0.0);
    // E and the D series.
    EXPECT_EQ(1.0, IlluminantPower(IlluminantId::E, 300));
    // E is 1 throughout, whereas A and the D series are 100 at 560 nm. Chromaticity is a ratio and
    // does not depend on this scale.
    EXPECT_EQ(1.0, IlluminantPower(IlluminantId::E, 830));
    for (IlluminantId d : {IlluminantId::D50, IlluminantId::D55, IlluminantId::D65, IlluminantId::D75})
        EXPECT_DOUBLE_EQ(100.0, IlluminantPower(d, 560));
    EXPECT_NEAR(0.0341, IlluminantPower(IlluminantId::D65, 300), 1e-12);
}

TEST(IlluminantPowerDeathTest, WavelengthOutsideThreeHundredToEightHundredThirtyEndsTheProgram)
{
    // The threadsafe style runs the statement in a freshly started copy of the test program
    // instead of going on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 299 and 831 are the first whole wavelengths outside the range; both ends must give the same
    // assertion text and a normal exit with code 3.
    EXPECT_EXIT(IlluminantPower(IlluminantId::E, 299), testing::ExitedWithCode(3), "Assertion failed: Wavelength >= ");
    EXPECT_EXIT(IlluminantPower(IlluminantId::A, 831), testing::ExitedWithCode(3), "Assertion failed: Wavelength >= ");
}

} // namespace
