#include "cli/Run.h"

#include "cli/Inputs.h"
#include "inputs/InputError.h"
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
// need it).
std::string CoverageTable(const std::vector<std::string>& Names, std::span<const diagram::InputSummary> Profiles,
                          const DisplayColorimetry& Display)
{
    std::string Text = "gamut,area_xy,covers_xy_percent,area_upvp,covers_upvp_percent\n";
    const auto Row = [&Text, &Display](const std::string& Name, std::span<const Chromaticity> Outline) {
        if (Name.find_first_of(",\"\r\n") == std::string::npos) {
            Text += Name;
        } else {
            Text += '"';
            for (const char c : Name)
                Text.append(c == '"' ? 2 : 1, c);
            Text += '"';
        }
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

int RunCommandLine(const CommandLine& Options)
{
    if (!Options.ValueError.empty()) {
        PrintError(Options.ValueError);
        return 2;
    }
    const DisplayColorimetry Display = Options.Display.value_or(EBUDisplay);
    // The fill's rule and encoding: "Gamut Only" and the gamma power unless
    // chosen otherwise.
    const FillRule Rule = Options.Rule.value_or(Options.GamutOnly ? FillRule::GamutOnly : FillRule::Clip);
    const bool GamutOnly = Rule == FillRule::GamutOnly;
    const EncodingKind Encoding = Options.Encoding.value_or(EncodingKind::Gamma);
    // The window's own conversion (ChromaticityToRGB's), or another.
    const bool WindowRule = Rule != FillRule::Desaturate && Encoding == EncodingKind::Gamma;
    std::vector<diagram::InputSummary> Profiles;  // read for --coverage, drawn below
    if (Options.Coverage) {
        try {
            Profiles = LoadProfiles(Options);
        } catch (const InputError& e) {
            PrintError(Printable(e.what()));
            return 1;
        }
        if (!PrintOut(CoverageTable(Options.GamutNames, Profiles, Display)))
            return 1;
    }
    if (Options.Inspect) {
        // Through the display's matrix, the gamma and the rule of the fill.
        try {
            const ChromaticityConverter Converter(ConversionMatrixFor(Display), Rule, Encoding,
                                                  diagram::InverseGammaOf(Options.Gamma.value_or("1")));
            const Chromaticity Point = FromPlane(Options.Inspect->Plane, Options.Inspect->Point);
            if (!PrintOut(diagram::ReportJson(
                    Inspect(Point, Options.Observer.value_or(ObserverId::CIE1931_2), Display, Converter)) + "\n"))
                return 1;
        } catch (const Exception& e) {
            PrintError(e.Message() + (e.Message().ends_with('.') ? "" : "."));
            return 1;
        }
    }
    if (!Options.SavePath && !Options.PointsPath && !Options.DataPath)
        return 0;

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

    if (Options.SavePath || Options.DataPath) {
        diagram::Diagram What = DescribedDiagram(Options, Display, Points, Converter ? &*Converter : nullptr);
        const int Size = Options.Size ? Options.Size : What.Style.Width;
        if (Text)
            Text->Wait();
        std::vector<diagram::InputSummary> Inputs;
        try {
            Inputs = LoadInputs(Options, What, Size, Profiles);
        } catch (const InputError& e) {
            PrintError(Printable(e.what()));
            return 1;
        }
        if (Options.SavePath) {
            if (const std::string Error = diagram::SavePicture(What, Size, *Options.SavePath); !Error.empty()) {
                PrintError(Printable(Error));
                return 1;
            }
        }
        if (Options.DataPath) {
            if (const std::string Error = diagram::SaveText(diagram::DiagramData(What, Inputs), *Options.DataPath);
                !Error.empty()) {
                PrintError(Printable(Error));
                return 1;
            }
        }
    }
    if (Options.PointsPath) {
        if (const std::string Error = diagram::SavePoints(Points, *Options.PointsPath); !Error.empty()) {
            PrintError(Printable(Error));
            return 1;
        }
    }
    return 0;
}
