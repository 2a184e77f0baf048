#include "diagram/PointLabels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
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

// The labels' boxes placed so far, added one at a time. Placed boxes do not
// overlap, so a bucket holds a few of them however many labels there are.
class PlacedBoxes {
public:
    PlacedBoxes(const PixelRect& Area, double Side) : FGrid(Area, Side), FFirst(FGrid.Cells(), None) {}

    void Add(const PixelRect& R)
    {
        const auto Index = std::uint32_t(FBoxes.size());
        FBoxes.push_back(R);
        FGrid.Visit(R, [&](std::size_t Cell) {
            FLinks.push_back({Index, FFirst[Cell]});
            FFirst[Cell] = std::uint32_t(FLinks.size() - 1);
        });
    }

    bool Meets(const PixelRect& R) const
    {
        bool Met = false;
        FGrid.Visit(R, [&](std::size_t Cell) {
            for (std::uint32_t k = FFirst[Cell]; !Met && k != None; k = FLinks[k].Next)
                Met = Overlap(R, FBoxes[FLinks[k].Box]);
        });
        return Met;
    }

private:
    static constexpr std::uint32_t None = ~std::uint32_t{0};
    struct Link {
        std::uint32_t Box;
        std::uint32_t Next;  // the bucket's next link, or None
    };

    BucketGrid FGrid;
    std::vector<std::uint32_t> FFirst;  // each bucket's first link, or None
    std::vector<Link> FLinks;
    std::vector<PixelRect> FBoxes;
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

// A grown box G meets a rectangle R when all four of
//   R.Left < G.Right, R.Right > G.Left, R.Top < G.Bottom, R.Bottom > G.Top
// hold. The tests below decide them for many rectangles at once from cell
// numbers alone, and compare numbers exactly where cells cannot tell.

// The fixed rectangles of one range of sizes, each on the cell of its
// top-left corner in a grid of square cells a quarter to a half of their
// size (so that one spans a few cells), over a region that holds them all:
//   - a summed-area table of how many rectangles each cell holds, which
//     counts in four lookups those that surely meet a box: a rectangle
//     whose left edge lies in a column before the box's right edge's
//     column, and whose right edge (its left column plus the least span of
//     the level) lies in a column after the box's left edge's, has
//     Left < G.Right and Right > G.Left, since a cell's number only rises
//     with the coordinate; likewise down;
//   - the rectangles of each cell by number (counted, then filled), for the
//     cells along the box's edges, where some of a cell's rectangles may
//     meet the box and others not;
//   - each cell's largest Right and Bottom and least Left and Top, which
//     answer for a cell that leaves one condition open;
//   - for a cell that leaves one condition across and one down open, made
//     when it is asked for the second time (the first time its rectangles
//     are looked through, which costs about a quarter as much), the
//     rectangles of the cell that no other of the cell outdoes in both of
//     two directions (a staircase), for each of the four pairs of a
//     condition across and one down: whether any of the cell's rectangles
//     has, say, Right > a and Bottom > b is one binary search along it.
// Each cell is looked through at most once before its staircases are made,
// so that apart from the rare cells that leave both conditions across (or
// down) open, and the label's own marker's cell, the work along a box's
// edges is bounded by the number of cells there, amortised.
class SizeLevel {
public:
    // Which of a box's conditions on a rectangle a cell leaves open.
    enum Open : unsigned {
        OpenNone = 0,
        OpenRight = 1,   // Right > G.Left
        OpenLeft = 2,    // Left < G.Right
        OpenBottom = 4,  // Bottom > G.Top
        OpenTop = 8,     // Top < G.Bottom
    };

    // Side is a power of two, so that scaling by its inverse is exact.
    SizeLevel(const PixelRect& Region, double Side)
        : FLeft(Region.Left), FTop(Region.Top), FPerSide(1 / Side), FColumns(Count(Region.Width(), Side)),
          FRows(Count(Region.Height(), Side)), FStarts(Cells() + 1, 0)
    {
    }

    std::size_t Cells() const { return std::size_t(FColumns) * std::size_t(FRows); }

