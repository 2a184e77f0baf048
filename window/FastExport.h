// Headless runs the front can do without loading Qt.
#pragma once

#include "window/CommandLine.h"

#include <optional>

// Runs Options without Qt and returns the exit status, or returns nothing
// for a run it does not do (the window among them); the Qt part does those.
// Options has been parsed without error, asks for neither --help nor
// --version, and has no ValueError.
//
// It does the fine export to a PPM file without overlays, drawn exactly as the
// Qt part draws it, where the locale's numbers use '.', the gamma is one the
// redraw accepts and the labels' font is the window's; anything else is left
// to the Qt part.
std::optional<int> RunFastExport(const CommandLine& Options);

// Whether the locale Qt takes for numbers (the first set of LC_ALL,
// LC_NUMERIC and LANG) writes and reads them with a '.' and no other marks
// that the chart's labels would show; these are the only ones the front
// draws labels and reads gammas for.
bool PointLocale(const char* All, const char* Numeric, const char* Lang);
