/*
 * Turns arguments and a settings file into Settings, and Settings back into arguments, all driven
 * by the table that Options() returns. Declared registers the table with CLI11 and keeps the way
 * back from each CLI11 option to its table entry. ParseCommandLine lets CLI11 split the arguments,
 * applies them to a Draft in the order given, adds the settings file's values for options not
 * given, and has FinishSettings look at the whole. Usage feeds the same declarations to
 * HelpFormat, so parsing and help cannot list different options.
 */
#include "settings/CommandLine.h"

#include "base/Quoting.h"
#include "inputs/InputError.h"
#include "inputs/InputFile.h"
#include "settings/Options.h"
#include "settings/SettingsFile.h"

#include <CLI/App.hpp>
#include <CLI/Config.hpp>
#include <CLI/Formatter.hpp>

#include <map>
#include <set>

namespace settings {

namespace {

// The value CLI11 gives an option whose value may be left out when it is:
// a byte no argument of a command line that names an option's value holds.
constexpr char Alone[] = "\x1F";

// The table's options declared to CLI11, which splits the arguments into
// the options and their values and writes --help.
struct Declared {
    CLI::App App{"", "ostrival"};
    std::map<const CLI::Option*, const Option*> Of;

    Declared()
    {
        // CLI11 brings its own help flag and refuses a second option of the same name, so its flag
        // has to go before the loop adds the table's.
        App.set_help_flag();  // --help is the table's
        App.allow_extras();   // reported as unknown options, below
        for (const Option& O : Options()) {
            std::string Names(O.Name);
            if (O.Name == "--help")
                Names = "-h,--help";
            CLI::Option* Made = nullptr;
            if (O.What == Takes::Nothing) {
                // Without this CLI11 would accept a value joined to a switch, as in --fine=no; now
                // it throws the ArgumentMismatch that ParseCommandLine reports as "takes no
                // value".
                Made = App.add_flag(Names)->disable_flag_override();
            } else {
                // TakeAll keeps the value of each use of a repeated option, which ParseCommandLine
                // later picks out one by one.
                Made = App.add_option(Names)
                           ->type_name(std::string(O.Argument))
                           ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
                // A use without a value still leaves one result, the marker Alone. That keeps the
                // results in step with the parse order and tells a left-out value from an empty
                // one.
                if (O.What == Takes::OptionalValue)
                    Made->expected(0, 1)->default_str(Alone);
            }
            Made->description(std::string(O.Help))->group(GroupTitle(O.Group));
            Of[Made] = &O;
        }
    }

    // A group's name for CLI11 (one line) and its heading in --help.
    struct GroupText {
        const char* Name;
        const char* Heading;  // none for the first group
    };
    // Indexed by the enum's numeric value, so the rows must stay in the order of OptionGroup.
    // CLI11 sorts options by Name; Heading leads from that name back to the text with line breaks.
    static constexpr GroupText Groups[] = {
        {"General", ""},
        {"Picture", "Picture export (with --save):\n"},
        {"Data", "Your data, drawn over the diagram in the order given (each may be repeated;\n"
                 "with --save or --data; --data lists each under \"layers\"):\n"},
        {"Display", "The display (default ebu, the window's), for the fill, --gamut, --white and\n"
                    "the numbers below:\n"},
        {"Numbers", "Numbers (printed on standard output):\n"},
    };  // by OptionGroup
    static std::string GroupTitle(OptionGroup Group) { return Groups[static_cast<std::size_t>(Group)].Name; }
    static std::string Heading(const std::string& Name)
    {
        for (const GroupText& G : Groups)
            if (Name == G.Name)
                return G.Heading;
        return Name + ":\n";
    }
};

// --help: the usage, then each group's options with their lines from the
// table, then the examples and what a run promises.
class HelpFormat : public CLI::Formatter {
public:
    // Replaces CLI11's whole layout. Groups come in the order in which their first option was
    // declared, so the order of the table is the order of the help.
    std::string make_help(const CLI::App* App, std::string, CLI::AppFormatMode) const override
    {
        std::string Text = Synopsis(App);
        Text += "\n"
                "Without options, opens the window. With --save or --points, draws the diagram\n"
                "as one press of \"Redraw Diagram\" would, without a window, and writes it.\n"
                "With --coverage (or --inspect), prints numbers.\n";
        for (const std::string& Group : App->get_groups()) {
            Text += "\n";
            Text += Declared::Heading(Group);
            for (const CLI::Option* O : App->get_options([&Group](const CLI::Option* O) { return O->get_group() == Group; }))
                Text += Line(O);
        }
        return Text + Footer;
    }

private:
    static constexpr std::size_t Column = 20;

