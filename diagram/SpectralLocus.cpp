/*
 * Builds the list of spectral chromaticities on the first call and returns the same list
 * afterwards.
 */
#include "diagram/SpectralLocus.h"

#include "colour/ColorMatchingFunctions.h"

namespace diagram {

const std::vector<Chromaticity>& SpectralLocus()
{
    // The language runs this initialiser once, even when several threads call together.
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

} // namespace diagram
