// A run of the command line without a window: the redraw of "Redraw Diagram"
// from the given gamma and "Gamut Only", then the picture and the points
// written to their files. No Qt.
#pragma once

#include "settings/CommandLine.h"

#include <string>

// Runs the parsed command line (which asks for --save, --points, --inspect
// or --coverage); returns the process's exit status: 0 written, 1 the gamma
// cannot be drawn with or a file or standard output cannot be written (one
// line on standard error), 2 a value the run cannot use.
int RunCommandLine(const settings::CommandLine& Command);

// Writes Text to standard output; false (after one line on standard error)
// when it cannot be written whole.
bool PrintOut(const std::string& Text);
