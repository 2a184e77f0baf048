// The CIE daylight locus and the relative spectral power of a CIE daylight
// (D-series) illuminant, from the basis functions S0, S1, S2 (CIE 15:2018).
//
//   x_D = -4.6070e9 / T^3 + 2.9678e6 / T^2 + 0.09911e3 / T + 0.244063   (4000 K <= T <= 7000 K)
//   x_D = -2.0064e9 / T^3 + 1.9018e6 / T^2 + 0.24748e3 / T + 0.237040   (7000 K < T <= 25000 K)
//   y_D = -3.000 x_D^2 + 2.870 x_D - 0.275
//   M   = 0.0241 + 0.2562 x_D - 0.7341 y_D
//   M1  = (-1.3515 - 1.7703 x_D + 5.9114 y_D) / M,  M2 = (0.0300 - 31.4424 x_D + 30.0717 y_D) / M,
//         each rounded to three decimals
//   S   = S0 + M1 S1 + M2 S2, tabulated every 10 nm, linearly interpolated to 1 nm
// The D illuminants are named by a nominal temperature; their T is that
// times 1.4388 / 1.4380 (the change of c2 since they were defined), so D65 is
// the daylight of 6503.6 K.
#pragma once

#include "colour/ColorMatchingFunctions.h"
#include "colour/ConversionMatrix.h"

#include <optional>

namespace Daylight {

constexpr double MinTemperature = 4000.0;
constexpr double MaxTemperature = 25000.0;

// The basis functions of data/illuminants/cie_daylight_components_10nm.csv
// (CIE 15:2004 Table T.2), built into the program digit for digit.
struct Components {
    double S0;
    double S1;
    double S2;
};
constexpr TWavelength ComponentFirst = 300;
constexpr TWavelength ComponentLast = 830;
constexpr TWavelength ComponentStep = 10;
constexpr int ComponentRows = (ComponentLast - ComponentFirst) / ComponentStep + 1;
extern const Components ComponentTable[ComponentRows];

} // namespace Daylight

// The temperature of a D illuminant of a nominal temperature: Nominal * 1.4388 / 1.4380.
double DaylightTemperatureOfNominal(double Nominal);

// The daylight locus point of a temperature, or nothing outside 4000..25000 K.
std::optional<Chromaticity> DaylightLocus(double Temperature);

struct DaylightCoefficients {
    double M1;
    double M2;
};

// M1 and M2 of the daylight of chromaticity (x_D, y_D), rounded to three decimals.
DaylightCoefficients DaylightCoefficientsAt(Chromaticity Daylight);

// S at a whole wavelength, 300..830 nm (outside, an assertion ends the program).
double DaylightPower(const DaylightCoefficients& M, TWavelength Wavelength);