    static std::string NameAndArgument(const CLI::Option* O)
    {
        // Asks for one name only, the long one if there is one: -h,--help is shown as --help.
        std::string Text = O->get_name(false, false);
        if (!O->get_type_name().empty())
            Text += " " + O->get_type_name();
        return Text;
    }

    // "  --size N          first line\n                    second line\n"
    static std::string Line(const CLI::Option* O)
    {
        std::string Text = "  " + NameAndArgument(O);
        // "  --size N" is 10 characters and gets 10 spaces, so its description starts at column
        // 20. A text of 19 or more gets a single space and, if longer than 19, pushes its first
        // line to the right.
        Text += Text.size() + 1 < Column ? std::string(Column - Text.size(), ' ') : " ";
        for (const char c : O->get_description()) {
            Text += c;
            if (c == '\n')
                Text += std::string(Column, ' ');
        }
        return Text + "\n";
    }

    // "Usage: ostrival [--gamma TEXT] [--gamut-only] ..." within 80 columns.
    static std::string Synopsis(const CLI::App* App)
    {
        std::string Text = "Usage: ostrival";
        // Where the current output line begins in Text, so that Text.size() - LineStart is its
        // length so far.
        std::size_t LineStart = 0;
        for (const CLI::Option* O : App->get_options()) {
            const std::string Item = " [" + NameAndArgument(O) + "]";
            // Breaks before an item that would pass 80 characters. The new line starts with 15
            // blanks, the length of "Usage: ostrival", and each item brings its own leading space,
            // so the brackets line up under the first one.
            if (Text.size() - LineStart + Item.size() > 80) {
                Text += "\n" + std::string(std::string_view("Usage: ostrival").size(), ' ');
                LineStart = Text.size() - std::string_view("Usage: ostrival").size();
            }
            Text += Item;
        }
        return Text + "\n";
    }