    // Building: each rectangle counted, then put, in the same order; then Finish.
    void Count(const PixelRect& R)
    {
        const int c = Column(R.Left), r = Row(R.Top);
        ++FStarts[CellOf(c, r) + 1];
        const int dx = Column(R.Right) - c, dy = Row(R.Bottom) - r;
        FSpanX = {std::min(FSpanX.first, dx), std::max(FSpanX.second, dx)};
        FSpanY = {std::min(FSpanY.first, dy), std::max(FSpanY.second, dy)};
    }
    void Put(const PixelRect& R, std::uint32_t Id)
    {
        if (FItems.empty()) {
            for (std::size_t k = 1; k < FStarts.size(); ++k)
                FStarts[k] += FStarts[k - 1];
            FItems.resize(FStarts.back());
            FNext.assign(FStarts.begin(), FStarts.end() - 1);
            FFar.assign(Cells(), {-INFINITY, INFINITY, -INFINITY, INFINITY});
        }
        const std::size_t Cell = CellOf(Column(R.Left), Row(R.Top));
        FItems[FNext[Cell]++] = Id;
        Far& f = FFar[Cell];
        f = {std::max(f.Right, R.Right), std::min(f.Left, R.Left), std::max(f.Bottom, R.Bottom),
             std::min(f.Top, R.Top)};
    }
    void Finish()
    {
        FNext = {};
        FSums.assign(std::size_t(FColumns + 1) * std::size_t(FRows + 1), 0);
        for (int r = 0; r < FRows; ++r)
            for (int c = 0; c < FColumns; ++c)
                At(c + 1, r + 1) = At(c, r + 1) + At(c + 1, r) - At(c, r) + Held(CellOf(c, r));
        FStairAt.assign(Cells(), Unasked);
    }

    // The cells holding coordinates.
    int Column(double x) const { return Cell(x, FLeft, FPerSide, FColumns); }
    int Row(double y) const { return Cell(y, FTop, FPerSide, FRows); }

    // The cells of a box's edges: columns of its left and right edges, rows
    // of its top and bottom.
    struct Edges {
        int Left, Right, Top, Bottom;
    };

    // A rectangle's cell: its top-left corner's.
    struct Place {
        int Column, Row;
    };
    Place PlaceOf(const PixelRect& R) const { return {Column(R.Left), Row(R.Top)}; }

    // How many of the level's rectangles surely meet the box, less one when
    // Own is among them.
    std::uint32_t Sure(const Edges& e, const std::optional<Place>& Own) const
    {
        const Block b = SureBlock(e);
        std::uint32_t n = Sum(b);
        if (Own && Own->Column >= b.c0 && Own->Column <= b.c1 && Own->Row >= b.r0 && Own->Row <= b.r1)
            --n;
        return n;
    }

    // Whether a rectangle other than Own (numbered OwnId, in cell Own when
    // it is of this level) meets G among those that do not surely meet it.
    // RectOf gives a rectangle by number.
    template <typename Rects>
    bool MeetsNear(const PixelRect& G, const Edges& e, std::uint32_t OwnId, const std::optional<Place>& Own,
                   const Rects& RectOf) const
    {
        // The columns where a rectangle may meet the box, in up to three
        // runs by the conditions they leave open; likewise the rows.
        const std::array<Run, 3> Columns = Runs(e.Left, e.Right, FSpanX, FColumns, OpenRight, OpenLeft);
        const std::array<Run, 3> Rows = Runs(e.Top, e.Bottom, FSpanY, FRows, OpenBottom, OpenTop);
        for (const Run& x : Columns)
            for (const Run& y : Rows) {
                const unsigned Flags = x.Open | y.Open;
                if (x.First > x.Last || y.First > y.Last || Flags == OpenNone)
                    continue;
                if (Sum({x.First, y.First, x.Last, y.Last}) == 0)
                    continue;
                for (int r = y.First; r <= y.Last; ++r)
                    for (int c = x.First; c <= x.Last; ++c) {
                        const std::size_t Cell = CellOf(c, r);
                        const bool HoldsOwn = Own && Own->Column == c && Own->Row == r;
                        if (Held(Cell) != 0 && CellMeets(Cell, Flags, G, HoldsOwn ? OwnId : None, RectOf))
                            return true;
                    }
            }
        return false;
    }

private:
    static constexpr std::uint32_t None = ~std::uint32_t{0};
    // A cell's staircases not made yet: never asked for, or asked once.
    static constexpr std::uint32_t Unasked = None;
    static constexpr std::uint32_t Asked = Unasked - 1;

