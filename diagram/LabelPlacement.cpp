#include "diagram/LabelPlacement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>

namespace diagram {

PixelRect ToPixelRect(const ChartLayout::Rect& Rect)
{
    return {double(Rect.Left), double(Rect.Top), double(Rect.Left) + Rect.Width, double(Rect.Top) + Rect.Height};
}

// Liang-Barsky clipping: the part of the segment's parameter range 0..1
// inside every slab.
bool SegmentMeetsRect(PixelPoint A, PixelPoint B, const PixelRect& R)
{
    if (std::max(A.X, B.X) < R.Left || std::min(A.X, B.X) > R.Right || std::max(A.Y, B.Y) < R.Top ||
        std::min(A.Y, B.Y) > R.Bottom)
        return false;  // the quick answer for most
    const double Dx = B.X - A.X, Dy = B.Y - A.Y;
    const double P[4] = {-Dx, Dx, -Dy, Dy};
    const double Q[4] = {A.X - R.Left, R.Right - A.X, A.Y - R.Top, R.Bottom - A.Y};
    double Enter = 0, Leave = 1;
    for (int i = 0; i < 4; ++i) {
        if (P[i] == 0) {
            if (Q[i] < 0)
                return false;  // parallel to this slab and outside it
            continue;
        }
        const double T = Q[i] / P[i];
        if (P[i] < 0)
            Enter = std::max(Enter, T);
        else
            Leave = std::min(Leave, T);
    }
    return Enter <= Leave;
}

// The sides of C and D from the line AB decide, and of A and B from CD.
bool SegmentsCross(PixelPoint A, PixelPoint B, PixelPoint C, PixelPoint D)
{
    if (std::max(A.X, B.X) < std::min(C.X, D.X) || std::max(C.X, D.X) < std::min(A.X, B.X) ||
        std::max(A.Y, B.Y) < std::min(C.Y, D.Y) || std::max(C.Y, D.Y) < std::min(A.Y, B.Y))
        return false;
    const auto Cross = [](PixelPoint O, PixelPoint P, PixelPoint Q) {
        return (P.X - O.X) * (Q.Y - O.Y) - (P.Y - O.Y) * (Q.X - O.X);
    };
    const double C1 = Cross(A, B, C), C2 = Cross(A, B, D), C3 = Cross(C, D, A), C4 = Cross(C, D, B);
    return ((C1 > 0 && C2 < 0) || (C1 < 0 && C2 > 0)) && ((C3 > 0 && C4 < 0) || (C3 < 0 && C4 > 0));
}

namespace {

bool Finite(double Value)
{
    return std::isfinite(Value);
}

bool Finite(const PixelRect& R)
{
    return Finite(R.Left) && Finite(R.Top) && Finite(R.Right) && Finite(R.Bottom);
}

PixelRect Union(const PixelRect& R, PixelPoint A, PixelPoint B)
{
    return {std::min({R.Left, A.X, B.X}), std::min({R.Top, A.Y, B.Y}), std::max({R.Right, A.X, B.X}),
            std::max({R.Bottom, A.Y, B.Y})};
}

bool Contains(const PixelRect& Outer, const PixelRect& Inner)
{
    return Inner.Left >= Outer.Left && Inner.Right <= Outer.Right && Inner.Top >= Outer.Top &&
           Inner.Bottom <= Outer.Bottom;
}

bool Contains(const PixelRect& R, PixelPoint P)
{
    return P.X >= R.Left && P.X <= R.Right && P.Y >= R.Top && P.Y <= R.Bottom;
}

// A square grid over the area, so that a box is tested only against the
// outline segments and labels near it.
class Grid {
public:
    static constexpr int MaxCells = 32;  // along the longer side

    explicit Grid(const PixelRect& Region) : FRegion(Region)
    {
        FCell = std::max(1.0, std::max(Region.Width(), Region.Height()) / MaxCells);
        FPerCell = 1 / FCell;
        FColumns = std::clamp(int(std::ceil(Region.Width() / FCell)), 1, MaxCells + 1);
        FRows = std::clamp(int(std::ceil(Region.Height() / FCell)), 1, MaxCells + 1);
    }

