#include "cli/Run.h"

#include "cli/Inputs.h"
#include "inputs/InputError.h"
#include "base/OutputFile.h"
#include "base/Quoting.h"
#include "base/Parallel.h"
#include "base/StrToFloat.h"
#include "base/SysUtils.h"
#include "colour/ChromaticityConverter.h"
#include "colour/ChromaticityToRGB.h"
#include "colour/ConversionMatrix.h"
#include "colour/Displays.h"
#include "colour/GamutArea.h"
#include "colour/Inspect.h"
#include "diagram/DiagramData.h"
#include "diagram/Graphics.h"
#include "diagram/PictureFile.h"
#include "diagram/Redraw.h"
#include "diagram/Renderer.h"
#include "diagram/SpectralLocusMask.h"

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

// The diagram the options describe, with the grid's points or the
// converter of the fine fill.
diagram::Diagram DescribedDiagram(const CommandLine& Options, const DisplayColorimetry& Display,
                                  std::span<const diagram::PlotPoint> Points, const ChromaticityConverter* Converter)
{
    diagram::Diagram What(Options.Light ? diagram::LightChart : diagram::WindowChart);
    What.Title = Options.Title.value_or("");
    // The new diagrams name their axes; the window's own chart does not.
    What.AxisTitles = Options.Plane || Options.Light || Options.Title;
    What.Points = Points;
    if (Converter) {
        What.Fill = diagram::FillKind::Fine;
        What.Converter = Converter;
    }
    if (Options.NoFill)
        What.Fill = diagram::FillKind::None;
    What.Display = Display;
    What.Plane = Options.Plane.value_or(PlaneId::XY);
    What.Observer = Options.Observer.value_or(ObserverId::CIE1931_2);
    if (What.Plane != PlaneId::XY) {
        const PlaneView View = DefaultView(What.Plane);
        What.Bottom = {View.HMin, View.HMax};
        What.Left = {View.VMin, View.VMax};
    }
    What.Over.Outline = Options.Outline;
    What.Over.Labels = Options.Labels;
    What.Over.Gamut = Options.Gamut;
    What.Over.White = Options.White;
    What.Over.Planckian = Options.PlanckianMarks.has_value();
    What.Over.Isotherms = Options.Isotherms;
    What.Over.PlanckianMarks = Options.PlanckianMarks.value_or(std::vector<double>{});
    What.Over.Daylight = Options.Daylight;
    What.Over.Illuminants = Options.Illuminants;
    for (const std::string& Name : Options.GamutNames)
        What.Over.Gamuts.push_back({Name, *DisplayByName(Name)});
    return What;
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

// The option that names an input of kind What.
const char* InputOption(diagram::InputSummary::Kind What)
{
    using Kind = diagram::InputSummary::Kind;
    switch (What) {
    case Kind::Points:
        return "--points-in";
    case Kind::Spectrum:
        return "--spectrum";
    case Kind::Image:
        return "--image";
    case Kind::Icc:
        break;
    }
    return "--icc";
}

// A file the run writes, opened before anything is read or made.
struct RunOutput {
    const char* Option;
    const std::optional<std::string>& Path;
    OutputFile File;
};

} // namespace

