#include "diagram/PointLabels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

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

// The rectangles placed so far, in square buckets over the area, so that a
// box is tested against its neighbours only.
class Buckets {
public:
    Buckets(const PixelRect& Area, double Side)
        : FArea(Area), FSide(Side), FColumns(Count(Area.Width(), Side)), FRows(Count(Area.Height(), Side)),
          FCells(std::size_t(FColumns) * std::size_t(FRows))
    {
    }

    // Adds R under the number Id (a rectangle beyond the area lands in the
    // buckets along its edge).
    void Add(const PixelRect& R, int Id)
    {
        FRects.push_back({R, Id});
        const int Index = int(FRects.size()) - 1;
        Visit(R, [&](std::vector<int>& Cell) { Cell.push_back(Index); });
    }

    // Whether R meets a rectangle other than those numbered Skip; stops at
    // the first it meets, which in a crowd of markers comes at once.
    bool Meets(const PixelRect& R, int Skip) const
    {
        for (int r = Row(R.Top); r <= Row(R.Bottom); ++r)
            for (int c = Column(R.Left); c <= Column(R.Right); ++c)
                for (const int i : FCells[std::size_t(r) * std::size_t(FColumns) + std::size_t(c)])
                    if (FRects[i].Id != Skip && Overlap(R, FRects[i].Rect))
                        return true;
        return false;
    }

private:
    struct Entry {
        PixelRect Rect;
        int Id;
    };

    static int Count(double Length, double Side) { return std::clamp(int(std::ceil(Length / Side)), 1, 4096); }

    int Column(double x) const { return std::clamp(int(std::floor((x - FArea.Left) / FSide)), 0, FColumns - 1); }
    int Row(double y) const { return std::clamp(int(std::floor((y - FArea.Top) / FSide)), 0, FRows - 1); }

    template <typename Self, typename Work>
    static void VisitIn(Self& This, const PixelRect& R, const Work& Do)
    {
        for (int r = This.Row(R.Top); r <= This.Row(R.Bottom); ++r)
            for (int c = This.Column(R.Left); c <= This.Column(R.Right); ++c)
                Do(This.FCells[std::size_t(r) * std::size_t(This.FColumns) + std::size_t(c)]);
    }
    template <typename Work>
    void Visit(const PixelRect& R, const Work& Do) { VisitIn(*this, R, Do); }
    template <typename Work>
    void Visit(const PixelRect& R, const Work& Do) const { VisitIn(*this, R, Do); }

    PixelRect FArea;
    double FSide;
    int FColumns;
    int FRows;
    std::vector<std::vector<int>> FCells;
    std::vector<Entry> FRects;
};

bool Usable(const PointLabel& Label)
{
    return std::isfinite(Label.Px) && std::isfinite(Label.Py) && std::isfinite(Label.Reach) &&
           std::isfinite(Label.Box.Width) && std::isfinite(Label.Box.Height) && Label.Reach >= 0;
}

} // namespace

std::vector<std::optional<PixelRect>> PlacePointLabels(std::span<const PointLabel> Labels, const PixelRect& Area,
                                                       std::span<const PixelRect> Keep, double Gap)
{
    std::vector<std::optional<PixelRect>> Placed(Labels.size());
    if (!Finite(Area) || !std::isfinite(Gap) || Gap < 0 || Area.Width() <= 0 || Area.Height() <= 0 ||
        !std::all_of(Keep.begin(), Keep.end(), [](const PixelRect& R) { return Finite(R); }))
        return Placed;

    // Buckets about the size of the largest marker, so that in a crowd a
    // bucket holds few markers and a box meets one of them at once.
    double Widest = 1;
    for (const PointLabel& Label : Labels)
        if (Usable(Label))
            Widest = std::max(Widest, 2 * Label.Reach);
    Buckets Taken(Area, std::max(8.0, Widest));
    // Numbers: label i's marker is i, every other rectangle -1.
    for (std::size_t i = 0; i < Labels.size(); ++i) {
        const PointLabel& L = Labels[i];
        if (Usable(L))
            Taken.Add({L.Px - L.Reach, L.Py - L.Reach, L.Px + L.Reach, L.Py + L.Reach}, int(i));
    }
    for (const PixelRect& R : Keep)
        Taken.Add(R, -1);

    for (std::size_t i = 0; i < Labels.size(); ++i) {
        const PointLabel& L = Labels[i];
        const double w = L.Box.Width, h = L.Box.Height;
        if (!Usable(L) || !(w > 0) || !(h > 0))
            continue;
        const double Near = L.Reach + Gap;
        const double Right = L.Px + Near, Left = L.Px - Near - w, Above = L.Py - Near - h, Below = L.Py + Near;
        const double Across = L.Px - w / 2, Level = L.Py - h / 2;
        const std::array<std::array<double, 2>, 8> Corners = {{{Right, Level},
                                                                {Left, Level},
                                                                {Across, Above},
                                                                {Across, Below},
                                                                {Right, Above},
                                                                {Left, Above},
                                                                {Right, Below},
                                                                {Left, Below}}};
        for (const auto& [x, y] : Corners) {
            const PixelRect Box{x, y, x + w, y + h};
            const PixelRect Grown{x - LabelClearance, y - LabelClearance, x + w + LabelClearance,
                                  y + h + LabelClearance};
            if (Inside(Area, Box) && !Taken.Meets(Grown, int(i))) {
                Placed[i] = Box;
                Taken.Add(Box, -1);
                break;
            }
        }
    }
    return Placed;
}

} // namespace diagram