    int CellCount() const { return FColumns * FRows; }

    // The cells a rectangle touches, as column and row ranges; false when it
    // lies outside the grid.
    bool Cells(const PixelRect& R, int& C0, int& C1, int& R0, int& R1) const
    {
        if (R.Right < FRegion.Left || R.Left > FRegion.Right || R.Bottom < FRegion.Top || R.Top > FRegion.Bottom)
            return false;
        C0 = Index(R.Left - FRegion.Left, FColumns);
        C1 = Index(R.Right - FRegion.Left, FColumns);
        R0 = Index(R.Top - FRegion.Top, FRows);
        R1 = Index(R.Bottom - FRegion.Top, FRows);
        return true;
    }

    int Column(double X) const { return Index(X - FRegion.Left, FColumns); }
    int Row(double Y) const { return Index(Y - FRegion.Top, FRows); }
    int Columns() const { return FColumns; }
    const PixelRect& Region() const { return FRegion; }

    std::size_t CellIndex(int Column, int Row) const
    {
        return std::size_t(Row) * std::size_t(FColumns) + std::size_t(Column);
    }

    template <typename Visit>
    void ForEachCell(const PixelRect& R, Visit&& Do) const
    {
        int C0, C1, R0, R1;
        if (!Cells(R, C0, C1, R0, R1))
            return;
        for (int Row = R0; Row <= R1; ++Row)
            for (int Column = C0; Column <= C1; ++Column)
                Do(CellIndex(Column, Row));
    }

private:
    // Truncation is the floor here, the value being clamped to 0 first (and
    // floor is a call into the maths library on baseline x86-64).
    int Index(double Offset, int Count) const
    {
        return int(std::clamp(Offset * FPerCell, 0.0, double(Count - 1)));
    }

