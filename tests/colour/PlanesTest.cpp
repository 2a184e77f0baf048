// The maps between xy and the uv and u'v' planes against published values,
// their round trips and domain, and the planes' names and views.
#include "colour/Planes.h"

#include "colour/ColorMatchingFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

namespace {

struct PublishedPoint {
    const char* Name;
    Chromaticity xy;
    PlanePoint upvp;
    double Tolerance;  // half a unit of the last published digit, plus the rounding of x, y
};

// CIE 15: D65 as displays give it, (0.3127, 0.3290) -> (0.19783, 0.46832); the
// illuminants A, D50 and C at their CIE 15 x, y with u', v' as commonly
// tabulated to four decimals; E exactly: x = y = 1/3 gives u' = 4/19, v' = 9/19.
// CIE 15 defines u = u' and v = 2/3 v', which gives each row's u, v.
const PublishedPoint Published[] = {
    {"D65", {0.3127, 0.3290}, {0.19783, 0.46832}, 5e-6},
    {"A", {0.44758, 0.40745}, {0.2560, 0.5243}, 6e-5},
    {"D50", {0.34567, 0.35851}, {0.2092, 0.4881}, 6e-5},
    {"C", {0.31006, 0.31616}, {0.2009, 0.4609}, 6e-5},
    {"E", {1.0 / 3.0, 1.0 / 3.0}, {4.0 / 19.0, 9.0 / 19.0}, 1e-15},
};

class PublishedPoints : public testing::TestWithParam<PublishedPoint> {};

TEST_P(PublishedPoints, MapBothWays)
{
    const PublishedPoint& p = GetParam();
    const PlanePoint uv{p.upvp.h, p.upvp.v * 2.0 / 3.0};
    for (const auto& [Plane, Expected] : {std::pair{PlaneId::UV, uv}, std::pair{PlaneId::UPVP, p.upvp}}) {
        const PlanePoint Forward = ToPlane(Plane, p.xy);
        EXPECT_NEAR(Expected.h, Forward.h, p.Tolerance) << PlaneName(Plane);
        EXPECT_NEAR(Expected.v, Forward.v, p.Tolerance) << PlaneName(Plane);
        // Back from the published (rounded) point: near these points an error
        // e in the plane moves x and y by less than 3e.
        const Chromaticity Back = FromPlane(Plane, Expected);
        EXPECT_NEAR(p.xy.x, Back.x, 3 * p.Tolerance) << PlaneName(Plane);
        EXPECT_NEAR(p.xy.y, Back.y, 3 * p.Tolerance) << PlaneName(Plane);
    }
    const PlanePoint Same = ToPlane(PlaneId::XY, p.xy);
    EXPECT_EQ(p.xy.x, Same.h);
    EXPECT_EQ(p.xy.y, Same.v);
}

INSTANTIATE_TEST_SUITE_P(CIE15, PublishedPoints, testing::ValuesIn(Published),
                         [](const auto& Info) { return std::string(Info.param.Name); });

class EveryPlane : public testing::TestWithParam<PlaneId> {};

// Over a grid of chromaticities in and around the locus, to the plane and
// back, and over a grid of the plane's view, back to xy and into the plane
// again: both within a few roundings.
TEST_P(EveryPlane, RoundTripsOverAGrid)
{
    const PlaneId Plane = GetParam();
    for (int i = 0; i <= 100; ++i)
        for (int j = 1; j <= 100; ++j) {
            const Chromaticity c{-0.1 + 0.01 * i, 0.01 * j};
            ASSERT_TRUE(IsRepresentable(c));
            const Chromaticity Back = FromPlane(Plane, ToPlane(Plane, c));
            ASSERT_NEAR(c.x, Back.x, 1e-14) << c.x << ", " << c.y;
            ASSERT_NEAR(c.y, Back.y, 1e-14) << c.x << ", " << c.y;
        }
    const PlaneView View = DefaultView(Plane);
    for (int i = 0; i <= 100; ++i)
        for (int j = 1; j <= 100; ++j) {
            const PlanePoint p{View.HMin + (View.HMax - View.HMin) * i / 100.0,
                               View.VMin + (View.VMax - View.VMin) * j / 100.0};
            // The square uv view reaches past the plane's domain (v >= 0.5 + u / 4) at its top.
            if (Plane == PlaneId::UV && p.v >= 0.5 + p.h / 4)
                continue;
            ASSERT_TRUE(IsRepresentable(Plane, p)) << p.h << ", " << p.v;
            const PlanePoint Back = ToPlane(Plane, FromPlane(Plane, p));
            ASSERT_NEAR(p.h, Back.h, 1e-14) << p.h << ", " << p.v;
            ASSERT_NEAR(p.v, Back.v, 1e-14) << p.h << ", " << p.v;
        }
}

// The plane's domain is exactly the image of the representable
// chromaticities: inside it the inverse gives a representable chromaticity
// that maps back; outside it the inverse gives y <= 0, a D <= 0 or no number.
// The grid is wide enough to cross both boundary lines of every plane.
TEST_P(EveryPlane, DomainIsTheImageOfTheRepresentableChromaticities)
{
    const PlaneId Plane = GetParam();
    int Inside = 0, Outside = 0;
    for (int i = -40; i <= 40; ++i)
        for (int j = -40; j <= 40; ++j) {
            const PlanePoint p{0.0625 * i, 0.0625 * j};
            const Chromaticity c = FromPlane(Plane, p);
            if (IsRepresentable(Plane, p)) {
                ++Inside;
                ASSERT_TRUE(IsRepresentable(c)) << p.h << ", " << p.v;
                const PlanePoint Back = ToPlane(Plane, c);
                ASSERT_NEAR(p.h, Back.h, 1e-13) << p.h << ", " << p.v;
                ASSERT_NEAR(p.v, Back.v, 1e-13) << p.h << ", " << p.v;
            } else {
                ++Outside;
                ASSERT_FALSE(IsRepresentable(c)) << p.h << ", " << p.v;
            }
        }
    EXPECT_GT(Inside, 500);
    EXPECT_GT(Outside, 500);
}

// Every spectral chromaticity of the built-in observers lies in the default
// view, at least 0.005 inside its top and right edges, and the view is
// square (the picture's scales are equal).
TEST_P(EveryPlane, DefaultViewHoldsTheSpectralLoci)
{
    const PlaneId Plane = GetParam();
    const PlaneView View = DefaultView(Plane);
    for (const TObserver Observer : {TObserver(2), TObserver(10)})
        for (TWavelength w = ColorMatchingFunctions::FirstWavelength; w <= ColorMatchingFunctions::LastWavelength;
             ++w) {
            Chromaticity c;
            SpectralChromaticity(Observer, w, c.x, c.y);
            const PlanePoint p = ToPlane(Plane, c);
            EXPECT_GE(p.h, View.HMin) << w << " nm";
            EXPECT_GE(p.v, View.VMin) << w << " nm";
            EXPECT_LE(p.h, View.HMax - 0.005) << w << " nm";
            EXPECT_LE(p.v, View.VMax - 0.005) << w << " nm";
        }
    EXPECT_EQ(View.HMax - View.HMin, View.VMax - View.VMin);
}

INSTANTIATE_TEST_SUITE_P(Planes, EveryPlane, testing::Values(PlaneId::XY, PlaneId::UV, PlaneId::UPVP),
                         [](const auto& Info) { return std::string(PlaneName(Info.param)); });

struct DomainCase {
    const char* What;
    PlaneId Plane;
    PlanePoint Point;
    bool Representable;
    // ChromaticityFault of the point's x, y (nullptr: a colour has it), for
    // the points of xy and the representable ones of the other planes.
    const char* Fault = nullptr;
};

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Points on and either side of each boundary: v (or y) = 0, and the line
// where the inverse's denominator vanishes (D = 0 in xy); and, of the
// representable ones, on and either side of the bounds of the colours'
// chromaticities, x = 0 and x + y = 1 (u'v' and uv: the images of those lines).
const DomainCase DomainCases[] = {
    {"xy D65", PlaneId::XY, {0.3127, 0.3290}, true},
    {"xy y = 0", PlaneId::XY, {0.3, 0.0}, false, "y <= 0"},
    {"xy y < 0", PlaneId::XY, {0.3, -1e-300}, false, "y <= 0"},
    {"xy smallest y > 0", PlaneId::XY, {0.3, 4.9e-324}, true},
    {"xy on D = 0", PlaneId::XY, {2.1, 0.1}, false, "x + y > 1"},
    {"xy beyond D = 0", PlaneId::XY, {2.2, 0.1}, false, "x + y > 1"},
    {"xy just inside D = 0", PlaneId::XY, {2.0, 0.1}, true, "x + y > 1"},
    {"xy NaN", PlaneId::XY, {NaN, 0.3}, false, "not finite"},
    {"xy infinite y", PlaneId::XY, {0.3, Infinity}, false, "not finite"},
    {"xy x + y > 1", PlaneId::XY, {0.6, 0.5}, true, "x + y > 1"},
    {"xy x + y = 1 typed at the red end", PlaneId::XY, {0.7347, 0.2653}, true},
    {"xy x + y a rounding above 1", PlaneId::XY, {0.6, 0.4 + 1e-12}, true},
    {"xy x + y beyond the rounding", PlaneId::XY, {0.6, 0.4 + 1e-8}, true, "x + y > 1"},
    {"xy x = 0", PlaneId::XY, {0.0, 0.5}, true},
    {"xy x < 0", PlaneId::XY, {-1e-12, 0.5}, true, "x < 0"},
    {"xy x < 0 and y <= 0", PlaneId::XY, {-0.1, 0.0}, false, "x < 0"},
    {"uv v = 0", PlaneId::UV, {0.2, 0.0}, false},
    {"uv on 2u - 8v + 4 = 0", PlaneId::UV, {0.0, 0.5}, false},
    {"uv just inside", PlaneId::UV, {0.0, 0.49}, true, "x + y > 1"},
    {"uv beyond", PlaneId::UV, {0.0, 0.6}, false},
    {"uv NaN", PlaneId::UV, {0.2, NaN}, false},
    {"uv D65", PlaneId::UV, {0.19783, 0.31221}, true},
    // x + y = 1 is u + 10v = 4 in uv and u' + 6.6667v' = 4 in u'v'.
    {"uv x + y = 1", PlaneId::UV, {0.6, 0.34}, true},
    {"uv x + y > 1", PlaneId::UV, {0.6, 0.35}, true, "x + y > 1"},
    {"uv u < 0", PlaneId::UV, {-0.01, 0.3}, true, "x < 0"},
    {"u'v' v' = 0", PlaneId::UPVP, {0.2, 0.0}, false},
    {"u'v' on 6u' - 16v' + 12 = 0", PlaneId::UPVP, {0.0, 0.75}, false},
    {"u'v' just inside", PlaneId::UPVP, {0.0, 0.74}, true, "x + y > 1"},
    {"u'v' negative u' inside", PlaneId::UPVP, {-0.5, 0.2}, true, "x < 0"},
    {"u'v' infinite u'", PlaneId::UPVP, {Infinity, 0.2}, false},
    {"u'v' x + y = 1", PlaneId::UPVP, {0.6, 0.51}, true},
    {"u'v' x + y > 1", PlaneId::UPVP, {0.6, 0.52}, true, "x + y > 1"},
};

class Domain : public testing::TestWithParam<DomainCase> {};

TEST_P(Domain, RepresentableExactlyInsideTheBoundaries)
{
    EXPECT_EQ(GetParam().Representable, IsRepresentable(GetParam().Plane, GetParam().Point)) << GetParam().What;
}

TEST_P(Domain, AColourHasTheChromaticityExactlyInsideItsBounds)
{
    const DomainCase& c = GetParam();
    if (c.Plane == PlaneId::XY || c.Representable) {
        EXPECT_STREQ(c.Fault, ChromaticityFault(FromPlane(c.Plane, c.Point))) << c.What;
    }
    // Every chromaticity of a colour can be drawn in every plane.
    if (c.Representable && !c.Fault) {
        EXPECT_TRUE(IsRepresentable(FromPlane(c.Plane, c.Point))) << c.What;
    }
}

INSTANTIATE_TEST_SUITE_P(Planes, Domain, testing::ValuesIn(DomainCases));

TEST(PlaneNames, LookUpTheAcceptedNamesOnly)
{
    const std::string_view Expected[] = {"xy", "uv", "upvp"};
    ASSERT_EQ(std::size(Expected), PlaneNames().size());
    for (std::size_t i = 0; i < std::size(Expected); ++i) {
        EXPECT_EQ(Expected[i], PlaneNames()[i]);
        const std::optional<PlaneId> Plane = PlaneByName(Expected[i]);
        ASSERT_TRUE(Plane.has_value()) << Expected[i];
        EXPECT_EQ(static_cast<PlaneId>(i), *Plane);
        EXPECT_EQ(Expected[i], PlaneName(*Plane));
    }
    // Names match without regard to the case of their letters.
    EXPECT_EQ(PlaneId::UPVP, PlaneByName("UpVp"));
    for (const char* Unknown : {"", "u'v'", "upvp ", "xyz", "1960"})
        EXPECT_FALSE(PlaneByName(Unknown).has_value()) << Unknown;
    // The primes are U+2032 in UTF-8.
    EXPECT_EQ("u\xE2\x80\xB2", PlaneAxisNames(PlaneId::UPVP).Horizontal);
    EXPECT_EQ("v\xE2\x80\xB2", PlaneAxisNames(PlaneId::UPVP).Vertical);
}

} // namespace
