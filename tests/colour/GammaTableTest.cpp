#include "colour/GammaTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

class EveryExponent : public testing::TestWithParam<double> {};

// The table must give the bytes of the power itself. A dense sweep of [0, 1],
// the two doubles on either side of every byte boundary, and random inputs.
TEST_P(EveryExponent, GivesTheSameBytesAsThePower)
{
    const double g = GetParam();
    const GammaTable Table(g);
    for (int i = 0; i <= 1 << 20; ++i) {
        const double c = i / double(1 << 20);
        ASSERT_EQ(GammaTable::EncodeWithPower(c, g), Table.Encode(c)) << "c = " << c << ", exponent " << g;
    }
    for (int k = 0; k <= 255; ++k) {
        // The exact boundary between k - 1 and k under the power's rounding.
        const double Boundary = std::pow((k - 0.5) / 255.0, 1.0 / g);
        double c = Boundary;
        for (int Step = 0; Step < 8; ++Step)
            c = std::nextafter(c, 0.0);
        for (int Step = 0; Step < 16 && c <= 1.0; ++Step, c = std::nextafter(c, 2.0)) {
            if (c >= 0.0) {
                ASSERT_EQ(GammaTable::EncodeWithPower(c, g), Table.Encode(c)) << "c = " << c << ", exponent " << g;
            }
        }
    }
    std::mt19937_64 Random(12345);
    std::uniform_real_distribution<double> Uniform(0.0, 1.0);
    for (int i = 0; i < 200000; ++i) {
        const double c = Uniform(Random);
        ASSERT_EQ(GammaTable::EncodeWithPower(c, g), Table.Encode(c)) << "c = " << c << ", exponent " << g;
    }
    EXPECT_EQ(g > 0 ? 0 : 255, Table.Encode(0.0));
    EXPECT_EQ(255, Table.Encode(1.0));
}

INSTANTIATE_TEST_SUITE_P(GammaTable, EveryExponent,
                         testing::Values(1.0, 0.5, 1 / 2.2, 1 / 1.8, 1 / 2.4, 2.0, 3.0, 0.1, 10.0, 1e-300, 1e300,
                                         4.9e-324, 0.0));

TEST(GammaTable, HalfAtGammaOneRoundsUp)
{
    const GammaTable Linear(1.0);
    EXPECT_EQ(128, Linear.Encode(0.5));  // 127.5 rounds up
    EXPECT_EQ(127, Linear.Encode(std::nextafter(0.5, 0.0) - 0.001));
}

} // namespace
