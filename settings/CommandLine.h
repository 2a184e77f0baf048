// The command line and the settings file: both read into Settings through
// the one table of options (settings/Options.h), and Settings written back
// as either. Without options the program opens its window; with them it
// draws without one (cli/Run.h). No Qt.
#pragma once

#include "settings/Settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// What a command line asks for.
struct CommandLine {
    Settings Values;  // with those of --settings FILE under them
    bool Help = false;
    bool Version = false;
    std::optional<std::string> SettingsPath;       // --settings FILE: read
    std::optional<std::string> WriteSettingsPath;  // --write-settings FILE: written, nothing else

    // A value that cannot be used (a size out of range, an unknown name, a
    // settings file's unknown key, with its file and line): one line, exit
    // status 2, before anything is read or drawn.
    std::string Refused;

    // Anything but the window.
    bool Headless() const
    {
        return Values.Headless() || Help || Version || SettingsPath || WriteSettingsPath || !Refused.empty();
    }
};

// The arguments after the program name, as UTF-8 text: each as given, less a
// leading UTF-8 byte-order mark (Qt's reading of an argument drops it, so
// "\xEF\xBB\xBF--help" is --help).
std::vector<std::string> CommandLineArguments(int argc, const char* const* argv);

// Arguments without the program name, and the settings file they name.
// Returns nothing and sets Error when the arguments are not understood (an
// unknown option, a value missing, options that cannot go together), for a
// message followed by the usage.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& Arguments, std::string& Error);

// --help: the options' lines, grouped, from the table.
std::string Usage();

// The shortest argument list that gives S: each setting that differs from
// its default, in the order of --help, the inputs in their own order.
std::vector<std::string> ArgumentsOf(const Settings& S);

// S as a settings file: TOML, one key (a long option's name) for each
// setting that differs from its default. The inputs are listed by kind,
// each kind's in their order.
std::string SettingsFileOf(const Settings& S);

// Why S cannot be written as a settings file (a file name or text that is not
// UTF-8, which TOML cannot hold), or "".
std::string NotForSettingsFile(const Settings& S);

} // namespace settings
