/*
 * Clips a spectrum and an observer's table to their common wavelengths, sums the products there,
 * and divides the sum down to a chromaticity when it is positive and finite.
 */
#include "colour/Spectrum.h"

#include <algorithm>
#include <cmath>

Tristimulus SpectrumXYZ(ObserverId Observer, TWavelength First, std::span<const double> PowerAt1nm)
{
    const ObserverDescriptor& o = DescribeObserver(Observer);
    Tristimulus Sum{0.0, 0.0, 0.0};
    if (PowerAt1nm.empty() || First > o.Last)
        return Sum;
    // The last wavelength both cover (the span may run past the observer's
    // table, or be longer than TWavelength can count).
    const std::size_t Span = std::min(PowerAt1nm.size() - 1, std::size_t(o.Last - First));
    const TWavelength To = First + static_cast<TWavelength>(Span);
    // A spectrum that ends before the table starts makes From exceed To, so the loop is skipped:
    // 11 values from 300 nm against a table from 360 give To = 310, From = 360 and zeros.
    const TWavelength From = std::max(First, o.First);
    for (TWavelength w = From; w <= To; ++w) {
        const double S = PowerAt1nm[w - First];
        const ColorMatchingTriple& t = o.Rows[w - o.First];
        Sum.X += S * t.XBar;
        Sum.Y += S * t.YBar;
        Sum.Z += S * t.ZBar;
    }
    return Sum;
}

std::optional<Chromaticity> SpectrumChromaticity(ObserverId Observer, TWavelength First,
                                                 std::span<const double> PowerAt1nm)
{
    const Tristimulus t = SpectrumXYZ(Observer, First, PowerAt1nm);
    const double Sum = t.X + t.Y + t.Z;
    // Written as a negation so that a NaN sum is refused too.
    if (!(Sum > 0.0) || !std::isfinite(Sum))
        return std::nullopt;
    return Chromaticity{t.X / Sum, t.Y / Sum};
}
