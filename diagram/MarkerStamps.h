// Markers laid on a raster picture as small premultiplied images (stamps),
// many at a time. A plot of a hundred thousand measured points stacks
// hundreds of markers on a pixel, and most of them end up under the opaque
// bodies of markers drawn later; laying every stamp in turn costs seconds.
//
// LayStamps first walks the stamps from the last to the first, keeping a
// mask of the pixels that later stamps have already made opaque. A stamp's
// opaque pixel that lands on a pixel not yet in the mask is the topmost
// opaque one there: whatever lies under it is replaced, so it is written at
// once and the pixel joins the mask. Each run of a stamp's partly covered
// pixels that lies wholly on the mask is hidden. The runs that are not are
// then laid first to last, with the usual "over", on the pixels where no
// later stamp is opaque. The picture is the same, bit for bit, as laying
// every stamp in turn.
#pragma once

#include "diagram/ChartLayout.h"

#include <cstdint>
#include <span>
#include <vector>

namespace diagram {

// One marker drawn once: Side x Side premultiplied ARGB words, row by row,
// with its runs of pixels that are not clear, each cut into parts that are
// fully opaque (solid) or partly covered.
struct Stamp {
    struct Run {
        int Row;
        int First;  // columns, inclusive
        int Last;
    };
    struct Part {
        int First;  // columns, inclusive
        int Last;
        bool Solid;
    };
    // A row's runs together: from the first's first column to the last's
    // last, and which runs.
    struct Row {
        int Row;
        int First;  // columns, inclusive
        int Last;
        std::size_t Runs;  // runs [Runs, Runs + Count)
        std::size_t Count;
    };
    int Side = 0;
    std::vector<std::uint32_t> Words;
    std::vector<Run> Runs;
    std::vector<Part> Parts;           // every run's in turn, left to right
    std::vector<std::size_t> PartsOf;  // run r's are [PartsOf[r], PartsOf[r + 1])
    std::vector<Row> Rows;             // the rows with runs, top to bottom
};

// Finds the runs, parts and rows of Words (Side x Side).
Stamp MakeStamp(int Side, std::vector<std::uint32_t> Words);

// A stamp's place: its top left pixel in the target and which stamp.
struct StampAt {
    int Left = 0;
    int Top = 0;
    std::uint32_t Image = 0;  // index into the stamps
};

// Lays each stamp of Order in turn over Pixels (ARGB32 rows of Stride
// words) inside Clip: d = s + d (1 - a), each channel divided by 255 with
// rounding; the target's top byte is kept. Every Image index must be
// within Stamps; places outside Clip are left out.
void LayStamps(std::uint32_t* Pixels, int Stride, const ChartLayout::Rect& Clip, std::span<const Stamp> Stamps,
               std::span<const StampAt> Order);

} // namespace diagram
