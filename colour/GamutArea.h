// Areas of gamuts in a chromaticity plane, the intersection of two convex
// gamuts, and how much of one gamut another covers (in xy, uv or u'v').
#pragma once

#include "colour/ConversionMatrix.h"
#include "colour/Planes.h"

#include <array>
#include <span>
#include <vector>

// The area enclosed by a simple polygon (shoelace formula), whichever way its
// vertices run; 0 for fewer than three vertices.
double PolygonArea(std::span<const PlanePoint> Polygon) noexcept;

// The intersection of two convex polygons (either orientation, any number of
// vertices), counter-clockwise. Empty when they share no area: disjoint, or
// touching along an edge or at a vertex. Sutherland-Hodgman clipping of A by
// each side of B, with vertices on a side (within rounding of the side's
// length) counted as inside, so identical or shared edges give back their own
// vertices rather than computed crossings. Fewer than three vertices or no
// area in either gives an empty result.
std::vector<PlanePoint> IntersectConvex(std::span<const PlanePoint> A, std::span<const PlanePoint> B);

// A polygon of chromaticities as points of Plane, vertex by vertex: the maps
// are projective, so the sides stay straight and a convex polygon stays
// convex. The vertices must be representable (IsRepresentable).
std::vector<PlanePoint> PolygonInPlane(PlaneId Plane, std::span<const Chromaticity> Polygon);

// The triangle of a display's primaries (red, green, blue) in Plane.
std::array<PlanePoint, 3> GamutTriangle(const DisplayColorimetry& Display, PlaneId Plane) noexcept;

// The share of Reference that Gamut covers, area(Gamut ∩ Reference) / area(Reference),
// 0 to 1, with both given as convex polygons of one plane. Throws EZeroDivide
// when Reference has no area.
double Coverage(std::span<const PlanePoint> Gamut, std::span<const PlanePoint> Reference);

// The same for the primaries' triangles of two displays in Plane; e.g. the
// BT.709 triangle covers 52.9 % of BT.2020's in xy and 58.0 % in u'v'.
double Coverage(const DisplayColorimetry& Gamut, const DisplayColorimetry& Reference, PlaneId Plane);

// A convex outline of chromaticities in Plane: its area, and the share of
// Display's gamut (its primaries' triangle) that it covers, 0 to 1. The one
// answer to "how much of the display does this gamut or profile cover".
struct GamutCover {
    double Area = 0;
    double Covers = 0;
};
GamutCover CoverOf(std::span<const Chromaticity> Outline, const DisplayColorimetry& Display, PlaneId Plane);
