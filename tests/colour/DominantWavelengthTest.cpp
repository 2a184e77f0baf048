/*
 * Checks the search for a colour's dominant wavelength and purity against points whose answer is
 * known by construction. Each point is placed a chosen fraction of the way from a white to a point
 * on the spectral locus or the line of purples, so that fraction is the purity to expect. Further
 * tests cover a colour equal to the white, whites outside the locus, and the size and last entry
 * of the locus table.
 */
#include "colour/DominantWavelength.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr Chromaticity WhiteE{1.0 / 3.0, 1.0 / 3.0};
constexpr Chromaticity WhiteD65{0.31272, 0.32903};

// Pass the observer that the case is tested with: a point taken from another observer's locus
// would not give the expected wavelength and purity.
Chromaticity Spectral(TWavelength w, ObserverId Observer = ObserverId::CIE1931_2)
{
    return ObserverSpectralChromaticity(Observer, w);
}

// The point a fraction f of the way from a to b.
Chromaticity Towards(Chromaticity a, Chromaticity b, double f)
{
    // An f above 1 goes past b, which is how a point beyond the locus is made.
    return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
}

struct DominantCase {
    const char* Name;
    ObserverId Observer;
    Chromaticity Point;
    Chromaticity White;
    double Wavelength;
    double Purity;
};

class DominantWavelengths : public testing::TestWithParam<DominantCase> {};

// Two levels can be empty, the result and the wavelength in it, so both are asserted before the
// wavelength is read.
TEST_P(DominantWavelengths, AreTheLocusPointOnTheRayFromTheWhite)
{
    const DominantCase& c = GetParam();
    const std::optional<DominantWavelengthResult> r = DominantWavelength(c.Point, c.White, c.Observer);
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(r->Wavelength.has_value());
    EXPECT_NEAR(c.Wavelength, *r->Wavelength, 1e-6);
    EXPECT_NEAR(c.Purity, r->Purity, 1e-9);
}

// BetweenRows starts a quarter of the way along the chord from 480 to 481 nm, hence 480.25, then
// goes 0.8 of the way there from the white. BeyondTheLocusAt520 expects 1.5, so purity must not be
// clamped to 1.
INSTANTIATE_TEST_SUITE_P(
    DominantWavelength, DominantWavelengths,
    testing::Values(
        DominantCase{"OnTheLocusAt550", ObserverId::CIE1931_2, Spectral(550), WhiteE, 550, 1},
        DominantCase{"OnTheLocusAt450", ObserverId::CIE1931_2, Spectral(450), WhiteD65, 450, 1},
        DominantCase{"HalfwayTo600", ObserverId::CIE1931_2, Towards(WhiteD65, Spectral(600), 0.5), WhiteD65, 600,
                     0.5},
        DominantCase{"BeyondTheLocusAt520", ObserverId::CIE1931_2, Towards(WhiteE, Spectral(520), 1.5), WhiteE, 520,
                     1.5},
        DominantCase{"BetweenRows", ObserverId::CIE1931_2,
                     Towards(WhiteE, Towards(Spectral(480), Spectral(481), 0.25), 0.8), WhiteE, 480.25, 0.8},
        DominantCase{"FirstRowOf2012", ObserverId::CIE2012_2, Towards(WhiteE, Spectral(390, ObserverId::CIE2012_2), 0.3),
                     WhiteE, 390, 0.3},
        DominantCase{"TenDegreeObserver", ObserverId::CIE1964_10,
                     Towards(WhiteE, Spectral(500, ObserverId::CIE1964_10), 0.6), WhiteE, 500, 0.6}),
    [](const testing::TestParamInfo<DominantCase>& Info) { return std::string(Info.param.Name); });

TEST(DominantWavelength, OfAPurpleIsTheNegatedComplementaryWavelength)
{
    // A point on the line of purples (half way between 360 nm and 830 nm) and
    // one half way to it: the opposite ray from the white meets the locus at a
    // green wavelength that lies on the same straight line.
    const Chromaticity Purple = Towards(Spectral(360), Spectral(830), 0.5);
    // Purity is measured to the line of purples, not to the green on the opposite side: 1 on the
    // line, 0.5 half way to it.
    for (double f : {1.0, 0.5}) {
        const std::optional<DominantWavelengthResult> r =
            DominantWavelength(Towards(WhiteD65, Purple, f), WhiteD65, ObserverId::CIE1931_2);
        ASSERT_TRUE(r && r->Wavelength);
        const double w = -*r->Wavelength;
        ASSERT_GT(w, 490);
        ASSERT_LT(w, 570);
        EXPECT_NEAR(f, r->Purity, 1e-9);
        // The green is rebuilt by linear interpolation between whole-nanometre rows: a w of 550.25
        // would give row 550 and a fraction of 0.25.
        const auto Row = static_cast<TWavelength>(std::floor(w));
        const Chromaticity Green = Towards(Spectral(Row), Spectral(Row + 1), w - Row);
        // A zero cross product shows only that the three points are collinear; the sign of the dot
        // product tells which side of the white the green is on.
        const double Cross = (Purple.x - WhiteD65.x) * (Green.y - WhiteD65.y) -
                             (Purple.y - WhiteD65.y) * (Green.x - WhiteD65.x);
        const double Dot = (Purple.x - WhiteD65.x) * (Green.x - WhiteD65.x) +
                           (Purple.y - WhiteD65.y) * (Green.y - WhiteD65.y);
        EXPECT_NEAR(0.0, Cross, 1e-12);
        EXPECT_LT(Dot, 0.0);  // on the other side of the white
    }
}

// With the colour at the white there is no ray to follow, yet the result itself is present, unlike
// for an unusable white.
TEST(DominantWavelength, OfTheWhiteIsNoneWithPurityZero)
{
    const std::optional<DominantWavelengthResult> r = DominantWavelength(WhiteD65, WhiteD65, ObserverId::CIE1931_2);
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->Wavelength.has_value());
    EXPECT_EQ(0.0, r->Purity);
}

// The colour is well inside the locus in both calls, so the empty result comes from the white.
TEST(DominantWavelength, NeedsAWhiteInsideTheLocus)
{
    EXPECT_FALSE(DominantWavelength(WhiteE, {0.7, 0.1}, ObserverId::CIE1931_2).has_value());
    EXPECT_FALSE(DominantWavelength(WhiteE, {0.05, 0.05}, ObserverId::CIE2012_10).has_value());
}

TEST(SpectralLocus, HoldsEveryRowOfTheObserver)
{
    for (const ObserverDescriptor& d : AllObservers()) {
        const std::vector<Chromaticity>& Locus = SpectralLocus(d.Id);
        // Asserted first, because back() on an empty vector is undefined.
        ASSERT_EQ(static_cast<std::size_t>(d.RowCount()), Locus.size());
        const Chromaticity Last = ObserverSpectralChromaticity(d.Id, d.Last);
        EXPECT_EQ(Last.x, Locus.back().x);
        EXPECT_EQ(Last.y, Locus.back().y);
    }
}

} // namespace