    // A cell's largest Right and Bottom, least Left and Top.
    struct Far {
        double Right, Left, Bottom, Top;
    };

    struct Block {
        int c0, r0, c1, r1;  // inclusive
    };
    struct Run {
        int First, Last;  // inclusive; empty when First > Last
        unsigned Open;
    };
    // A rectangle of a staircase, by the two numbers it is ranked on.
    struct Step {
        double X, Y;
        std::uint32_t Id;
    };

    static int Count(double Length, double Side) { return std::clamp(int(std::ceil(Length / Side)) + 1, 1, 1 << 14); }

    // The cell holding coordinate v, clamped to the grid. Every answer rests
    // on the numbers only rising with v, which rounding and clamping keep.
    static int Cell(double v, double Origin, double PerSide, int Cells)
    {
        return int(std::clamp((v - Origin) * PerSide, 0.0, double(Cells - 1)));  // toward zero: the floor
    }
    std::size_t CellOf(int c, int r) const { return std::size_t(r) * std::size_t(FColumns) + std::size_t(c); }
    std::uint32_t Held(std::size_t Cell) const { return FStarts[Cell + 1] - FStarts[Cell]; }

    std::uint32_t& At(int c, int r) { return FSums[std::size_t(r) * std::size_t(FColumns + 1) + std::size_t(c)]; }
    std::uint32_t Get(int c, int r) const
    {
        return FSums[std::size_t(r) * std::size_t(FColumns + 1) + std::size_t(c)];
    }
    std::uint32_t Sum(Block b) const
    {
        b = {std::max(b.c0, 0), std::max(b.r0, 0), std::min(b.c1, FColumns - 1), std::min(b.r1, FRows - 1)};
        if (b.c0 > b.c1 || b.r0 > b.r1)
            return 0;
        return Get(b.c1 + 1, b.r1 + 1) - Get(b.c0, b.r1 + 1) - Get(b.c1 + 1, b.r0) + Get(b.c0, b.r0);
    }

    // The rectangles whose left column lies before the box's right edge's
    // and at least one column after its left edge's less the least span;
    // likewise down.
    Block SureBlock(const Edges& e) const
    {
        return {e.Left - FSpanX.first + 1, e.Top - FSpanY.first + 1, e.Right - 1, e.Bottom - 1};
    }

    // Along one axis, from Low (the box's left or top edge's cell) to High
    // (its right or bottom edge's): the cells from Low less the largest span
    // to Low less the least span leave the far edge's condition open
    // (OpenFar: Right > G.Left), the cell High leaves the near edge's open
    // (OpenNear: Left < G.Right), both where these meet; the cells between
    // leave none open.
    static std::array<Run, 3> Runs(int Low, int High, std::pair<int, int> Span, int Cells, unsigned OpenFar,
                                   unsigned OpenNear)
    {
        const int First = std::max(Low - Span.second, 0), Near = Low - Span.first;
        if (High <= Near)  // the last far cell is also the near one
            return {Run{First, High - 1, OpenFar}, Run{High, High, OpenFar | OpenNear},
                    Run{1, 0, OpenNone}};
        return {Run{First, Near, OpenFar}, Run{std::max(Near + 1, 0), High - 1, OpenNone},
                Run{std::min(High, Cells - 1), std::min(High, Cells - 1), OpenNear}};
    }