int RunCommandLine(const CommandLine& Options)
{
    if (!Options.ValueError.empty()) {
        PrintError(Options.ValueError);
        return 2;
    }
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
    for (const RunOutput& Out : Outputs)
        for (const CommandLine::Input& In : Options.Inputs)
            if (Out.Path && WritesInto(*Out.Path, In.Path)) {
                PrintError(Printable(*Out.Path) + ": " + Out.Option + " names the input of " +
                           InputOption(In.What) + " " + Printable(In.Path) + "; write to another file");
                return 2;
            }
    for (RunOutput& Out : Outputs)
        if (Out.Path)
            if (const std::string Error = Out.File.Open(*Out.Path); !Error.empty()) {
                PrintError(Printable(*Out.Path + ": " + Error));
                return 1;
            }

    const DisplayColorimetry Display = Options.Display.value_or(EBUDisplay);
    // The fill's rule and encoding: "Gamut Only" and the gamma power unless
    // chosen otherwise.
    const FillRule Rule = Options.Rule.value_or(Options.GamutOnly ? FillRule::GamutOnly : FillRule::Clip);
    const bool GamutOnly = Rule == FillRule::GamutOnly;
    const EncodingKind Encoding = Options.Encoding.value_or(EncodingKind::Gamma);
    // The window's own conversion (ChromaticityToRGB's), or another.
    const bool WindowRule = Rule != FillRule::Desaturate && Encoding == EncodingKind::Gamma;
    std::string Printed;  // --coverage and --inspect, printed once the files are made
    std::vector<diagram::InputSummary> Profiles;  // read for --coverage, drawn below
    if (Options.Coverage) {
        try {
            Profiles = LoadProfiles(Options);
        } catch (const InputError& e) {
            PrintError(Printable(e.what()));
            return 1;
        }
        Printed += CoverageTable(Options.GamutNames, Profiles, Display);
    }
    if (Options.Inspect) {
        // Through the display's matrix, the gamma and the rule of the fill.
        try {
            const ChromaticityConverter Converter(ConversionMatrixFor(Display), Rule, Encoding,
                                                  diagram::InverseGammaOf(Options.Gamma.value_or("1")));
            const Chromaticity Point = FromPlane(Options.Inspect->Plane, Options.Inspect->Point);
            Printed += diagram::ReportJson(
                           Inspect(Point, Options.Observer.value_or(ObserverId::CIE1931_2), Display, Converter)) +
                       "\n";
        } catch (const Exception& e) {
            PrintError(e.Message() + (e.Message().ends_with('.') ? "" : "."));
            return 1;
        }
    }
    if (!Options.SavePath && !Options.PointsPath && !Options.DataPath)
        return PrintOut(Printed) ? 0 : 1;

    // The labels' font loads on a thread of its own while the points and
    // the converter are made; the picture waits for it before its layout.
    std::optional<BackgroundWork> Text;
    if (Options.SavePath)
        Text.emplace([] { diagram::PrepareText(); });

    if (Options.Display)
        XYZToRGB = ConversionMatrixFor(*Options.Display);
    else
        BuildConversionMatrix();
    const std::string GammaText = Options.Gamma.value_or("1");
    if (std::string Why; (void)diagram::GammaOf(GammaText, &Why), !Why.empty())
        PrintError("warning: " + Printable(Why) + "; drawing with gamma 1");

    // The grid's points, unless only the fine fill is asked for: that takes
    // the redraw's gamma and nothing else of it.
    const bool GridNeeded = Options.PointsPath || (!Options.Fine && !Options.NoFill);
    std::vector<diagram::PlotPoint> Points;
    std::optional<ChromaticityConverter> Converter;
    try {
        if (GridNeeded) {
            // What the window makes when it opens, before its first redraw.
            TBitmap Mask;
            Mask.SetPixelFormat(pf24bit);
            Mask.SetWidth(SpectralLocusMask::Size);
            Mask.SetHeight(SpectralLocusMask::Size);
            SpectralLocusMask::Draw(Mask);
            if (WindowRule) {
                diagram::Redraw(Mask, GammaText, GamutOnly, Points);
            } else {
                InverseGamma = diagram::InverseGammaOf(GammaText);
                diagram::RedrawWith(Mask, ChromaticityConverter(XYZToRGB, Rule, Encoding, InverseGamma), Points);
            }
        } else {
            InverseGamma = diagram::InverseGammaOf(GammaText);
        }
        if (Options.Fine)
            Converter.emplace(XYZToRGB, Rule, Encoding, InverseGamma);
    } catch (const Exception& e) {
        // The window's error box, with its full stop.
        PrintError(e.Message() + (e.Message().ends_with('.') ? "" : "."));
        return 1;
    }
    std::vector<diagram::PlotPoint> Buffer;
    diagram::SortForChart(Points, 0, Buffer);

    std::optional<diagram::Diagram> What;
    int Size = 0;
    std::vector<diagram::InputSummary> Inputs;
    if (Options.SavePath || Options.DataPath) {
        What.emplace(DescribedDiagram(Options, Display, Points, Converter ? &*Converter : nullptr));
        Size = Options.Size ? Options.Size : What->Style.Width;
        if (Text)
            Text->Wait();
        try {
            Inputs = LoadInputs(Options, *What, Size, Profiles);
        } catch (const InputError& e) {
            PrintError(Printable(e.what()));
            return 1;
        }
    }
    const auto Make = [&](RunOutput& Out) {
        std::string Error;
        if (&Out == &Save)
            Error = diagram::WritePicture(*What, Size, diagram::PictureFormatOf(*Save.Path), Out.File);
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
