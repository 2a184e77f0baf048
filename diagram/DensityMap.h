// A photograph's density layer as pixels: the colour ramp of density maps and
// the layer's cells turned into an image, one pixel a cell, that the renderer
// lays over the plot area. Pure pixels, without cairo.
#pragma once

#include "diagram/Diagram.h"

#include <cstdint>

namespace diagram {

// The ramp's colour at t (0 the fewest, 1 the most pixels; clamped), 0xRRGGBB.
// Its lightness rises steadily from CIE L* 35 to 80, so that it stands off
// both the window's black wall and the print style's white page.
std::uint32_t DensityColour(double t);

// Where a count lies on the map's log scale: log(1 + Count) / log(1 + Max),
// 1 when Max is at most 1.
double DensityScale(std::uint32_t Count, std::uint32_t Max);

// Whether the layer can be drawn: a grid of at least one cell with finite
// minima and positive scales, Counts of Columns * Rows and Colours empty or
// as long.
bool UsableDensity(const DensityLayer& Layer);

// A rectangle of a layer's cells: its first column and row and its size.
struct CellWindow {
    int Column = 0;
    int Row = 0;
    int Columns = 0;
    int Rows = 0;

    bool Empty() const { return Columns <= 0 || Rows <= 0; }
};

// A layer's largest count and the smallest window that holds every counted
// cell, found in one pass; 0 and an empty window when nothing was counted or
// the layer is not usable. A photograph covers part of the plot only, and
// the renderer draws just this window.
struct DensityExtent {
    std::uint32_t Max = 0;
    CellWindow Window;
};
DensityExtent ExtentOf(const DensityLayer& Layer);

// Writes the window's cells (Extent as ExtentOf gives it) as cairo's ARGB32
// words, premultiplied, Window.Columns * Window.Rows of them row by row:
// a cell with count 0 transparent (0), any other opaque in its mean colour
// (Colours given) or in the ramp's colour of its count's place on the log
// scale. Runs on Threads threads (0: one per core). Does nothing for a
// layer that is not usable or a window that does not lie in its grid.
void DensityPixels(const DensityLayer& Layer, const DensityExtent& Extent, std::uint32_t* Out, int Threads = 0);

} // namespace diagram
