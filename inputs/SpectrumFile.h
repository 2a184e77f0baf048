// Spectra from a CSV file (inputs/Csv.h): the first column the wavelength in
// nanometres (named wavelength_nm, wavelength or nm, either case), each
// further column one spectrum named by its header:
//
//   wavelength_nm,value            one spectrum, "value"
//   wavelength_nm,lamp,sky,...     one spectrum per column
//
// Wavelengths rise strictly, lie within 300..830 nm, at any spacing and need
// not be whole. Values are finite; small negatives (a measurement's noise)
// are kept. Each spectrum is interpolated linearly to every whole nanometre
// from its first wavelength to its last, and is zero outside them.
#pragma once

#include "colour/ConversionMatrix.h"
#include "colour/Observer.h"
#include "colour/Spectrum.h"
#include "inputs/InputError.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The wavelengths a file may hold, nm (those of the illuminants' tables,
// colour/Illuminants.h).
inline constexpr double SpectrumFileFirstWavelength = 300;
inline constexpr double SpectrumFileLastWavelength = 830;

// The spectra of the file Name whose bytes are Bytes, in the order of their
// columns.
//
// Throws InputError, naming the file and (where there is one) the line: no
// spectra (an empty file, no column beyond the wavelength, no rows); a first
// column of another name; a column without a name or two of the same name; a
// field that is not a number or a record with too few fields (Csv.h); a
// wavelength outside 300..830 nm ("wavelength 250 is outside 300..830 nm"),
// repeated, or below the one before; a spectrum whose interpolated power sums
// to 0 or less ("spectrum 'NAME' has no power").
std::vector<Spectrum> ReadSpectrumFile(std::string_view Name, std::span<const std::uint8_t> Bytes);

// The chromaticity of one of the file's spectra under the observer, by
// colour/Spectrum's sum. Throws InputError "FILE: spectrum 'NAME' has no power
// where cie1931-2 sees (360..830 nm)" when X + Y + Z is not above 0, or
// "... is not a chromaticity" when negative values take x or y below 0.
Chromaticity SpectrumFileChromaticity(std::string_view File, const Spectrum& Power, ObserverId Observer);