    // Whether a rectangle of the cell other than OwnId (None: the cell does
    // not hold it) meets G, where the cell's rectangles all meet the
    // conditions that Flags leaves out.
    template <typename Rects>
    bool CellMeets(std::size_t Cell, unsigned Flags, const PixelRect& G, std::uint32_t OwnId,
                   const Rects& RectOf) const
    {
        if (OwnId == None) {
            const Far& f = FFar[Cell];
            switch (Flags) {
            case OpenRight:
                return f.Right > G.Left;
            case OpenLeft:
                return f.Left < G.Right;
            case OpenBottom:
                return f.Bottom > G.Top;
            case OpenTop:
                return f.Top < G.Bottom;
            default:
                break;
            }
        }
        const bool BothAcross = (Flags & (OpenRight | OpenLeft)) == (OpenRight | OpenLeft);
        const bool BothDown = (Flags & (OpenBottom | OpenTop)) == (OpenBottom | OpenTop);
        // A cell asked for the first time is looked through: most are asked
        // once, and its staircases cost about four such looks.
        if (BothAcross || BothDown || FStairAt[Cell] == Unasked) {
            if (FStairAt[Cell] == Unasked)
                FStairAt[Cell] = Asked;
            return Scan(Cell, G, OwnId, RectOf);
        }
        // The staircase of the open conditions' directions; ranked on
        // Right or -Left across and Bottom or -Top down, larger meeting more.
        const bool Left = Flags & OpenLeft, Top = Flags & OpenTop;
        const std::span<const Step> Stair = Staircase(Cell, unsigned(Left) + 2 * unsigned(Top), RectOf);
        const double ax = Left ? -G.Right : G.Left, ay = Top ? -G.Bottom : G.Top;
        const bool Across = Flags & (OpenRight | OpenLeft), Down = Flags & (OpenBottom | OpenTop);
        // Steps rise across and fall down: the first beyond ax has the
        // largest Y of those beyond ax.
        const Step* Best = nullptr;
        if (Across && Down) {
            const auto Beyond =
                std::partition_point(Stair.begin(), Stair.end(), [ax](const Step& s) { return !(s.X > ax); });
            if (Beyond != Stair.end() && Beyond->Y > ay)
                Best = &*Beyond;
        } else if (Across) {
            if (Stair.back().X > ax)
                Best = &Stair.back();
        } else if (Stair.front().Y > ay) {
            Best = &Stair.front();
        }
        if (!Best)
            return false;
        // The label's own marker may be the one; the others then decide.
        return Best->Id != OwnId || Scan(Cell, G, OwnId, RectOf);
    }

    template <typename Rects>
    bool Scan(std::size_t Cell, const PixelRect& G, std::uint32_t OwnId, const Rects& RectOf) const
    {
        for (std::uint32_t k = FStarts[Cell]; k < FStarts[Cell + 1]; ++k)
            if (FItems[k] != OwnId && Overlap(G, RectOf(FItems[k])))
                return true;
        return false;
    }

    // Staircase Which (1: -Left across rather than Right, 2: -Top down
    // rather than Bottom) of a cell that holds rectangles, rising across.
    template <typename Rects>
    std::span<const Step> Staircase(std::size_t Cell, unsigned Which, const Rects& RectOf) const
    {
        if (FStairAt[Cell] == Asked) {
            // The four at once, from one look at each rectangle.
            std::array<std::vector<Step>, 4> Stairs;
            for (std::uint32_t k = FStarts[Cell]; k < FStarts[Cell + 1]; ++k) {
                const PixelRect R = RectOf(FItems[k]);
                for (unsigned w = 0; w < 4; ++w)
                    Climb(Stairs[w], {w & 1 ? -R.Left : R.Right, w & 2 ? -R.Top : R.Bottom, FItems[k]});
            }
            FStairAt[Cell] = std::uint32_t(FStairBounds.size());
            std::array<std::uint32_t, 5> Bounds{};
            for (unsigned w = 0; w < 4; ++w) {
                Bounds[w] = std::uint32_t(FSteps.size());
                FSteps.insert(FSteps.end(), Stairs[w].begin(), Stairs[w].end());
            }
            Bounds[4] = std::uint32_t(FSteps.size());
            FStairBounds.push_back(Bounds);
        }
        const std::array<std::uint32_t, 5>& b = FStairBounds[FStairAt[Cell]];
        return std::span<const Step>(FSteps).subspan(b[Which], b[Which + 1] - b[Which]);
    }

