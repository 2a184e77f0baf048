// The command line. Without options the program opens its window; the
// headless options draw the same window offscreen and write what it shows.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct CommandLine {
    bool Help = false;
    bool Version = false;  // print the name and version, and stop
    std::optional<QString> Gamma;  // the gamma box's text; "1" when absent
    bool GamutOnly = false;
    QString SavePath;    // the chart as a picture
    QString PointsPath;  // the series as CSV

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
    QString ValueError;

    bool ExportOptions() const { return Size != 0 || Fine || Outline || Labels || Gamut || White; }
    bool Headless() const
    {
        return Help || Gamma || GamutOnly || !SavePath.isEmpty() || !PointsPath.isEmpty() || ExportOptions() ||
               !ValueError.isEmpty();
    }
};

// Arguments without the program name. Returns nothing and sets Error when
// the arguments are not understood.
std::optional<CommandLine> ParseCommandLine(const QStringList& Arguments, QString& Error);

QString Usage();
