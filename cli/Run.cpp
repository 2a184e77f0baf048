#include "cli/Run.h"

#include "inputs/InputError.h"
#include "base/OutputFile.h"
#include "base/Quoting.h"
#include "base/Parallel.h"
#include "base/StrToFloat.h"
#include "base/SysUtils.h"
#include "colour/ChromaticityConverter.h"
#include "colour/ConversionMatrix.h"
#include "colour/Displays.h"
#include "colour/GamutArea.h"
#include "colour/Inspect.h"
#include "diagram/DiagramData.h"
#include "diagram/Graphics.h"
#include "diagram/PictureFile.h"
#include "diagram/Redraw.h"
#include "diagram/Renderer.h"
#include "settings/CommandLine.h"
#include "settings/Options.h"
#include "settings/Describe.h"
#include "settings/Inputs.h"

#include <cerrno>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

void PrintError(const std::string& Text)
{
    std::fprintf(stderr, "ostrival: %s\n", Text.c_str());
}

// The named gamuts' areas and the share of the display's gamut each covers
// (the area of their intersection over the display's area), in the 1931 xy
// and the 1976 u'v' planes, as CSV.
// ICC profiles follow, named by their descriptions (quoted as CSV where they
// need it, always valid UTF-8).
std::string CoverageTable(const std::vector<std::string>& Names, std::span<const diagram::InputSummary> Profiles,
                          const DisplayColorimetry& Display)
{
    std::string Text = "gamut,area_xy,covers_xy_percent,area_upvp,covers_upvp_percent\n";
    const auto Row = [&Text, &Display](const std::string& Name, std::span<const Chromaticity> Outline) {
        AppendCsvField(Text, Name);
        for (const PlaneId Plane : {PlaneId::XY, PlaneId::UPVP}) {
            const GamutCover Cover = CoverOf(Outline, Display, Plane);
            Text.append(",").append(ShortestText(Cover.Area));
            Text.append(",").append(ShortestText(100 * Cover.Covers));
        }
        Text += "\n";
    };
    for (const std::string& Name : Names) {
        const DisplayColorimetry Gamut = *DisplayByName(Name);
        Row(Name, std::array{Gamut.Red, Gamut.Green, Gamut.Blue});
    }
    for (const diagram::InputSummary& Profile : Profiles)
        Row(Profile.Description, Profile.Outline);
    return Text;
}

} // namespace

