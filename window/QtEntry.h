// The door between the program's small front (no Qt) and its Qt part, the
// library libostrival-qt.so that the front loads only for a run that needs
// Qt. The library exports this one function and nothing else.
#pragma once

#include "window/CommandLine.h"

// Runs what the parsed command line asks for (the window, or the headless
// export) with the program's own argc and argv, which Qt's application object
// keeps; returns the process's exit status. --help, --version, options that
// are not understood and values the export cannot use are the front's.
extern "C" int OstrivalQtMain(int& argc, char** argv, const CommandLine& Options);

using QtMainFunction = int (*)(int& argc, char** argv, const CommandLine& Options);
inline constexpr char QtMainName[] = "OstrivalQtMain";
