/*
 * Measures polygon areas with the shoelace sum and clips one convex polygon against another to
 * find what share of a reference gamut is covered. Chromaticities are first mapped into a plane,
 * the mapped polygons are intersected, and the area of the intersection is divided by that of the
 * reference. Both polygons must be convex and in the same plane. Their winding is free, because
 * clipping works on counter-clockwise copies.
 */
#include "colour/GamutArea.h"

#include "base/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Twice the signed area of the polygon, positive when counter-clockwise. The
// vertices are taken relative to the first, which keeps the products small.
double TwiceSignedArea(std::span<const PlanePoint> Polygon) noexcept
{
    // This also keeps Polygon[0] from being read when the span is empty.
    if (Polygon.size() < 3)
        return 0.0;
    const PlanePoint o = Polygon[0];
    double Sum = 0.0;
    // Adds the cross products of a fan of triangles from vertex 0. The unit square (0,0), (1,0),
    // (1,1), (0,1) gives 1 + 1 = 2, hence an area of 1.
    for (std::size_t i = 1; i + 1 < Polygon.size(); ++i) {
        const double ah = Polygon[i].h - o.h, av = Polygon[i].v - o.v;
        const double bh = Polygon[i + 1].h - o.h, bv = Polygon[i + 1].v - o.v;
        Sum += ah * bv - av * bh;
    }
    return Sum;
}

// The polygon counter-clockwise.
std::vector<PlanePoint> CounterClockwise(std::span<const PlanePoint> Polygon)
{
    std::vector<PlanePoint> Result(Polygon.begin(), Polygon.end());
    if (TwiceSignedArea(Result) < 0.0)
        std::reverse(Result.begin(), Result.end());
    return Result;
}

// The polygon without repeated vertices (consecutive, and the last equal to
// the first), which clipping leaves where a vertex lies on a side.
void DropRepeats(std::vector<PlanePoint>& Polygon)
{
    const auto Same = [](PlanePoint a, PlanePoint b) { return a.h == b.h && a.v == b.v; };
    // std::unique compares neighbours only, so the closing pair of last and first needs the loop
    // below.
    Polygon.erase(std::unique(Polygon.begin(), Polygon.end(), Same), Polygon.end());
    while (Polygon.size() > 1 && Same(Polygon.front(), Polygon.back()))
        Polygon.pop_back();
}

double LargestMagnitude(std::span<const PlanePoint> Polygon) noexcept
{
    double m = 0.0;
    for (const PlanePoint& p : Polygon)
        m = std::max({m, std::fabs(p.h), std::fabs(p.v)});
    return m;
}

} // namespace

double PolygonArea(std::span<const PlanePoint> Polygon) noexcept
{
    return std::fabs(TwiceSignedArea(Polygon)) / 2.0;
}

