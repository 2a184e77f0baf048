/*
 * Draws the chart's frame, fills the spectral locus and encodes the pixels as PPM, all on a plain
 * array of 32-bit pixels. DrawFrame allocates the array and records the axis mapping in the
 * PixelView; FineFill uses that mapping to turn pixel centres into chromaticities, and WritePpm
 * reads the finished pixels. FineFill treats the locus as a polygon and fills it row by row,
 * sharing the rows among threads. It therefore needs a view whose plot, ranges and scales are
 * already set.
 */
#include "window/ExportPicture.h"

#include "colour/ChromaticityConverter.h"
#include "colour/ColorMatchingFunctions.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace ExportPicture {

const std::vector<Chromaticity>& SpectralLocus()
{
    static const std::vector<Chromaticity> Locus = [] {
        std::vector<Chromaticity> Points;
        Points.reserve(ColorMatchingFunctions::TableRows);
        for (TWavelength w = ColorMatchingFunctions::FirstWavelength; w <= ColorMatchingFunctions::LastWavelength; ++w) {
            Chromaticity c;
            SpectralChromaticity(2, w, c.x, c.y);
            Points.push_back(c);
        }
        return Points;
    }();
    return Locus;
}

// --- fine fill ---------------------------------------------------------------

namespace {

struct Edge {
    double x0, y0, x1, y1;
};

// Each locus point starts one edge and an edge crosses a row at most once, so this bounds the
// crossings of a row. It lets FillRow keep them on the stack instead of allocating.
constexpr int MaxEdges = ColorMatchingFunctions::TableRows;

// One row of the fill: the crossings of the row's centre line with the
// outline (even-odd), then the pixels whose centre x lies in [entry, exit).
void FillRow(std::uint32_t* Row, const std::vector<double>& Xs, double y, const std::vector<Edge>& Edges,
             const ChromaticityConverter& Converter)
{
    // All pixels of the row share y, so the reciprocal the converter needs is computed once here.
    const double t = 1.0 / y;
    if (!std::isfinite(t))
        return;  // y = 0: the locus does not reach it
    double Crossings[MaxEdges];
    int Count = 0;
    for (const Edge& e : Edges)
        if ((e.y0 > y) != (e.y1 > y))
            Crossings[Count++] = (e.x1 - e.x0) * (y - e.y0) / (e.y1 - e.y0) + e.x0;
    std::sort(Crossings, Crossings + Count);
    const double* const First = Xs.data();
    const double* const Last = First + Xs.size();
    // After sorting, crossings 0 and 1 bound the first inside span, 2 and 3 the next.
    for (int k = 0; k + 1 < Count; k += 2) {
        const double* Begin = std::lower_bound(First, Last, Crossings[k]);
        // Both searches find the first centre not below the crossing, so a centre exactly on the
        // exit is left out. Starting at Begin is valid because the crossings are in ascending
        // order.
        const double* End = std::lower_bound(Begin, Last, Crossings[k + 1]);
        for (const double* x = Begin; x != End; ++x)
            if (const std::uint32_t Argb = Converter.Argb(*x, y, t))
                Row[x - First] = Argb;
    }
}

} // namespace

