// The gamut of an ICC profile (or of untagged sRGB) as an outline in the CIE
// 1931 xy plane: the convex hull of the chromaticities of the surface of its
// device cube, for drawing over a diagram and for coverage
// (colour/GamutArea.h needs convex polygons).
#pragma once

#include "colour/ConversionMatrix.h"
#include "diagram/Diagram.h"
#include "inputs/DeviceColour.h"

#include <span>
#include <string_view>
#include <vector>

// The outline of Colour's gamut, named by its Description(): the hull of
// SampledOutline on grids of N = 8, 16, 32, ... until the hull moves by less
// than Tolerance (OutlineDistance between successive hulls) or N reaches
// OutlineGridLimit. A matrix/TRC profile gives the triangle of its primaries.
// Throws InputError, "FILE: ..." naming the profile's file, for a grey
// profile (all its colours share one chromaticity) or a gamut without area.
diagram::OutlineLayer IccOutline(std::string_view File, const DeviceColour& Colour, double Tolerance = 0.001);

// The largest N IccOutline samples with: for 3 channels 6 (N + 1)^2
// points, for 4 channels 8 (N + 1)^3.
int OutlineGridLimit(int Channels) noexcept;

// The hull of the chromaticities of the device values on an N + 1 by N + 1
// grid on each of the 6 faces of the device cube (3 channels), or an
// N + 1 cubed grid on each of the 8 facets of the hypercube (4 channels),
// leaving out values of X + Y + Z <= OutlineBlackLimit, whose chromaticity
// is noise. Empty for 1 channel.
std::vector<Chromaticity> SampledOutline(const DeviceColour& Colour, int N);

// Darker colours are left out: their chromaticity carries the profile's
// quantisation (a step of a 16-bit PCS, 3e-5 in XYZ, moves the chromaticity
// of X + Y + Z = 0.1 by 3e-4), while a gamut's most saturated colours are
// far brighter. The D65 white has X + Y + Z = 3.04.
inline constexpr double OutlineBlackLimit = 0.1;

// The convex hull of Points (those not finite left out): counter-clockwise,
// the first vertex not repeated, every vertex farther than 1e-6 from the
// line through its neighbours (points along a side leave only its ends).
// Fewer than three vertices when the points have no area.
std::vector<Chromaticity> ConvexHull(std::vector<Chromaticity> Points);

// How far apart two outlines are: the largest distance from a vertex of
// either to the other's closed outline (0 when both are empty, infinite when
// only one is).
double OutlineDistance(std::span<const Chromaticity> A, std::span<const Chromaticity> B);