    PixelRect FRegion;
    double FCell = 1;
    double FPerCell = 1;
    int FColumns = 1;
    int FRows = 1;
};

// One place to try: the outward normal turned by one of the turns, and the
// tick's length.
struct Candidate {
    int Turn;  // index into Turns
    double Length;
    double Cost;
    int Shift = 0;  // the box moved across the tick's line to either side (-1, 1), its edge at the tick's end
};

struct Turn {
    double Cos;
    double Sin;
};

// Steps of half a tick beyond the first tick: outward, outward in the
// thorough search (a second row of labels stands a text's height farther
// out), and inward there.
constexpr int Slides = 6;
constexpr int ThoroughSlides = 10;
constexpr int InwardSlides = 8;
constexpr double TurnDegrees[] = {0, 10, 20, 30, 45, 60};
constexpr int TurnCount = 2 * int(std::size(TurnDegrees)) - 1;  // 0, then each to either side

std::array<Turn, TurnCount> Turns()
{
    std::array<Turn, TurnCount> List{};
    for (int k = 0; k < TurnCount; ++k) {
        const double Angle = TurnDegrees[(k + 1) / 2] * std::numbers::pi / 180;
        List[std::size_t(k)] = {std::cos(Angle), k % 2 == 1 ? std::sin(Angle) : -std::sin(Angle)};
    }
    return List;
}

// The candidates in the order of their cost: half a point per step slid,
// a point per Degrees turned and, with Shifts, a point and a half for the
// box moved to either side of its tick.
std::vector<Candidate> Candidates(double Tick, int Steps, double Degrees, bool Shifts)
{
    const double Step = std::max(Tick / 2, 1.0);
    std::vector<Candidate> List;
    for (int j = 0; j <= Steps; ++j)
        for (int k = 0; k < TurnCount; ++k)
            for (const int Shift : {0, -1, 1})
                if (Shift == 0 || Shifts)
                    List.push_back({k, Tick + j * Step,
                                    0.5 * j + TurnDegrees[(k + 1) / 2] / Degrees + (Shift != 0 ? 1.0 : 0.0),
                                    Shift});
    std::stable_sort(List.begin(), List.end(),
                     [](const Candidate& A, const Candidate& B) { return A.Cost < B.Cost; });
    return List;
}

// First and last, then the middle of each gap between placed labels,
// breadth first.
std::vector<std::size_t> PriorityOrder(std::size_t Count)
{
    std::vector<std::size_t> Order;
    if (Count == 0)
        return Order;
    Order.reserve(Count);
    Order.push_back(0);
    if (Count == 1)
        return Order;
    Order.push_back(Count - 1);
    struct Gap {
        std::size_t First, Last;
    };
    std::vector<Gap> Gaps{{0, Count - 1}};
    for (std::size_t Next = 0; Next < Gaps.size(); ++Next) {
        const Gap G = Gaps[Next];
        if (G.Last - G.First < 2)
            continue;
        const std::size_t Middle = G.First + (G.Last - G.First) / 2;
        Order.push_back(Middle);
        Gaps.push_back({G.First, Middle});
        Gaps.push_back({Middle, G.Last});
    }
    return Order;
}

// The labels placed so far and the outline, with the tests of a place.
class Placer {
public:
    Placer(std::span<const PixelPoint> Outline, std::span<const PixelSegment> Lines, double Reach,
           const PixelRect& Area, std::span<const PixelRect> Keep, std::size_t LabelCount)
        : FOutlineCount(Outline.size()), FReach(Reach), FArea(Area), FKeep(Keep),
          FGrid(Grow(Area, LabelClearance + Reach + 1)), FPlacedHead(std::size_t(FGrid.CellCount()), NoLink),
          FPlacedStamp(LabelCount, 0)
    {
        // The outline's segments, then the lines', by cell, packed:
        // FSegmentStart[c] .. FSegmentStart[c + 1] index FSegments. An
        // outline segment that leaves the grid also goes into FOutside, for
        // the inside test's ray.
        const std::size_t Count = Outline.size() + Lines.size();
        struct Span {
            int C0, C1, R0, R1;
        };
        std::vector<Span> Spans(Count, Span{0, -1, 0, -1});
        FSegmentStart.assign(std::size_t(FGrid.CellCount()) + 1, 0);
        const PixelRect& Region = FGrid.Region();
        FEdges.resize(Count);
        for (std::size_t i = 0; i < Count; ++i) {
            const bool OfOutline = i < FOutlineCount;
            const PixelPoint A = OfOutline ? Outline[i] : Lines[i - FOutlineCount].A;
            const PixelPoint B = OfOutline ? Outline[i + 1 < FOutlineCount ? i + 1 : 0] : Lines[i - FOutlineCount].B;
            FEdges[i] = {A, B};
            const PixelRect Bounds{std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y)};
            if (OfOutline && !Contains(Region, Bounds))
                FOutside.push_back(std::uint32_t(i));
            Span& S = Spans[i];
            if (!FGrid.Cells(Bounds, S.C0, S.C1, S.R0, S.R1))
                continue;
            for (int Row = S.R0; Row <= S.R1; ++Row)
                for (int Column = S.C0; Column <= S.C1; ++Column)
                    ++FSegmentStart[FGrid.CellIndex(Column, Row) + 1];
        }
        for (std::size_t c = 1; c < FSegmentStart.size(); ++c)
            FSegmentStart[c] += FSegmentStart[c - 1];
        FSegments.resize(FSegmentStart.back());
        std::vector<std::uint32_t> Fill(FSegmentStart.begin(), FSegmentStart.end() - 1);
        for (std::size_t i = 0; i < Count; ++i) {
            const Span& S = Spans[i];
            for (int Row = S.R0; Row <= S.R1; ++Row)
                for (int Column = S.C0; Column <= S.C1; ++Column)
                    FSegments[Fill[FGrid.CellIndex(Column, Row)]++] = std::uint32_t(i);
        }
        FSegmentStamp.assign(Count, 0);
        FShown.reserve(LabelCount);
    }

