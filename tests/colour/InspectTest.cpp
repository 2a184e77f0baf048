// The report of --inspect: published whites, the display's own white,
// spectral colours on the locus's boundary, a purple, and the CCT range.
#include "colour/Inspect.h"

#include "colour/Displays.h"
#include "colour/DominantWavelength.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

ChromaticityConverter ConverterFor(const DisplayColorimetry& Display, FillRule Rule = FillRule::Clip,
                                   EncodingKind Encoding = EncodingKind::Gamma, double Exponent = 1.0)
{
    return ChromaticityConverter(ConversionMatrixFor(Display), Rule, Encoding, Exponent);
}

struct WhiteCase {
    const char* Name;
    Chromaticity xy;
    double Temperature;  // K
    double Duv;          // NaN: not checked
    double up, vp;       // u', v' to four decimals
};

// Illuminant chromaticities and CCTs of CIE 15:2018 (A 2856 K, D65 6504 K,
// C 6774 K; u', v' from its tables); Duv of D65 +0.0032 and of A 0 from
// Ohno, LEUKOS 10 (2014). E is exactly (1/3, 1/3), u' = 4/19, v' = 9/19, with
// the 5455 K and Duv -0.0044 commonly tabulated for it.
const WhiteCase Whites[] = {
    {"D65", {0.3127, 0.3290}, 6504.0, 0.0032, 0.1978, 0.4683},
    {"A", {0.44757, 0.40745}, 2856.0, 0.0, 0.2560, 0.5243},
    {"C", {0.31006, 0.31616}, 6774.0, NAN, 0.2009, 0.4609},
    {"E", {1.0 / 3.0, 1.0 / 3.0}, 5455.0, -0.0044, 4.0 / 19.0, 9.0 / 19.0},
};

class InspectWhites : public testing::TestWithParam<WhiteCase> {};

TEST_P(InspectWhites, PlanesAndCctMatchThePublishedValues)
{
    const WhiteCase& w = GetParam();
    const ChromaticityReport r = Inspect(w.xy, ObserverId::CIE1931_2, Displays::SRGB, ConverterFor(Displays::SRGB));
    EXPECT_EQ(w.xy.x, r.xy.x);
    EXPECT_EQ(w.xy.y, r.xy.y);
    EXPECT_NEAR(w.up, r.upvp.h, 5e-5);
    EXPECT_NEAR(w.vp, r.upvp.v, 5e-5);
    EXPECT_NEAR(r.upvp.h, r.uv.h, 1e-15);         // u = u'
    EXPECT_NEAR(r.upvp.v * 2.0 / 3.0, r.uv.v, 1e-15);  // v = 2 v' / 3
    ASSERT_TRUE(r.cct);
    EXPECT_NEAR(w.Temperature, r.cct->Temperature, 1.0);
    if (!std::isnan(w.Duv)) {
        EXPECT_NEAR(w.Duv, r.cct->Duv, 1e-4);
    }
    EXPECT_TRUE(r.InLocus);
    EXPECT_TRUE(r.InGamut);
}

