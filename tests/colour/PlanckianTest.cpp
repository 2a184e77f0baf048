#include "colour/Planckian.h"

#include "colour/Illuminants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>

namespace {

// The Planckian locus summed here from Planck's law, row by row, without the
// locus object: c2 = 1.4388e-2 m K (CIE 15:2018), lambda in metres, c1 left out.
Ucs1960 ReferenceUv(ObserverId Observer, double T)
{
    const ObserverDescriptor& d = DescribeObserver(Observer);
    double X = 0, Y = 0, Z = 0;
    for (TWavelength w = d.First; w <= d.Last; ++w) {
        const double Lambda = w * 1e-9;
        const double M = 1.0 / (std::pow(Lambda, 5) * (std::exp(1.4388e-2 / (Lambda * T)) - 1.0));
        const ColorMatchingTriple t = ObserverRow(Observer, w);
        X += M * t.XBar;
        Y += M * t.YBar;
        Z += M * t.ZBar;
    }
    const double D = X + 15 * Y + 3 * Z;
    return {4 * X / D, 6 * Y / D};
}

double Distance(Ucs1960 a, Ucs1960 b)
{
    return std::hypot(a.u - b.u, a.v - b.v);
}

// The nearest point of ReferenceUv by brute force: every mired from 10 to
// 1000, then around the best a scan of 41 points, narrowed tenfold each time
// until the spacing is below 1e-5 K.
CctDuv BruteForceCct(ObserverId Observer, Ucs1960 p)
{
    double Best = 10, BestDistance = INFINITY;
    for (double Mired = 10; Mired <= 1000; Mired += 1) {
        const double d = Distance(p, ReferenceUv(Observer, 1e6 / Mired));
        if (d < BestDistance) {
            BestDistance = d;
            Best = Mired;
        }
    }
    for (double Step = 0.1; Step * 1e-6 * std::pow(1e6 / Best, 2) > 1e-5; Step /= 10) {
        const double Centre = Best;
        for (int i = -20; i <= 20; ++i) {
            const double Mired = Centre + i * Step;
            const double d = Distance(p, ReferenceUv(Observer, 1e6 / Mired));
            if (d < BestDistance) {
                BestDistance = d;
                Best = Mired;
            }
        }
    }
    const Ucs1960 Foot = ReferenceUv(Observer, 1e6 / Best);
    return {1e6 / Best, p.v < Foot.v ? -BestDistance : BestDistance};
}

TEST(PlanckianLocus, UvIsPlancksLawSummedOverTheObserversRows)
{
    for (const ObserverDescriptor& o : AllObservers()) {
        const PlanckianLocus& Locus = PlanckianLocusOf(o.Id);
        EXPECT_EQ(o.Id, Locus.Observer());
        for (double T : {1000.0, 2856.0, 6504.0, 25000.0, 100000.0, 1e6}) {
            const Ucs1960 Expected = ReferenceUv(o.Id, T);
            const Ucs1960 p = Locus.Uv(T);
            EXPECT_NEAR(Expected.u, p.u, 1e-12) << o.Name << " " << T << " K";
            EXPECT_NEAR(Expected.v, p.v, 1e-12) << o.Name << " " << T << " K";
            const Chromaticity xy = Locus.Xy(T);
            const Ucs1960 Back = Ucs1960FromXy(xy);
            EXPECT_NEAR(p.u, Back.u, 1e-15);
            EXPECT_NEAR(p.v, Back.v, 1e-15);
        }
    }
}

// Robertson's isotherms (Wyszecki & Stiles, Color Science, 2nd ed., Table
// 1(3.11)): reciprocal temperature in mired, u and v of the locus, and the
// slope t of the isotherm. Row 325 carries the well-known correction of u,
// 0.24702 to 0.24792.
struct Isotherm {
    double Mired, u, v, t;
};
constexpr Isotherm RobertsonTable[31] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},  {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},  {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},  {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},  {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},  {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24792, 0.34655, -2.4681},  {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},  {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},  {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},  {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45}};

// Robertson's method: the signed distances to the isotherms change sign
// between two rows; the reciprocal temperature is interpolated in their ratio.
std::optional<double> RobertsonCct(Ucs1960 p)
{
    double Previous = 0;
    for (int i = 0; i < 31; ++i) {
        const Isotherm& r = RobertsonTable[i];
        const double d = ((p.v - r.v) - r.t * (p.u - r.u)) / std::sqrt(1 + r.t * r.t);
        if (i > 0 && (d <= 0) != (Previous <= 0)) {
            const Isotherm& q = RobertsonTable[i - 1];
            return 1e6 / (q.Mired + (r.Mired - q.Mired) * Previous / (Previous - d));
        }
        Previous = d;
    }
    return std::nullopt;
}