    // Adds s to a staircase (X rising, Y falling) unless a step is at least
    // as far in both, and drops the steps it is at least as far as.
    static void Climb(std::vector<Step>& Stair, const Step& s)
    {
        const auto At = std::partition_point(Stair.begin(), Stair.end(), [&s](const Step& t) { return t.X < s.X; });
        if (At != Stair.end() && At->Y >= s.Y)
            return;
        auto Begin = At, End = At;
        if (End != Stair.end() && End->X == s.X)
            ++End;
        while (Begin != Stair.begin() && std::prev(Begin)->Y <= s.Y)
            --Begin;
        Stair.insert(Stair.erase(Begin, End), s);
    }

    double FLeft;
    double FTop;
    double FPerSide;
    int FColumns;
    int FRows;
    // The least and largest number of columns (rows) from a rectangle's
    // left (top) edge to its right (bottom) edge.
    std::pair<int, int> FSpanX{1 << 30, 0};
    std::pair<int, int> FSpanY{1 << 30, 0};
    std::vector<std::uint32_t> FStarts;  // cell c's rectangles are FItems[FStarts[c] .. FStarts[c + 1])
    std::vector<std::uint32_t> FItems;   // numbers
    std::vector<std::uint32_t> FNext;    // while putting: each cell's next free item
    std::vector<Far> FFar;
    std::vector<std::uint32_t> FSums;    // (FColumns + 1) x (FRows + 1): At(c, r) sums the cells before c, r
    mutable std::vector<std::uint32_t> FStairAt;  // each cell's bounds in FStairBounds, Unasked or Asked
    mutable std::vector<std::array<std::uint32_t, 5>> FStairBounds;
    mutable std::vector<Step> FSteps;
};

// The markers and the rectangles to keep clear, fixed while the labels are
// placed. A box inside the area, grown by the clearance, lies inside the
// area grown by the clearance; only the rectangles that reach into that
// are kept, cut down to it grown by one more pixel, which leaves every
// such box meeting the same of them. They are sorted by size into levels
// whose cells are a quarter to a half of their rectangles' size (the
// smallest level's so that its grid has about 262,144 cells at most), so
// that a few large rectangles do not coarsen the cells of the many small
// ones.
class Obstacles {
public:
    Obstacles(std::span<const PointLabel> Labels, std::span<const PixelRect> Keep, const PixelRect& Area)
        : FLabels(Labels), FKeep(Keep), FReach(Grow(Area, LabelClearance)), FCut(Grow(FReach, 1)),
          FSide(CellSide(FCut))
    {
        FLevelOf.fill(-1);
        for (std::uint32_t k = 0; k < Count(); ++k)
            if (const std::optional<PixelRect> R = Rect(k))
                LevelFor(*R, true).Count(*R);
        for (std::uint32_t k = 0; k < Count(); ++k)
            if (const std::optional<PixelRect> R = Rect(k))
                LevelFor(*R, false).Put(*R, k);
        for (SizeLevel& Level : FLevels)
            Level.Finish();
        FAxes.resize(FLevels.size());
    }

    // Label i's own marker, which its box may meet: its level and cell, if
    // it is kept.
    struct Own {
        std::uint32_t Id;
        int Level;
        std::optional<SizeLevel::Place> Place;
    };
    Own OwnOf(std::size_t i) const
    {
        const std::optional<PixelRect> R = Rect(std::uint32_t(i));
        if (!R)
            return {std::uint32_t(i), -1, std::nullopt};
        const int Level = FLevelOf[LevelNumber(*R)];
        return {std::uint32_t(i), Level, FLevels[std::size_t(Level)].PlaceOf(*R)};
    }

    // A label's grown boxes at three places across (their left and right
    // edges) and three down (top and bottom): the cells of their edges in
    // every level, found once for its eight places.
    void Prepare(const std::array<double, 3>& Lefts, const std::array<double, 3>& Rights,
                 const std::array<double, 3>& Tops, const std::array<double, 3>& Bottoms)
    {
        for (std::size_t l = 0; l < FLevels.size(); ++l)
            for (std::size_t k = 0; k < 3; ++k) {
                FAxes[l].Left[k] = FLevels[l].Column(Lefts[k]);
                FAxes[l].Right[k] = FLevels[l].Column(Rights[k]);
                FAxes[l].Top[k] = FLevels[l].Row(Tops[k]);
                FAxes[l].Bottom[k] = FLevels[l].Row(Bottoms[k]);
            }
    }

