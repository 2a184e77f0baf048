/*
 * Checks ChromaticityToRGB against worked colours, over a grid of chromaticities, and at the
 * inputs it must refuse. The function reads its exponent from the global InverseGamma, so most
 * tests go through Convert, which sets that value for one call and restores it even when the call
 * throws. The conversion matrix is global too, and the Conversion fixture builds it before the
 * tests of a suite run. Tests of errors pass in marked values and expect them back unchanged.
 * Because of the shared globals, these tests must not run at the same time in one process.
 */
#include "colour/ChromaticityToRGB.h"

#include "colour/ConversionMatrix.h"
#include "base/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct RGB {
    int Red, Green, Blue;
    bool operator==(const RGB&) const = default;
};

// Lets googletest print a colour as numbers when a comparison fails. It has to stand in the
// namespace of RGB to be found.
std::ostream& operator<<(std::ostream& Out, const RGB& c)
{
    return Out << "(" << c.Red << ", " << c.Green << ", " << c.Blue << ")";
}

// Converts under a given InverseGamma and puts the previous one back.
RGB Convert(double x, double y, double Exponent, bool GamutOnly)
{
    const double Saved = InverseGamma;
    InverseGamma = Exponent;
    // -1 is outside 0 to 255, so a component the call left unwritten shows up in the comparison.
    RGB c{-1, -1, -1};
    try {
        ChromaticityToRGB(x, y, c.Red, c.Green, c.Blue, GamutOnly);
    } catch (...) {
        InverseGamma = Saved;
        throw;
    }
    InverseGamma = Saved;
    return c;
}

class Conversion : public testing::Test {
protected:
    // Runs once for each suite, and WorkedValues inherits it, so its cases have the matrix as
    // well.
    static void SetUpTestSuite() { BuildConversionMatrix(); }
};

struct WorkedValue {
    double x, y;
    RGB Gamma1, Gamma2, GamutOnly;
};

class WorkedValues : public Conversion, public testing::WithParamInterface<WorkedValue> {};

TEST_P(WorkedValues, BothGammasBothFlags)
{
    const WorkedValue& w = GetParam();
    EXPECT_EQ(w.Gamma1, Convert(w.x, w.y, 1.0, false));
    EXPECT_EQ(w.Gamma2, Convert(w.x, w.y, 0.5, false));
    EXPECT_EQ(w.GamutOnly, Convert(w.x, w.y, 1.0, true));
    // Whether a colour is black under GamutOnly depends on the signs of its linear components and
    // not on the exponent. The expected value is therefore black where gamma 1 gave black, and the
    // ordinary gamma 2 colour elsewhere.
    const RGB GamutOnlyGamma2 = w.GamutOnly == RGB{0, 0, 0} ? RGB{0, 0, 0} : w.Gamma2;
    EXPECT_EQ(GamutOnlyGamma2, Convert(w.x, w.y, 0.5, true));
}

// Gamma 2 is the square root of the linear share: 109 / 255 = 0.427, whose root 0.654 times 255
// rounds to 167. At (0.2, 0.7) the colour is cut to pure green, and GamutOnly makes it black.
INSTANTIATE_TEST_SUITE_P(
    ChromaticityToRGB, WorkedValues,
    testing::Values(WorkedValue{0.313, 0.329, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}},
                    WorkedValue{0.3, 0.3, {208, 194, 255}, {230, 222, 255}, {208, 194, 255}},
                    WorkedValue{0.45, 0.4, {255, 109, 34}, {255, 167, 93}, {255, 109, 34}},
                    WorkedValue{0.2, 0.7, {0, 255, 0}, {0, 255, 0}, {0, 0, 0}},
                    WorkedValue{0.6, 0.3, {255, 0, 15}, {255, 0, 61}, {0, 0, 0}}));

TEST_F(Conversion, LargestComponentIsAlways255AndAllLieIn0To255)
{
    for (double Exponent : {1.0, 0.5, 1 / 2.2, 3.0}) {
        // Starts at 1 because y = 0 raises an error.
        for (int i = 1; i < 170; ++i)
            for (int j = 0; j < 150; ++j) {
                const double x = j * 0.005, y = i * 0.005;
                const RGB c = Convert(x, y, Exponent, false);
                ASSERT_EQ(255, std::max({c.Red, c.Green, c.Blue})) << x << ", " << y;
                ASSERT_GE(std::min({c.Red, c.Green, c.Blue}), 0) << x << ", " << y;
                const RGB g = Convert(x, y, Exponent, true);
                ASSERT_TRUE(g == c || g == (RGB{0, 0, 0})) << x << ", " << y;
            }
    }
}