    // Whether Box with the tick from Anchor to TickEnd, for the label of
    // direction Direction (unit), is free, outside the outline or (Inward)
    // inside it.
    bool Free(const PixelRect& Box, PixelPoint Anchor, PixelPoint TickEnd, PixelPoint Direction, bool Inward)
    {
        if (!Contains(FArea, Box))
            return false;
        Trial T;
        T.Grown = Grow(Box, LabelClearance);
        T.Reached = Grow(T.Grown, FReach);
        const PixelPoint Centre{(Box.Left + Box.Right) / 2, (Box.Top + Box.Bottom) / 2};
        T.Centre = Centre;
        // The tries of one label mostly fail on the same few labels or
        // segment: those go first, the cheapest test first.
        for (const std::uint32_t Recent : FRecentLabels)
            if (Recent < FShown.size() && Overlap(T.Grown, FShown[Recent].Box))
                return false;
        T.Anchor = Anchor;
        T.TickEnd = TickEnd;
        const double Dx = TickEnd.X - Anchor.X, Dy = TickEnd.Y - Anchor.Y;
        const double TickLength = std::sqrt(Dx * Dx + Dy * Dy);
        T.HasTick = TickLength > 0;
        for (const PixelRect& Obstacle : FKeep)
            if (Overlap(T.Grown, Obstacle) ||
                (T.HasTick && SegmentMeetsRect(Anchor, TickEnd, Grow(Obstacle, LabelClearance))))
                return false;
        // The tick leaves the outline at the anchor: it is tested from its
        // first pixel on.
        const double Skip = std::min(1.0, TickLength / 2);
        T.TickStart = {Anchor.X + Direction.X * Skip, Anchor.Y + Direction.Y * Skip};
        T.TestTick = T.HasTick && TickLength > Skip;

        for (const std::uint32_t Recent : FRecentLabels)
            if (Recent < FShown.size() && BlocksLabel(T, FShown[Recent]))
                return false;
        if (FLastSegment < FEdges.size() && BlocksSegment(T, FLastSegment))
            return false;

        const PixelRect Near = Union(T.Reached, Anchor, Centre);
        int C0, C1, R0, R1;
        if (FGrid.Cells(Near, C0, C1, R0, R1)) {
            ++FStamp;
            for (int Row = R0; Row <= R1; ++Row)
                for (int Column = C0; Column <= C1; ++Column)
                    for (std::uint32_t Link = FPlacedHead[FGrid.CellIndex(Column, Row)]; Link != NoLink;
                         Link = FPlacedLinks[Link].Next) {
                        const std::uint32_t Other = FPlacedLinks[Link].Label;
                        if (FPlacedStamp[Other] == FStamp)
                            continue;
                        FPlacedStamp[Other] = FStamp;
                        if (BlocksLabel(T, FShown[Other])) {
                            std::copy_backward(FRecentLabels.begin(), FRecentLabels.end() - 1, FRecentLabels.end());
                            FRecentLabels[0] = Other;
                            return false;
                        }
                    }
            for (int Row = R0; Row <= R1; ++Row)
                for (int Column = C0; Column <= C1; ++Column) {
                    const std::size_t Cell = FGrid.CellIndex(Column, Row);
                    for (std::uint32_t k = FSegmentStart[Cell]; k < FSegmentStart[Cell + 1]; ++k) {
                        const std::uint32_t i = FSegments[k];
                        if (FSegmentStamp[i] == FStamp)
                            continue;
                        FSegmentStamp[i] = FStamp;
                        if (BlocksSegment(T, i)) {
                            FLastSegment = i;
                            return false;
                        }
                    }
                }
        }
        // Clear of the outline, the box lies wholly inside or wholly outside it.
        return Inside(Centre) == Inward;
    }

    // Takes back every label added, keeping the outline and lines.
    void Clear()
    {
        std::fill(FPlacedHead.begin(), FPlacedHead.end(), NoLink);
        FPlacedLinks.clear();
        FShown.clear();
        FRecentLabels.fill(UINT32_MAX);
    }