INSTANTIATE_TEST_SUITE_P(Illuminants, InspectWhites, testing::ValuesIn(Whites),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The display's own white: no dominant wavelength, purity 0, and white under
// every rule and encoding.
TEST(Inspect, TheDisplaysWhiteIsWhiteUnderEveryRuleAndEncoding)
{
    for (const FillRule Rule : {FillRule::Clip, FillRule::GamutOnly, FillRule::Desaturate})
        for (const EncodingKind Encoding : {EncodingKind::Gamma, EncodingKind::SRGB}) {
            const ChromaticityReport r =
                Inspect(Displays::SRGB.White, ObserverId::CIE1931_2, Displays::SRGB,
                        ConverterFor(Displays::SRGB, Rule, Encoding, 1.0 / 2.2));
            EXPECT_FALSE(r.DominantNm);
            EXPECT_EQ(0.0, r.Purity);
            EXPECT_TRUE(r.InGamut);
            EXPECT_EQ(0xFFFFFFu, r.Rgb) << FillRuleName(Rule) << " " << EncodingName(Encoding);
        }
}

struct SpectralCase {
    ObserverId Observer;
    TWavelength Wavelength;
};

class InspectSpectral : public testing::TestWithParam<SpectralCase> {};

// A spectral colour lies on the locus: dominant wavelength its own, purity 1,
// in the locus by the boundary rule (a step of 1e-9 outward leaves it, one
// inward stays), outside sRGB's gamut: black under GamutOnly, and under Clip a
// colour with one component 0 and one 255.
TEST_P(InspectSpectral, OnTheBoundaryOfTheLocus)
{
    const auto [Observer, Wavelength] = GetParam();
    const Chromaticity s = ObserverSpectralChromaticity(Observer, Wavelength);
    const Chromaticity w = Displays::SRGB.White;
    const ChromaticityReport r = Inspect(s, Observer, Displays::SRGB, ConverterFor(Displays::SRGB));
    ASSERT_TRUE(r.DominantNm);
    EXPECT_NEAR(double(Wavelength), *r.DominantNm, 1e-9);
    EXPECT_NEAR(1.0, r.Purity, 1e-9);
    EXPECT_TRUE(r.InLocus);
    EXPECT_FALSE(r.InGamut);
    const std::uint32_t Bytes[] = {r.Rgb >> 16, (r.Rgb >> 8) & 0xFF, r.Rgb & 0xFF};
    EXPECT_EQ(0u, std::min({Bytes[0], Bytes[1], Bytes[2]}));
    EXPECT_EQ(255u, std::max({Bytes[0], Bytes[1], Bytes[2]}));
    EXPECT_EQ(0u, Inspect(s, Observer, Displays::SRGB, ConverterFor(Displays::SRGB, FillRule::GamutOnly)).Rgb);

    const double dx = s.x - w.x, dy = s.y - w.y, Length = std::hypot(dx, dy);
    for (const double Step : {1e-9, -1e-9}) {
        const Chromaticity p{s.x + Step * dx / Length, s.y + Step * dy / Length};
        const ChromaticityReport Moved = Inspect(p, Observer, Displays::SRGB, ConverterFor(Displays::SRGB));
        EXPECT_EQ(Step < 0.0, Moved.InLocus) << Step;
        EXPECT_EQ(Step < 0.0, Moved.Purity < 1.0) << Step;
    }
}

INSTANTIATE_TEST_SUITE_P(Observers, InspectSpectral,
                         testing::Values(SpectralCase{ObserverId::CIE1931_2, 550},
                                         SpectralCase{ObserverId::CIE1931_2, 470},
                                         SpectralCase{ObserverId::CIE2012_10, 550}));

// A purple has no dominant wavelength: the complementary one, negated, lies
// on the far side of the white on the same line.
TEST(Inspect, PurpleGivesTheComplementaryWavelengthNegated)
{
    const Chromaticity p{0.35, 0.15}, w = Displays::SRGB.White;
    const ChromaticityReport r = Inspect(p, ObserverId::CIE1931_2, Displays::SRGB, ConverterFor(Displays::SRGB));
    ASSERT_TRUE(r.DominantNm);
    ASSERT_LT(*r.DominantNm, 0.0);
    const double Nm = -*r.DominantNm;
    const auto Row = static_cast<TWavelength>(std::floor(Nm));
    const double f = Nm - double(Row);
    const Chromaticity a = ObserverSpectralChromaticity(ObserverId::CIE1931_2, Row);
    const Chromaticity b = ObserverSpectralChromaticity(ObserverId::CIE1931_2, Row + 1);
    const Chromaticity s{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
    const double Cross = (p.x - w.x) * (s.y - w.y) - (p.y - w.y) * (s.x - w.x);
    const double Dot = (p.x - w.x) * (s.x - w.x) + (p.y - w.y) * (s.y - w.y);
    EXPECT_NEAR(0.0, Cross, 1e-12);
    EXPECT_LT(Dot, 0.0);
    EXPECT_GT(r.Purity, 0.0);
    EXPECT_LT(r.Purity, 1.0);
    EXPECT_TRUE(r.InLocus);

    // On the line of purples itself: purity 1, in the locus.
    const Chromaticity Red = ObserverSpectralChromaticity(ObserverId::CIE1931_2, 830);
    const Chromaticity Violet = ObserverSpectralChromaticity(ObserverId::CIE1931_2, 360);
    const Chromaticity Mid{(Red.x + Violet.x) / 2.0, (Red.y + Violet.y) / 2.0};
    const ChromaticityReport OnLine =
        Inspect(Mid, ObserverId::CIE1931_2, Displays::SRGB, ConverterFor(Displays::SRGB));
    ASSERT_TRUE(OnLine.DominantNm);
    EXPECT_LT(*OnLine.DominantNm, 0.0);
    EXPECT_NEAR(1.0, OnLine.Purity, 1e-9);
    EXPECT_TRUE(OnLine.InLocus);
}

// A CCT only within 1000..100000 K, the ends included: a Planckian point
// inside the range or at either end has its own temperature and Duv 0; one
// below it, and the violet end of the locus (nearest the locus beyond
// 100000 K), have none.
TEST(Inspect, CctOnlyWithinItsRange)
{
    const PlanckianLocus& Locus = PlanckianLocusOf(ObserverId::CIE1931_2);
    const auto CctOf = [](Chromaticity p) {
        return Inspect(p, ObserverId::CIE1931_2, Displays::SRGB, ConverterFor(Displays::SRGB)).cct;
    };
    const auto Inside = CctOf(Locus.Xy(1200.0));
    ASSERT_TRUE(Inside);
    EXPECT_NEAR(1200.0, Inside->Temperature, 0.01);
    EXPECT_NEAR(0.0, Inside->Duv, 1e-6);
    for (const double End : {Planckian::MinTemperature, Planckian::MaxTemperature}) {
        const auto AtEnd = CctOf(Locus.Xy(End));
        ASSERT_TRUE(AtEnd) << End;
        EXPECT_NEAR(End, AtEnd->Temperature, 1e-9 * End);
        EXPECT_NEAR(0.0, AtEnd->Duv, 1e-9);
    }
    EXPECT_FALSE(CctOf(Locus.Xy(900.0)));
    EXPECT_FALSE(CctOf(ObserverSpectralChromaticity(ObserverId::CIE1931_2, 380)));
}

} // namespace
