/*
 * Checks the sums of a spectrum against an observer's colour matching rows, and the x, y formed
 * from them. A spectrum is a first wavelength and a run of powers 1 nm apart, so an index means a
 * wavelength only together with that start. One suite repeats its tests for each listed observer,
 * taking the table's limits from the descriptor; two plain tests use the 1931 observer alone. Most
 * comparisons are exact, so a change in the order of summation can fail them.
 */
#include "colour/Spectrum.h"

#include "colour/Illuminants.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

const ObserverId Observers[] = {ObserverId::CIE1931_2, ObserverId::CIE1964_10, ObserverId::CIE2012_2,
                                ObserverId::CIE2012_10};

class SpectrumSums : public testing::TestWithParam<ObserverId> {};

TEST_P(SpectrumSums, OfOneNanometreAreThatRowOfTheTable)
{
    const ObserverDescriptor& o = DescribeObserver(GetParam());
    // Both end rows are included to catch a range that is one short; 555 must lie inside each
    // observer's table.
    for (const TWavelength w : {o.First, TWavelength(555), o.Last}) {
        // Doubling changes only the exponent of a double, so the products can be compared exactly.
        const std::vector<double> Line{2.0};
        const Tristimulus t = SpectrumXYZ(GetParam(), w, Line);
        const ColorMatchingTriple Row = ObserverRow(GetParam(), w);
        EXPECT_EQ(2.0 * Row.XBar, t.X) << w;
        EXPECT_EQ(2.0 * Row.YBar, t.Y) << w;
        EXPECT_EQ(2.0 * Row.ZBar, t.Z) << w;
    }
}

TEST_P(SpectrumSums, CountNothingOutsideTheTableOrTheSpan)
{
    const ObserverDescriptor& o = DescribeObserver(GetParam());
    // 1 from 300 nm to 900 nm: the same as 1 over the table's rows alone.
    const std::vector<double> Wide(601, 1.0);
    const std::vector<double> Table(std::size_t(o.RowCount()), 1.0);
    const Tristimulus a = SpectrumXYZ(GetParam(), 300, Wide);
    const Tristimulus b = SpectrumXYZ(GetParam(), o.First, Table);
    EXPECT_EQ(b.X, a.X);
    EXPECT_EQ(b.Y, a.Y);
    // The count is unsigned, so First must not be below 300: a first row at 360 would give 60
    // powers, for 300 to 359.
    EXPECT_EQ(b.Z, a.Z);
    // 1 at 831 and on, at 300 up to just below the table's first row, or nowhere.
    const std::vector<double> Below(o.First - 300, 1.0);
    for (const Tristimulus t : {SpectrumXYZ(GetParam(), 831, Wide), SpectrumXYZ(GetParam(), 300, Below),
                                SpectrumXYZ(GetParam(), 500, std::span<const double>())}) {
        EXPECT_EQ(0.0, t.X);
        EXPECT_EQ(0.0, t.Y);
        EXPECT_EQ(0.0, t.Z);
    }
    // With all three sums zero, x and y would be 0 / 0.
    EXPECT_EQ(std::nullopt, SpectrumChromaticity(GetParam(), 831, Wide));
}

TEST_P(SpectrumSums, AreTheSumsOfTheIlluminants)
{
    // IlluminantChromaticity sums through SpectrumXYZ: the same bits.
    const ObserverDescriptor& o = DescribeObserver(GetParam());
    for (const IlluminantDescriptor& d : AllIlluminants()) {
        std::vector<double> Power;
        // Entry i holds the power at 300 + i, which is why 300 is passed as the start below.
        for (TWavelength w = 300; w <= 830; ++w)
            Power.push_back(IlluminantPower(d.Id, w));
        const std::optional<Chromaticity> xy = SpectrumChromaticity(GetParam(), 300, Power);
        ASSERT_TRUE(xy.has_value());
        const Chromaticity Expected = IlluminantChromaticity(d.Id, GetParam());
        EXPECT_EQ(Expected.x, xy->x) << d.Name << " " << o.Name;
        EXPECT_EQ(Expected.y, xy->y) << d.Name << " " << o.Name;
    }
}

INSTANTIATE_TEST_SUITE_P(Spectrum, SpectrumSums, testing::ValuesIn(Observers));

TEST(SpectrumChromaticity, IsTheShareOfEachSum)
{
    // Two lines, at 450 nm and 600 nm, of powers 1 and 3.
    std::vector<double> Power(151, 0.0);
    // 151 entries starting at 450 put the last at 450 + 150 = 600.
    Power.front() = 1.0;
    Power.back() = 3.0;
    const ColorMatchingTriple a = ObserverRow(ObserverId::CIE1931_2, 450);
    const ColorMatchingTriple b = ObserverRow(ObserverId::CIE1931_2, 600);
    const double X = a.XBar + 3 * b.XBar, Y = a.YBar + 3 * b.YBar, Z = a.ZBar + 3 * b.ZBar;
    const std::optional<Chromaticity> xy = SpectrumChromaticity(ObserverId::CIE1931_2, 450, Power);
    ASSERT_TRUE(xy.has_value());
    EXPECT_DOUBLE_EQ(X / (X + Y + Z), xy->x);
    EXPECT_DOUBLE_EQ(Y / (X + Y + Z), xy->y);
}

TEST(SpectrumChromaticity, NeedsSumsAboveZeroAndFinite)
{
    // The negative sums would still give a plausible positive quotient, so their sign has to be
    // tested before dividing. Each 1e308 is finite, but their weighted sum overflows to infinity.
    const std::vector<double> Zero(100, 0.0), Negative(100, -1.0), Huge(100, 1e308);
    EXPECT_EQ(std::nullopt, SpectrumChromaticity(ObserverId::CIE1931_2, 500, Zero));
    EXPECT_EQ(std::nullopt, SpectrumChromaticity(ObserverId::CIE1931_2, 500, Negative));
    EXPECT_EQ(std::nullopt, SpectrumChromaticity(ObserverId::CIE1931_2, 500, Huge));
}

} // namespace
