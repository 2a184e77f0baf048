/*
 * Gathers the report on one chromaticity by asking each colour module in turn. The white comes
 * from Display, while the gamut test and the drawn colour come from Converter, so the two must
 * match.
 */
#include "colour/Inspect.h"

#include "colour/DominantWavelength.h"
#include "colour/LocusShape.h"

#include <cmath>
#include <limits>

ChromaticityReport Inspect(Chromaticity Point, ObserverId Observer, const DisplayColorimetry& Display,
                           const ChromaticityConverter& Converter)
{
    ChromaticityReport Report{};
    Report.xy = Point;
    Report.uv = ToUv(Point);
    Report.upvp = ToUpVp(Point);
    Report.cct = PlanckianLocusOf(Observer).CctAndDuv(Point);

    // Stays NaN, with DominantNm empty, when no result comes back for this white.
    Report.Purity = std::numeric_limits<double>::quiet_NaN();
    if (const std::optional<DominantWavelengthResult> Dominant = DominantWavelength(Point, Display.White, Observer)) {
        Report.DominantNm = Dominant->Wavelength;
        Report.Purity = Dominant->Purity;
    }

    Report.InLocus = InsideSpectralLocus(Point, Observer);
    Report.InGamut = Converter.InGamut(Point.x, Point.y);

    int Red, Green, Blue;
    Converter.Convert(Point.x, Point.y, Red, Green, Blue);
    // Relies on components of 0 to 255: 255, 128, 0 packs to 0xFF8000.
    Report.Rgb = std::uint32_t(Red) << 16 | std::uint32_t(Green) << 8 | std::uint32_t(Blue);
    return Report;
}
