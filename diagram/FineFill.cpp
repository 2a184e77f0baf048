#include "diagram/FineFill.h"

#include "base/Parallel.h"
#include "colour/ChromaticityConverter.h"
#include "colour/LocusShape.h"
#include "diagram/Redraw.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace diagram {

namespace {

// One row of the fill: the runs of pixel centres inside the locus
// (LocusShape::Row), each pixel in its centre's colour. In the xy plane a row
// is one y, so its reciprocal is taken once; in the other planes each centre
// is mapped back to (x, y).
void FillRow(std::uint32_t* Row, const std::vector<double>& Hs, double v, std::span<const LocusShape::Run> Runs,
             const ChromaticityConverter& Converter, PlaneId Plane)
{
    if (Runs.empty())
        return;
    const double* const First = Hs.data();
    if (Plane == PlaneId::XY) {
        const double t = 1.0 / v;
        if (!std::isfinite(t))
            return;  // y = 0: the locus does not reach it
        for (const LocusShape::Run& r : Runs)
            Converter.ArgbSpan(First + r.Begin, First + r.End, v, t, Row + r.Begin);
        return;
    }
    // From (u', v'): X = x / y = 9u' / (4v') and Z = (1 - x - y) / y =
    // (12 - 3u' - 20v') / (4v'), one reciprocal a row (CIE 15:2018's
    // inverse of the 1976 plane; the 1960 plane has v' = 1.5 v). Every
    // point inside the locus lies in the plane's domain.
    const double Vp = Plane == PlaneId::UV ? 1.5 * v : v;
    const double q = 1.0 / (4.0 * Vp);
    if (!(Vp > 0.0) || !std::isfinite(q))
        return;
    const double ZStart = (12.0 - 20.0 * Vp) * q;
    for (const LocusShape::Run& r : Runs)
        for (const double* h = First + r.Begin; h != First + r.End; ++h)
            if (const std::uint32_t Argb = Converter.ArgbOfXZ(9.0 * *h * q, ZStart - 3.0 * *h * q))
                Row[h - First] = Argb;
}

std::uint32_t ToArgb(TColor Color)
{
    return 0xFF000000u | (std::uint32_t(GetRValue(Color)) << 16) | (std::uint32_t(GetGValue(Color)) << 8) |
           std::uint32_t(GetBValue(Color));
}

} // namespace

void FineFill(const PixelView& Pixels, const Geometry& Where, const ChromaticityConverter& Converter, int Threads,
              PlaneId Plane, ObserverId Observer)
{
    const ChartLayout::Rect& Plot = Where.Plot();
    const int AreaLeft = std::max(Plot.Left, 0), AreaRight = std::min(Plot.Right(), Pixels.Width - 1);
    const int AreaTop = std::max(Plot.Top, 0), AreaBottom = std::min(Plot.Bottom(), Pixels.Height - 1);
    if (!Pixels.Pixels || Plot.Empty() || AreaLeft > AreaRight || AreaTop > AreaBottom || !(Where.ScaleX > 0) ||
        !(Where.ScaleY > 0))
        return;

    // The chromaticity at each column's and row's pixel centre.
    std::vector<double> Xs(std::size_t(AreaRight - AreaLeft + 1));
    double Unused;
    for (std::size_t c = 0; c < Xs.size(); ++c)
        Where.PixelToValue(AreaLeft + int(c), Plot.Bottom(), Xs[c], Unused);

    // The locus's shape, crossed in the plane row by row: the maps between
    // the planes are projective, so the straight edges between the locus's
    // points stay straight.
    const LocusShape& Shape = LocusShape::Of(Observer);

    // Rows are handed out in small blocks, so the threads finish together
    // although the locus is wider in some rows than in others.
    constexpr int Block = 8;
    std::atomic<int> Next{AreaTop};
    RunOnThreads(std::min(Threads <= 0 ? 0 : Threads, (AreaBottom - AreaTop + Block) / Block), [&] {
        LocusShape::RowScratch Scratch;
        for (;;) {
            const int From = Next.fetch_add(Block, std::memory_order_relaxed);
            if (From > AreaBottom)
                return;
            const int To = std::min(From + Block - 1, AreaBottom);
            for (int r = From; r <= To; ++r) {
                double x, y;
                Where.PixelToValue(Plot.Left, r, x, y);
                FillRow(Pixels.Row(r) + AreaLeft, Xs, y, Shape.Row(Plane, y, Xs, Scratch), Converter, Plane);
            }
        }
    });
}

