// Areas, intersections and coverage of gamuts: published coverage figures,
// exact cases of touching and identical polygons, and polygons of many
// vertices against analytic areas and a count of grid points.
#include "colour/GamutArea.h"

#include "colour/Displays.h"
#include "base/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Polygon = std::vector<PlanePoint>;

struct PublishedCoverage {
    const char* Gamut;
    const char* Reference;
    double PercentXY;
    double PercentUpVp;
    double Tolerance;  // percent
};

// Commonly published figures, to 0.1 %: the share of the reference's
// primaries triangle that the gamut's covers. For DCI-P3 the figures are the
// ratio of the two triangles' areas (71.74 % and 72.87 %): the P3 red lies
// 0.0017 outside BT.2020's red-green side, so the share covered is a little
// less in u'v' (72.85 %), hence 0.06 there.
const PublishedCoverage PublishedCoverages[] = {
    {"srgb", "bt2020", 52.9, 58.0, 0.05},
    {"dci-p3", "bt2020", 71.7, 72.9, 0.06},
    {"ebu", "srgb", 98.8, 99.6, 0.05},
};

class PublishedCoverageOf : public testing::TestWithParam<PublishedCoverage> {};

TEST_P(PublishedCoverageOf, CoverageInXYAndUpVp)
{
    const DisplayColorimetry Gamut = *DisplayByName(GetParam().Gamut);
    const DisplayColorimetry Reference = *DisplayByName(GetParam().Reference);
    EXPECT_NEAR(GetParam().PercentXY, 100.0 * Coverage(Gamut, Reference, PlaneId::XY), GetParam().Tolerance);
    EXPECT_NEAR(GetParam().PercentUpVp, 100.0 * Coverage(Gamut, Reference, PlaneId::UPVP), GetParam().Tolerance);
    // The same from the primaries as an outline of chromaticities, clockwise
    // this time, with the triangle's area.
    const Chromaticity Outline[] = {Gamut.Blue, Gamut.Green, Gamut.Red};
    const GamutCover Xy = CoverOf(Outline, Reference, PlaneId::XY);
    const GamutCover UpVp = CoverOf(Outline, Reference, PlaneId::UPVP);
    EXPECT_NEAR(GetParam().PercentXY, 100.0 * Xy.Covers, GetParam().Tolerance);
    EXPECT_NEAR(GetParam().PercentUpVp, 100.0 * UpVp.Covers, GetParam().Tolerance);
    EXPECT_DOUBLE_EQ(Xy.Area, PolygonArea(GamutTriangle(Gamut, PlaneId::XY)));
    EXPECT_DOUBLE_EQ(UpVp.Area, PolygonArea(GamutTriangle(Gamut, PlaneId::UPVP)));
}

INSTANTIATE_TEST_SUITE_P(GamutArea, PublishedCoverageOf, testing::ValuesIn(PublishedCoverages),
                         [](const auto& Info) { return "Case" + std::to_string(Info.index); });

TEST(Coverage, EveryDisplayOverItselfIsOneInEveryPlane)
{
    for (const std::string_view Name : DisplayNames())
        for (const PlaneId Plane : {PlaneId::XY, PlaneId::UV, PlaneId::UPVP}) {
            const DisplayColorimetry d = *DisplayByName(Name);
            EXPECT_NEAR(1.0, Coverage(d, d, Plane), 1e-12) << Name << " in " << PlaneName(Plane);
            // Listed the other way round, too.
            const DisplayColorimetry Reversed{d.Blue, d.Green, d.Red, d.White};
            EXPECT_NEAR(1.0, Coverage(Reversed, d, Plane), 1e-12) << Name << " in " << PlaneName(Plane);
        }
}

TEST(Coverage, ReferenceWithoutAreaThrows)
{
    const Polygon Line{{0, 0}, {1, 1}, {2, 2}};
    const Polygon Square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_THROW((void)Coverage(Square, Line), EZeroDivide);
    EXPECT_EQ(0.0, Coverage(Line, Square));
}

