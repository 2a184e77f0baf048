// Headless runs the front can do without loading Qt.
#pragma once

#include "window/CommandLine.h"

#include <optional>

// Runs Options without Qt and returns the exit status, or returns nothing
// for a run it does not do (the window among them); the Qt part does those.
// Options has been parsed without error, asks for neither --help nor
// --version, and has no ValueError.
std::optional<int> RunFastExport(const CommandLine& Options);
