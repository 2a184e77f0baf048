// The locus's shape row by row (LocusShape::Row, the fine fill's form) gives
// for every pixel centre the answer of the point test (LocusShape::Contains)
// at the centre's chromaticity, in every plane and for every observer, where
// the two are hardest to keep together: on the rows through the locus's
// vertices, at the vertices, at the rows' crossings with the outline, and at
// steps from them smaller than, about and larger than the boundary's
// tolerance and the rows' near band.
#include "colour/LocusShape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

namespace {

struct ShapeCase {
    ObserverId Observer;
    PlaneId Plane;
};

void PrintTo(const ShapeCase& c, std::ostream* Out)
{
    *Out << DescribeObserver(c.Observer).Name << " " << PlaneName(c.Plane);
}

// Steps from a vertex or a crossing along the row: none, a rounding either
// way, inside and outside the boundary's tolerance (1e-12 in xy, up to 30
// times more in the other planes), either side of the near band (1e-9) and
// well beyond it.
constexpr double Steps[] = {0.0, 1e-13, -1e-13, 5e-12, -5e-12, 1e-10, -1e-10, 9e-10, -9e-10,
                            1.1e-9, -1.1e-9, 1e-8, -1e-8, 1e-5, -1e-5};

class RowsOfTheShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(RowsOfTheShape, GiveThePointTestsAnswerForEveryCentre)
{
    const auto [Observer, Plane] = GetParam();
    const LocusShape& Shape = LocusShape::Of(Observer);
    const std::vector<PlanePoint>& Outline = Shape.Outline(Plane);
    const std::size_t n = Outline.size();
    LocusShape::RowScratch Scratch;
    std::vector<double> Hs;
    long Inside = 0, Outside = 0, Rows = 0;
    for (const PlanePoint& Vertex : Outline)
        for (const double v : {Vertex.v, std::nextafter(Vertex.v, 0.0), std::nextafter(Vertex.v, 1.0)}) {
            // The row's centres: at and around the vertex and every place
            // where the row meets an edge's line within the edge's span.
            Hs.clear();
            std::vector<double> Around{Vertex.h};
            for (std::size_t i = 0; i < n; ++i) {
                const PlanePoint a = Outline[i], b = Outline[i + 1 < n ? i + 1 : 0];
                if ((a.v > v) != (b.v > v))
                    Around.push_back(CrossingAt(a, b, v));
                if (a.v == v)
                    Around.push_back(a.h);
            }
            for (const double h : Around) {
                Hs.push_back(std::nextafter(h, -1.0));
                Hs.push_back(std::nextafter(h, 2.0));
                for (const double Step : Steps)
                    Hs.push_back(h + Step);
            }
            std::sort(Hs.begin(), Hs.end());
            Hs.erase(std::unique(Hs.begin(), Hs.end()), Hs.end());

            std::vector<bool> ByRow(Hs.size(), false);
            std::size_t Previous = 0;
            for (const LocusShape::Run& r : Shape.Row(Plane, v, Hs, Scratch)) {
                ASSERT_LT(r.Begin, r.End);
                ASSERT_LE(r.End, Hs.size());
                ASSERT_TRUE(Previous == 0 || r.Begin > Previous) << "runs in order, apart";
                Previous = r.End;
                std::fill(ByRow.begin() + std::ptrdiff_t(r.Begin), ByRow.begin() + std::ptrdiff_t(r.End), true);
            }
            for (std::size_t i = 0; i < Hs.size(); ++i) {
                const bool ByPoint = Shape.Contains(FromPlane(Plane, {Hs[i], v}));
                ASSERT_EQ(ByRow[i], ByPoint) << "at h " << Hs[i] << ", v " << v;
                ++(ByPoint ? Inside : Outside);
            }
            ++Rows;
        }
    EXPECT_EQ(Rows, 3 * long(n));
    // Both answers come up often: every vertex is inside, most far steps
    // on one side of the outline are not.
    EXPECT_GT(Inside, 10 * long(n));
    EXPECT_GT(Outside, 3 * long(n));
}

INSTANTIATE_TEST_SUITE_P(
    ObserversAndPlanes, RowsOfTheShape,
    testing::Values(ShapeCase{ObserverId::CIE1931_2, PlaneId::XY}, ShapeCase{ObserverId::CIE1931_2, PlaneId::UV},
                    ShapeCase{ObserverId::CIE1931_2, PlaneId::UPVP}, ShapeCase{ObserverId::CIE1964_10, PlaneId::XY},
                    ShapeCase{ObserverId::CIE1964_10, PlaneId::UV}, ShapeCase{ObserverId::CIE1964_10, PlaneId::UPVP},
                    ShapeCase{ObserverId::CIE2012_2, PlaneId::XY}, ShapeCase{ObserverId::CIE2012_2, PlaneId::UV},
                    ShapeCase{ObserverId::CIE2012_2, PlaneId::UPVP}, ShapeCase{ObserverId::CIE2012_10, PlaneId::XY},
                    ShapeCase{ObserverId::CIE2012_10, PlaneId::UV},
                    ShapeCase{ObserverId::CIE2012_10, PlaneId::UPVP}));

// The outline is the observer's locus, mapped into each plane.
TEST(LocusShape, OutlineIsTheSpectralLocusInEachPlane)
{
    for (const ObserverDescriptor& d : AllObservers()) {
        const std::vector<Chromaticity>& Locus = SpectralLocus(d.Id);
        for (const PlaneId Plane : {PlaneId::XY, PlaneId::UV, PlaneId::UPVP}) {
            const std::vector<PlanePoint>& Outline = LocusShape::Of(d.Id).Outline(Plane);
            ASSERT_EQ(Outline.size(), Locus.size());
            for (std::size_t i = 0; i < Locus.size(); ++i) {
                const PlanePoint p = ToPlane(Plane, Locus[i]);
                ASSERT_EQ(Outline[i].h, p.h);
                ASSERT_EQ(Outline[i].v, p.v);
            }
        }
    }
}

// A coordinate that is not a number, or infinite, is in no locus; and a row
// with no centres has no runs.
TEST(LocusShape, HoldsNoPointWithoutFiniteCoordinates)
{
    const double Nan = std::numeric_limits<double>::quiet_NaN(), Inf = std::numeric_limits<double>::infinity();
    for (const ObserverDescriptor& d : AllObservers()) {
        const LocusShape& Shape = LocusShape::Of(d.Id);
        for (const Chromaticity c : {Chromaticity{Nan, 0.3}, Chromaticity{0.3, Nan}, Chromaticity{Inf, 0.3},
                                     Chromaticity{-Inf, 0.3}, Chromaticity{0.3, Inf}, Chromaticity{0.3, -Inf}})
            EXPECT_FALSE(Shape.Contains(c)) << c.x << ", " << c.y;
        EXPECT_TRUE(Shape.Contains({0.3, 0.3}));
        LocusShape::RowScratch Scratch;
        EXPECT_TRUE(Shape.Row(PlaneId::XY, 0.3, {}, Scratch).empty());
        const double Hs[] = {-Inf, 0.3, Inf};
        const std::span<const LocusShape::Run> Runs = Shape.Row(PlaneId::XY, 0.3, Hs, Scratch);
        ASSERT_EQ(Runs.size(), 1u);
        EXPECT_EQ(Runs[0].Begin, 1u);
        EXPECT_EQ(Runs[0].End, 2u);
    }
}

} // namespace
