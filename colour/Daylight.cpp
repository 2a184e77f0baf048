/*
 * Takes a temperature to relative spectral power in steps the caller chains: the locus gives a
 * chromaticity, that gives two coefficients, and those weight the basis functions at a wavelength.
 * Nothing is kept between calls, so one pair of coefficients serves a whole spectrum. A nominal D
 * temperature has to be converted before the locus is asked for it.
 */
#include "colour/Daylight.h"

#include "base/Assert.h"

#include <cmath>

double DaylightTemperatureOfNominal(double Nominal)
{
    return Nominal * (1.4388 / 1.4380);  // c2 now (CIE 15:2018) over c2 when the D series was defined
}

std::optional<Chromaticity> DaylightLocus(double Temperature)
{
    const double T = Temperature;
    // Written as a negated range so that a NaN temperature also gives nothing.
    if (!(T >= Daylight::MinTemperature && T <= Daylight::MaxTemperature))
        return std::nullopt;
    // CIE 15:2018, the daylight locus.
    const double x = T <= 7000.0 ? -4.6070e9 / (T * T * T) + 2.9678e6 / (T * T) + 0.09911e3 / T + 0.244063
                                 : -2.0064e9 / (T * T * T) + 1.9018e6 / (T * T) + 0.24748e3 / T + 0.237040;
    const double y = -3.000 * x * x + 2.870 * x - 0.275;
    return Chromaticity{x, y};
}

DaylightCoefficients DaylightCoefficientsAt(Chromaticity Daylight)
{
    // CIE 15:2018, the relative spectral power of daylight; M1 and M2 rounded to three decimals.
    const double x = Daylight.x;
    const double y = Daylight.y;
    const double M = 0.0241 + 0.2562 * x - 0.7341 * y;
    const double M1 = (-1.3515 - 1.7703 * x + 5.9114 * y) / M;
    const double M2 = (0.0300 - 31.4424 * x + 30.0717 * y) / M;
    return {std::round(M1 * 1000.0) / 1000.0, std::round(M2 * 1000.0) / 1000.0};
}

double DaylightPower(const DaylightCoefficients& M, TWavelength Wavelength)
{
    using namespace Daylight;
    OSTRIVAL_ASSERT(Wavelength >= ComponentFirst && Wavelength <= ComponentLast);
    const auto Combine = [&](const Components& c) { return c.S0 + M.M1 * c.S1 + M.M2 * c.S2; };
    const TWavelength Offset = Wavelength - ComponentFirst;
    const TWavelength Row = Offset / ComponentStep;
    const TWavelength Within = Offset % ComponentStep;
    // At 830 nm Row is 53, the last, so returning here keeps Row + 1 inside the table.
    if (Within == 0)
        return Combine(ComponentTable[Row]);
    // At 304 nm Row is 0 and f is 0.4: 0.6 of the 300 nm power plus 0.4 of the 310 nm power.
    const double f = static_cast<double>(Within) / ComponentStep;
    return (1.0 - f) * Combine(ComponentTable[Row]) + f * Combine(ComponentTable[Row + 1]);
}