void FineFill(const PixelView& Picture, const ChromaticityConverter& Converter, int Threads)
{
    const ChartLayout::Rect& Plot = Picture.Plot;
    // The plot is clipped to the image so that no row or column outside the pixel array is
    // touched. Both ends are inclusive.
    const int AreaLeft = std::max(Plot.Left, 0), AreaRight = std::min(Plot.Right(), Picture.Width - 1);
    const int AreaTop = std::max(Plot.Top, 0), AreaBottom = std::min(Plot.Bottom(), Picture.Height - 1);
    // Written as a negated comparison so that a NaN scale is refused too.
    if (!Picture.Pixels || Plot.Empty() || AreaLeft > AreaRight || AreaTop > AreaBottom || !(Picture.ScaleX > 0) ||
        !(Picture.ScaleY > 0))
        return;

    // The chromaticity at each column's and row's pixel centre.
    std::vector<double> Xs(std::size_t(AreaRight - AreaLeft + 1));
    // Columns are measured from Plot.Left, not from the clipped AreaLeft, so clipping does not
    // shift the colours.
    for (std::size_t c = 0; c < Xs.size(); ++c)
        Xs[c] = Picture.Bottom.Minimum + (AreaLeft + int(c) - Plot.Left) / Picture.ScaleX;
    // Rows count downwards while values grow upwards: the plot's bottom row has the axis minimum.
    const auto RowValue = [&](int Row) { return Picture.Left.Minimum + (Plot.Bottom() - Row) / Picture.ScaleY; };

    const std::vector<Chromaticity>& Locus = SpectralLocus();
    std::vector<Edge> Edges;
    Edges.reserve(Locus.size());
    for (std::size_t i = 0; i < Locus.size(); ++i) {
        const Chromaticity& a = Locus[i];
        // The remainder wraps the last point to the first, closing the polygon along the line of
        // purples.
        const Chromaticity& b = Locus[(i + 1) % Locus.size()];
        Edges.push_back({a.x, a.y, b.x, b.y});
    }

    // Rows are handed out in small blocks, so the threads finish together
    // although the locus is wider in some rows than in others.
    constexpr int Block = 8;
    std::atomic<int> Next{AreaTop};
    const auto Work = [&] {
        for (;;) {
            // Each call claims a different block, so no two threads write the same row and no lock
            // is needed. Relaxed order is enough because the counter publishes no other data. All
            // threads share Converter, so its Argb must remain callable concurrently.
            const int From = Next.fetch_add(Block, std::memory_order_relaxed);
            if (From > AreaBottom)
                return;
            const int To = std::min(From + Block - 1, AreaBottom);
            for (int r = From; r <= To; ++r)
                FillRow(Picture.Row(r) + AreaLeft, Xs, RowValue(r), Edges, Converter);
        }
    };

    // hardware_concurrency may return 0 when the count is unknown; one thread is used then.
    if (Threads <= 0)
        Threads = int(std::max(1u, std::thread::hardware_concurrency()));
    // The last term is the number of blocks, rounded up: 20 rows give (19 + 8) / 8 = 3, so no
    // thread is started without a block to take.
    Threads = std::min({Threads, 64, (AreaBottom - AreaTop + Block) / Block});
    std::vector<std::thread> Helpers;
    Helpers.reserve(std::size_t(Threads - 1));
    for (int i = 1; i < Threads; ++i)
        Helpers.emplace_back(Work);
    // The calling thread works as well, which is why only Threads - 1 helpers are started.
    Work();
    // The helpers use this function's locals by reference, so they must finish before it returns.
    for (std::thread& Helper : Helpers)
        Helper.join();
}

// --- frame ---------------------------------------------------------------------

const ChartStyle WindowChart = {
    0x000000,           // panel
    0x000000,           // wall
    0x808080,           // labels, axis lines and ticks
    {0.0, 0.85},        // bottom axis
    0.005,
    {0.0, 0.85},        // left axis
    0.005,
    "Liberation Sans",  // the labels' font, as the window's resolves
    11,                 // the labels' pixel size
    290,                // the chart's width
};

namespace {

void FillRect(const PixelView& Picture, const ChartLayout::Rect& R, std::uint32_t Argb)
{
    const int Left = std::max(R.Left, 0), Right = std::min(R.Right(), Picture.Width - 1);
    const int Top = std::max(R.Top, 0), Bottom = std::min(R.Bottom(), Picture.Height - 1);
    // Right is the last column inside the rectangle, hence the + 1 for the exclusive end that
    // std::fill expects.
    for (int y = Top; y <= Bottom; ++y)
        std::fill(Picture.Row(y) + Left, Picture.Row(y) + Right + 1, Argb);
}

} // namespace

