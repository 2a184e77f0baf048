// The CIE illuminants the program knows, by name: their relative spectral
// power at whole nanometres and their chromaticity under any observer.
//
//   A    CIE standard illuminant A, by its defining formula (CIE S 014-2 / ISO 11664-2):
//        S(lambda) = 100 (560 / lambda)^5 (exp(1.435e7 / (2848 * 560)) - 1) / (exp(1.435e7 / (2848 lambda)) - 1)
//   C    CIE illuminant C, its 5 nm table (300..780 nm) linearly interpolated
//        to 1 nm; zero outside 300..780 nm
//   D50, D55, D65, D75   the D series of nominal 5000, 5500, 6500, 7500 K (Daylight.h)
//   E    equal energy, 1 at every wavelength
// A chromaticity sums S times the observer's CMF over the observer's 1 nm rows.
#pragma once

#include "colour/ColorMatchingFunctions.h"
#include "colour/ConversionMatrix.h"
#include "colour/Observer.h"

#include <optional>
#include <span>
#include <string_view>

enum class IlluminantId { A, C, D50, D55, D65, D75, E };

struct IlluminantDescriptor {
    IlluminantId Id;
    std::string_view Name;      // the command line's name, e.g. "D65"
    std::string_view Title;     // e.g. "CIE standard illuminant D65"
    double NominalTemperature;  // K, for the D series; 0 for the others
};

// Every illuminant, in the order of IlluminantId.
std::span<const IlluminantDescriptor> AllIlluminants();

const IlluminantDescriptor& DescribeIlluminant(IlluminantId Illuminant);

// The illuminant of a name (ASCII letters in either case), or nothing.
std::optional<IlluminantId> IlluminantByName(std::string_view Name);

// The accepted names, in the order of IlluminantId: A, C, D50, D55, D65, D75, E.
std::span<const std::string_view> IlluminantNames();

// The relative spectral power at a whole wavelength, 300..830 nm (outside,
// an assertion ends the program).
double IlluminantPower(IlluminantId Illuminant, TWavelength Wavelength);

// The chromaticity (x, y) of the illuminant for the observer.
Chromaticity IlluminantChromaticity(IlluminantId Illuminant, ObserverId Observer);

namespace Illuminants {

// data/illuminants/cie_c_5nm.csv, built into the program digit for digit.
constexpr TWavelength CFirst = 300;
constexpr TWavelength CLast = 780;
constexpr TWavelength CStep = 5;
constexpr int CRows = (CLast - CFirst) / CStep + 1;
extern const double CTable[CRows];

} // namespace Illuminants
