// The command line. Without options the program opens its window; the
// headless options draw the same window offscreen and write what it shows.
// No Qt: the program's small front reads it before Qt is loaded.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CommandLine {
    bool Help = false;
    bool Version = false;  // print the name and version, and stop
    std::optional<std::string> Gamma;  // the gamma box's text; "1" when absent
    bool GamutOnly = false;
    std::string SavePath;    // the chart as a picture
    std::string PointsPath;  // the series as CSV

    // The picture's export (all need SavePath).
    int Size = 0;          // width and height in pixels; 0: the chart's own size
    bool Fine = false;     // every pixel inside the locus in its own colour
    bool Outline = false;  // overlays: the locus and the line of purples,
    bool Labels = false;   //   its wavelengths,
    bool Gamut = false;    //   the display's triangle of primaries,
    bool White = false;    //   and its white point

    // A value the export cannot use (a size out of range, a picture format it
    // does not write): reported on one line with exit status 2 before anything
    // is drawn.
    std::string ValueError;

    bool ExportOptions() const { return Size != 0 || Fine || Outline || Labels || Gamut || White; }
    bool Headless() const
    {
        return Help || Gamma || GamutOnly || !SavePath.empty() || !PointsPath.empty() || ExportOptions() ||
               !ValueError.empty();
    }
};

// The arguments after the program name, as UTF-8 text: each as given, less a
// leading UTF-8 byte-order mark (Qt's reading of an argument drops it, so
// "\xEF\xBB\xBF--help" is --help).
std::vector<std::string> CommandLineArguments(int argc, const char* const* argv);

// Arguments without the program name. Returns nothing and sets Error when
// the arguments are not understood.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& Arguments, std::string& Error);

std::string Usage();