// The maps to uv and u'v' are projective: a point on a side of a gamut in xy
// lands on the side of the mapped triangle, so mapping the vertices maps the
// whole triangle.
TEST(GamutTriangle, SidesStayStraight)
{
    const DisplayColorimetry d = Displays::BT2020;
    const Chromaticity Vertex[3] = {d.Red, d.Green, d.Blue};
    for (const PlaneId Plane : {PlaneId::UV, PlaneId::UPVP}) {
        const auto Triangle = GamutTriangle(d, Plane);
        for (int i = 0; i < 3; ++i) {
            const Chromaticity a = Vertex[i], b = Vertex[(i + 1) % 3];
            for (const double t : {0.1, 0.5, 0.9}) {
                const PlanePoint p = ToPlane(Plane, {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
                const PlanePoint A = Triangle[std::size_t(i)], B = Triangle[std::size_t(i + 1) % 3];
                const double Cross = (B.h - A.h) * (p.v - A.v) - (B.v - A.v) * (p.h - A.h);
                EXPECT_NEAR(0.0, Cross, 1e-15) << PlaneName(Plane) << " side " << i << " at " << t;
                EXPECT_GT(std::hypot(p.h - A.h, p.v - A.v), 1e-3);  // not at the vertex itself
            }
        }
    }
}

Polygon Box(double h0, double v0, double h1, double v1)
{
    return {{h0, v0}, {h1, v0}, {h1, v1}, {h0, v1}};
}

Polygon Reversed(Polygon p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

double TwiceSignedArea(const Polygon& p)
{
    double Sum = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const PlanePoint a = p[i], b = p[(i + 1) % p.size()];
        Sum += a.h * b.v - b.h * a.v;
    }
    return Sum;
}

struct IntersectionCase {
    const char* What;
    Polygon A;
    Polygon B;
    double Area;
};

const IntersectionCase IntersectionCases[] = {
    {"identical", Box(0, 0, 1, 1), Box(0, 0, 1, 1), 1.0},
    {"identical, opposite orientation", Box(0, 0, 1, 1), Reversed(Box(0, 0, 1, 1)), 1.0},
    {"overlapping corners", Box(0, 0, 1, 1), Box(0.5, 0.5, 1.5, 1.5), 0.25},
    {"sharing the top and bottom lines", Box(0, 0, 1, 1), Box(0.5, 0, 1.5, 1), 0.5},
    {"one inside the other, touching a side", Box(0, 0, 1, 1), Box(0, 0.25, 0.5, 0.75), 0.25},
    {"strictly inside", Box(0, 0, 1, 1), Box(0.25, 0.25, 0.5, 0.5), 0.0625},
    {"square and diamond", Box(-1, -1, 1, 1), {{1.5, 0}, {0, 1.5}, {-1.5, 0}, {0, -1.5}}, 3.5},
    {"triangle with a vertex on a side", {{0, 0}, {2, 0}, {1, 2}}, {{1, 0}, {0, -1}, {2, -1}}, 0.0},
    {"triangles sharing a side", {{0, 0}, {1, 0}, {0, 1}}, {{1, 0}, {0, 1}, {1, 1}}, 0.0},
    {"touching along part of a side", Box(0, 0, 1, 1), Box(1, 0.5, 2, 2), 0.0},
    {"touching at a vertex", Box(0, 0, 1, 1), Box(1, 1, 2, 2), 0.0},
    {"disjoint", Box(0, 0, 1, 1), Box(3, 3, 4, 4), 0.0},
    {"degenerate", Box(0, 0, 1, 1), {{0, 0}, {1, 1}, {0.5, 0.5}}, 0.0},
    {"too few vertices", Box(0, 0, 1, 1), {{0, 0}, {1, 1}}, 0.0},
};

class Intersection : public testing::TestWithParam<IntersectionCase> {};

// Both ways round: the area, a counter-clockwise result, and no result at all
// where the polygons share no area.
TEST_P(Intersection, AreaIsExact)
{
    const IntersectionCase& c = GetParam();
    for (const auto& [A, B] : {std::pair{c.A, c.B}, std::pair{c.B, c.A}}) {
        const Polygon Result = IntersectConvex(A, B);
        EXPECT_NEAR(c.Area, PolygonArea(Result), 1e-15) << c.What;
        if (c.Area == 0.0) {
            EXPECT_TRUE(Result.empty()) << c.What << ": " << Result.size() << " vertices";
        } else {
            EXPECT_GT(TwiceSignedArea(Result), 0.0) << c.What;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(GamutArea, Intersection, testing::ValuesIn(IntersectionCases));

// Clipping by its own sides finds every vertex exactly on a side, so a
// polygon intersected with itself is itself, bit for bit, not a rounding of it.
TEST(ConvexIntersection, IdenticalPolygonGivesBackItsOwnVertices)
{
    const auto Triangle = GamutTriangle(Displays::SRGB, PlaneId::UPVP);
    const Polygon Result = IntersectConvex(Triangle, Triangle);
    ASSERT_EQ(3u, Result.size());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Triangle[i].h, Result[i].h);
        EXPECT_EQ(Triangle[i].v, Result[i].v);
    }
}

// A regular polygon of N vertices on the unit circle, the first at angle Phase.
Polygon Regular(int N, double Phase)
{
    Polygon p;
    for (int k = 0; k < N; ++k) {
        const double a = Phase + 2.0 * std::numbers::pi * k / N;
        p.push_back({std::cos(a), std::sin(a)});
    }
    return p;
}

// Two regular 256-gons, one turned by half a step: their intersection is the
// regular 512-gon with the same inradius d = cos(pi / 256), area
// 512 d^2 tan(pi / 512). Cut by a half-plane through the centre, a 256-gon
// keeps exactly half its area.
TEST(ConvexIntersection, ManyVerticesAgainstAnalyticAreas)
{
    const int N = 256;
    const double Pi = std::numbers::pi;
    const Polygon A = Regular(N, 0.0);
    const Polygon B = Regular(N, Pi / N);
    const Polygon Both = IntersectConvex(A, B);
    const double d = std::cos(Pi / N);
    EXPECT_EQ(std::size_t(2 * N), Both.size());
    EXPECT_NEAR(2 * N * d * d * std::tan(Pi / (2 * N)), PolygonArea(Both), 1e-13);

    const double Whole = N / 2.0 * std::sin(2.0 * Pi / N);
    EXPECT_NEAR(Whole, PolygonArea(A), 1e-14);
    EXPECT_NEAR(Whole / 2.0, PolygonArea(IntersectConvex(A, Box(0, -2, 2, 2))), 1e-14);
}

// Whether p is no further than Tolerance times each side's length outside a
// counter-clockwise polygon.
bool InsideConvex(const Polygon& CounterClockwise, PlanePoint p, double Tolerance = 0.0)
{
    for (std::size_t i = 0; i < CounterClockwise.size(); ++i) {
        const PlanePoint a = CounterClockwise[i], b = CounterClockwise[(i + 1) % CounterClockwise.size()];
        if ((b.h - a.h) * (p.v - a.v) - (b.v - a.v) * (p.h - a.h) < -Tolerance)
            return false;
    }
    return true;
}

// Random ellipses as convex polygons of 40 to 120 vertices: the intersection
// has the same area whichever is clipped, lies in both, and has the area of
// the grid cells whose centres lie in both (to the cells along its boundary).
TEST(ConvexIntersection, RandomConvexPolygonsAgainstAGridCount)
{
    std::mt19937_64 Random(7);
    std::uniform_real_distribution<double> Unit(0.0, 1.0);
    const auto Ellipse = [&] {
        const int N = 40 + int(Unit(Random) * 80);
        // Centres at most 0.15 apart and semi-axes of at least 0.15: the two
        // always overlap, and stay inside the unit square of the grid.
        const double a = 0.15 + 0.15 * Unit(Random), b = 0.15 + 0.15 * Unit(Random), Turn = Unit(Random) * 3.0;
        const PlanePoint Centre{0.45 + 0.1 * Unit(Random), 0.45 + 0.1 * Unit(Random)};
        Polygon p;
        for (int k = 0; k < N; ++k) {
            const double t = 2.0 * std::numbers::pi * k / N;
            const double h = a * std::cos(t), v = b * std::sin(t);
            p.push_back({Centre.h + h * std::cos(Turn) - v * std::sin(Turn),
                         Centre.v + h * std::sin(Turn) + v * std::cos(Turn)});
        }
        return p;
    };
    for (int Pair = 0; Pair < 3; ++Pair) {
        const Polygon A = Ellipse(), B = Ellipse();
        const Polygon AB = IntersectConvex(A, B), BA = IntersectConvex(B, A);
        ASSERT_FALSE(AB.empty());
        EXPECT_NEAR(PolygonArea(AB), PolygonArea(BA), 1e-14);
        EXPECT_GT(TwiceSignedArea(AB), 0.0);
        for (const PlanePoint& p : AB)
            EXPECT_TRUE(InsideConvex(A, p, 1e-15) && InsideConvex(B, p, 1e-15)) << p.h << ", " << p.v;
        const int Cells = 500;
        const double Size = 1.0 / Cells;
        int Count = 0;
        for (int i = 0; i < Cells; ++i)
            for (int j = 0; j < Cells; ++j) {
                const PlanePoint p{(i + 0.5) * Size, (j + 0.5) * Size};
                Count += InsideConvex(A, p) && InsideConvex(B, p);
            }
        // Only cells cut by the boundary count wrong: at most its length
        // (below 2, the smaller ellipse's perimeter) over the cell size.
        EXPECT_NEAR(Count * Size * Size, PolygonArea(AB), 2.0 * Size) << "pair " << Pair;
    }
}

} // namespace