    void Add(const PixelRect& Box, PixelPoint Anchor, PixelPoint TickEnd)
    {
        const bool HasTick = TickEnd.X != Anchor.X || TickEnd.Y != Anchor.Y;
        const auto Index = std::uint32_t(FShown.size());
        const PixelPoint Centre{(Box.Left + Box.Right) / 2, (Box.Top + Box.Bottom) / 2};
        FShown.push_back({Box, Anchor, TickEnd, Centre, HasTick});
        FGrid.ForEachCell(Union(Box, Anchor, Centre), [&](std::size_t Cell) {
            FPlacedLinks.push_back({Index, FPlacedHead[Cell]});
            FPlacedHead[Cell] = std::uint32_t(FPlacedLinks.size() - 1);
        });
    }

private:
    // A place being tried: the box grown by the clearance, and the tick.
    struct Trial {
        PixelRect Grown;
        PixelRect Reached;  // grown by the lines' reach too
        PixelPoint Anchor;
        PixelPoint Centre;  // the box's
        PixelPoint TickStart;  // the tick from its first pixel
        PixelPoint TickEnd;
        bool HasTick;
        bool TestTick;  // against the outline
    };

    struct Shown;
    static bool BlocksLabel(const Trial& T, const Shown& S)
    {
        return Overlap(T.Grown, S.Box) || (S.HasTick && SegmentMeetsRect(S.Anchor, S.TickEnd, T.Grown)) ||
               (T.HasTick && SegmentMeetsRect(T.Anchor, T.TickEnd, Grow(S.Box, LabelClearance))) ||
               (T.HasTick && S.HasTick && SegmentsCross(T.Anchor, T.TickEnd, S.Anchor, S.TickEnd)) ||
               SegmentsCross(T.Anchor, T.Centre, S.Anchor, S.Centre);
    }

    // Whether P lies inside the closed outline, by the even-odd rule along
    // the ray to its right: the segments it meets lie in the cells of its
    // row from its own on, or leave the grid.
    bool Inside(PixelPoint P)
    {
        ++FStamp;
        bool In = false;
        const auto Crossing = [&](std::uint32_t i) {
            if (FSegmentStamp[i] == FStamp)
                return;
            FSegmentStamp[i] = FStamp;
            if (i >= FOutlineCount)
                return;
            const PixelPoint A = FEdges[i].A, B = FEdges[i].B;
            if ((A.Y > P.Y) != (B.Y > P.Y) && P.X < (B.X - A.X) * (P.Y - A.Y) / (B.Y - A.Y) + A.X)
                In = !In;
        };
        const int Row = FGrid.Row(P.Y);
        for (int Column = FGrid.Column(P.X); Column < FGrid.Columns(); ++Column) {
            const std::size_t Cell = FGrid.CellIndex(Column, Row);
            for (std::uint32_t k = FSegmentStart[Cell]; k < FSegmentStart[Cell + 1]; ++k)
                Crossing(FSegments[k]);
        }
        for (const std::uint32_t i : FOutside)
            Crossing(i);
        return In;
    }

    bool BlocksSegment(const Trial& T, std::size_t i) const
    {
        const PixelPoint A = FEdges[i].A, B = FEdges[i].B;
        return SegmentMeetsRect(A, B, T.Reached) || (T.TestTick && SegmentsCross(T.TickStart, T.TickEnd, A, B));
    }

    struct Shown {
        PixelRect Box;
        PixelPoint Anchor;
        PixelPoint TickEnd;
        PixelPoint Centre;
        bool HasTick;
    };

