// The fills of the plot area, drawn straight into pixels: every pixel inside
// the spectral locus in its own colour, or the redraw's grid of squares.
#pragma once

#include "colour/Observer.h"
#include "colour/Planes.h"
#include "diagram/Renderer.h"

class ChromaticityConverter;

namespace diagram {

// Fills every pixel of Where's plot area (clipped to the pixels) whose centre
// lies inside the observer's spectral locus with the converter's colour of
// that centre's chromaticity: Geometry::PixelToValue gives the centre in the
// plane's coordinates, and the plane's inverse gives its (x, y). Inside is
// LocusShape::Contains of that (x, y) (colour/LocusShape.h), found row by row
// through LocusShape::Row. A pixel whose colour is black is left as it was,
// as is everything outside the locus. Runs on Threads threads (0: one per
// core); allocates nothing per pixel.
void FineFill(const PixelView& Pixels, const Geometry& Where, const ChromaticityConverter& Converter, int Threads = 0,
              PlaneId Plane = PlaneId::XY, ObserverId Observer = ObserverId::CIE1931_2);

// Draws each point (an xy chromaticity, placed in the plane) as a square of
// ScaledLength(2 * HalfSize + 1) pixels in its colour, centred on its pixel,
// clipped to the plot area, in order. In the other planes than xy the square
// grows where needed to the box of the image of the point's cell of the
// redraw's grid (GridStep across, centred on the point).
void GridFill(const PixelView& Pixels, const Geometry& Where, std::span<const PlotPoint> Points, int HalfSize,
              PlaneId Plane = PlaneId::XY);

} // namespace diagram
