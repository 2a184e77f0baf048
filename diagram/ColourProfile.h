// The ICC profile that says what colours a picture's bytes are: those of the
// display the diagram is drawn for (its primaries and white), encoded as the
// diagram's converter encodes them. Raster files carry it (PNG iCCP, JPEG
// APP2); made with Little CMS.
#pragma once

#include "colour/ChromaticityConverter.h"
#include "colour/ConversionMatrix.h"

#include <cstdint>
#include <string>
#include <vector>

namespace diagram {

struct Diagram;

// The exponents of the tone curve that a profile can hold to 0.1 %: the
// curve's exponent is stored in ICC's s15Fixed16Number (steps of 1/65536, at
// most 32767.99998), so from 1/64 up the step is at most 1/1024 of it.
inline constexpr double SmallestProfileGamma = 1.0 / 64.0;
inline constexpr double LargestProfileGamma = 32767.0;

// The profile's description: the display by its catalogue name ("display-p3
// display") or by its numbers, and the encoding ("sRGB curve", "gamma 2.2").
std::string ProfileDescription(const DisplayColorimetry& Display, EncodingKind Encoding, double Exponent);

// An ICC version 4.3 display profile, RGB to the PCS by matrix and tone
// curves, of Display: its colorants are the primaries and its white the
// display's white (adapted to D50 by Bradford, with the adaptation in the
// 'chad' tag, as version 4 asks). The curves decode a stored value v in
// [0, 1] to the display's linear value: under Gamma v^(1 / Exponent) (the
// converter stores linear^Exponent), under SRGB the IEC 61966-2-1:1999
// curve (parametric curve type 4). The creation date is fixed at
// 1970-01-01 00:00:00, so that equal pictures are equal files. Empty when
// Gamma's 1 / Exponent lies outside SmallestProfileGamma ..
// LargestProfileGamma (or is not a number): no profile says what those
// bytes are.
std::vector<std::uint8_t> DisplayProfile(const DisplayColorimetry& Display, EncodingKind Encoding, double Exponent);

// The profile of What's pictures: DisplayProfile of its display with its
// converter's encoding and exponent; empty when it has no converter (the
// window's chart, whose colours are not the diagram's to know) or no fill
// (nothing in it is a colour of the display).
std::vector<std::uint8_t> ProfileOf(const Diagram& What);

} // namespace diagram
