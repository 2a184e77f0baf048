#include "cli/Run.h"

#include "base/Parallel.h"
#include "base/SysUtils.h"
#include "colour/ChromaticityConverter.h"
#include "colour/ChromaticityToRGB.h"
#include "colour/ConversionMatrix.h"
#include "diagram/Graphics.h"
#include "diagram/PictureFile.h"
#include "diagram/Redraw.h"
#include "diagram/Renderer.h"
#include "diagram/SpectralLocusMask.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

void PrintError(const std::string& Text)
{
    std::fprintf(stderr, "ostrival: %s\n", Text.c_str());
}

} // namespace

int RunCommandLine(const CommandLine& Options)
{
    if (!Options.ValueError.empty()) {
        PrintError(Options.ValueError);
        return 2;
    }
    // The labels' font loads on a thread of its own while the points and
    // the converter are made; the picture waits for it before its layout.
    std::optional<BackgroundWork> Text;
    if (Options.SavePath)
        Text.emplace([] { diagram::PrepareText(); });

    BuildConversionMatrix();
    const std::string GammaText = Options.Gamma.value_or("1");
    if (std::string Why; (void)diagram::GammaOf(GammaText, &Why), !Why.empty())
        PrintError("warning: " + Printable(Why) + "; drawing with gamma 1");

    // The grid's points, unless only the fine fill is asked for: that takes
    // the redraw's gamma and nothing else of it.
    const bool GridNeeded = Options.PointsPath || !Options.Fine;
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
            diagram::Redraw(Mask, GammaText, Options.GamutOnly, Points);
        } else {
            InverseGamma = diagram::InverseGammaOf(GammaText);
        }
        if (Options.Fine)
            Converter.emplace(XYZToRGB, InverseGamma, Options.GamutOnly);
    } catch (const Exception& e) {
        // The window's error box, with its full stop.
        PrintError(e.Message() + (e.Message().ends_with('.') ? "" : "."));
        return 1;
    }
    std::vector<diagram::PlotPoint> Buffer;
    diagram::SortForChart(Points, 0, Buffer);

    if (Options.SavePath) {
        diagram::Diagram What;
        What.Points = Points;
        if (Converter) {
            What.Fill = diagram::FillKind::Fine;
            What.Converter = &*Converter;
        }
        What.Over = {Options.Outline, Options.Labels, Options.Gamut, Options.White};
        const int Size = Options.Size ? Options.Size : What.Style.Width;
        Text->Wait();
        if (const std::string Error = diagram::SavePicture(What, Size, *Options.SavePath); !Error.empty()) {
            PrintError(Printable(Error));
            return 1;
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
