#include "colour/DominantWavelength.h"

#include "colour/LocusShape.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace {

struct Hit {
    double t;          // along the ray, in units of its direction
    double Wavelength; // nm; unused for the line of purples
    bool Purple;
};

double Cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// The first crossing (smallest t > 0) of the ray From + t (dx, dy) with the
// locus polygon; the line of purples counts only when WithPurple is set.
std::optional<Hit> FirstCrossing(const std::vector<Chromaticity>& Locus, TWavelength First, Chromaticity From,
                                 double dx, double dy, bool WithPurple)
{
    std::optional<Hit> Best;
    const std::size_t n = Locus.size();
    const std::size_t Segments = WithPurple ? n : n - 1;
    for (std::size_t i = 0; i < Segments; ++i) {
        const Chromaticity& a = Locus[i];
        const Chromaticity& b = Locus[i + 1 < n ? i + 1 : 0];
        const double ex = b.x - a.x;
        const double ey = b.y - a.y;
        const double Denominator = Cross(dx, dy, ex, ey);
        if (Denominator == 0.0)
            continue;  // parallel, or a segment of no length
        const double wx = a.x - From.x;
        const double wy = a.y - From.y;
        const double t = Cross(wx, wy, ex, ey) / Denominator;
        const double s = Cross(wx, wy, dx, dy) / Denominator;
        if (!(t > 0.0 && s >= 0.0 && s <= 1.0))
            continue;
        if (!Best || t < Best->t)
            Best = Hit{t, static_cast<double>(First + i) + s, i + 1 == n};
    }
    return Best;
}

} // namespace

std::optional<DominantWavelengthResult> DominantWavelength(Chromaticity Point, Chromaticity White,
                                                           ObserverId Observer)
{
    if (!InsideSpectralLocus(White, Observer))
        return std::nullopt;
    const double dx = Point.x - White.x;
    const double dy = Point.y - White.y;
    if (dx == 0.0 && dy == 0.0)
        return DominantWavelengthResult{std::nullopt, 0.0};

    const std::vector<Chromaticity>& Locus = SpectralLocus(Observer);
    const TWavelength First = DescribeObserver(Observer).First;
    const std::optional<Hit> Boundary = FirstCrossing(Locus, First, White, dx, dy, true);
    if (!Boundary)
        return std::nullopt;
    // The point is White + (dx, dy), at t = 1: purity is 1 / t of the boundary.
    const double Purity = 1.0 / Boundary->t;
    if (!Boundary->Purple)
        return DominantWavelengthResult{Boundary->Wavelength, Purity};
    const std::optional<Hit> Opposite = FirstCrossing(Locus, First, White, -dx, -dy, false);
    if (!Opposite)
        return std::nullopt;
    return DominantWavelengthResult{-Opposite->Wavelength, Purity};
}
