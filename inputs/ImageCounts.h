// A photograph's pixels counted by chromaticity: each pixel's device values
// become XYZ (DeviceColour), its chromaticity a point of the diagram's plane
// and that point one cell of the diagram's grid, whose count goes up by one.
// Decoding and counting overlap: the decoder hands rows to Add on its own
// thread, and a worker thread converts and counts them.
#pragma once

#include "colour/ConversionMatrix.h"
#include "colour/Planes.h"
#include "diagram/Diagram.h"
#include "inputs/DeviceColour.h"
#include "inputs/PixelRows.h"

#include <cstdint>
#include <memory>
#include <vector>

struct ImageTotals {
    std::uint64_t Pixels = 0;    // every pixel handed in
    std::uint64_t Excluded = 0;  // black (X + Y + Z <= ImageCounter::BlackLimit): not plotted
    // Plotted pixels (all but the excluded) that fall in no cell: outside the
    // grid, or without a chromaticity in the plane (Y <= 0, which only
    // out-of-range profile values give).
    std::uint64_t OutsideGrid = 0;
    // Plotted pixels outside the display's triangle, and outside each named
    // gamut's, by the one gamut test (DisplayEncoding::InGamut) of the
    // pixel's xy in double, so the same in every plane; a pixel without a
    // chromaticity (Y <= 0) is outside every triangle.
    std::uint64_t OutsideDisplay = 0;
    std::vector<std::uint64_t> OutsideNamed;
};

class ImageCounter {
public:
    // A pixel is black, and left out, when X + Y + Z (3.04 for the D65
    // white at Y = 1) is at most this: every non-zero 8-bit sRGB value is
    // above it (the darkest, 1 in red alone, gives 2e-4), while the noise a
    // LUT profile leaves at its black is below it.
    static constexpr float BlackLimit = 1e-5f;

    // How far, in the diagram's plane, the float point that gives a pixel
    // its cell may lie from the exact point of its xy in double that the
    // gamut test takes: the float XYZ are within a few float ulps (2^-22
    // relatively) of the double ones, and the coordinates, below 1 in every
    // plane, within a few times that, about 2e-6 in all. So a float point
    // farther than this inside every side's line has the test's answer
    // (inside) without running it, and so has one beyond a side's line by
    // more than this plus the farthest the test admits a point beyond a side
    // (about DisplayEncoding::GamutTolerance in every plane for the
    // catalogue's displays); cells farther than that from every side are
    // tested by their centres.
    static constexpr double PointError = 1e-5;

    // Counts into Grid's cells in Plane (a grid of fewer than 2^31 cells).
    // Display and each of Named are the triangles to count the pixels
    // outside of (as CheckDisplay accepts them).
    // With MeanColours, each cell also gets the mean colour of its pixels.
    // The worker thread starts here (without one, Add counts on its caller's
    // thread).
    ImageCounter(const DeviceColour& Colour, PlaneId Plane, const diagram::CellGrid& Grid,
                 const DisplayColorimetry& Display, std::vector<DisplayColorimetry> Named, bool MeanColours);
    ~ImageCounter();
    ImageCounter(const ImageCounter&) = delete;
    ImageCounter& operator=(const ImageCounter&) = delete;

    // Copies the rows for the worker, waiting while its buffers are all
    // full; rows that lie in the room Room gave are taken where they are.
    // Rows.Channels must be accepted by the DeviceColour
    // (DeviceColour::CheckImage) and Rows.Bits 8 or 16; else throws
    // std::invalid_argument. Rethrows what failed on the worker.
    void Add(const PixelRows& Rows);

    // A RowSink that calls Add, and a RowRoom in the worker's buffers
    // (waiting, as Add does, while they are all full); valid while this
    // counter lives. What is counted (the cells' counts and mean colours,
    // the totals) does not depend on where a pixel lies, so the sink takes
    // rows in any order (RowSink::AnyOrder): an interlaced PNG pass by pass.
    RowSink Sink();
    RowRoom Room();

    // Waits for the worker to count everything added, then hands over the
    // counts: Layer.Grid, Layer.Counts (one per cell, row 0 at the top; at
    // most 2^31 - 1) and, with MeanColours, Layer.Colours (0xRRGGBB, 0 for
    // an empty cell: the mean of the pixels' linear sRGB, clipped to 0..1,
    // encoded with the sRGB curve); Layer.Name is left as it is. Once only.
    void Finish(diagram::DensityLayer& Layer, ImageTotals& Totals);

private:
    struct State;
    std::unique_ptr<State> FState;
};