TEST_F(Conversion, PrimariesAreFullDriveAndInsideTheTriangleSurvivesGamutOnly)
{
    EXPECT_EQ((RGB{255, 0, 0}), Convert(0.64, 0.33, 1.0, false));
    EXPECT_EQ((RGB{0, 255, 0}), Convert(0.29, 0.60, 1.0, false));
    EXPECT_EQ((RGB{0, 0, 255}), Convert(0.15, 0.06, 1.0, false));
    // The centroid of the triangle is reproducible; a point just past the
    // red-green edge is not.
    EXPECT_NE((RGB{0, 0, 0}), Convert((0.64 + 0.29 + 0.15) / 3, (0.33 + 0.60 + 0.06) / 3, 1.0, true));
    // (0.465, 0.465) is the middle of the edge from (0.64, 0.33) to (0.29, 0.60); adding 0.01 to
    // both moves away from blue and out of the triangle.
    EXPECT_EQ((RGB{0, 0, 0}), Convert(0.465 + 0.01, 0.465 + 0.01, 1.0, true));
}

TEST_F(Conversion, ZeroYRaisesDivisionByZeroBeforeWritingAnything)
{
    RGB c{7, 8, 9};
    try {
        ChromaticityToRGB(0.3, 0.0, c.Red, c.Green, c.Blue, false);
        FAIL() << "no error";
    } catch (const EZeroDivide& e) {
        EXPECT_EQ("Floating point division by zero", e.Message());
    }
    EXPECT_EQ((RGB{7, 8, 9}), c);
    EXPECT_THROW(ChromaticityToRGB(0.3, -0.0, c.Red, c.Green, c.Blue, true), EZeroDivide);
}

TEST_F(Conversion, ReciprocalTooLargeRaisesOverflow)
{
    RGB c{7, 8, 9};
    // The reciprocal of the smallest positive double is about 2e323, above the largest double of
    // about 1.8e308.
    EXPECT_THROW(ChromaticityToRGB(0.3, std::numeric_limits<double>::denorm_min(), c.Red, c.Green, c.Blue, false),
                 EOverflow);
    EXPECT_EQ((RGB{7, 8, 9}), c);
}

TEST_F(Conversion, NegativeExponentRaisesInvalidOperationBeforeWritingAnything)
{
    for (double Exponent : {-1.0, -0.5, -1e-300, std::numeric_limits<double>::quiet_NaN()}) {
        // Set by hand and not through Convert, whose colour is local and would be lost with the
        // exception.
        const double Saved = InverseGamma;
        InverseGamma = Exponent;
        RGB c{7, 8, 9};
        try {
            ChromaticityToRGB(0.313, 0.329, c.Red, c.Green, c.Blue, false);
            // ADD_FAILURE lets the test go on, where FAIL would return and leave the bad exponent
            // in InverseGamma for later tests.
            ADD_FAILURE() << "no error for " << Exponent;
        } catch (const EInvalidOp& e) {
            EXPECT_EQ("Invalid floating point operation", e.Message());
        }
        InverseGamma = Saved;
        EXPECT_EQ((RGB{7, 8, 9}), c);
    }
    // -0 is no negative exponent: every component to the power 0 is 1.
    EXPECT_EQ((RGB{255, 255, 255}), Convert(0.6, 0.3, -0.0, false));
}

TEST_F(Conversion, ExtremeExponentsStayInRange)
{
    // Gamma near the largest double and near the smallest: components go to 0
    // or stay 255, never outside.
    EXPECT_EQ((RGB{255, 0, 0}), Convert(0.45, 0.4, 1e300, false));
    // The largest component is exactly 1 and stays 1 under any power. The others, such as 109 /
    // 255, come so close to 1 at this tiny exponent that they round to 255.
    EXPECT_EQ((RGB{255, 255, 255}), Convert(0.45, 0.4, 1e-300, false));
}

} // namespace
