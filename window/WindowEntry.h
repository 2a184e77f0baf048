// The door between the program's front (no Qt) and its window, the library
// libostrival-qt.so that the front loads only to open the window. The
// library exports this one plain function and nothing else.
#pragma once

// Opens the main window with the program's arguments (which Qt's application
// object keeps) and runs it until it is closed; returns the exit status.
extern "C" int OstrivalWindowMain(int argc, char** argv);

using WindowMainFunction = int (*)(int argc, char** argv);
inline constexpr char WindowMainName[] = "OstrivalWindowMain";
