/*
 * Reads the tabulated triple of a wavelength and projects it to x, y; SpectralChromaticity fetches
 * its triple through ColorMatchingFunction, so the same asserted wavelength and observer ranges
 * bind both.
 */
#include "colour/ColorMatchingFunctions.h"

#include "base/Assert.h"

ColorMatchingTriple ColorMatchingFunction(TObserver Observer, TWavelength Wavelength)
{
    OSTRIVAL_ASSERT(Wavelength >= 360 && Wavelength <= 830);
    OSTRIVAL_ASSERT(Observer == 2 || Observer == 10);
    const ColorMatchingTriple* Table =
        Observer == 2 ? ColorMatchingFunctions::CIE1931_2deg : ColorMatchingFunctions::CIE1964_10deg;
    // 360 nm is row 0 and 830 nm is row 470, the last.
    return Table[Wavelength - ColorMatchingFunctions::FirstWavelength];
}

void SpectralChromaticity(TObserver Observer, TWavelength Wavelength, double& x, double& y)
{
    const ColorMatchingTriple t = ColorMatchingFunction(Observer, Wavelength);
    const double s = (t.XBar + t.YBar) + t.ZBar;
    const double r = 1.0 / s;
    x = t.XBar * r;
    y = t.YBar * r;
}
