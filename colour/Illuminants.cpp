/*
 * Computes the spectral power of each illuminant from a formula, an interpolated table, a constant
 * or the daylight model, and sums it into a chromaticity for an observer. One descriptor table
 * drives lookup by id, lookup by name and the list of names, so its order is shared by all three.
 * Powers are relative and scaled differently per illuminant, which does not matter to a
 * chromaticity because it is a ratio.
 */
#include "colour/Illuminants.h"

#include "base/Assert.h"
#include "base/Names.h"
#include "colour/Daylight.h"
#include "colour/Spectrum.h"

#include <array>
#include <cmath>

namespace {

// The rows must stay in the order of IlluminantId: DescribeIlluminant uses the enum value as the
// index.
constexpr std::array<IlluminantDescriptor, 7> Known{{
    {IlluminantId::A, "A", "CIE standard illuminant A", 0.0},
    {IlluminantId::C, "C", "CIE illuminant C", 0.0},
    {IlluminantId::D50, "D50", "CIE illuminant D50", 5000.0},
    {IlluminantId::D55, "D55", "CIE illuminant D55", 5500.0},
    {IlluminantId::D65, "D65", "CIE standard illuminant D65", 6500.0},
    {IlluminantId::D75, "D75", "CIE illuminant D75", 7500.0},
    {IlluminantId::E, "E", "CIE illuminant E (equal energy)", 0.0},
}};

constexpr TWavelength FirstWavelength = 300;
constexpr TWavelength LastWavelength = 830;

double PowerOfA(TWavelength Wavelength)
{
    // CIE S 014-2 / ISO 11664-2: c2 = 1.435e7 nm K and 2848 K as in the definition.
    const double c = 1.435e7 / 2848.0;
    const double w = Wavelength;
    // At 560 nm each factor after the 100 cancels to 1, so the curve is scaled to 100 there.
    return 100.0 * std::pow(560.0 / w, 5) * std::expm1(c / 560.0) / std::expm1(c / w);
}

double PowerOfC(TWavelength Wavelength)
{
    using namespace Illuminants;
    if (Wavelength < CFirst || Wavelength > CLast)
        return 0.0;
    const TWavelength Offset = Wavelength - CFirst;
    const TWavelength Row = Offset / CStep;
    const TWavelength Within = Offset % CStep;
    // Besides skipping needless arithmetic, this keeps 780 nm in bounds: it falls on row 96, the
    // last, and there is no row 97 to blend with.
    if (Within == 0)
        return CTable[Row];
    // For 302 nm, Row is 0 and Within is 2, so f is 0.4 and the result is 0.6 of row 0 plus 0.4 of
    // row 1.
    const double f = static_cast<double>(Within) / CStep;
    return (1.0 - f) * CTable[Row] + f * CTable[Row + 1];
}

// Meant for the D series only: the other descriptors hold 0 as their nominal temperature.
DaylightCoefficients CoefficientsOf(const IlluminantDescriptor& d)
{
    const double T = DaylightTemperatureOfNominal(d.NominalTemperature);
    const std::optional<Chromaticity> xy = DaylightLocus(T);
    OSTRIVAL_ASSERT(xy.has_value());
    return DaylightCoefficientsAt(*xy);
}

} // namespace

std::span<const IlluminantDescriptor> AllIlluminants()
{
    return Known;
}

const IlluminantDescriptor& DescribeIlluminant(IlluminantId Illuminant)
{
    const auto Index = static_cast<std::size_t>(Illuminant);
    OSTRIVAL_ASSERT(Index < Known.size());
    return Known[Index];
}

std::optional<IlluminantId> IlluminantByName(std::string_view Name)
{
    // The index found among the names is used directly in Known, which works because the names are
    // copied from it row by row.
    const auto i = NameIndex(IlluminantNames(), Name);
    return i ? std::optional(Known[*i].Id) : std::nullopt;
}

std::span<const std::string_view> IlluminantNames()
{
    static constexpr std::array<std::string_view, Known.size()> Names = [] {
        std::array<std::string_view, Known.size()> n;
        for (std::size_t i = 0; i < n.size(); ++i)
            n[i] = Known[i].Name;
        return n;
    }();
    return Names;
}

double IlluminantPower(IlluminantId Illuminant, TWavelength Wavelength)
{
    const IlluminantDescriptor& d = DescribeIlluminant(Illuminant);
    OSTRIVAL_ASSERT(Wavelength >= FirstWavelength && Wavelength <= LastWavelength);
    switch (Illuminant) {
    case IlluminantId::A:
        return PowerOfA(Wavelength);
    case IlluminantId::C:
        return PowerOfC(Wavelength);
    case IlluminantId::E:
        return 1.0;
    case IlluminantId::D50:
    case IlluminantId::D55:
    case IlluminantId::D65:
    case IlluminantId::D75:
        break;
    }
    return DaylightPower(CoefficientsOf(d), Wavelength);
}

Chromaticity IlluminantChromaticity(IlluminantId Illuminant, ObserverId Observer)
{
    // The power at the observer's own rows only: every table lies within 300..830 nm.
    const ObserverDescriptor& o = DescribeObserver(Observer);
    // Entry 0 is the observer's first wavelength, not 300 nm. The array is sized for the widest
    // range and left uninitialised, so the span below must cover only the rows filled here.
    std::array<double, LastWavelength - FirstWavelength + 1> Power;
    for (TWavelength w = o.First; w <= o.Last; ++w)
        Power[w - o.First] = IlluminantPower(Illuminant, w);
    const std::optional<Chromaticity> xy =
        SpectrumChromaticity(Observer, o.First, std::span<const double>(Power.data(), std::size_t(o.RowCount())));
    OSTRIVAL_ASSERT(xy.has_value());
    return *xy;
}
