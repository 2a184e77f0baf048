#include "diagram/DensityMap.h"

#include "base/Parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <thread>
#include <vector>

namespace diagram {

namespace {

// The ramp's stops, evenly spaced in t: CIE LCh(ab) colours (D65 white)
// with L* = 35 + 45 t, C*ab = 60 and hue 290 + 155 t degrees (blue-violet
// through magenta and red to yellow), converted to XYZ by the CIE 1976
// L*a*b* inverse, to linear sRGB by the IEC 61966-2-1 matrix and encoded
// with its curve, rounded to 8 bits. Every stop lies inside the sRGB gamut.
// Between stops the colour runs straight in encoded sRGB.
constexpr std::array<std::uint32_t, 9> RampStops = {
    0x154DAE,  // L* 35.0, h 290.0
    0x734BAD,  // L* 40.6, h 309.4
    0xA748A3,  // L* 46.2, h 328.8
    0xCD4A92,  // L* 51.9, h 348.1
    0xE8567F,  // L* 57.5, h   7.5
    0xF86C6C,  // L* 63.1, h  26.9
    0xFD875B,  // L* 68.8, h  46.2
    0xFAA451,  // L* 74.4, h  65.6
    0xEFC053,  // L* 80.0, h  85.0
};

// Counts up to this many get their colour from a table made once per layer;
// larger ones, rare in a photograph, are computed cell by cell.
constexpr std::uint32_t TabledCounts = 65536;

// The ramp's word for a count (out of line: the cells' loop calls it for
// counts beyond the table only).
[[gnu::noinline]] std::uint32_t Untabled(std::uint32_t Count, std::uint32_t Max)
{
    return 0xFF000000u | DensityColour(DensityScale(Count, Max));
}

// A run of a density map's cells: each count's word from Table when it has
// one. Plain values in and out, so that the loop keeps them in registers.
void RampCells(const std::uint32_t* Counts, std::uint32_t* Out, std::size_t Cells, const std::uint32_t* Table,
               std::uint32_t Tabled, std::uint32_t Max)
{
    for (std::size_t i = 0; i < Cells; ++i) {
        const std::uint32_t n = Counts[i];
        Out[i] = n < Tabled ? Table[n] : Untabled(n, Max);
    }
}

// A run of a mean-colour layer's cells.
void MeanCells(const std::uint32_t* Counts, const std::uint32_t* Colours, std::uint32_t* Out, std::size_t Cells)
{
    for (std::size_t i = 0; i < Cells; ++i)
        Out[i] = Counts[i] ? 0xFF000000u | (Colours[i] & 0xFFFFFFu) : 0u;
}

} // namespace

std::uint32_t DensityColour(double t)
{
    if (!(t > 0))
        t = 0;
    t = std::min(t, 1.0);
    const double Position = t * double(RampStops.size() - 1);
    const std::size_t Low = std::min(std::size_t(Position), RampStops.size() - 2);
    const double Part = Position - double(Low);
    std::uint32_t Colour = 0;
    for (const int Shift : {16, 8, 0}) {
        const double From = double(RampStops[Low] >> Shift & 0xFF), To = double(RampStops[Low + 1] >> Shift & 0xFF);
        Colour |= std::uint32_t(std::lround(From + (To - From) * Part)) << Shift;
    }
    return Colour;
}

double DensityScale(std::uint32_t Count, std::uint32_t Max)
{
    if (Max <= 1)
        return 1.0;
    return std::log1p(double(Count)) / std::log1p(double(Max));
}

bool UsableDensity(const DensityLayer& Layer)
{
    const CellGrid& Grid = Layer.Grid;
    if (Grid.Columns <= 0 || Grid.Rows <= 0 || !(Grid.HScale > 0) || !(Grid.VScale > 0) ||
        !std::isfinite(Grid.HScale) || !std::isfinite(Grid.VScale) || !std::isfinite(Grid.HMinimum) ||
        !std::isfinite(Grid.VMinimum))
        return false;
    const std::size_t Cells = std::size_t(Grid.Columns) * std::size_t(Grid.Rows);
    return Layer.Counts.size() == Cells && (Layer.Colours.empty() || Layer.Colours.size() == Cells);
}

DensityExtent ExtentOf(const DensityLayer& Layer)
{
    DensityExtent Extent;
    if (!UsableDensity(Layer))
        return Extent;
    const int Columns = Layer.Grid.Columns, Rows = Layer.Grid.Rows;
    int Left = Columns, Right = -1, Top = -1, Bottom = -1;
    for (int r = 0; r < Rows; ++r) {
        const std::uint32_t* const Row = Layer.Counts.data() + std::size_t(r) * std::size_t(Columns);
        // The row's largest, in a plain loop that the compiler vectorises.
        std::uint32_t Largest = 0;
        for (int c = 0; c < Columns; ++c)
            Largest = std::max(Largest, Row[c]);
        if (Largest == 0)
            continue;
        Extent.Max = std::max(Extent.Max, Largest);
        Top = Top < 0 ? r : Top;
        Bottom = r;
        // Only the cells beyond the window so far can widen it.
        int c = 0;
        while (c < Left && Row[c] == 0)
            ++c;
        Left = std::min(Left, c);
        c = Columns - 1;
        while (c > Right && Row[c] == 0)
            --c;
        Right = std::max(Right, c);
    }
    if (Extent.Max > 0)
        Extent.Window = {Left, Top, Right - Left + 1, Bottom - Top + 1};
    return Extent;
}

void DensityPixels(const DensityLayer& Layer, const DensityExtent& Extent, std::uint32_t* Out, int Threads)
{
    const CellWindow& W = Extent.Window;
    if (!UsableDensity(Layer) || W.Empty() || W.Column < 0 || W.Row < 0 ||
        W.Columns > Layer.Grid.Columns - W.Column || W.Rows > Layer.Grid.Rows - W.Row)
        return;
    const bool Mean = !Layer.Colours.empty();
    const std::uint32_t Max = Extent.Max;
    // The ramp's colour of every count up to the table's end, made on the
    // calling thread: a photograph has few distinct counts, and a log each
    // would cost more than the rest of the cell.
    std::vector<std::uint32_t> Table;
    if (!Mean) {
        Table.resize(std::size_t(std::min(Max, TabledCounts)) + 1);
        Table[0] = 0;
        for (std::uint32_t n = 1; n < Table.size(); ++n)
            Table[n] = Untabled(n, Max);
    }
    const std::uint32_t* const Colours = Table.data();
    const std::uint32_t Tabled = std::uint32_t(Table.size());
    constexpr int Block = 64;  // rows a thread takes at a time
    std::atomic<int> Next{0};
    const int Wanted = Threads > 0 ? Threads : int(std::max(1u, std::thread::hardware_concurrency()));
    RunOnThreads(std::min(Wanted, (W.Rows + Block - 1) / Block), [&] {
        for (;;) {
            const int From = Next.fetch_add(Block, std::memory_order_relaxed);
            if (From >= W.Rows)
                return;
            for (int r = From; r < std::min(W.Rows, From + Block); ++r) {
                const std::size_t Cell =
                    std::size_t(W.Row + r) * std::size_t(Layer.Grid.Columns) + std::size_t(W.Column);
                std::uint32_t* const Row = Out + std::size_t(r) * std::size_t(W.Columns);
                if (Mean)
                    MeanCells(Layer.Counts.data() + Cell, Layer.Colours.data() + Cell, Row, std::size_t(W.Columns));
                else
                    RampCells(Layer.Counts.data() + Cell, Row, std::size_t(W.Columns), Colours, Tabled, Max);
            }
        }
    });
}

} // namespace diagram
