/*
 * Follows the daylight calculation stage by stage: the component table against its CSV, the
 * nominal temperature to a chromaticity on the locus, that chromaticity to the coefficients M1 and
 * M2, and those to the power at a wavelength. The D65 tests run the whole chain from a nominal
 * 6500 K. The interpolation and range tests pass coefficients directly, so they don't depend on
 * the earlier stages.
 */
#include "colour/Daylight.h"

#include "CsvReader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(DaylightComponents, TableIsTheCsvDigitForDigit)
{
    const auto Rows = ReadDataCsv("illuminants/cie_daylight_components_10nm.csv");
    ASSERT_EQ(static_cast<std::size_t>(Daylight::ComponentRows), Rows.size());
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        ASSERT_EQ(4u, Rows[i].size());
        // Rows must be 10 nm apart without gaps, since the table is indexed by position: row 8 is
        // 380 nm, row 53 is 830 nm.
        EXPECT_EQ(300.0 + 10.0 * static_cast<double>(i), Rows[i][0]);
        EXPECT_EQ(Rows[i][1], Daylight::ComponentTable[i].S0) << Rows[i][0] << " nm";
        EXPECT_EQ(Rows[i][2], Daylight::ComponentTable[i].S1) << Rows[i][0] << " nm";
        EXPECT_EQ(Rows[i][3], Daylight::ComponentTable[i].S2) << Rows[i][0] << " nm";
    }
}

TEST(DaylightCoefficients, D65HasThePublishedM1AndM2)
{
    // data/README.md (CIE 15): a nominal 6500 K gives M1 = -0.295, M2 = -0.689.
    const std::optional<Chromaticity> xy = DaylightLocus(DaylightTemperatureOfNominal(6500));
    ASSERT_TRUE(xy.has_value());
    const DaylightCoefficients M = DaylightCoefficientsAt(*xy);
    // Exact equality requires the coefficients to come out rounded to three decimals.
    EXPECT_EQ(-0.295, M.M1);
    EXPECT_EQ(-0.689, M.M2);
    EXPECT_NEAR(6503.616, DaylightTemperatureOfNominal(6500), 1e-3);
}

TEST(DaylightLocus, CoversFourThousandToTwentyFiveThousandKelvinWithoutAStepAtSevenThousand)
{
    // Outside the range, and for NaN, the result is an empty optional; both end temperatures are
    // inside.
    EXPECT_FALSE(DaylightLocus(3999.9).has_value());
    EXPECT_FALSE(DaylightLocus(25000.1).has_value());
    EXPECT_FALSE(DaylightLocus(NAN).has_value());
    ASSERT_TRUE(DaylightLocus(4000).has_value());
    ASSERT_TRUE(DaylightLocus(25000).has_value());
    // The two polynomials meet at 7000 K to within their published digits.
    const Chromaticity Below = *DaylightLocus(7000);
    // The smallest double above 7000, so the two calls fall on either side of the switch between
    // polynomials.
    const Chromaticity Above = *DaylightLocus(std::nextafter(7000.0, 8000.0));
    EXPECT_NEAR(Below.x, Above.x, 2e-6);
    EXPECT_NEAR(Below.y, Above.y, 2e-6);
    EXPECT_NE(Below.x, Above.x);  // the second branch is in use above 7000 K
}

struct PowerCase {
    TWavelength Wavelength;
    double Power;
};

class D65Power : public testing::TestWithParam<PowerCase> {};

TEST_P(D65Power, MatchesThePublishedTable)
{
    const std::optional<Chromaticity> xy = DaylightLocus(DaylightTemperatureOfNominal(6500));
    ASSERT_TRUE(xy.has_value());
    // Half a unit in the fourth decimal, the precision of the listed powers.
    EXPECT_NEAR(GetParam().Power, DaylightPower(DaylightCoefficientsAt(*xy), GetParam().Wavelength), 5e-5);
}

// CIE standard illuminant D65, relative spectral power (CIE S 014-2 / ISO 11664-2),
// at rows of the 10 nm components.
INSTANTIATE_TEST_SUITE_P(Daylight, D65Power,
                         testing::Values(PowerCase{300, 0.0341}, PowerCase{380, 49.9755}, PowerCase{390, 54.6482},
                                         PowerCase{560, 100.0}, PowerCase{780, 63.3828}, PowerCase{830, 60.3125}));

TEST(DaylightPower, IsLinearBetweenTheTenNanometreRows)
{
    const DaylightCoefficients M{-0.295, -0.689};
    const double At380 = DaylightPower(M, 380);
    const double At390 = DaylightPower(M, 390);
    EXPECT_DOUBLE_EQ(0.5 * (At380 + At390), DaylightPower(M, 385));
    // 383 nm is three tenths of the way from 380 to 390. With the D65 powers that is 0.7 * 49.9755
    // + 0.3 * 54.6482, about 51.377.
    EXPECT_DOUBLE_EQ(0.7 * At380 + 0.3 * At390, DaylightPower(M, 383));
    EXPECT_DOUBLE_EQ(0.1 * At380 + 0.9 * At390, DaylightPower(M, 389));
}

TEST(DaylightPowerDeathTest, WavelengthOutsideTheComponentsEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Zero coefficients suffice, as the wavelength alone must trigger the assertion. 300 and 830
    // are accepted in the D65 cases above, so these are the nearest values outside.
    EXPECT_EXIT(DaylightPower({0, 0}, 299), testing::ExitedWithCode(3), "Assertion failed: Wavelength >= ");
    EXPECT_EXIT(DaylightPower({0, 0}, 831), testing::ExitedWithCode(3), "Assertion failed: Wavelength >= ");
}

} // namespace
