/*
 * Checks the observers' names, descriptors and spectral chromaticities. The name tests tie
 * ObserverByName, ObserverNames and the descriptor table to one order; the chromaticity tests
 * compare ObserverSpectralChromaticity with the older SpectralChromaticity and with published
 * figures. The death test covers wavelengths outside an observer's own table.
 */
#include "colour/Observer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

struct NameCase {
    std::string_view Text;
    std::optional<ObserverId> Expected;
};

class ObserverNameCases : public testing::TestWithParam<NameCase> {};

TEST_P(ObserverNameCases, ResolvesOnlyTheAcceptedNames)
{
    EXPECT_EQ(GetParam().Expected, ObserverByName(GetParam().Text)) << "'" << GetParam().Text << "'";
}

// Case is ignored, but the whole text must match: a trailing space, an extra digit (cie1931-20)
// and a shortened name are all refused.
INSTANTIATE_TEST_SUITE_P(
    ObserverByName, ObserverNameCases,
    testing::Values(NameCase{"cie1931-2", ObserverId::CIE1931_2}, NameCase{"cie1964-10", ObserverId::CIE1964_10},
                    NameCase{"cie2012-2", ObserverId::CIE2012_2}, NameCase{"cie2012-10", ObserverId::CIE2012_10},
                    NameCase{"CIE2012-10", ObserverId::CIE2012_10}, NameCase{"cie1931", std::nullopt},
                    NameCase{"cie1931-2 ", std::nullopt}, NameCase{"cie1931-20", std::nullopt},
                    NameCase{"", std::nullopt}, NameCase{"2", std::nullopt}));

TEST(ObserverNames, ListsEveryObserverInOrderUnderItsOwnName)
{
    const auto Names = ObserverNames();
    ASSERT_EQ(4u, Names.size());
    EXPECT_EQ("cie1931-2", Names[0]);
    EXPECT_EQ("cie2012-10", Names[3]);
    ASSERT_EQ(Names.size(), AllObservers().size());
    for (std::size_t i = 0; i < Names.size(); ++i) {
        const ObserverDescriptor& d = AllObservers()[i];
        // The enum value doubles as the index into the table, so both must be reordered together.
        EXPECT_EQ(static_cast<ObserverId>(i), d.Id);
        EXPECT_EQ(Names[i], d.Name);
        EXPECT_EQ(&d, &DescribeObserver(d.Id));
        EXPECT_EQ(d.Id, ObserverByName(Names[i]));
        EXPECT_FALSE(d.Title.empty());
        // The last row must be 830 nm: a table starting at 360 nm has 831 - 360 = 471 rows, both
        // ends included.
        EXPECT_EQ(static_cast<int>(831 - d.First), d.RowCount());
    }
}

TEST(ObserverSpectralChromaticity, IsSpectralChromaticityBitForBitForTheSeedTables)
{
    for (const auto& [Id, Legacy] : {std::pair{ObserverId::CIE1931_2, TObserver{2}},
                                     std::pair{ObserverId::CIE1964_10, TObserver{10}}})
        for (TWavelength w = 360; w <= 830; ++w) {
            double x, y;
            SpectralChromaticity(Legacy, w, x, y);
            const Chromaticity c = ObserverSpectralChromaticity(Id, w);
            // Exact equality, so even a change in the order of the arithmetic that alters the last
            // bit fails.
            ASSERT_EQ(x, c.x) << w << " nm";
            ASSERT_EQ(y, c.y) << w << " nm";
        }
}

struct LocusPoint {
    TWavelength Wavelength;
    double x, y;
};

class PublishedSpectrumLocus : public testing::TestWithParam<LocusPoint> {};

TEST_P(PublishedSpectrumLocus, MatchesToFiveDecimals)
{
    const LocusPoint& p = GetParam();
    const Chromaticity c = ObserverSpectralChromaticity(ObserverId::CIE1931_2, p.Wavelength);
    // Half a unit of the fifth decimal: at 380 nm x may lie from 0.174105 to 0.174115.
    EXPECT_NEAR(p.x, c.x, 5e-6);
    EXPECT_NEAR(p.y, c.y, 5e-6);
}

// CIE 1931 2° spectrum locus, CIE 15:2004 Table T.1 (chromaticity coordinates to five decimals).
INSTANTIATE_TEST_SUITE_P(CIE1931, PublishedSpectrumLocus,
                         testing::Values(LocusPoint{380, 0.17411, 0.00496}, LocusPoint{450, 0.15664, 0.01770},
                                         LocusPoint{500, 0.00817, 0.53842}, LocusPoint{505, 0.00386, 0.65482},
                                         LocusPoint{520, 0.07430, 0.83380}, LocusPoint{600, 0.62704, 0.37249},
                                         LocusPoint{700, 0.73469, 0.26531}));

TEST(ObserverRowDeathTest, WavelengthOutsideTheObserversTableEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern leaves the directory and line number open but is anchored at both ends, so any
    // further output on stderr fails the test.
    constexpr const char* Report = "^Assertion failed: Wavelength >= d.First && Wavelength <= d.Last, file "
                                   "[^\n]*Observer\\.cpp, line [0-9]+\nAbnormal program termination\n$";
    // The limits belong to each observer: 389 nm is valid for the 1931 table, yet must be refused
    // here.
    EXPECT_EXIT(ObserverRow(ObserverId::CIE2012_2, 389), testing::ExitedWithCode(3), Report);
    EXPECT_EXIT(ObserverRow(ObserverId::CIE1931_2, 831), testing::ExitedWithCode(3), Report);
    // The chromaticity function must stop with the same report as ObserverRow, not return a value.
    EXPECT_EXIT(ObserverSpectralChromaticity(ObserverId::CIE2012_10, 360), testing::ExitedWithCode(3), Report);
}

} // namespace
