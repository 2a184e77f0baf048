// Dominant (or complementary) wavelength and excitation purity of a
// chromaticity against a white (CIE 15:2018). The locus is every 1 nm row of
// the observer's table (its full range) joined in order and closed by the
// line of purples from the last wavelength back to the first.
#pragma once

#include "colour/ConversionMatrix.h"
#include "colour/Observer.h"

#include <optional>
#include <vector>

struct DominantWavelengthResult {
    // In nm, between rows by linear interpolation along the locus. When the
    // ray from the white through the point meets the line of purples, the
    // complementary wavelength (where the opposite ray meets the locus),
    // negated. Empty when the point is the white.
    std::optional<double> Wavelength;
    // Distance white-point over distance white-boundary along the ray (the
    // boundary on the line of purples for a complementary wavelength): 0 at
    // the white, 1 on the boundary, above 1 outside the locus.
    double Purity;
};

// Nothing when the white does not lie inside the observer's spectral locus
// (InsideSpectralLocus, colour/LocusShape.h).
std::optional<DominantWavelengthResult> DominantWavelength(Chromaticity Point, Chromaticity White,
                                                           ObserverId Observer);

