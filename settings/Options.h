// The options, declared once: each one's name, what follows it, its lines of
// --help and the setting it fills. The command line's parsing, --help, the
// settings file (read and written) and the argument list of a Settings all
// come from this table. No Qt.
#pragma once

#include "settings/Settings.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// Settings being filled from a command line or a settings file. A value
// that cannot be used is kept, the first one only, to be reported as one
// line (exit status 2) before anything is read or drawn.
struct Draft {
    Settings Values;
    std::string Refused;
    void Refuse(std::string Why)
    {
        if (Refused.empty())
            Refused = std::move(Why);
    }
};

// What follows the option: nothing (a switch), a value, or a value that may
// be left out (the next argument when it does not start with '-').
enum class Takes { Nothing, Value, OptionalValue };

// How a setting's value is written in a settings file: a string, a number,
// or an array of numbers or of names (the value's items between commas).
enum class FileForm { Text, Number, Numbers, Names };

// The groups of --help, in their order.
enum class OptionGroup { General, Picture, Data, Display, Numbers };

struct Option {
    std::string_view Name;      // "--size"
    std::string_view Argument;  // the value's name in --help: "N"; "" for a switch
    Takes What;
    OptionGroup Group;
    std::string_view Help;  // its lines in --help, separated by '\n'

    // One use of the option: Value is what follows it, nullopt when nothing
    // does. Null for the options that are not settings (--help, --version,
    // --settings, --write-settings).
    void (*Apply)(Draft& D, const std::optional<std::string>& Value);

    // The uses that give S's value of this setting, in order; none when S
    // has the default. Null for the options of the user's inputs, whose uses
    // come from S.Inputs in their order (InputOption), and for those that
    // are not settings.
    std::vector<std::optional<std::string>> (*Uses)(const Settings& S);

    // The kind of input the option names (--points-in, --spectrum, --image,
    // --icc), else nullopt.
    std::optional<diagram::InputSummary::Kind> Input;

    FileForm Form = FileForm::Text;

    // The key in a settings file: the name without its "--".
    std::string_view Key() const { return Name.substr(2); }
};

// Every option, in the order of --help.
std::span<const Option> Options();

// The option of that name ("--size"), or null.
const Option* OptionNamed(std::string_view Name);

// The option that names an input of kind What.
const Option& InputOption(diagram::InputSummary::Kind What);

// Settings that every use has been applied to: the checks that need all of
// them (the display as a whole, choices that exclude each other, options
// that only serve another). Refuses in D what cannot be used; returns the
// error of options that cannot go together (reported with --help's usage),
// or "". Outputs says whether the command line writes or prints anything
// (not so for --write-settings, whose file may hold a figure's settings
// without its outputs).
std::string FinishSettings(Draft& D, bool Outputs);

} // namespace settings
