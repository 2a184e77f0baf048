// From settings to what the core draws: the converter of the fill and of
// --inspect, the grid's points of the seed's redraw, and the diagram. Each
// is made from the settings alone, so that any number of diagrams may be
// made at once, on any threads. No Qt.
#pragma once

#include "colour/ChromaticityConverter.h"
#include "diagram/Diagram.h"
#include "settings/Settings.h"

#include <span>
#include <string>
#include <vector>

namespace settings {

// Through the display's matrix, the gamma of the gamma box's text, and the
// fill's rule and encoding. Throws the redraw's errors for the gamma:
// EZeroDivide for 0, EOverflow when it or its reciprocal is too large for a
// double, EInvalidOp when it is negative.
ChromaticityConverter ConverterOf(const Settings& S);

// The grid's points as a press of "Redraw Diagram" makes them, through
// Converter, in the chart's order. An error of the conversion ends the walk
// and is thrown.
std::vector<diagram::PlotPoint> GridPoints(const ChromaticityConverter& Converter);

// A figure's own caption: its plane and observer, e.g. "CIE 1976 u′v′ ·
// CIE 1931 2° observer".
std::string CaptionOf(PlaneId Plane, ObserverId Observer);

// Whether S draws a figure rather than the window's chart: any setting of
// the picture but its size, of the display or of the user's data (--help's
// groups after the first) beyond the window's own options.
bool IsFigure(const Settings& S);

// The diagram S describes, filled with Points (the grid's) or, given a
// Converter, with the fine fill; both must outlive it. The user's inputs
// are not read (settings/Inputs.h).
diagram::Diagram DiagramOf(const Settings& S, std::span<const diagram::PlotPoint> Points,
                           const ChromaticityConverter* Converter);

} // namespace settings
