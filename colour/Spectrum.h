// Spectra at whole nanometres and the one sum that turns a spectrum into
// tristimulus values under an observer: X = sum S(w) xbar(w) over the
// observer's 1 nm rows, likewise Y and Z (no normalising factor; the
// chromaticity does not need one).
#pragma once

#include "colour/ColorMatchingFunctions.h"
#include "colour/ConversionMatrix.h"
#include "colour/Observer.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

struct Tristimulus {
    double X;
    double Y;
    double Z;
};

// A named spectral power distribution: PowerAt1nm[i] is the power at
// First + i nm; the power is zero outside First .. First + size - 1.
struct Spectrum {
    std::string Name;
    TWavelength First = 0;
    std::vector<double> PowerAt1nm;
};

// The sums of PowerAt1nm (PowerAt1nm[i] at First + i nm, zero outside the
// span) times the observer's colour-matching functions, over the wavelengths
// both cover, in ascending order.
Tristimulus SpectrumXYZ(ObserverId Observer, TWavelength First, std::span<const double> PowerAt1nm);

// x = X / (X + Y + Z), y = Y / (X + Y + Z) of SpectrumXYZ; nothing when
// X + Y + Z is not above 0 (no power where the observer sees) or overflows.
std::optional<Chromaticity> SpectrumChromaticity(ObserverId Observer, TWavelength First,
                                                 std::span<const double> PowerAt1nm);