    // Whether the prepared box at place a across and d down meets a
    // rectangle other than Own's that lies where every rectangle of its
    // level meets it: four lookups a level, and the usual answer in a crowd.
    bool SurelyMeets(std::size_t a, std::size_t d, const Own& Mine) const
    {
        for (std::size_t l = 0; l < FLevels.size(); ++l)
            if (FLevels[l].Sure(EdgesOf(l, a, d), int(l) == Mine.Level ? Mine.Place : std::nullopt) != 0)
                return true;
        return false;
    }

    // Whether the prepared box G at place a across and d down meets a
    // rectangle other than Own's among the others, which lie in the cells
    // along its edges.
    bool MeetsNear(const PixelRect& G, std::size_t a, std::size_t d, const Own& Mine) const
    {
        const auto RectOf = [this](std::uint32_t k) { return *Rect(k); };
        for (std::size_t l = 0; l < FLevels.size(); ++l)
            if (FLevels[l].MeetsNear(G, EdgesOf(l, a, d), Mine.Id, int(l) == Mine.Level ? Mine.Place : std::nullopt,
                                     RectOf))
                return true;
        return false;
    }

private:
    static constexpr int MaxLevels = 64;

    // Cells of a power-of-two side, about 262,144 of them at most.
    static double CellSide(const PixelRect& Region)
    {
        double Side = 1;
        while (Side < 1e300 && Region.Width() * Region.Height() > double(1 << 18) * Side * Side)
            Side *= 2;
        return Side;
    }

    // The level of the rectangles at most four cells of its side across and
    // down (and more than two of the level below's).
    int LevelNumber(const PixelRect& R) const
    {
        const double Size = std::max(R.Width(), R.Height());
        int Level = 0;
        for (double Side = FSide; Size > 4 * Side && Level < MaxLevels - 1; Side *= 2)
            ++Level;
        return Level;
    }
    SizeLevel& LevelFor(const PixelRect& R, bool Make)
    {
        const int Number = LevelNumber(R);
        int& Index = FLevelOf[std::size_t(Number)];
        if (Index < 0 && Make) {
            Index = int(FLevels.size());
            FLevels.emplace_back(FCut, std::ldexp(FSide, Number));
        }
        return FLevels[std::size_t(Index)];
    }

    std::uint32_t Count() const { return std::uint32_t(FLabels.size() + FKeep.size()); }

    SizeLevel::Edges EdgesOf(std::size_t l, std::size_t a, std::size_t d) const
    {
        const Axes& x = FAxes[l];
        return {x.Left[a], x.Right[a], x.Top[d], x.Bottom[d]};
    }

    // Rectangle k: label k's marker below the labels' count, else kept
    // rectangle k - count; cut down to FCut, or none when it cannot meet a
    // box in the area (or its label is not usable).
    std::optional<PixelRect> Rect(std::uint32_t k) const
    {
        PixelRect R;
        if (k < FLabels.size()) {
            if (!Usable(FLabels[k]))
                return std::nullopt;
            R = MarkerOf(FLabels[k]);
        } else {
            R = FKeep[k - FLabels.size()];
        }
        if (!(R.Left < FReach.Right && R.Right > FReach.Left && R.Top < FReach.Bottom && R.Bottom > FReach.Top))
            return std::nullopt;
        return PixelRect{std::max(R.Left, FCut.Left), std::max(R.Top, FCut.Top), std::min(R.Right, FCut.Right),
                         std::min(R.Bottom, FCut.Bottom)};
    }

