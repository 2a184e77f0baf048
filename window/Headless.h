// The window without a screen: one press of "Redraw Diagram" on the offscreen
// platform, then the chart or its points written to files.
#pragma once

#include "window/CommandLine.h"

#include <QImage>
#include <QString>

#include <string>

class TPointSeries;

// Runs the headless command line; returns the process's exit code.
int RunHeadless(const CommandLine& Options, int& argc, char** argv);

// The text of an argument the front passed on (see CommandLineArguments),
// read as UTF-8 like Qt reads the program's arguments, except that a leading
// byte-order mark is kept: the front has already dropped the one Qt drops.
QString ArgumentText(const std::string& Text);

// Writes Image to Path in the format its extension names, through a temporary
// file renamed into place. Returns an empty text or the reason it failed.
QString SaveImage(const QImage& Image, const QString& Path);

// Writes the series as CSV ("x,y,color"), x and y in the shortest form that
// reads back to the same double, the colour as #RRGGBB.
QString SavePoints(const TPointSeries& Series, const QString& Path);
