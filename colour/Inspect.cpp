#include "colour/Inspect.h"

#include "colour/DominantWavelength.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace {

// Whether the point lies within OnLocusTolerance of a segment of the closed
// locus (the line of purples included).
bool OnSpectralLocus(Chromaticity Point, ObserverId Observer)
{
    const std::vector<Chromaticity>& Locus = SpectralLocus(Observer);
    for (std::size_t i = 0, j = Locus.size() - 1; i < Locus.size(); j = i++) {
        const Chromaticity& a = Locus[j];
        const Chromaticity& b = Locus[i];
        const double ex = b.x - a.x, ey = b.y - a.y;
        const double px = Point.x - a.x, py = Point.y - a.y;
        const double Length2 = ex * ex + ey * ey;
        double s = Length2 > 0.0 ? (px * ex + py * ey) / Length2 : 0.0;
        s = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
        if (std::hypot(px - s * ex, py - s * ey) <= OnLocusTolerance)
            return true;
    }
    return false;
}

} // namespace

ChromaticityReport Inspect(Chromaticity Point, ObserverId Observer, const DisplayColorimetry& Display,
                           const ChromaticityConverter& Converter)
{
    ChromaticityReport Report{};
    Report.xy = Point;
    Report.uv = ToUv(Point);
    Report.upvp = ToUpVp(Point);
    Report.cct = PlanckianLocusOf(Observer).CctAndDuv(Point);

    Report.Purity = std::numeric_limits<double>::quiet_NaN();
    if (const std::optional<DominantWavelengthResult> Dominant = DominantWavelength(Point, Display.White, Observer)) {
        Report.DominantNm = Dominant->Wavelength;
        Report.Purity = Dominant->Purity;
    }

    Report.InLocus = InsideSpectralLocus(Point, Observer) || OnSpectralLocus(Point, Observer);
    Report.InGamut = Converter.InGamut(Point.x, Point.y);

    int Red, Green, Blue;
    Converter.Convert(Point.x, Point.y, Red, Green, Blue);
    Report.Rgb = std::uint32_t(Red) << 16 | std::uint32_t(Green) << 8 | std::uint32_t(Blue);
    return Report;
}
