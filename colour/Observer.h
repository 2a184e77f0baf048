// The standard observers the program knows, by name, with their tables and
// the chromaticity of spectral light for each.
//
// Every table holds one ColorMatchingTriple per whole nanometre from the
// observer's first wavelength to 830 nm, built into the program from
// data/*.csv digit for digit:
//   cie1931-2   CIE 1931 2 degree standard colorimetric observer, 360-830 nm
//   cie1964-10  CIE 1964 10 degree supplementary observer, 360-830 nm
//   cie2012-2   CIE 2012 2 degree XYZ CMFs (CIE 170-2:2015), 390-830 nm
//   cie2012-10  CIE 2012 10 degree XYZ CMFs (CIE 170-2:2015), 390-830 nm
// The first two are the tables of ColorMatchingFunction (observers 2 and 10).
#pragma once

#include "colour/ColorMatchingFunctions.h"
#include "colour/ConversionMatrix.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

enum class ObserverId { CIE1931_2, CIE1964_10, CIE2012_2, CIE2012_10 };

struct ObserverDescriptor {
    ObserverId Id;
    std::string_view Name;   // the command line's name, e.g. "cie1931-2"
    std::string_view Title;  // e.g. "CIE 1931 2° standard observer"
    std::string_view Short;  // as a diagram's caption names it, e.g. "CIE 1931 2° observer"
    TWavelength First;       // nm, the first row of Rows
    TWavelength Last;        // nm, always 830
    const ColorMatchingTriple* Rows;  // Rows[w - First] for First <= w <= Last

    int RowCount() const { return static_cast<int>(Last - First) + 1; }
};

// Every observer, in the order of ObserverId.
std::span<const ObserverDescriptor> AllObservers();

const ObserverDescriptor& DescribeObserver(ObserverId Observer);

// The observer of a name (ASCII letters in either case), or nothing.
std::optional<ObserverId> ObserverByName(std::string_view Name);

// The accepted names, in the order of ObserverId:
// cie1931-2, cie1964-10, cie2012-2, cie2012-10.
std::span<const std::string_view> ObserverNames();

// Row Wavelength of the observer's table. A wavelength outside First..Last
// fails an assertion that ends the program.
ColorMatchingTriple ObserverRow(ObserverId Observer, TWavelength Wavelength);

// The chromaticity (x, y) of light of one wavelength, by the formula of
// SpectralChromaticity (bit for bit the same for the 1931 and 1964 tables).
Chromaticity ObserverSpectralChromaticity(ObserverId Observer, TWavelength Wavelength);

// The spectral locus: the chromaticity of light of every wavelength of the
// observer's table, in order, to be closed by the line of purples from the
// last back to the first. Made once per observer.
const std::vector<Chromaticity>& SpectralLocus(ObserverId Observer);

namespace ColorMatchingFunctions {

constexpr TWavelength CIE2012FirstWavelength = 390;
constexpr int CIE2012TableRows = LastWavelength - CIE2012FirstWavelength + 1;

extern const ColorMatchingTriple CIE2012_2deg[CIE2012TableRows];
extern const ColorMatchingTriple CIE2012_10deg[CIE2012TableRows];

} // namespace ColorMatchingFunctions
