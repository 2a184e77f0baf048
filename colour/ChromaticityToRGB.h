// A chromaticity as the display shows it: three 8-bit components.
#pragma once

class ChromaticityConverter;

// 1 / gamma, the exponent applied to each linear component. Set by every
// redraw before its first conversion.
extern double InverseGamma;

// Turns (x, y) into the colour the diagram plots for it: the linear colour of
// that chromaticity at luminance 1, scaled so that its largest component is 1,
// negative components set to 0, each raised to InverseGamma and rounded to
// 0..255 (halves upward). With GamutOnly a chromaticity the display cannot
// reproduce (any negative component) comes out 0, 0, 0.
//
// Raises EZeroDivide for y = 0, EOverflow when 1 / y is too large for a double
// and EInvalidOp for a negative (or NaN) InverseGamma, each before any output
// is written. Reads XYZToRGB, which must be built, and converts through
// ChromaticityConverter, as the fine fill does. Not reentrant.
void ChromaticityToRGB(double x, double y, int& Red, int& Green, int& Blue, bool GamutOnly);

// The converter ChromaticityToRGB converts through for the current XYZToRGB,
// InverseGamma and GamutOnly, for a caller converting many chromaticities
// with the same three (its Convert gives the same bytes and errors, y = 0
// included). Valid until the next call of either function. Throws EInvalidOp
// for a negative (or NaN) InverseGamma.
const ChromaticityConverter& ChromaticityToRGBConverter(bool GamutOnly);
