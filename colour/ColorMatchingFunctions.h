// The CIE colour-matching functions and the chromaticity of spectral light.
//
// Two standard observers, each tabulated at every whole nanometre from 360 nm
// to 830 nm, built into the program from data/*.csv digit for digit:
//   2   the CIE 1931 standard colorimetric observer (2 degrees)
//   10  the CIE 1964 supplementary standard colorimetric observer (10 degrees)
// A triple read as X, Y, Z is monochromatic light of unit power on the scale
// on which the largest ybar is 1.
#pragma once

#include <cstdint>

using TObserver = std::uint8_t;     // 2 or 10
using TWavelength = std::uint32_t;  // nanometres, 360 to 830

struct ColorMatchingTriple {
    double XBar;
    double YBar;
    double ZBar;
};

// Row Wavelength - 360 of the observer's table. A wavelength outside 360..830
// or an observer other than 2 and 10 fails an assertion that ends the program.
ColorMatchingTriple ColorMatchingFunction(TObserver Observer, TWavelength Wavelength);

// The chromaticity (x, y) of light of one wavelength:
//   s = (XBar + YBar) + ZBar,  r = 1 / s,  x = XBar * r,  y = YBar * r.
void SpectralChromaticity(TObserver Observer, TWavelength Wavelength, double& x, double& y);

namespace ColorMatchingFunctions {

constexpr TWavelength FirstWavelength = 360;
constexpr TWavelength LastWavelength = 830;
constexpr int TableRows = LastWavelength - FirstWavelength + 1;

extern const ColorMatchingTriple CIE1931_2deg[TableRows];
extern const ColorMatchingTriple CIE1964_10deg[TableRows];

} // namespace ColorMatchingFunctions