TEST(PlanckianLocus, PassesThroughRobertsonsLocusPoints)
{
    const PlanckianLocus& Locus = PlanckianLocusOf(ObserverId::CIE1931_2);
    for (const Isotherm& r : RobertsonTable) {
        if (r.Mired == 0)
            continue;
        const Ucs1960 p = Locus.Uv(1e6 / r.Mired);
        EXPECT_NEAR(r.u, p.u, 6e-6) << r.Mired << " mired";  // the table's five decimals
        EXPECT_NEAR(r.v, p.v, 6e-6) << r.Mired << " mired";
    }
}

TEST(CctAndDuv, DiffersFromRobertsonsMethodByItsInterpolationErrorOnly)
{
    // The exact search and Robertson's interpolation between isotherms agree
    // to within 0.15 mired over 1667..50000 K and |Duv| <= 0.02, but not
    // exactly: the largest difference exceeds 0.05 mired.
    const PlanckianLocus& Locus = PlanckianLocusOf(ObserverId::CIE1931_2);
    double Largest = 0;
    for (double T = 1700; T < 50000; T *= 1.1)
        for (double Duv : {-0.02, 0.0, 0.02}) {
            const Ucs1960 p = Locus.UvAt(T, Duv);
            const std::optional<CctDuv> Ours = Locus.CctAndDuv(p);
            const std::optional<double> Robertson = RobertsonCct(p);
            ASSERT_TRUE(Ours && Robertson) << T << " K";
            const double Difference = std::fabs(1e6 / Ours->Temperature - 1e6 / *Robertson);
            EXPECT_LT(Difference, 0.15) << T << " K, Duv " << Duv;
            Largest = std::fmax(Largest, Difference);
        }
    EXPECT_GT(Largest, 0.05);
}

struct KnownCase {
    const char* Source;  // as a test name
    Ucs1960 Point;
    double Temperature, TemperatureTolerance;
    double Duv, DuvTolerance;  // NaN: not published
};

class KnownCcts : public testing::TestWithParam<KnownCase> {};

