// Whether a chromaticity lies inside an observer's spectral locus: the one
// test every part of the program asks (--inspect's "in_locus", the window's
// tooltip, the fine fill, the white of a dominant wavelength).
//
// The shape is the polygon through the observer's spectral chromaticities at
// every tabulated nanometre (SpectralLocus, colour/Observer.h: 360-830 nm,
// or 390-830 nm for the CIE 2012 observers), in order, closed by the line of
// purples from the last back to the first.
//
// The rule: a chromaticity is inside when the even-odd rule puts it inside
// the polygon, or when it lies within OnLocusTolerance (in xy) of one of the
// polygon's edges. So the boundary itself, every spectral colour and every
// point of the line of purples, is inside; a point farther out is not.
//
// The even-odd rule counts the edges that a ray from the point towards +x
// crosses: an edge from a to b counts when exactly one of its ends lies above
// the point (a.y > y differs from b.y > y) and the point lies left of where
// the edge meets the point's row (x < CrossingAt(a, b, y)).
#pragma once

#include "colour/Observer.h"
#include "colour/Planes.h"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

// Distance in xy within which a point counts as on the locus's boundary: a
// few thousand times the rounding of a chromaticity below 1 (2^-52 =
// 2.2e-16), and far below the 1e-7 that the tables' values, of at most seven
// significant digits, resolve.
inline constexpr double OnLocusTolerance = 1e-12;

// Where the edge from a to b meets the horizontal line at height v, for an
// edge with one end above v and one not (so b.v != a.v). The one formula of
// both the point test and the rows.
inline double CrossingAt(PlanePoint a, PlanePoint b, double v) noexcept
{
    return (b.h - a.h) * (v - a.v) / (b.v - a.v) + a.h;
}

class LocusShape {
public:
    // The shape of an observer, made on first use.
    static const LocusShape& Of(ObserverId Observer);

    // The test: inside the polygon (even-odd) or within OnLocusTolerance of
    // its boundary. False for a NaN or infinite coordinate.
    bool Contains(Chromaticity Point) const noexcept;

    // Indices [Begin, End) of a row's pixel centres.
    struct Run {
        std::size_t Begin;
        std::size_t End;
    };

    // What Row keeps between rows, so that a fill allocates only while its
    // first rows grow these.
    struct RowScratch {
        std::vector<double> Crossings;
        std::vector<Run> Spans;
        std::vector<Run> Near;
        std::vector<Run> Runs;
    };

    // The shape row by row in a plane, for filling pixels: the centres
    // (Hs[i], v) of one row of Plane, Hs ascending, as the runs of indices
    // whose chromaticity FromPlane(Plane, {Hs[i], v}) Contains, in order,
    // each as long as it can be. The answer for each centre is exactly that
    // of Contains: the rows cross the polygon's image in the plane (the maps
    // are projective, so its edges stay straight), and every centre within
    // NearBand of an edge of that image is asked of Contains itself.
    // The runs live in Scratch until its next use.
    std::span<const Run> Row(PlaneId Plane, double v, std::span<const double> Hs, RowScratch& Scratch) const;

    // The polygon's vertices in a plane: ToPlane of each chromaticity (the
    // chromaticities themselves in xy), in the order of the locus.
    const std::vector<PlanePoint>& Outline(PlaneId Plane) const { return FOutline[static_cast<std::size_t>(Plane)]; }

    // The distance in a plane's units within which Row asks Contains rather
    // than trusting the crossings: over thirty times OnLocusTolerance stretched
    // by the planes' maps (on and around the locus, where D = -2x + 12y + 3
    // >= 1.5, neither the maps nor their inverses stretch a distance by more
    // than a factor of 30), and over a million times the rounding of a
    // crossing or of a centre mapped back to xy (a few units of 2^-52).
    // Farther from every edge, the crossings and Contains cannot differ.
    static constexpr double NearBand = 1e-9;

private:
    explicit LocusShape(ObserverId Observer);

    std::array<std::vector<PlanePoint>, 3> FOutline;  // indexed by PlaneId
};

// LocusShape::Of(Observer).Contains(Point).
bool InsideSpectralLocus(Chromaticity Point, ObserverId Observer);