    std::span<const PointLabel> FLabels;
    std::span<const PixelRect> FKeep;
    PixelRect FReach;  // where a grown box may lie
    PixelRect FCut;    // the rectangles cut down to this
    double FSide;      // of the smallest level's cells
    std::array<int, MaxLevels> FLevelOf{};  // index into FLevels, or -1
    std::vector<SizeLevel> FLevels;
    // The prepared boxes' cells, a level each.
    struct Axes {
        std::array<int, 3> Left, Right, Top, Bottom;
    };
    std::vector<Axes> FAxes;
};

} // namespace

std::vector<std::optional<PixelRect>> PlacePointLabels(std::span<const PointLabel> Labels, const PixelRect& Area,
                                                       std::span<const PixelRect> Keep, double Gap)
{
    std::vector<std::optional<PixelRect>> Placed(Labels.size());
    for (const ShownLabel& Shown : PlacePointLabelsShown(Labels, Area, Keep, Gap))
        Placed[Shown.Index] = Shown.Box;
    return Placed;
}

std::vector<ShownLabel> PlacePointLabelsShown(std::span<const PointLabel> Labels, const PixelRect& Area,
                                              std::span<const PixelRect> Keep, double Gap)
{
    std::vector<ShownLabel> Placed;
    if (!Finite(Area) || !std::isfinite(Gap) || Gap < 0 || Area.Width() <= 0 || Area.Height() <= 0 ||
        !std::all_of(Keep.begin(), Keep.end(), [](const PixelRect& R) { return Finite(R); }))
        return Placed;
    if (std::none_of(Labels.begin(), Labels.end(), [](const PointLabel& L) { return L.Box.Width > 0; }))
        return Placed;

    // Buckets about the size of the largest marker.
    double Widest = 1;
    for (const PointLabel& Label : Labels)
        if (Usable(Label))
            Widest = std::max(Widest, 2 * Label.Reach);
    Obstacles Fixed(Labels, Keep, Area);
    PlacedBoxes Taken(Area, std::max(8.0, Widest));

    for (std::size_t i = 0; i < Labels.size(); ++i) {
        const PointLabel& L = Labels[i];
        const double w = L.Box.Width, h = L.Box.Height;
        if (!Usable(L) || !(w > 0) || !(h > 0))
            continue;
        const double Near = L.Reach + Gap;
        const double Right = L.Px + Near, Left = L.Px - Near - w, Above = L.Py - Near - h, Below = L.Py + Near;
        const double Across = L.Px - w / 2, Level = L.Py - h / 2;
        // Three places across and three down, and the edges of the grown
        // boxes there, whose cells are found once for the eight places.
        const std::array<double, 3> Xs = {Right, Left, Across}, Ys = {Level, Above, Below};
        std::array<double, 3> GrownLeft, GrownRight, GrownTop, GrownBottom;
        for (std::size_t k = 0; k < 3; ++k) {
            GrownLeft[k] = Xs[k] - LabelClearance;
            GrownRight[k] = Xs[k] + w + LabelClearance;
            GrownTop[k] = Ys[k] - LabelClearance;
            GrownBottom[k] = Ys[k] + h + LabelClearance;
        }
        Fixed.Prepare(GrownLeft, GrownRight, GrownTop, GrownBottom);
        const Obstacles::Own Marker = Fixed.OwnOf(i);
        // Right, left, above, below, then the corners (indices into Xs, Ys).
        static constexpr std::array<std::array<std::size_t, 2>, 8> Corners = {
            {{0, 0}, {1, 0}, {2, 1}, {2, 2}, {0, 1}, {1, 1}, {0, 2}, {1, 2}}};
        for (const auto& [a, d] : Corners) {
            const double x = Xs[a], y = Ys[d];
            const PixelRect Box{x, y, x + w, y + h};
            const PixelRect Grown{GrownLeft[a], GrownTop[d], GrownRight[a], GrownBottom[d]};
            // Cheapest first: in a crowd a marker surely meets the box; once
            // the plot is full a placed box does.
            if (Inside(Area, Box) && !Fixed.SurelyMeets(a, d, Marker) && !Taken.Meets(Grown) &&
                !Fixed.MeetsNear(Grown, a, d, Marker)) {
                Placed.push_back({i, Box});
                Taken.Add(Box);
                break;
            }
        }
    }
    return Placed;
}

} // namespace diagram