Picture DrawFrame(const ChartStyle& Style, int Size, const FrameFont& Font)
{
    Picture Result;
    Size = std::max(Size, 0);
    const double Scale = double(Size) / std::max(1, Style.Width);
    // Widened before multiplying: a size of 50000 needs 2,500,000,000 pixels, more than a 32-bit
    // int holds.
    Result.Memory = AllocatePixels(std::size_t(Size) * std::size_t(Size));
    if (!Result.Memory)
        return Result;
    PixelView& View = Result.View;
    // The view only borrows the memory, so it is usable as long as Result.Memory is kept alongside
    // it.
    View.Pixels = Result.Memory.get();
    View.Width = View.Height = Size;
    View.Stride = Size;

    const ChartLayout::Spacing Space = ChartLayout::ScaledSpacing(Scale);
    const ChartLayout::Axes Axes = ChartLayout::LayOutAxes(Size, Size, 0, 0, Style.Bottom, Style.BottomIncrement,
                                                           Style.Left, Style.LeftIncrement, Space, Font.Metrics);
    View.Plot = Axes.Plot;
    View.Bottom = Axes.Bottom;
    View.Left = Axes.Left;
    View.ScaleX = ChartLayout::AxisScale(Axes.Bottom, Axes.Plot.Width);
    View.ScaleY = ChartLayout::AxisScale(Axes.Left, Axes.Plot.Height);

    // The styles hold no alpha, so the top byte is set to make the pixels opaque. Painting runs
    // from back to front: this fill covers the whole image, then come the wall, the lines and the
    // labels, each drawn over what is already there.
    FillRect(View, {0, 0, Size, Size}, 0xFF000000u | Style.Panel);
    FillRect(View, Axes.Plot, 0xFF000000u | Style.Wall);
    const ChartLayout::Marks Marks = ChartLayout::AxisMarks(Axes, Space, Font.Metrics);
    for (const ChartLayout::Rect& Line : Marks.Lines)
        FillRect(View, Line, 0xFF000000u | Style.Labels);
    for (const ChartLayout::Label& Label : Marks.Labels)
        Font.Draw(View, Label, Style.Labels);
    return Result;
}

// --- PPM -----------------------------------------------------------------------

bool WritePpm(const PixelView& Picture, const std::function<bool(const char* Bytes, std::size_t Count)>& Write)
{
    const std::string Header =
        "P6\n" + std::to_string(Picture.Width) + ' ' + std::to_string(Picture.Height) + "\n255\n";
    if (!Write(Header.data(), Header.size()))
        return false;
    const std::size_t RowBytes = std::size_t(std::max(Picture.Width, 1)) * 3;
    // A band small enough to stay in the cache and cost few page faults.
    const int BandRows = int(std::max<std::size_t>(1, (std::size_t(128) << 10) / RowBytes));
    std::vector<char> Band(RowBytes * std::size_t(std::min(BandRows, std::max(Picture.Height, 1))));
    for (int y0 = 0; y0 < Picture.Height; y0 += BandRows) {
        const int y1 = std::min(y0 + BandRows, Picture.Height);
        char* d = Band.data();
        for (int y = y0; y < y1; ++y) {
            const std::uint32_t* s = Picture.Row(y);
            for (int x = 0; x < Picture.Width; ++x, d += 3) {
                const std::uint32_t p = s[x];
                // The top byte is dropped and the rest written red first, whatever the machine's
                // byte order: 0xFF336699 becomes 33 66 99.
                d[0] = char(p >> 16);
                d[1] = char(p >> 8);
                d[2] = char(p);
            }
        }
        // The count comes from d because the last band may be shorter: 290 rows at width 290 go
        // out as 150 and then 140.
        if (!Write(Band.data(), std::size_t(d - Band.data())))
            return false;
    }
    return true;
}

} // namespace ExportPicture
