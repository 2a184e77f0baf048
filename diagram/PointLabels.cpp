#include "diagram/PointLabels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace diagram {

namespace {

bool Finite(const PixelRect& R)
{
    return std::isfinite(R.Left) && std::isfinite(R.Top) && std::isfinite(R.Right) && std::isfinite(R.Bottom);
}

// Whether the open interiors of two rectangles meet (touching edges do not).
bool Overlap(const PixelRect& A, const PixelRect& B)
{
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

bool Inside(const PixelRect& Outer, const PixelRect& Inner)
{
    return Inner.Left >= Outer.Left && Inner.Right <= Outer.Right && Inner.Top >= Outer.Top &&
           Inner.Bottom <= Outer.Bottom;
}

// Square buckets over an area, so that a box is tested against the
// rectangles in its neighbourhood only; a rectangle beyond the area lands in
// the buckets along its edge.
class BucketGrid {
public:
    BucketGrid(const PixelRect& Area, double Side)
        : FArea(Area), FSide(Side), FColumns(Count(Area.Width(), Side)), FRows(Count(Area.Height(), Side))
    {
    }

    std::size_t Cells() const { return std::size_t(FColumns) * std::size_t(FRows); }

    // Calls Do with the number of each bucket that R lies on.
    template <typename Work>
    void Visit(const PixelRect& R, const Work& Do) const
    {
        const int c0 = Column(R.Left), c1 = Column(R.Right);
        for (int r = Row(R.Top); r <= Row(R.Bottom); ++r)
            for (int c = c0; c <= c1; ++c)
                Do(std::size_t(r) * std::size_t(FColumns) + std::size_t(c));
    }

private:
    static int Count(double Length, double Side) { return std::clamp(int(std::ceil(Length / Side)), 1, 4096); }
    int Column(double x) const { return std::clamp(int(std::floor((x - FArea.Left) / FSide)), 0, FColumns - 1); }
    int Row(double y) const { return std::clamp(int(std::floor((y - FArea.Top) / FSide)), 0, FRows - 1); }

    PixelRect FArea;
    double FSide;
    int FColumns;
    int FRows;
};

// A rectangle under a number.
struct Numbered {
    PixelRect Rect;
    int Id;
};

// The rectangles placed so far, added one at a time.
class Buckets {
public:
    Buckets(const PixelRect& Area, double Side) : FGrid(Area, Side), FCells(FGrid.Cells()) {}

    void Add(const PixelRect& R, int Id)
    {
        FRects.push_back({R, Id});
        const int Index = int(FRects.size()) - 1;
        FGrid.Visit(R, [&](std::size_t Cell) { FCells[Cell].push_back(Index); });
    }

    // Whether R meets a rectangle other than those numbered Skip.
    bool Meets(const PixelRect& R, int Skip) const
    {
        bool Met = false;
        FGrid.Visit(R, [&](std::size_t Cell) {
            for (const int i : FCells[Cell])
                Met = Met || (FRects[std::size_t(i)].Id != Skip && Overlap(R, FRects[std::size_t(i)].Rect));
        });
        return Met;
    }

private:
    BucketGrid FGrid;
    std::vector<std::vector<int>> FCells;
    std::vector<Numbered> FRects;
};

// How many of a set of rectangles lie on each cell of a grid of square
// cells, summed over any block of cells at once (a summed-area table), in
// two ways: on every cell a rectangle touches (outer) and on the cells
// wholly inside it (inner). A box whose interior meets an inner cell of a
// rectangle meets the rectangle; a box that meets a rectangle shares an
// outer cell with it. Built once; a query is four lookups of both counts.
// The counts wrap modulo 2^32, which leaves a block's sum exact while it is
// below that.
class CellCounts {
public:
    struct Block {
        int c0, r0, c1, r1;  // inclusive; empty when c0 > c1 or r0 > r1
        bool Empty() const { return c0 > c1 || r0 > r1; }
    };
    struct Counts {
        std::uint32_t Inner = 0;
        std::uint32_t Outer = 0;
    };

    // Side should be a power of two, so that scaling by its inverse is exact.
    CellCounts(const PixelRect& Region, double Side)
        : FLeft(Region.Left), FTop(Region.Top), FPerSide(1 / Side), FColumns(Count(Region.Width(), Side)),
          FRows(Count(Region.Height(), Side)), FSums(std::size_t(FColumns + 1) * std::size_t(FRows + 1))
    {
    }

    // Cells that R touches.
    Block Outer(const PixelRect& R) const
    {
        return Clip({Cell(R.Left, FLeft), Cell(R.Top, FTop), Cell(R.Right, FLeft), Cell(R.Bottom, FTop)});
    }
    // Cells wholly inside R.
    Block Inner(const PixelRect& R) const
    {
        return Clip({Cell(R.Left, FLeft, true), Cell(R.Top, FTop, true), Cell(R.Right, FLeft) - 1,
                     Cell(R.Bottom, FTop) - 1});
    }
    // Cells whose interiors meet a rectangle's: the columns meeting
    // Left..Right and the rows meeting Top..Bottom.
    struct Span {
        int First, Last;
    };
    Span Across(double Left, double Right) const { return {Cell(Left, FLeft), Cell(Right, FLeft, true) - 1}; }
    Span Down(double Top, double Bottom) const { return {Cell(Top, FTop), Cell(Bottom, FTop, true) - 1}; }
    Block Meeting(const Span& Columns, const Span& Rows) const
    {
        return Clip({Columns.First, Rows.First, Columns.Last, Rows.Last});
    }

    // Counts R, before Finish.
    void Add(const PixelRect& R)
    {
        Corners(Outer(R), &Counts::Outer);
        Corners(Inner(R), &Counts::Inner);
    }

    // Turns the corners into counts per cell, then into sums from the
    // origin: At(c + 1, r + 1) is the sum over the cells up to (c, r).
    void Finish()
    {
        Accumulate();
        // Down and right one cell, so that row and column 0 are the empty sums.
        for (int r = FRows; r >= 0; --r)
            for (int c = FColumns; c >= 0; --c)
                At(c, r) = r > 0 && c > 0 ? At(c - 1, r - 1) : Counts{};
        Accumulate();
    }

    // The counts summed over a block, after Finish.
    Counts Sum(const Block& b) const
    {
        if (b.Empty())
            return {};
        const Counts &a = Get(b.c1 + 1, b.r1 + 1), &l = Get(b.c0, b.r1 + 1), &t = Get(b.c1 + 1, b.r0),
                     &o = Get(b.c0, b.r0);
        return {a.Inner - l.Inner - t.Inner + o.Inner, a.Outer - l.Outer - t.Outer + o.Outer};
    }

    // The cells two blocks share.
    static std::uint32_t Shared(const Block& a, const Block& b)
    {
        const Block s{std::max(a.c0, b.c0), std::max(a.r0, b.r0), std::min(a.c1, b.c1), std::min(a.r1, b.r1)};
        return s.Empty() ? 0 : std::uint32_t(s.c1 - s.c0 + 1) * std::uint32_t(s.r1 - s.r0 + 1);
    }

private:
    static int Count(double Length, double Side) { return std::clamp(int(std::ceil(Length / Side)), 1, 1 << 14); }

    // The cell holding coordinate v, or with Up the first cell starting at
    // or after v; beyond the grid by at most one cell either way. Every
    // answer rests on the cell numbers only rising with v, which rounding
    // keeps.
    int Cell(double v, double Origin, bool Up = false) const
    {
        const double t = std::clamp((v - Origin) * FPerSide, -1.0, double(std::max(FColumns, FRows) + 1));
        const int i = int(t);  // toward zero
        return Up ? i + (i < t) : i - (i > t);
    }

    Block Clip(const Block& b) const
    {
        return {std::max(b.c0, 0), std::max(b.r0, 0), std::min(b.c1, FColumns - 1), std::min(b.r1, FRows - 1)};
    }

    // The four corners of a block in a table of differences, which
    // Accumulate spreads over the block.
    void Corners(const Block& b, std::uint32_t Counts::*Which)
    {
        if (b.Empty())
            return;
        At(b.c0, b.r0).*Which += 1;
        At(b.c1 + 1, b.r0).*Which -= 1;
        At(b.c0, b.r1 + 1).*Which -= 1;
        At(b.c1 + 1, b.r1 + 1).*Which += 1;
    }

    // Sums along the rows, then down the columns.
    void Accumulate()
    {
        for (int r = 0; r <= FRows; ++r)
            for (int c = 1; c <= FColumns; ++c) {
                At(c, r).Inner += At(c - 1, r).Inner;
                At(c, r).Outer += At(c - 1, r).Outer;
            }
        for (int r = 1; r <= FRows; ++r)
            for (int c = 0; c <= FColumns; ++c) {
                At(c, r).Inner += At(c, r - 1).Inner;
                At(c, r).Outer += At(c, r - 1).Outer;
            }
    }

    Counts& At(int c, int r) { return FSums[std::size_t(r) * std::size_t(FColumns + 1) + std::size_t(c)]; }
    const Counts& Get(int c, int r) const
    {
        return FSums[std::size_t(r) * std::size_t(FColumns + 1) + std::size_t(c)];
    }

    double FLeft;
    double FTop;
    double FPerSide;
    int FColumns;
    int FRows;
    std::vector<Counts> FSums;
};

bool Usable(const PointLabel& Label)
{
    return std::isfinite(Label.Px) && std::isfinite(Label.Py) && std::isfinite(Label.Reach) &&
           std::isfinite(Label.Box.Width) && std::isfinite(Label.Box.Height) && Label.Reach >= 0;
}

PixelRect MarkerOf(const PointLabel& L)
{
    return {L.Px - L.Reach, L.Py - L.Reach, L.Px + L.Reach, L.Py + L.Reach};
}

// The fixed obstacles by number: rectangle k is label k's marker (numbered
// k) below the labels' count, else kept rectangle k - count (numbered -1);
// a label that is not usable has none.
struct FixedRects {
    std::span<const PointLabel> Labels;
    std::span<const PixelRect> Keep;

    std::size_t Count() const { return Labels.size() + Keep.size(); }
    bool Has(std::size_t k) const { return k >= Labels.size() || Usable(Labels[k]); }
    Numbered operator[](std::size_t k) const
    {
        return k < Labels.size() ? Numbered{MarkerOf(Labels[k]), int(k)} : Numbered{Keep[k - Labels.size()], -1};
    }
};

// Rectangles all given at once, each bucket's numbers kept together in one
// array (counted, then filled): a hundred thousand markers in buckets
// without a small array for every bucket, nor a copy of every rectangle.
class FixedBuckets {
public:
    FixedBuckets(const PixelRect& Area, double Side, FixedRects Rects)
        : FGrid(Area, Side), FStarts(FGrid.Cells() + 1), FRects(Rects)
    {
        for (std::size_t k = 0; k < FRects.Count(); ++k)
            if (FRects.Has(k))
                FGrid.Visit(FRects[k].Rect, [&](std::size_t Cell) { ++FStarts[Cell + 1]; });
        for (std::size_t c = 1; c < FStarts.size(); ++c)
            FStarts[c] += FStarts[c - 1];
        FItems.resize(FStarts.back());
        std::vector<std::uint32_t> Next(FStarts.begin(), FStarts.end() - 1);
        for (std::size_t k = 0; k < FRects.Count(); ++k)
            if (FRects.Has(k))
                FGrid.Visit(FRects[k].Rect, [&](std::size_t Cell) { FItems[Next[Cell]++] = std::uint32_t(k); });
    }

    // Whether R meets a rectangle other than those numbered Skip; stops at
    // the first bucket with one, which in a crowd of markers comes at once.
    bool Meets(const PixelRect& R, int Skip) const
    {
        bool Met = false;
        FGrid.Visit(R, [&](std::size_t Cell) {
            for (std::uint32_t k = FStarts[Cell]; !Met && k < FStarts[Cell + 1]; ++k) {
                const Numbered N = FRects[FItems[k]];
                Met = N.Id != Skip && Overlap(R, N.Rect);
            }
        });
        return Met;
    }

private:
    BucketGrid FGrid;
    std::vector<std::uint32_t> FStarts;  // bucket c's items are [FStarts[c], FStarts[c + 1])
    std::vector<std::uint32_t> FItems;   // numbers of FRects
    FixedRects FRects;
};

// The markers and the rectangles to keep clear, fixed while the labels are
// placed: counted on cells for a quick answer that is most often enough (a
// box in a crowd lies on some marker's inner cells; a box far from all lies
// on no one's outer cells), else tested exactly against those in buckets,
// which are filled when first needed.
class Obstacles {
public:
    Obstacles(std::span<const PointLabel> Labels, std::span<const PixelRect> Keep, const PixelRect& Area, double Side)
        : FLabels(Labels), FKeep(Keep), FArea(Area), FSide(Side), FCells(Grown(Area), CellSide(Area))
    {
        for (const PointLabel& L : Labels)
            if (Usable(L))
                FCells.Add(MarkerOf(L));
        for (const PixelRect& R : Keep)
            FCells.Add(R);
        FCells.Finish();
    }

    // A label's own marker, which its box may meet: its number and cells,
    // and how many cells it is wholly inside.
    struct Own {
        int Id;
        CellCounts::Block Inner;
        CellCounts::Block Outer;
        std::uint32_t InnerCells;
    };
    Own OwnOf(std::size_t i) const
    {
        const PixelRect m = MarkerOf(FLabels[i]);
        const CellCounts::Block Inner = FCells.Inner(m);
        return {int(i), Inner, FCells.Outer(m), CellCounts::Shared(Inner, Inner)};
    }

    // The cells whose interiors meet a rectangle's, by its sides.
    CellCounts::Span Across(double Left, double Right) const { return FCells.Across(Left, Right); }
    CellCounts::Span Down(double Top, double Bottom) const { return FCells.Down(Top, Bottom); }

    // Whether R meets a marker other than Skip, or a kept rectangle; Columns
    // and Rows are Across and Down of its sides.
    bool Meets(const PixelRect& R, const CellCounts::Span& Columns, const CellCounts::Span& Rows,
               const Own& Skip) const
    {
        const CellCounts::Block Cells = FCells.Meeting(Columns, Rows);
        CellCounts::Counts On = FCells.Sum(Cells);
        // More inner cells than the label's own marker can have among them:
        // another marker's, at once (the usual answer in a crowd).
        if (On.Inner > Skip.InnerCells)
            return true;
        On.Inner -= CellCounts::Shared(Cells, Skip.Inner);
        On.Outer -= CellCounts::Shared(Cells, Skip.Outer);
        if (On.Inner != 0)
            return true;
        if (On.Outer == 0)
            return false;
        return Exact().Meets(R, Skip.Id);
    }

private:
    // The cells cover the area and a margin for the clearance around a box
    // inside it; their side a power of two, and about 262,144 of them at
    // most (2 x 2 pixels at 1024 x 1024): few boxes need the exact test, and
    // the table of 2 MiB stays in the caches.
    static PixelRect Grown(const PixelRect& Area)
    {
        const double m = 2 * LabelClearance + 1;
        return {Area.Left - m, Area.Top - m, Area.Right + m, Area.Bottom + m};
    }
    static double CellSide(const PixelRect& Area)
    {
        const PixelRect g = Grown(Area);
        double Side = 1;
        while (Side < 1e6 && g.Width() * g.Height() > double(1 << 18) * Side * Side)
            Side *= 2;
        return Side;
    }

    // Numbers: label i's marker is i, every other rectangle -1.
    const FixedBuckets& Exact() const
    {
        if (!FExact)
            FExact.emplace(FArea, FSide, FixedRects{FLabels, FKeep});
        return *FExact;
    }

    std::span<const PointLabel> FLabels;
    std::span<const PixelRect> FKeep;
    PixelRect FArea;
    double FSide;
    CellCounts FCells;
    mutable std::optional<FixedBuckets> FExact;
};

} // namespace

std::vector<std::optional<PixelRect>> PlacePointLabels(std::span<const PointLabel> Labels, const PixelRect& Area,
                                                       std::span<const PixelRect> Keep, double Gap)
{
    std::vector<std::optional<PixelRect>> Placed(Labels.size());
    if (!Finite(Area) || !std::isfinite(Gap) || Gap < 0 || Area.Width() <= 0 || Area.Height() <= 0 ||
        !std::all_of(Keep.begin(), Keep.end(), [](const PixelRect& R) { return Finite(R); }))
        return Placed;
    if (std::none_of(Labels.begin(), Labels.end(), [](const PointLabel& L) { return L.Box.Width > 0; }))
        return Placed;

    // Buckets about the size of the largest marker, so that in a crowd a
    // bucket holds few markers and a box meets one of them at once.
    double Widest = 1;
    for (const PointLabel& Label : Labels)
        if (Usable(Label))
            Widest = std::max(Widest, 2 * Label.Reach);
    const double Side = std::max(8.0, Widest);
    const Obstacles Fixed(Labels, Keep, Area, Side);
    Buckets Taken(Area, Side);  // the labels placed

    for (std::size_t i = 0; i < Labels.size(); ++i) {
        const PointLabel& L = Labels[i];
        const double w = L.Box.Width, h = L.Box.Height;
        if (!Usable(L) || !(w > 0) || !(h > 0))
            continue;
        const double Near = L.Reach + Gap;
        const double Right = L.Px + Near, Left = L.Px - Near - w, Above = L.Py - Near - h, Below = L.Py + Near;
        const double Across = L.Px - w / 2, Level = L.Py - h / 2;
        const Obstacles::Own Marker = Fixed.OwnOf(i);
        // Three places across and three down, and the cells each grown box
        // meets along them, found once for the eight corners.
        const std::array<double, 3> Xs = {Right, Left, Across}, Ys = {Level, Above, Below};
        std::array<CellCounts::Span, 3> Columns, Rows;
        for (std::size_t k = 0; k < 3; ++k) {
            Columns[k] = Fixed.Across(Xs[k] - LabelClearance, Xs[k] + w + LabelClearance);
            Rows[k] = Fixed.Down(Ys[k] - LabelClearance, Ys[k] + h + LabelClearance);
        }
        // Right, left, above, below, then the corners (indices into Xs, Ys).
        static constexpr std::array<std::array<std::size_t, 2>, 8> Corners = {
            {{0, 0}, {1, 0}, {2, 1}, {2, 2}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}};
        for (const auto& [a, d] : Corners) {
            const double x = Xs[a], y = Ys[d];
            const PixelRect Box{x, y, x + w, y + h};
            const PixelRect Grown{x - LabelClearance, y - LabelClearance, x + w + LabelClearance,
                                  y + h + LabelClearance};
            if (Inside(Area, Box) && !Fixed.Meets(Grown, Columns[a], Rows[d], Marker) && !Taken.Meets(Grown, -1)) {
                Placed[i] = Box;
                Taken.Add(Box, -2);
                break;
            }
        }
    }
    return Placed;
}

} // namespace diagram