void GridFill(const PixelView& Pixels, const Geometry& Where, std::span<const PlotPoint> Points, int HalfSize,
              PlaneId Plane)
{
    const ChartLayout::Rect& Plot = Where.Plot();
    const int L = std::max(Plot.Left, 0), R = std::min(Plot.Right(), Pixels.Width - 1);
    const int T = std::max(Plot.Top, 0), B = std::min(Plot.Bottom(), Pixels.Height - 1);
    if (!Pixels.Pixels || Plot.Empty() || L > R || T > B)
        return;
    const double X0 = Where.Axes.Bottom.Minimum, Y0 = Where.Axes.Left.Minimum;
    // A square of 2 * half size + 1 pixels at scale 1, scaled as a whole.
    const int Side = ChartLayout::ScaledLength(2 * HalfSize + 1, Where.Scale);
    const int Half = (Side - 1) / 2;
    // Points farther off than this are off the plot whatever their size.
    const double Limit = 1e8;
    // A value's pixel, from the plot's left or bottom edge.
    const auto Across = [&](double h) { return (h - X0) * Where.ScaleX; };
    const auto Up = [&](double v) { return (v - Y0) * Where.ScaleY; };
    for (const PlotPoint& Point : Points) {
        const PlanePoint p = Plane == PlaneId::XY ? PlanePoint{Point.X, Point.Y} : ToPlane(Plane, {Point.X, Point.Y});
        const double Fx = Across(p.h), Fy = Up(p.v);
        if (!(Fx > -Limit && Fx < Limit && Fy > -Limit && Fy < Limit))
            continue;
        int X1 = Plot.Left + ChartLayout::RoundToInt(Fx) - Half, X2 = X1 + Side - 1;
        int Y1 = Plot.Bottom() - ChartLayout::RoundToInt(Fy) - Half, Y2 = Y1 + Side - 1;
        if (Plane != PlaneId::XY) {
            // The plane's map stretches the grid unevenly (three times as
            // tall near the blue corner in u'v'): the square grows to cover
            // the image of the point's grid cell, so that the cells still
            // meet without gaps.
            for (const double dx : {-GridStep / 2, GridStep / 2})
                for (const double dy : {-GridStep / 2, GridStep / 2}) {
                    const Chromaticity c{Point.X + dx, Point.Y + dy};
                    if (!IsRepresentable(c))
                        continue;
                    const PlanePoint q = ToPlane(Plane, c);
                    const double Qx = Across(q.h), Qy = Up(q.v);
                    if (!(Qx > -Limit && Qx < Limit && Qy > -Limit && Qy < Limit))
                        continue;
                    X1 = std::min(X1, Plot.Left + int(std::floor(Qx + 0.5)));
                    X2 = std::max(X2, Plot.Left + int(std::ceil(Qx - 0.5)));
                    Y1 = std::min(Y1, Plot.Bottom() - int(std::ceil(Qy - 0.5)));
                    Y2 = std::max(Y2, Plot.Bottom() - int(std::floor(Qy + 0.5)));
                }
        }
        const int Xa = std::max(X1, L), Xb = std::min(X2, R);
        const int Ya = std::max(Y1, T), Yb = std::min(Y2, B);
        if (Xa > Xb || Ya > Yb)
            continue;
        const std::uint32_t Argb = ToArgb(Point.Color);
        for (int Y = Ya; Y <= Yb; ++Y)
            std::fill(Pixels.Row(Y) + Xa, Pixels.Row(Y) + Xb + 1, Argb);
    }
}

} // namespace diagram