    static constexpr const char* Footer =
        "\n"
        "Examples:\n"
        "  ostrival --gamma 2.2 --gamut-only --save diagram.png\n"
        "  ostrival --gamma 2.2 --points points.csv\n"
        "  ostrival --size 2048 --fine --gamma 2.2 --save big.ppm\n"
        "  ostrival --size 600 --fine --gamma 2.2 --outline --labels --gamut --white --save export.png\n"
        "  ostrival --size 1024 --fine --outline --labels --save diagram.svg\n"
        "  ostrival --display srgb --fine --gamut --white --save srgb.png\n"
        "  ostrival --primaries 0.68,0.32,0.265,0.69,0.15,0.06 --white 0.3127,0.329 --fine --save p3.png\n"
        "  ostrival --display bt2020 --gamut srgb,dci-p3 --coverage\n"
        "  ostrival --display srgb --observer cie1964-10 --inspect 0.3127,0.3290\n"
        "  ostrival --size 2048 --plane upvp --fine --planckian --isotherms --daylight \\\n"
        "           --illuminants A,D65 --gamut srgb,bt2020 --labels --style light \\\n"
        "           --title \"Loci\" --save loci.png --data loci.json\n"
        "  ostrival --plane uv --observer cie2012-10 --fill desaturate --encoding srgb \\\n"
        "           --fine --outline --save uv.png\n"
        "  ostrival --points-in measured.csv --spectrum lamps.csv --outline --save data.png\n"
        "  ostrival --points-in patches.csv --rgb-space display-p3 --rgb-encoded --save p.svg\n"
        "  ostrival --image photo.jpg --size 1024 --outline --gamut --save spread.png\n"
        "  ostrival --image photo.tif --image-style colour --gamut srgb --data photo.json\n"
        "  ostrival --display srgb --icc printer.icc --icc display.icc --coverage\n"
        "  ostrival --plane upvp --gamut srgb,bt2020 --write-settings figure.toml\n"
        "  ostrival --settings figure.toml --size 1200 --save figure.pdf\n"
        "\n"
        "A run writes all its files or, when anything fails, none: existing files\n"
        "stay as they were. No output may name an input. Standard output, /dev/fd/N,\n"
        "devices and FIFOs are written in place.\n"
        "\n"
        "Exit status: 0 on success, 1 when the diagram cannot be drawn or written or\n"
        "an input file cannot be read (one line: the file, the line or byte, why),\n"
        "2 for options or values that are not understood, in the command line or a\n"
        "settings file (then nothing is written).\n";
};

// The option named at the start of a message ("--primaries: ..."), or null.
const Option* NamedIn(std::string_view Message)
{
    // When neither character occurs, End is npos and the whole message is looked up as a name.
    const std::size_t End = Message.find_first_of(" :");
    return Message.starts_with("--") ? OptionNamed(Message.substr(0, End)) : nullptr;
}

} // namespace

std::vector<std::string> CommandLineArguments(int argc, const char* const* argv)
{
    static constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    std::vector<std::string> Arguments;
    for (int i = 1; i < argc; ++i) {
        std::string_view Argument = argv[i];
        // Options and values are not told apart yet, so a value loses its leading mark too, but
        // only one.
        if (Argument.starts_with(ByteOrderMark))
            Argument.remove_prefix(ByteOrderMark.size());
        Arguments.emplace_back(Argument);
    }
    return Arguments;
}

// Failures leave in two ways. Arguments that CLI11 or FinishSettings rejects give nothing and set
// Error; a value that an option refuses still gives a result, with the reason in Refused. Callers
// have to check both.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& Arguments, std::string& Error)
{
    Declared Parser;
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> Reversed(Arguments.rbegin(), Arguments.rend());
        Parser.App.parse(Reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        // "--size: 1 required N missing", or a value given to a switch.
        const std::string What = e.what();
        // Cuts at the first colon or space: "--size: 1 required N missing" gives "--size", and
        // "fine was given ..." gives "fine", which then gets its dashes.
        std::string Name = What.substr(0, What.find_first_of(": "));
        if (!Name.starts_with("-"))
            Name = "--" + Name;  // "fine was given a disallowed flag override"
        const Option* O = OptionNamed(Name);
        Error = O && O->What == Takes::Nothing ? Printable(Name) + " takes no value" : Printable(Name) + " needs a value";
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        Error = Printable(e.what());
        return std::nullopt;
    }
    // Extras were allowed in the parser, so CLI11 does not throw for them; they have to be checked
    // here before anything is applied.
    if (const std::vector<std::string> Unknown = Parser.App.remaining(); !Unknown.empty()) {
        Error = "unknown option '" + Printable(Unknown.front()) + "'";
        return std::nullopt;
    }

    // Each use in the order given, with its value.
    CommandLine Result;
    Draft D;
    // Options are compared by address, so the parser's map and the settings file's entries must
    // point into the same table.
    std::set<const Option*> Given;
    // How many results of each option are used up. In "--icc a.icc --size 600 --icc b.icc" the
    // parse order names --icc twice; the count is 0 the first time and takes a.icc, then 1 and
    // takes b.icc.
    std::map<const CLI::Option*, std::size_t> Used;
    for (const CLI::Option* Declared : Parser.App.parse_order()) {
        const Option& O = *Parser.Of.at(Declared);
        const std::string& Value = Declared->results().at(Used[Declared]++);
        Given.insert(&O);
        // The options named here steer the run and go into Result, not into the Draft. A repeated
        // path overwrites the one before, so the last counts.
        if (O.Name == "--help")
            Result.Help = true;
        else if (O.Name == "--version")
            Result.Version = true;
        else if (O.Name == "--settings")
            Result.SettingsPath = Value;
        else if (O.Name == "--write-settings")
            Result.WriteSettingsPath = Value;
        else if (O.What == Takes::Nothing || (O.What == Takes::OptionalValue && Value == Alone))
            O.Apply(D, std::nullopt);
        else
            O.Apply(D, Value);
    }

    // Then the settings file's, for the settings not given here.
    std::map<const Option*, long> FromFile;  // each with its line
    if (Result.SettingsPath) {
        try {
            const InputFile File = InputFile::Open(*Result.SettingsPath);
            // Text points into these bytes, so File and Bytes stay in scope until the settings
            // have been applied.
            const auto Bytes = File.Bytes().All();
            const std::string_view Text(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
            for (const FileSetting& Setting : ReadSettingsFile(*Result.SettingsPath, Text)) {
                // Skipped as a whole: one use on the command line hides all the file's uses of
                // that option instead of adding to them.
                if (Given.contains(Setting.Of))
                    continue;
                FromFile[Setting.Of] = Setting.Line;
                // Apply reports only through D.Refused. Remembering whether it was empty before
                // makes sure that the file and line are put only on a refusal this setting caused.
                const bool Fine = D.Refused.empty();
                for (const std::optional<std::string>& Use : Setting.Uses)
                    Setting.Of->Apply(D, Use);
                if (Fine && !D.Refused.empty())
                    D.Refused = InputError::AtLine(*Result.SettingsPath, Setting.Line, D.Refused).what();
            }
        } catch (const InputError& e) {
            // A settings file that cannot be opened or read becomes a refusal, not an Error, so
            // the caller still gets a result.
            D.Refuse(e.what());
        }
    }

    // Taken before FinishSettings, so that a refusal from an earlier step, which may already name
    // its line, is not given a place a second time.
    const bool Fine = D.Refused.empty();
    const bool Outputs = !Result.Help && !Result.Version && !Result.WriteSettingsPath;
    Error = FinishSettings(D, Outputs);
    if (!Error.empty())
        return std::nullopt;
    // A refusal of settings taken together names the file and line of the
    // setting it names, when that came from the file.
    if (Fine && !D.Refused.empty())
        if (const Option* O = NamedIn(D.Refused); O && FromFile.contains(O))
            D.Refused = InputError::AtLine(*Result.SettingsPath, FromFile.at(O), D.Refused).what();
    // A path given as empty text still counts as given, so it needs its own check, made before
    // Refused is moved into the result.
    if (Result.SettingsPath && Result.SettingsPath->empty())
        D.Refuse("--settings: the file name is empty");
    if (Result.WriteSettingsPath && Result.WriteSettingsPath->empty())
        D.Refuse("--write-settings: the file name is empty");
    Result.Values = std::move(D.Values);
    Result.Refused = std::move(D.Refused);
    return Result;
}

std::string Usage()
{
    Declared Parser;
    // help() calls make_help on the declared options, so nothing needs to be parsed first.
    Parser.App.formatter(std::make_shared<HelpFormat>());
    return Parser.App.help();
}

std::vector<std::string> ArgumentsOf(const Settings& S)
{
    std::vector<std::string> Arguments;
    const auto Add = [&Arguments](const Option& O, const std::optional<std::string>& Value) {
        // A value that starts with '-' is joined to its option, so that it is
        // not read as an option itself.
        if (Value && Value->starts_with('-')) {
            // A title of "-x" becomes the single argument "--title=-x".
            Arguments.push_back(std::string(O.Name) + "=" + *Value);
            return;
        }
        Arguments.emplace_back(O.Name);
        if (Value)
            Arguments.push_back(*Value);
    };
    // The input options share the one list S.Inputs. The first of them met in the table writes the
    // whole list, so that points, an image and more points keep their mixed order; the later ones
    // add nothing.
    bool InputsDone = false;
    for (const Option& O : Options()) {
        if (O.Input) {
            if (!InputsDone)
                for (const Input& In : S.Inputs)
                    Add(InputOption(In.What), In.Path);
            InputsDone = true;
        } else if (O.Uses) {
            // Gives one entry for each use, and none when there is nothing to write. Options
            // without Uses are left out.
            for (const std::optional<std::string>& Use : O.Uses(S))
                Add(O, Use);
        }
    }
    return Arguments;
}

} // namespace settings
