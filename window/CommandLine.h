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

    bool Headless() const { return Help || Gamma || GamutOnly || !SavePath.isEmpty() || !PointsPath.isEmpty(); }
};

// Arguments without the program name. Returns nothing and sets Error when
// the arguments are not understood.
std::optional<CommandLine> ParseCommandLine(const QStringList& Arguments, QString& Error);

QString Usage();