bool PrintOut(const std::string& Text)
{
    if (std::fputs(Text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0)
        return true;
    std::fprintf(stderr, "ostrival: standard output: %s\n", std::strerror(errno));
    return false;
}

namespace {

// A file the run writes, opened before anything is read or made.
struct RunOutput {
    const char* Option;
    const std::optional<std::string>& Path;
    OutputFile File;
};

// Why Output, named by Option, may not be written: it names one of the
// run's inputs or its settings file. "" when it may.
std::string WritesIntoInput(const settings::CommandLine& Command, const std::string& Output, const char* Option)
{
    const auto Refusal = [&](std::string_view InputOption, const std::string& Input) {
        return Printable(Output) + ": " + Option + " names the input of " + std::string(InputOption) + " " +
               Printable(Input) + "; write to another file";
    };
    for (const settings::Input& In : Command.Values.Inputs)
        if (WritesInto(Output, In.Path))
            return Refusal(settings::InputOption(In.What).Name, In.Path);
    if (Command.SettingsPath && WritesInto(Output, *Command.SettingsPath))
        return Refusal("--settings", *Command.SettingsPath);
    return {};
}

// --write-settings: the settings to their file, and nothing else.
int WriteSettings(const settings::CommandLine& Command)
{
    const std::string& Path = *Command.WriteSettingsPath;
    if (std::string Why = WritesIntoInput(Command, Path, "--write-settings"); !Why.empty()) {
        PrintError(Why);
        return 2;
    }
    if (const std::string Why = settings::NotForSettingsFile(Command.Values); !Why.empty()) {
        PrintError(Why);
        return 2;
    }
    OutputFile File;
    std::string Error = File.Open(Path);
    if (Error.empty())
        Error = diagram::WriteText(settings::SettingsFileOf(Command.Values), File);
    if (Error.empty()) {
        OutputFile* Files[] = {&File};
        CommitTogether(Files, Error);
    }
    if (!Error.empty()) {
        PrintError(Printable(Path + ": " + Error));
        return 1;
    }
    return 0;
}

// Checks that no output names an input and opens each: 0, or the exit
// status after one line on standard error.
int OpenOutputs(const settings::CommandLine& Command, std::span<RunOutput> Outputs)
{
    for (const RunOutput& Out : Outputs)
        if (Out.Path)
            if (const std::string Why = WritesIntoInput(Command, *Out.Path, Out.Option); !Why.empty()) {
                PrintError(Why);
                return 2;
            }
    for (RunOutput& Out : Outputs)
        if (Out.Path)
            if (const std::string Error = Out.File.Open(*Out.Path); !Error.empty()) {
                PrintError(Printable(*Out.Path + ": " + Error));
                return 1;
            }
    return 0;
}

// The text of --coverage and --inspect, appended to Printed, with the
// profiles read for the coverage: 0, or the exit status after one line on
// standard error.
int Numbers(const settings::Settings& Options, std::vector<diagram::InputSummary>& Profiles, std::string& Printed)
{
    const DisplayColorimetry Display = settings::DisplayOf(Options);
    if (Options.Coverage) {
        try {
            Profiles = settings::LoadProfiles(Options);
        } catch (const InputError& e) {
            PrintError(Printable(e.what()));
            return 1;
        }
        Printed += CoverageTable(Options.GamutNames, Profiles, Display);
    }
    if (Options.Inspect) {
        // Through the display's matrix, the gamma and the rule of the fill.
        try {
            const ChromaticityConverter Converter = settings::ConverterOf(Options);
            const Chromaticity Point = FromPlane(Options.Inspect->Plane, Options.Inspect->Point);
            Printed += diagram::ReportJson(
                           Inspect(Point, Options.Observer.value_or(ObserverId::CIE1931_2), Display, Converter)) +
                       "\n";
        } catch (const Exception& e) {
            PrintError(e.Message() + (e.Message().ends_with('.') ? "" : "."));
            return 1;
        }
    }
    return 0;
}

} // namespace

int RunCommandLine(const settings::CommandLine& Command)
{
    if (!Command.Refused.empty()) {
        PrintError(Command.Refused);
        return 2;
    }
    if (Command.WriteSettingsPath)
        return WriteSettings(Command);
    const settings::Settings& Options = Command.Values;
    // A run is one transaction. Every output is checked and opened first: none
    // may write into an input, and a name that cannot be written stops the run
    // before anything is read or drawn. Each file is then made in its
    // temporary, the text for standard output printed, what is written in
    // place (standard output, devices) written, and only then are the files
    // put in place, all together or none.
    RunOutput Outputs[] = {
        {"--save", Options.SavePath, {}}, {"--data", Options.DataPath, {}}, {"--points", Options.PointsPath, {}}};
    RunOutput& Save = Outputs[0];
    RunOutput& Data = Outputs[1];
    if (const int Status = OpenOutputs(Command, Outputs); Status != 0)
        return Status;

    std::string Printed;  // --coverage and --inspect, printed once the files are made
    std::vector<diagram::InputSummary> Profiles;  // read for --coverage, drawn below
    if (const int Status = Numbers(Options, Profiles, Printed); Status != 0)
        return Status;
    if (!Options.SavePath && !Options.PointsPath && !Options.DataPath)
        return PrintOut(Printed) ? 0 : 1;

    // The labels' font loads on a thread of its own while the points and
    // the converter are made; the picture waits for it before its layout.
    std::optional<BackgroundWork> Text;
    if (Options.SavePath)
        Text.emplace([] { diagram::PrepareText(); });

    const std::string GammaText = Options.Gamma.value_or("1");
    if (std::string Why; (void)diagram::GammaOf(GammaText, &Why), !Why.empty())
        PrintError("warning: " + Printable(Why) + "; drawing with gamma 1");

    // The grid's points, unless only the fine fill is asked for: that takes
    // the redraw's gamma and nothing else of it.
    const bool GridNeeded = Options.PointsPath || (!Options.Fine && !Options.NoFill);
    std::vector<diagram::PlotPoint> Points;
    std::optional<ChromaticityConverter> Converter;
    try {
        if (GridNeeded || Options.Fine)
            Converter.emplace(settings::ConverterOf(Options));
        else
            (void)diagram::InverseGammaOf(GammaText);  // the redraw's errors, as the window gives them
        if (GridNeeded)
            Points = settings::GridPoints(*Converter);
    } catch (const Exception& e) {
        // The window's error box, with its full stop.
        PrintError(e.Message() + (e.Message().ends_with('.') ? "" : "."));
        return 1;
    }

    std::optional<diagram::Diagram> What;
    int Size = 0;
    std::vector<diagram::InputSummary> Inputs;
    if (Options.SavePath || Options.DataPath) {
        What.emplace(settings::DiagramOf(Options, Points, Options.Fine ? &*Converter : nullptr));
        // The grid's colours are the converter's too: the picture's colour
        // profile is made from it either way.
        if (Converter)
            What->Converter = &*Converter;
        Size = Options.Size ? Options.Size : What->Style.Width;
        if (Text)
            Text->Wait();
        try {
            Inputs = settings::LoadInputs(Options, *What, Size, Profiles);
        } catch (const InputError& e) {
            PrintError(Printable(e.what()));
            return 1;
        }
    }
    std::vector<std::string> LeftOut;  // the picture's labels with no clear place
    const auto Make = [&](RunOutput& Out) {
        std::string Error;
        if (&Out == &Save)
            Error = diagram::WritePicture(*What, Size, diagram::PictureFormatOf(*Save.Path), Out.File, &LeftOut);
        else if (&Out == &Data)
            Error = diagram::WriteText(diagram::DiagramData(*What, Inputs), Out.File);
        else
            Error = diagram::WritePoints(Points, Out.File);
        if (!Error.empty())
            PrintError(Printable(*Out.Path + ": " + Error));
        return Error.empty();
    };
    for (RunOutput& Out : Outputs)
        if (Out.Path && !Out.File.InPlace() && !Make(Out))
            return 1;
    if (!Printed.empty() && !PrintOut(Printed))
        return 1;
    for (RunOutput& Out : Outputs)
        if (Out.Path && Out.File.InPlace() && !Make(Out))
            return 1;
    if (Options.SavePath) {
        // Text past its lines was shortened rather than squeezing the plot
        // (Diagram::TitleLines, Diagram::CaptionLines). Laid out again once
        // the picture is drawn: a layout takes a surface, whose number the
        // SVG file's ids would otherwise show.
        const diagram::Geometry Layout = diagram::LayOut(*What, Size, Size);
        if (Layout.Title.Shortened)
            PrintError("warning: the title is shortened to three lines");
        if (Layout.Caption.Shortened)
            PrintError("warning: the caption is shortened to two lines");
        if (!LeftOut.empty()) {
            std::string Names;
            for (const std::string& Name : LeftOut)
                Names.append(Names.empty() ? "" : ", ").append(Name);
            PrintError(Printable("warning: no clear place for the label" +
                                 std::string(LeftOut.size() > 1 ? "s " : " ") + Names + " at this size; left out"));
        }
    }
    std::vector<OutputFile*> Files;
    for (RunOutput& Out : Outputs)
        if (Out.Path)
            Files.push_back(&Out.File);
    std::string Error;
    if (const std::size_t Failed = CommitTogether(Files, Error); Failed != Files.size()) {
        const RunOutput* Out = nullptr;
        for (const RunOutput& Each : Outputs)
            if (Each.Path && &Each.File == Files[Failed])
                Out = &Each;
        PrintError(Printable(*Out->Path + ": " + Error));
        return 1;
    }
    return 0;
}
