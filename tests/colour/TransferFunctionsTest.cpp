// The sRGB byte encoder: the formula's bytes everywhere, the thresholds
// between bytes at the half-way points, and every byte decoded by the
// standard's inverse encoding back to itself.
#include "colour/TransferFunctions.h"

#include "colour/ChromaticityConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>

namespace {

using DisplayEncoding::SRGBTable;

class SRGB : public testing::Test {
protected:
    static void SetUpTestSuite() { Table = new SRGBTable(); }
    static void TearDownTestSuite() { delete Table; }
    static const SRGBTable* Table;
};

const SRGBTable* SRGB::Table = nullptr;

// A dense sweep of [0, 1] (the linear segment's end included), the doubles
// either side of every threshold, random values and values outside [0, 1].
TEST_F(SRGB, TableGivesTheFormulasBytes)
{
    for (int i = 0; i <= 1 << 20; ++i) {
        const double c = i / double(1 << 20);
        ASSERT_EQ(SRGBTable::EncodeWithFormula(c), Table->Encode(c)) << "c = " << c;
    }
    for (int k = 1; k <= 255; ++k) {
        double c = Table->Threshold(k);
        for (int Step = 0; Step < 8; ++Step)
            c = std::nextafter(c, 0.0);
        for (int Step = 0; Step < 16; ++Step, c = std::nextafter(c, 2.0))
            ASSERT_EQ(SRGBTable::EncodeWithFormula(c), Table->Encode(c)) << "c = " << c;
    }
    std::mt19937_64 Random(2024);
    std::uniform_real_distribution<double> Uniform(0.0, 1.0);
    for (int i = 0; i < 200000; ++i) {
        const double c = Uniform(Random);
        ASSERT_EQ(SRGBTable::EncodeWithFormula(c), Table->Encode(c)) << "c = " << c;
    }
    const double Limit = 0.0031308;
    for (const double c : {Limit, std::nextafter(Limit, 0.0), std::nextafter(Limit, 1.0)})
        EXPECT_EQ(SRGBTable::EncodeWithFormula(c), Table->Encode(c)) << "c = " << c;

    const double Inf = std::numeric_limits<double>::infinity();
    for (const auto& [c, Byte] : {std::pair{-1.0, 0}, std::pair{-0.0, 0}, std::pair{-Inf, 0},
                                  std::pair{std::numeric_limits<double>::quiet_NaN(), 0},
                                  std::pair{4.9e-324, 0}, std::pair{1.0, 255}, std::pair{1.5, 255},
                                  std::pair{Inf, 255}}) {
        EXPECT_EQ(Byte, Table->Encode(c)) << "c = " << c;
        EXPECT_EQ(Byte, SRGBTable::EncodeWithFormula(c)) << "c = " << c;
    }
}

// Threshold k is the first double whose byte is k, the one before it gives
// k - 1, and it lies where 255 V(c) crosses k - 1/2: the nearest byte, halves up.
TEST_F(SRGB, ThresholdsLieHalfWayBetweenBytes)
{
    for (int k = 1; k <= 255; ++k) {
        const double T = Table->Threshold(k);
        EXPECT_EQ(k, SRGBTable::EncodeWithFormula(T)) << k;
        EXPECT_EQ(k - 1, SRGBTable::EncodeWithFormula(std::nextafter(T, 0.0))) << k;
        EXPECT_NEAR(k - 0.5, 255.0 * SRGBTable::Encoded(T), 1e-12) << k;
    }
}

// IEC 61966-2-1:1999's decoding of a byte V = k / 255:
// c = V / 12.92 for V <= 0.04045, else ((V + 0.055) / 1.055)^2.4. Every byte
// decoded encodes to itself, and e.g. 128 decodes to 0.2158605 (as commonly cited).
TEST_F(SRGB, EveryByteDecodedByTheStandardEncodesToItself)
{
    for (int k = 0; k <= 255; ++k) {
        const double V = k / 255.0;
        const double c = V <= 0.04045 ? V / 12.92 : std::pow((V + 0.055) / 1.055, 2.4);
        EXPECT_EQ(k, Table->Encode(c)) << k;
        if (k == 128) {
            EXPECT_NEAR(0.2158605, c, 5e-8);
        }
    }
}

// The table drops into the encoding steps of the converter in place of the
// gamma table: scaled to the largest component, negatives clipped.
TEST_F(SRGB, EncodesThroughTheConvertersSteps)
{
    int Red = -1, Green = -1, Blue = -1;
    DisplayEncoding::Encode(0.25, 0.5, -0.1, false, *Table, Red, Green, Blue);
    EXPECT_EQ(188, Red);  // 0.5 linear: V = 0.7354, 187.5 up
    EXPECT_EQ(255, Green);
    EXPECT_EQ(0, Blue);
}

} // namespace