std::vector<PlanePoint> IntersectConvex(std::span<const PlanePoint> A, std::span<const PlanePoint> B)
{
    if (!(TwiceSignedArea(A) != 0.0) || !(TwiceSignedArea(B) != 0.0))
        return {};
    std::vector<PlanePoint> Result = CounterClockwise(A);
    // Counter-clockwise order puts the interior of B to the left of each side, which the sign of
    // the distances below relies on.
    const std::vector<PlanePoint> Clip = CounterClockwise(B);
    // A point whose distance from a side's line is within a few roundings of
    // the coordinates counts as on the line.
    const double Scale = std::max(LargestMagnitude(A), LargestMagnitude(B));
    // Relative to the coordinates: with a largest coordinate of 0.8 it is about 1.4e-15.
    const double Tolerance = 8.0 * std::numeric_limits<double>::epsilon() * Scale;

    enum Side { Outside, On, Inside };
    std::vector<PlanePoint> Input;
    std::vector<Side> Sides;
    std::vector<double> Distances;
    for (std::size_t e = 0; e < Clip.size() && !Result.empty(); ++e) {
        const PlanePoint a = Clip[e];
        const PlanePoint b = Clip[(e + 1) % Clip.size()];
        const double dh = b.h - a.h, dv = b.v - a.v;
        const double Length = std::hypot(dh, dv);
        // Tested before the swap, so that Result keeps the polygon clipped so far, and before the
        // division by Length.
        if (Length == 0.0)
            continue;  // a repeated vertex of the clip polygon
        Input.swap(Result);
        Result.clear();
        Sides.resize(Input.size());
        Distances.resize(Input.size());
        // All vertices are classified first, because the next loop needs the side of each vertex
        // and of its successor.
        for (std::size_t i = 0; i < Input.size(); ++i) {
            // Signed distance from the side's line, positive to the left.
            const double d = (dh * (Input[i].v - a.v) - dv * (Input[i].h - a.h)) / Length;
            Distances[i] = d;
            Sides[i] = d > Tolerance ? Inside : d < -Tolerance ? Outside : On;
        }
        for (std::size_t i = 0; i < Input.size(); ++i) {
            const std::size_t j = (i + 1) % Input.size();
            if (Sides[i] != Outside)
                Result.push_back(Input[i]);
            // Only an edge from strictly inside to strictly outside, or back, gets a computed
            // crossing. A vertex on the line is kept as it is and already serves as the crossing.
            if ((Sides[i] == Inside && Sides[j] == Outside) || (Sides[i] == Outside && Sides[j] == Inside)) {
                // The distances have opposite signs here, so the divisor is not zero. With 3 at i
                // and -1 at j, t is 3 / 4, three quarters of the way from p to q.
                const double t = Distances[i] / (Distances[i] - Distances[j]);
                const PlanePoint p = Input[i], q = Input[j];
                Result.push_back({p.h + t * (q.h - p.h), p.v + t * (q.v - p.v)});
            }
        }
        DropRepeats(Result);
    }
    // Polygons that merely touch can leave vertices on the line that form just a point or a
    // segment. The negated comparison also rejects a NaN area.
    if (Result.size() < 3 || !(TwiceSignedArea(Result) > 0.0))
        return {};
    return Result;
}

std::vector<PlanePoint> PolygonInPlane(PlaneId Plane, std::span<const Chromaticity> Polygon)
{
    std::vector<PlanePoint> Result;
    Result.reserve(Polygon.size());
    for (const Chromaticity& c : Polygon)
        Result.push_back(ToPlane(Plane, c));
    return Result;
}

std::array<PlanePoint, 3> GamutTriangle(const DisplayColorimetry& Display, PlaneId Plane) noexcept
{
    return {ToPlane(Plane, Display.Red), ToPlane(Plane, Display.Green), ToPlane(Plane, Display.Blue)};
}

double Coverage(std::span<const PlanePoint> Gamut, std::span<const PlanePoint> Reference)
{
    const double Whole = PolygonArea(Reference);
    // Written as a negation so that a NaN area throws as well as a zero one.
    if (!(Whole > 0.0))
        throw EZeroDivide();
    return PolygonArea(IntersectConvex(Gamut, Reference)) / Whole;
}

double Coverage(const DisplayColorimetry& Gamut, const DisplayColorimetry& Reference, PlaneId Plane)
{
    return Coverage(GamutTriangle(Gamut, Plane), GamutTriangle(Reference, Plane));
}

// Area is that of the whole outline, including what lies beyond the display; only Covers is
// limited to the display's triangle. EZeroDivide comes through from Coverage when that triangle
// has no area.
GamutCover CoverOf(std::span<const Chromaticity> Outline, const DisplayColorimetry& Display, PlaneId Plane)
{
    const std::vector<PlanePoint> Polygon = PolygonInPlane(Plane, Outline);
    return {PolygonArea(Polygon), Coverage(Polygon, GamutTriangle(Display, Plane))};
}
