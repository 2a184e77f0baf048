// Many small things (the points' labels) drawn onto one raster picture on
// all cores. cairo draws a shape moved by whole pixels into the same pixels
// moved, so a thing can be drawn onto a view of the picture's memory (an
// image surface over part of its rows and columns) instead of the whole:
// things whose inks meet are drawn in turn onto one view that holds all
// their inks, and views that do not overlap are drawn at once. The picture
// is the one drawing every thing in turn onto the whole gives.
#pragma once

#include "diagram/LabelPlacement.h"

#include <cairo.h>

#include <cstddef>
#include <functional>
#include <span>

namespace diagram {

// Calls Draw(c, i) once for each thing i, c drawing onto Target (an image
// surface) in Target's coordinates, with cairo's default state. Inks[i]
// holds every pixel thing i may touch; what lies outside it, or outside
// Target, is not drawn. Things whose inks meet are drawn in the order of
// their numbers. Up to Threads threads (<= 0: one per core). Draw may be
// called on any of them and may throw: the first exception is thrown here
// once all are done.
void DrawInViews(cairo_surface_t* Target, std::span<const PixelRect> Inks,
                 const std::function<void(cairo_t*, std::size_t)>& Draw, int Threads = 0);

} // namespace diagram