TEST_P(KnownCcts, MatchWithinTheirStatedDigits)
{
    const KnownCase& c = GetParam();
    const std::optional<CctDuv> r = PlanckianLocusOf(ObserverId::CIE1931_2).CctAndDuv(c.Point);
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(c.Temperature, r->Temperature, c.TemperatureTolerance);
    if (!std::isnan(c.Duv)) {
        EXPECT_NEAR(c.Duv, r->Duv, c.DuvTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(
    PlanckianLocus, KnownCcts,
    testing::Values(
        // Illuminant A is a Planckian radiator of 2848 K with c2 = 1.435e-2 m K, i.e. of
        // 2848 * 1.4388 / 1.435 K with today's c2, so it lies on the locus.
        KnownCase{"IlluminantA", Ucs1960FromXy(IlluminantChromaticity(IlluminantId::A, ObserverId::CIE1931_2)),
                  2848 * 1.4388 / 1.435, 1e-3, 0.0, 1e-9},
        // Lighting Toolbox (frudawski.de, cieuv2cct), the shortest-distance method of
        // CIE 15:2018: 7519.3 K; its Robertson result is 7513 K.
        KnownCase{"Cie15ShortestDistance", {0.2308, 0.2825}, 7519.3, 0.05, NAN, 0},
        // colour-science uv_to_CCT_Ohno2013 example (Ohno 2014 method, 1931 2° at 360-780 nm):
        // 6507.47 K, Duv 0.00322334.
        KnownCase{"Ohno2014", {0.1978, 0.3122}, 6507.47, 0.05, 0.00322334, 1e-6}),
    [](const testing::TestParamInfo<KnownCase>& Info) { return std::string(Info.param.Source); });

TEST(RobertsonsMethodInTheseTests, ReproducesPublishedRobertsonResults)
{
    // Lighting Toolbox (cieuv2cct, 'Robertson'): 7513 K. colour-science
    // uv_to_CCT_Robertson1968 example: 6500.0162 K.
    EXPECT_NEAR(7513, RobertsonCct({0.2308, 0.2825}).value(), 0.5);
    EXPECT_NEAR(6500.0162, RobertsonCct({0.193741375998230, 0.315221043940594}).value(), 1e-3);
}

struct BruteForceCase {
    const char* Name;  // with the rounded result
    ObserverId Observer;
    Ucs1960 Point;
};

class AgainstBruteForce : public testing::TestWithParam<BruteForceCase> {};

TEST_P(AgainstBruteForce, FindsTheSameNearestPoint)
{
    const BruteForceCase& c = GetParam();
    const std::optional<CctDuv> r = PlanckianLocusOf(c.Observer).CctAndDuv(c.Point);
    const CctDuv Expected = BruteForceCct(c.Observer, c.Point);
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(Expected.Temperature, r->Temperature, 0.01);
    EXPECT_NEAR(Expected.Duv, r->Duv, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    CctAndDuv, AgainstBruteForce,
    testing::Values(BruteForceCase{"D65_6503K", ObserverId::CIE1931_2, Ucs1960FromXy({0.31272, 0.32903})},
                    BruteForceCase{"Cie1931_1018K_below", ObserverId::CIE1931_2, {0.4400, 0.3100}},
                    BruteForceCase{"Cie1931_1049K_above", ObserverId::CIE1931_2, {0.4400, 0.3950}},
                    BruteForceCase{"Cie1931_59332K_below", ObserverId::CIE1931_2, {0.2100, 0.2600}},
                    BruteForceCase{"Cie1931_25525K_above", ObserverId::CIE1931_2, {0.1790, 0.2750}},
                    BruteForceCase{"Cie1931_7547K_above", ObserverId::CIE1931_2, {0.1860, 0.3100}},
                    BruteForceCase{"D50TenDegree_4989K", ObserverId::CIE1964_10, Ucs1960FromXy({0.34773, 0.35952})},
                    BruteForceCase{"Cie2012Two_4007K_below", ObserverId::CIE2012_2, {0.2500, 0.3000}},
                    BruteForceCase{"Cie2012Ten_2087K_above", ObserverId::CIE2012_10, {0.3000, 0.3900}}),
    [](const testing::TestParamInfo<BruteForceCase>& Info) { return std::string(Info.param.Name); });

TEST(CctAndDuv, RecoversTheTemperatureAndDuvOfPointsOnIsotherms)
{
    // Random (T, Duv) over 1000..100000 K (uniform in log T) and |Duv| <= 0.05,
    // each placed with UvAt, for every observer.
    std::mt19937_64 Random(20240611);
    std::uniform_real_distribution<double> LogT(std::log(1000.0), std::log(100000.0));
    std::uniform_real_distribution<double> Duvs(-0.05, 0.05);
    for (const ObserverDescriptor& o : AllObservers()) {
        const PlanckianLocus& Locus = PlanckianLocusOf(o.Id);
        for (int i = 0; i < 300; ++i) {
            const double T = std::exp(LogT(Random));
            const double Duv = Duvs(Random);
            const std::optional<CctDuv> r = Locus.CctAndDuv(Locus.UvAt(T, Duv));
            ASSERT_TRUE(r.has_value()) << o.Name << " " << T << " K, Duv " << Duv;
            ASSERT_NEAR(T, r->Temperature, 0.01) << o.Name << " Duv " << Duv;
            ASSERT_NEAR(Duv, r->Duv, 1e-6) << o.Name << " " << T << " K";
        }
    }
}

struct RangeEndCase {
    const char* Name;
    ObserverId Observer;
    double Temperature;  // an end of the range, K
    double Duv;          // along the end's isotherm
};

class RangeEnds : public testing::TestWithParam<RangeEndCase> {};

// The range is closed: the locus point of each end temperature, and points
// on its isotherm, give that temperature back (to 1e-9 of it) and their Duv.
TEST_P(RangeEnds, GiveTheirOwnTemperature)
{
    const RangeEndCase& c = GetParam();
    const PlanckianLocus& Locus = PlanckianLocusOf(c.Observer);
    const Ucs1960 Point = c.Duv == 0.0 ? Locus.Uv(c.Temperature) : Locus.UvAt(c.Temperature, c.Duv);
    const std::optional<CctDuv> r = Locus.CctAndDuv(Point);
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(c.Temperature, r->Temperature, 1e-9 * c.Temperature);
    EXPECT_NEAR(c.Duv, r->Duv, 1e-12);
    // The same through x, y, as --inspect gives the point.
    if (c.Duv == 0.0) {
        const std::optional<CctDuv> FromXy = Locus.CctAndDuv(Locus.Xy(c.Temperature));
        ASSERT_TRUE(FromXy.has_value());
        EXPECT_NEAR(c.Temperature, FromXy->Temperature, 1e-9 * c.Temperature);
    }
}

INSTANTIATE_TEST_SUITE_P(
    CctAndDuv, RangeEnds,
    testing::Values(RangeEndCase{"Cie1931_1000K", ObserverId::CIE1931_2, Planckian::MinTemperature, 0.0},
                    RangeEndCase{"Cie1931_100000K", ObserverId::CIE1931_2, Planckian::MaxTemperature, 0.0},
                    RangeEndCase{"Cie1931_1000K_above", ObserverId::CIE1931_2, Planckian::MinTemperature, 0.03},
                    RangeEndCase{"Cie1931_100000K_below", ObserverId::CIE1931_2, Planckian::MaxTemperature, -0.03},
                    RangeEndCase{"Cie1964Ten_1000K", ObserverId::CIE1964_10, Planckian::MinTemperature, 0.0},
                    RangeEndCase{"Cie1964Ten_100000K", ObserverId::CIE1964_10, Planckian::MaxTemperature, 0.0},
                    RangeEndCase{"Cie2012Two_1000K", ObserverId::CIE2012_2, Planckian::MinTemperature, 0.0},
                    RangeEndCase{"Cie2012Two_100000K", ObserverId::CIE2012_2, Planckian::MaxTemperature, 0.0},
                    RangeEndCase{"Cie2012Ten_1000K_below", ObserverId::CIE2012_10, Planckian::MinTemperature, -0.03},
                    RangeEndCase{"Cie2012Ten_100000K_above", ObserverId::CIE2012_10, Planckian::MaxTemperature, 0.03}),
    [](const testing::TestParamInfo<RangeEndCase>& Info) { return std::string(Info.param.Name); });

TEST(CctAndDuv, ReportsANearestPointBeyondTheRange)
{
    const PlanckianLocus& Locus = PlanckianLocusOf(ObserverId::CIE1931_2);
    // 999.99 K and 100010 K: beyond the ends by 1e-5 and 1e-4 of them, far
    // more than the rounding an end is allowed.
    for (double T : {999.0, 950.0, 999.99, 100010.0, 101000.0, 1e6})
        for (double Duv : {-0.03, 0.0, 0.03})
            EXPECT_FALSE(Locus.CctAndDuv(Locus.UvAt(T, Duv)).has_value()) << T << " K, Duv " << Duv;
    for (double T : {1000.5, 99990.0})
        for (double Duv : {-0.03, 0.0, 0.03})
            EXPECT_TRUE(Locus.CctAndDuv(Locus.UvAt(T, Duv)).has_value()) << T << " K, Duv " << Duv;
    EXPECT_FALSE(Locus.CctAndDuv(Ucs1960{NAN, 0.3}).has_value());
}

TEST(PlanckianLocus, NormalIsTheUnitNormalTowardsPositiveDuv)
{
    for (const ObserverDescriptor& o : AllObservers()) {
        const PlanckianLocus& Locus = PlanckianLocusOf(o.Id);
        for (double T : {1000.0, 1600.0, 3000.0, 6500.0, 20000.0, 100000.0}) {
            const Ucs1960 n = Locus.Normal(T);
            const Ucs1960 a = Locus.Uv(T * (1 - 1e-5));
            const Ucs1960 b = Locus.Uv(T * (1 + 1e-5));
            const double Tangent = std::hypot(b.u - a.u, b.v - a.v);
            EXPECT_NEAR(1.0, std::hypot(n.u, n.v), 1e-14);
            EXPECT_NEAR(0.0, (n.u * (b.u - a.u) + n.v * (b.v - a.v)) / Tangent, 1e-8) << o.Name << " " << T;
            EXPECT_GT(n.v, 0.0);
            // Above the locus (larger v) means positive Duv.
            const Ucs1960 p = Locus.Uv(T);
            const Ucs1960 Above = Locus.UvAt(T, 0.01);
            EXPECT_NEAR(0.01, Distance(p, Above), 1e-15);
            EXPECT_GT(Above.v, p.v);
        }
    }
}

} // namespace
