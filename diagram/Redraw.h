// The redraw behind "Redraw Diagram": from the gamma box's text and "Gamut
// Only" to the coloured points of the grid, or a floating-point error. The
// window's button and the command line both call it; nothing else computes
// the grid.
#pragma once

#include "diagram/Diagram.h"

#include <string>
#include <string_view>
#include <vector>

class TBitmap;

class ChromaticityConverter;

namespace diagram {

// The gamma the redraw takes from the gamma box's text: the number it reads
// as with the user's decimal separator, or 1 when it is not a number (then
// Why, when given, receives the reader's message). Never throws.
long double GammaOf(std::string_view GammaText, std::string* Why = nullptr);

// 1 / gamma for the gamma box's text, as the redraw takes it: EZeroDivide for
// a gamma of 0, EOverflow when the gamma or its reciprocal is too large for a
// double.
double InverseGammaOf(std::string_view GammaText);

// The grid's step in x and in y.
constexpr double GridStep = 0.005;

// Sets InverseGamma to InverseGammaOf(GammaText) and walks the grid: 170 rows of
// y = i * 0.005 from 0 upward, each of 150 columns of x = j * 0.005; every
// point inside Mask gets ChromaticityToRGB's colour and, unless that is
// black, is appended to Points in that order. Points is emptied first.
//
// A gamma of 0 raises EZeroDivide and one whose reciprocal (or itself) is too
// large for a double EOverflow, before any point; an error of the conversion
// (EInvalidOp for a negative gamma) ends the walk with the points so far.
// XYZToRGB must be built and Mask drawn (diagram/SpectralLocusMask.h).
void Redraw(const TBitmap& Mask, std::string_view GammaText, bool GamutOnly, std::vector<PlotPoint>& Points);

// The walk of Redraw through a given converter (any fill rule and
// encoding); Redraw is this with the converter of ChromaticityToRGB.
void RedrawWith(const TBitmap& Mask, const ChromaticityConverter& Converter, std::vector<PlotPoint>& Points);

// Puts Points[SortedCount..] in among the ordered Points[0..SortedCount) so
// that all are in ascending x, each new point after every point whose x is
// not greater than its own (a NaN x counts as the greatest): the chart's
// order. Buffer is scratch space, kept by the caller between calls.
void SortForChart(std::vector<PlotPoint>& Points, std::size_t SortedCount, std::vector<PlotPoint>& Buffer);

} // namespace diagram