    struct Edge {
        PixelPoint A, B;
    };
    // The outline's segments, the last closing it, then the lines'.
    std::vector<Edge> FEdges;
    std::size_t FOutlineCount;
    double FReach;
    PixelRect FArea;
    std::span<const PixelRect> FKeep;
    Grid FGrid;
    std::vector<std::uint32_t> FSegmentStart;
    std::vector<std::uint32_t> FSegments;
    std::vector<std::uint32_t> FOutside;  // segments not wholly inside the grid
    // The shown labels by cell: a list from FPlacedHead[cell] through
    // FPlacedLinks.
    static constexpr std::uint32_t NoLink = UINT32_MAX;
    struct CellLink {
        std::uint32_t Label;
        std::uint32_t Next;
    };
    std::vector<std::uint32_t> FPlacedHead;
    std::vector<CellLink> FPlacedLinks;
    std::vector<Shown> FShown;
    std::vector<std::uint32_t> FPlacedStamp;
    std::vector<std::uint32_t> FSegmentStamp;
    std::uint32_t FStamp = 0;
    // What last blocked a place, latest first (none: past the end).
    std::array<std::uint32_t, 4> FRecentLabels{UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
    std::size_t FLastSegment = std::size_t(-1);
};

// Where a ray from P along unit direction D enters the box (P outside it).
double EntryDistance(PixelPoint P, PixelPoint D, const PixelRect& Box)
{
    double Enter = 0;
    if (D.X != 0)
        Enter = std::max(Enter, std::min((Box.Left - P.X) / D.X, (Box.Right - P.X) / D.X));
    if (D.Y != 0)
        Enter = std::max(Enter, std::min((Box.Top - P.Y) / D.Y, (Box.Bottom - P.Y) / D.Y));
    return Enter;
}

} // namespace

std::vector<PlacedLabel> PlaceLocusLabels(std::span<const LocusLabel> Labels, std::span<const PixelPoint> Outline,
                                          const PixelRect& Area, std::span<const PixelRect> Keep, double Tick,
                                          double Gap, const LocusLabelRoom& Room)
{
    const std::span<const PixelSegment> Lines = Room.Lines;
    const double Reach = Room.Reach;
    std::vector<PlacedLabel> Placed(Labels.size());
    if (!Finite(Area) || !(Area.Width() > 0) || !(Area.Height() > 0) || !Finite(Tick) || !Finite(Gap) || Tick < 0 ||
        Gap < 0 || !Finite(Reach) || Reach < 0)
        return Placed;
    for (const PixelPoint& P : Outline)
        if (!Finite(P.X) || !Finite(P.Y))
            return Placed;
    for (const PixelSegment& S : Lines)
        if (!Finite(S.A.X) || !Finite(S.A.Y) || !Finite(S.B.X) || !Finite(S.B.Y))
            return Placed;
    for (const PixelRect& R : Keep)
        if (!Finite(R))
            return Placed;

    // Thorough, a turn costs more: labels along a flat stretch then stand
    // in two rows, short and long ticks in turn, rather than lean into one
    // another's room.
    const double TurnCost = Room.Thorough ? 3 : 30;
    const std::vector<Candidate> Outward =
        Candidates(Tick, Room.Thorough ? ThoroughSlides : Slides, TurnCost, Room.Thorough);
    const std::vector<Candidate> Inward = Candidates(Tick, InwardSlides, TurnCost, Room.Thorough);
    double Longest = 0;
    for (const Candidate& C : Outward)
        Longest = std::max(Longest, C.Length);
    const std::array<Turn, TurnCount> Rotations = Turns();

    // Each label's candidate boxes outward and inward, worked out once: the
    // thorough search tries them again and again.
    std::vector<std::array<std::vector<PixelRect>, 2>> Memo(Labels.size());

    // Places label i with Free: the first free place after Skip free ones.
    const auto PlaceOne = [&](std::size_t i, Placer& Free, int Skip) -> bool {
        const LocusLabel& L = Labels[i];
        const double W = L.Box.Width, H = L.Box.Height;
        const double Norm = std::hypot(L.Nx, L.Ny);
        const PixelPoint P{L.Px, L.Py};
        const PixelPoint N{L.Nx / Norm, L.Ny / Norm};
        const std::vector<Candidate>* Tries = &Outward;

        // Each turn's direction from normal M; the box of a candidate: its
        // edge Gap beyond the tick's end along the tick's line.
        std::array<PixelPoint, TurnCount> Directions;
        std::vector<PixelRect>* Boxes = nullptr;
        const auto Aim = [&](PixelPoint M, const std::vector<Candidate>& List) {
            Tries = &List;
            Boxes = &Memo[i][&List == &Outward ? 0 : 1];
            for (std::size_t k = 0; k < std::size_t(TurnCount); ++k)
                Directions[k] = {M.X * Rotations[k].Cos - M.Y * Rotations[k].Sin,
                                 M.X * Rotations[k].Sin + M.Y * Rotations[k].Cos};
        };
        const double Infinite = std::numeric_limits<double>::infinity();
        const auto BoxOf = [&](const Candidate& C) {
            const PixelPoint U = Directions[std::size_t(C.Turn)];
            // How far the box's centre lies beyond the point where U's line
            // enters the box.
            const double HalfExtent =
                std::min(U.X != 0 ? W / 2 / std::abs(U.X) : Infinite, U.Y != 0 ? H / 2 / std::abs(U.Y) : Infinite);
            const double Centre = C.Length + Gap + HalfExtent;
            double Cx = P.X + U.X * Centre, Cy = P.Y + U.Y * Centre;
            if (C.Shift != 0) {
                // Across the line until the tick's end lies near the box's
                // corner, then back toward the tick until the box is Gap from
                // its end.
                const PixelPoint T{-U.Y, U.X};
                const double Across = std::min(T.X != 0 ? W / 2 / std::abs(T.X) : Infinite,
                                               T.Y != 0 ? H / 2 / std::abs(T.Y) : Infinite);
                const double By = C.Shift * std::max(0.0, Across - 2 * LabelClearance);
                const PixelPoint End{P.X + U.X * C.Length, P.Y + U.Y * C.Length};
                const auto Near = [&](double Along) {
                    const double Bx = End.X + U.X * Along + T.X * By, Bm = End.Y + U.Y * Along + T.Y * By;
                    const double Dx = std::max({Bx - W / 2 - End.X, 0.0, End.X - Bx - W / 2});
                    const double Dy = std::max({Bm - H / 2 - End.Y, 0.0, End.Y - Bm - H / 2});
                    return Dx * Dx + Dy * Dy < Gap * Gap;
                };
                double Low = 0, High = Gap + W + H;
                for (int k = 0; k < 30; ++k)
                    (Near((Low + High) / 2) ? Low : High) = (Low + High) / 2;
                Cx = End.X + U.X * High + T.X * By;
                Cy = End.Y + U.Y * High + T.Y * By;
            }
            return PixelRect{Cx - W / 2, Cy - H / 2, Cx + W / 2, Cy + H / 2};
        };
        const auto BoxAt = [&](std::size_t c) -> const PixelRect& {
            if (Boxes->empty())
                for (const Candidate& C : *Tries)
                    Boxes->push_back(BoxOf(C));
            return (*Boxes)[c];
        };
        // Takes a free place unless it is one to skip.
        const auto Take = [&](const PixelRect& Box, PixelPoint TickEnd, bool Inside) {
            if (Skip-- > 0)
                return false;
            Free.Add(Box, P, TickEnd);
            Placed[i] = {true, TickEnd.X, TickEnd.Y, Box.Left, Box.Top, Inside};
            return true;
        };
        // The candidates' boxes that lie in the area, in turn.
        const auto TryBoxes = [&](bool Inside) {
            for (std::size_t c = 0; c < Tries->size(); ++c) {
                const Candidate& C = (*Tries)[c];
                const PixelPoint U = Directions[std::size_t(C.Turn)];
                const PixelPoint TickEnd{P.X + U.X * C.Length, P.Y + U.Y * C.Length};
                const PixelRect& Box = BoxAt(c);
                if (Contains(Area, Box) && Free.Free(Box, P, TickEnd, U, Inside) && Take(Box, TickEnd, Inside))
                    return true;
            }
            return false;
        };

        Aim(N, Outward);
        if (TryBoxes(false))
            return true;
        // The boxes that stuck out of the area, moved into it.
        for (std::size_t c = 0; c < Tries->size(); ++c) {
            const PixelRect& Out = BoxAt(c);
            if (Contains(Area, Out))
                continue;
            const double Left = std::clamp(Out.Left, Area.Left, Area.Right - W);
            const double Top = std::clamp(Out.Top, Area.Top, Area.Bottom - H);
            const PixelRect Box{Left, Top, Left + W, Top + H};
            const double Dx = (Left + W / 2) - P.X, Dy = (Top + H / 2) - P.Y;
            if (Contains(Box, P) || Dx * N.X + Dy * N.Y <= 0)
                continue;
            const double Distance = std::sqrt(Dx * Dx + Dy * Dy);
            const PixelPoint D{Dx / Distance, Dy / Distance};
            const double Length = std::max(0.0, EntryDistance(P, D, Box) - Gap);
            if (Length > Longest)
                continue;
            const PixelPoint TickEnd{P.X + D.X * Length, P.Y + D.Y * Length};
            if (Free.Free(Box, P, TickEnd, D, false) && Take(Box, TickEnd, false))
                return true;
        }
        if (!Room.Thorough)
            return false;
        Aim({-N.X, -N.Y}, Inward);
        return TryBoxes(true);
    };

    // The labels that can be shown at all.
    const auto IsUsable = [&](std::size_t i) {
        const LocusLabel& L = Labels[i];
        const double W = L.Box.Width, H = L.Box.Height, Norm = std::hypot(L.Nx, L.Ny);
        return Finite(L.Px) && Finite(L.Py) && Finite(Norm) && Norm > 0 && Finite(W) && Finite(H) && W > 0 &&
               H > 0 && W <= Area.Width() && H <= Area.Height() && Contains(Area, PixelPoint{L.Px, L.Py});
    };
    if (!Room.Thorough) {
        Placer Free(Outline, Lines, Reach, Area, Keep, Labels.size());
        for (const std::size_t i : PriorityOrder(Labels.size()))
            if (IsUsable(i))
                PlaceOne(i, Free, 0);
        return Placed;
    }
    // The labels with a place at all, among the lines and kept boxes alone:
    // one that has none is not worth moving the others for.
    std::vector<std::size_t> Usable;
    Placer Free(Outline, Lines, Reach, Area, Keep, Labels.size());
    for (std::size_t i = 0; i < Labels.size(); ++i) {
        Free.Clear();
        if (IsUsable(i) && PlaceOne(i, Free, 0))
            Usable.push_back(i);
    }
    std::fill(Placed.begin(), Placed.end(), PlacedLabel{});

    // In order along the locus; when a label finds no place, the one before
    // it (then the one before that) takes its next free place instead and
    // the labels after it are placed again, a bounded number of times. The
    // attempt that shows the most labels wins, the earliest of equals.
    constexpr int MaxSkip = 8, MaxAttempts = 32;
    constexpr std::size_t Depth = 3;
    std::vector<int> Skips(Usable.size(), 0);
    std::vector<PlacedLabel> Best;
    std::size_t BestShown = 0, From = 0;
    for (int Attempt = 0; Attempt < MaxAttempts; ++Attempt) {
        // The places before From stand; the rest are found again.
        Free.Clear();
        for (std::size_t k = 0; k < From; ++k)
            if (const PlacedLabel& Kept = Placed[Usable[k]]; Kept.Shown) {
                const LabelBox& Box = Labels[Usable[k]].Box;
                Free.Add({Kept.Left, Kept.Top, Kept.Left + Box.Width, Kept.Top + Box.Height},
                         {Labels[Usable[k]].Px, Labels[Usable[k]].Py}, {Kept.TickX1, Kept.TickY1});
            }
        for (std::size_t k = From; k < Usable.size(); ++k) {
            Placed[Usable[k]] = {};
            PlaceOne(Usable[k], Free, Skips[k]);
        }
        std::size_t Shown = 0, Failed = Usable.size();
        for (std::size_t k = 0; k < Usable.size(); ++k) {
            if (Placed[Usable[k]].Shown)
                ++Shown;
            else if (Failed == Usable.size())
                Failed = k;
        }
        if (Shown > BestShown || Attempt == 0) {
            Best = Placed;
            BestShown = Shown;
        }
        if (Failed == Usable.size())
            break;
        // The next choice for the labels just before the first that failed,
        // as an odometer over the Depth before it.
        std::size_t k = Failed;
        bool Moved = false;
        while (k > 0 && Failed - k < Depth && !Moved) {
            --k;
            if (++Skips[k] <= MaxSkip)
                Moved = true;
            else
                Skips[k] = 0;
        }
        if (!Moved)
            break;
        std::fill(Skips.begin() + std::ptrdiff_t(k) + 1, Skips.end(), 0);
        From = k;
    }
    Placed = std::move(Best);
    return Placed;
}

} // namespace diagram
