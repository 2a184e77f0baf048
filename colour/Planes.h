// The chromaticity planes a diagram can be drawn in: CIE 1931 xy, CIE 1960 uv
// and CIE 1976 u'v' (CIE 15:2018), the maps between xy and each plane, their
// axis names and default views.
//
// With D = -2x + 12y + 3 = (X + 15Y + 3Z) / (X + Y + Z) (CIE 15:2018):
//   CIE 1960:  u = 4x / D,  v = 6y / D;   x = 3u / (2u - 8v + 4),      y = 2v / (2u - 8v + 4)
//   CIE 1976:  u' = 4x / D, v' = 9y / D;  x = 9u' / (6u' - 16v' + 12), y = 4v' / (6u' - 16v' + 12)
// The inverse denominators are 12 / D and 36 / D, so both maps are one-to-one
// wherever D > 0. They are projective: straight lines stay straight.
#pragma once

#include "colour/ConversionMatrix.h"

#include <cmath>
#include <optional>
#include <span>
#include <string_view>

enum class PlaneId { XY, UV, UPVP };

// A point of a plane: h along its horizontal axis (x, u or u'), v along its
// vertical axis (y, v or v').
struct PlanePoint {
    double h;
    double v;
    bool operator==(const PlanePoint&) const = default;
};

// "xy", "uv" or "upvp", without regard to case (base/Names.h); nullopt for
// any other text.
std::optional<PlaneId> PlaneByName(std::string_view Name) noexcept;

// The accepted names, in the order of PlaneId.
std::span<const std::string_view> PlaneNames() noexcept;

std::string_view PlaneName(PlaneId Plane) noexcept;

// The axis names as printed on a diagram, UTF-8: "x"/"y", "u"/"v", "u′"/"v′"
// (U+2032 PRIME).
struct PlaneAxes {
    std::string_view Horizontal;
    std::string_view Vertical;
};
PlaneAxes PlaneAxisNames(PlaneId Plane) noexcept;

// The plane as a diagram's caption names it, UTF-8: "CIE 1931 xy", "CIE 1960
// uv", "CIE 1976 u′v′".
std::string_view PlaneTitle(PlaneId Plane) noexcept;

// The part of a plane a diagram shows by default.
struct PlaneView {
    double HMin;
    double HMax;
    double VMin;
    double VMax;
};
PlaneView DefaultView(PlaneId Plane) noexcept;

inline PlanePoint ToUv(Chromaticity c) noexcept
{
    const double r = 1.0 / (-2.0 * c.x + 12.0 * c.y + 3.0);
    return {4.0 * c.x * r, 6.0 * c.y * r};
}

inline PlanePoint ToUpVp(Chromaticity c) noexcept
{
    const double r = 1.0 / (-2.0 * c.x + 12.0 * c.y + 3.0);
    return {4.0 * c.x * r, 9.0 * c.y * r};
}

inline Chromaticity FromUv(PlanePoint p) noexcept
{
    const double r = 1.0 / (2.0 * p.h - 8.0 * p.v + 4.0);
    return {3.0 * p.h * r, 2.0 * p.v * r};
}

inline Chromaticity FromUpVp(PlanePoint p) noexcept
{
    const double r = 1.0 / (6.0 * p.h - 16.0 * p.v + 12.0);
    return {9.0 * p.h * r, 4.0 * p.v * r};
}

// The point of chromaticity c in Plane. Meaningful where IsRepresentable(c).
inline PlanePoint ToPlane(PlaneId Plane, Chromaticity c) noexcept
{
    switch (Plane) {
    case PlaneId::UV:
        return ToUv(c);
    case PlaneId::UPVP:
        return ToUpVp(c);
    case PlaneId::XY:
        break;
    }
    return {c.x, c.y};
}

// The chromaticity of point p of Plane, the exact inverse of ToPlane.
// Meaningful where IsRepresentable(Plane, p).
inline Chromaticity FromPlane(PlaneId Plane, PlanePoint p) noexcept
{
    switch (Plane) {
    case PlaneId::UV:
        return FromUv(p);
    case PlaneId::UPVP:
        return FromUpVp(p);
    case PlaneId::XY:
        break;
    }
    return {p.h, p.v};
}

// Whether a chromaticity can be drawn in every plane: finite, y > 0 (there is
// a luminance to convert it at) and D > 0 (the maps' denominator; D <= 0 holds
// for no real colour). The chromaticity of every real colour with Y > 0 is
// representable.
inline bool IsRepresentable(Chromaticity c) noexcept
{
    return std::isfinite(c.x) && std::isfinite(c.y) && c.y > 0.0 && -2.0 * c.x + 12.0 * c.y + 3.0 > 0.0;
}

// Chromaticities typed to the red end of the locus have x + y = 1 to their
// last digit; their sum in doubles, or a point mapped back from another
// plane, may exceed 1 by a rounding.
inline constexpr double ChromaticitySumTolerance = 1e-9;

// Why c is not the chromaticity of a colour, or nullptr when it is. A colour
// with Y > 0 has x = X / (X + Y + Z) >= 0, y > 0 and z = 1 - x - y >= 0, so
// the fault is "not finite", "x < 0", "y <= 0" or "x + y > 1" (beyond
// ChromaticitySumTolerance), the first that holds: the test the points
// reader (inputs/PointsFile.cpp) makes of its x, y columns.
inline const char* ChromaticityFault(Chromaticity c) noexcept
{
    if (!std::isfinite(c.x) || !std::isfinite(c.y))
        return "not finite";
    return c.x < 0                                   ? "x < 0"
           : c.y <= 0                                ? "y <= 0"
           : c.x + c.y > 1 + ChromaticitySumTolerance ? "x + y > 1"
                                                     : nullptr;
}

// Whether point p of Plane is the image of a representable chromaticity: on uv
// 2u - 8v + 4 > 0 and v > 0, on u'v' 6u' - 16v' + 12 > 0 and v' > 0 (the
// inverse denominators are positive exactly where D is, and y has the sign of
// v). The line where a denominator vanishes is the image of infinity.
inline bool IsRepresentable(PlaneId Plane, PlanePoint p) noexcept
{
    if (!std::isfinite(p.h) || !std::isfinite(p.v))
        return false;
    switch (Plane) {
    case PlaneId::UV:
        return p.v > 0.0 && 2.0 * p.h - 8.0 * p.v + 4.0 > 0.0;
    case PlaneId::UPVP:
        return p.v > 0.0 && 6.0 * p.h - 16.0 * p.v + 12.0 > 0.0;
    case PlaneId::XY:
        break;
    }
    return IsRepresentable(Chromaticity{p.h, p.v});
}
