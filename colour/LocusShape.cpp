#include "colour/LocusShape.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t PlaneCount = 3;

// Whether the edge from a to b has exactly one end above the row at v.
bool Straddles(PlanePoint a, PlanePoint b, double v) noexcept
{
    return (a.v > v) != (b.v > v);
}

// Whether p lies within OnLocusTolerance of the segment from a to b.
bool NearSegment(PlanePoint p, PlanePoint a, PlanePoint b) noexcept
{
    if (p.h < std::min(a.h, b.h) - OnLocusTolerance || p.h > std::max(a.h, b.h) + OnLocusTolerance ||
        p.v < std::min(a.v, b.v) - OnLocusTolerance || p.v > std::max(a.v, b.v) + OnLocusTolerance)
        return false;
    const double ex = b.h - a.h, ey = b.v - a.v;
    const double px = p.h - a.h, py = p.v - a.v;
    const double Length2 = ex * ex + ey * ey;
    double s = Length2 > 0.0 ? (px * ex + py * ey) / Length2 : 0.0;
    s = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
    return std::hypot(px - s * ex, py - s * ey) <= OnLocusTolerance;
}

} // namespace

LocusShape::LocusShape(ObserverId Observer)
{
    const std::vector<Chromaticity>& Locus = SpectralLocus(Observer);
    for (std::size_t p = 0; p < PlaneCount; ++p) {
        FOutline[p].reserve(Locus.size());
        for (const Chromaticity& c : Locus)
            FOutline[p].push_back(ToPlane(static_cast<PlaneId>(p), c));
    }
}

const LocusShape& LocusShape::Of(ObserverId Observer)
{
    // Each observer's shape is made when it is first asked for.
    switch (Observer) {
    case ObserverId::CIE1931_2: {
        static const LocusShape Shape(ObserverId::CIE1931_2);
        return Shape;
    }
    case ObserverId::CIE1964_10: {
        static const LocusShape Shape(ObserverId::CIE1964_10);
        return Shape;
    }
    case ObserverId::CIE2012_2: {
        static const LocusShape Shape(ObserverId::CIE2012_2);
        return Shape;
    }
    case ObserverId::CIE2012_10:
        break;
    }
    DescribeObserver(Observer);  // asserts that the observer is one of the four
    static const LocusShape Shape(ObserverId::CIE2012_10);
    return Shape;
}

bool LocusShape::Contains(Chromaticity Point) const noexcept
{
    const std::vector<PlanePoint>& P = Outline(PlaneId::XY);
    const PlanePoint q{Point.x, Point.y};
    const std::size_t n = P.size();
    bool Inside = false;
    for (std::size_t i = 0; i < n; ++i) {
        const PlanePoint a = P[i], b = P[i + 1 < n ? i + 1 : 0];
        if (Straddles(a, b, q.v) && q.h < CrossingAt(a, b, q.v))
            Inside = !Inside;
    }
    if (Inside)
        return true;
    for (std::size_t i = 0; i < n; ++i)
        if (NearSegment(q, P[i], P[i + 1 < n ? i + 1 : 0]))
            return true;
    return false;
}

std::span<const LocusShape::Run> LocusShape::Row(PlaneId Plane, double v, std::span<const double> Hs,
                                                 RowScratch& Scratch) const
{
    const std::vector<PlanePoint>& P = Outline(Plane);
    const std::size_t n = P.size();
    const double* const First = Hs.data();
    const double* const Last = First + Hs.size();
    Scratch.Crossings.clear();
    Scratch.Spans.clear();
    Scratch.Near.clear();
    Scratch.Runs.clear();

    // The crossings of the row with the edges, as Contains counts them, and
    // the centres within NearBand of each edge: within NearBand of the
    // edge's box and, unless the edge runs along the row, within
    // NearBand * (|dh| + |dv|) / |dv| (at least NearBand over the sine of
    // the edge's slope) of where its line meets the row.
    for (std::size_t i = 0; i < n; ++i) {
        const PlanePoint a = P[i], b = P[i + 1 < n ? i + 1 : 0];
        if (Straddles(a, b, v))
            Scratch.Crossings.push_back(CrossingAt(a, b, v));
        if (!(v >= std::min(a.v, b.v) - NearBand && v <= std::max(a.v, b.v) + NearBand))
            continue;
        double From = std::min(a.h, b.h) - NearBand, To = std::max(a.h, b.h) + NearBand;
        const double dh = b.h - a.h, dv = b.v - a.v;
        if (dv != 0.0) {
            const double Across = a.h + (v - a.v) * dh / dv;
            const double Reach = NearBand * (std::fabs(dh) + std::fabs(dv)) / std::fabs(dv);
            if (std::isfinite(Across) && std::isfinite(Reach)) {
                From = std::max(From, Across - Reach);
                To = std::min(To, Across + Reach);
            }
        }
        if (!(From <= To))
            continue;
        const double* const Begin = std::lower_bound(First, Last, From);
        const double* const End = std::upper_bound(Begin, Last, To);
        if (Begin != End)
            Scratch.Near.push_back({std::size_t(Begin - First), std::size_t(End - First)});
    }

    // Even-odd: the centres from an even-numbered crossing up to the next.
    std::sort(Scratch.Crossings.begin(), Scratch.Crossings.end());
    for (std::size_t k = 0; k + 1 < Scratch.Crossings.size(); k += 2) {
        const double* const Begin = std::lower_bound(First, Last, Scratch.Crossings[k]);
        const double* const End = std::lower_bound(Begin, Last, Scratch.Crossings[k + 1]);
        if (Begin != End)
            Scratch.Spans.push_back({std::size_t(Begin - First), std::size_t(End - First)});
    }

    // The near centres as disjoint ranges, in order.
    std::vector<Run>& Near = Scratch.Near;
    std::sort(Near.begin(), Near.end(), [](const Run& l, const Run& r) { return l.Begin < r.Begin; });
    std::size_t Merged = 0;
    for (std::size_t k = 0; k < Near.size(); ++k) {
        if (Merged > 0 && Near[k].Begin <= Near[Merged - 1].End)
            Near[Merged - 1].End = std::max(Near[Merged - 1].End, Near[k].End);
        else
            Near[Merged++] = Near[k];
    }
    Near.resize(Merged);

    // The spans outside the near ranges, and the near centres that Contains
    // holds, joined into runs.
    std::vector<Run>& Runs = Scratch.Runs;
    const auto Emit = [&Runs](std::size_t Begin, std::size_t End) {
        if (Begin >= End)
            return;
        if (!Runs.empty() && Runs.back().End == Begin)
            Runs.back().End = End;
        else
            Runs.push_back({Begin, End});
    };
    std::size_t Done = 0, Span = 0;
    const auto SpansBefore = [&](std::size_t Limit) {
        while (Span < Scratch.Spans.size() && Scratch.Spans[Span].End <= Done)
            ++Span;
        for (std::size_t s = Span; s < Scratch.Spans.size() && Scratch.Spans[s].Begin < Limit; ++s)
            Emit(std::max(Scratch.Spans[s].Begin, Done), std::min(Scratch.Spans[s].End, Limit));
    };
    for (const Run& Range : Near) {
        SpansBefore(Range.Begin);
        for (std::size_t i = Range.Begin; i < Range.End; ++i)
            if (Contains(FromPlane(Plane, {Hs[i], v})))
                Emit(i, i + 1);
        Done = Range.End;
    }
    SpansBefore(Hs.size());
    return Runs;
}

bool InsideSpectralLocus(Chromaticity Point, ObserverId Observer)
{
    return LocusShape::Of(Observer).Contains(Point);
}
