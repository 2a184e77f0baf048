/*
 * Decides whether a command line can be exported without Qt and, if so, performs the whole export.
 * RunFastExport first checks the options, locale, gamma, font and labels, and returns nothing at
 * the first one it cannot handle. Those checks print nothing and leave the output file alone, so
 * the caller can still hand the run to the Qt part. Once they have passed, the run is settled
 * here: it fills the frame, writes the file and returns an exit status, even on failure.
 */
#include "window/FastExport.h"

#include "colour/ChromaticityConverter.h"
#include "colour/ConversionMatrix.h"
#include "platform/FloatMath.h"
#include "platform/FontRaster.h"
#include "platform/SafeFile.h"
#include "platform/StrToFloat.h"
#include "window/ExportPicture.h"
#include "window/PictureRules.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void PrintError(const std::string& Text)
{
    std::fprintf(stderr, "ostrival: %s\n", Text.c_str());
}

// The inverse gamma the redraw sets for Text, or nothing where the redraw
// stops with an error box (0, a value beyond a double, a reciprocal that
// overflows) or the conversion refuses it (negative): the Qt part reports
// those as the window does. Text that is not a number draws with gamma 1 and
// sets Warning.
std::optional<double> InverseGammaFor(const std::string& Text, std::string& Warning)
{
    // Keeps this value when TextToFloat throws, which is how unreadable text ends up drawing with
    // gamma 1.
    long double Gamma = 1.0L;
    try {
        Gamma = TextToFloat(Text, ".");
    } catch (const Exception& e) {
        Warning = e.Message();
    }
    try {
        // A gamma of 2 gives 0.5; -2 gives -0.5, fails the test below and yields nothing. A NaN
        // fails it as well.
        const double Inverse = CheckedDivide(1.0, CheckedToDouble(Gamma));
        if (Inverse >= 0.0)
            return Inverse;
    } catch (const Exception&) {
    }
    return std::nullopt;
}

// The chart's frame with the labels drawn by Font; nothing when Font cannot
// draw one of them as Qt would.
std::optional<ExportPicture::Picture> DrawFrame(const FontRaster::RasterFont& Font, int Size)
{
    ExportPicture::FrameFont Frame;
    Frame.Metrics.Height = Font.Height();
    Frame.Metrics.Advance = [&Font](std::string_view Text) { return Font.HorizontalAdvance(Text); };
    Frame.Metrics.Format = [](double Value, int Decimals) {
        char Text[64];
        // snprintf cuts off text longer than the buffer instead of writing past its end.
        std::snprintf(Text, sizeof Text, "%.*f", Decimals, Value);
        return ChartLayout::TrimZeros(Text, ".", Decimals);
    };
    bool Drawn = true;
    Frame.Draw = [&](const ExportPicture::PixelView& P, const ChartLayout::Label& Label, std::uint32_t Rgb) {
        const unsigned Flags = Label.How == ChartLayout::Align::Centre
                                   ? unsigned(FontRaster::AlignCenter)
                                   : unsigned(FontRaster::AlignRight | FontRaster::AlignVCenter);
        const FontRaster::IntRect Box{Label.Box.Left, Label.Box.Top, Label.Box.Width, Label.Box.Height};
        // The call stands to the left of &&, so later labels are still attempted after a failure,
        // and one failure keeps Drawn false.
        Drawn = Font.DrawText(P.Pixels, P.Width, P.Height, P.Stride, Box, Flags, Label.Text, Rgb) && Drawn;
    };
    ExportPicture::Picture Picture = ExportPicture::DrawFrame(ExportPicture::WindowChart, Size, Frame);
    if (!Drawn || !Picture.Memory)
        return std::nullopt;
    return Picture;
}

} // namespace

bool PointLocale(const char* All, const char* Numeric, const char* Lang)
{
    const auto Set = [](const char* Value) { return Value && *Value; };
    // A variable set to an empty text counts as unset: with LC_ALL empty and LC_NUMERIC missing,
    // LANG decides.
    const std::string_view Name = Set(All) ? All : Set(Numeric) ? Numeric : Set(Lang) ? Lang : "";
    // Drops the encoding and modifier, so "en_US.UTF-8" is compared as "en_US". A name with
    // neither is kept whole.
    const std::string_view Language = Name.substr(0, Name.find_first_of(".@"));
    return Language.empty() || Language == "C" || Language == "POSIX" || Language == "en_US" || Language == "en_GB";
}

std::optional<int> RunFastExport(const CommandLine& Options)
{
    if (!Options.Fine || Options.Outline || Options.Labels || Options.Gamut || Options.White ||
        !Options.PointsPath.empty() || PictureFormatOf(Options.SavePath) != "ppm" ||
        !PointLocale(std::getenv("LC_ALL"), std::getenv("LC_NUMERIC"), std::getenv("LANG")))
        return std::nullopt;

    std::string Warning;
    const std::optional<double> Inverse = InverseGammaFor(Options.Gamma.value_or("1"), Warning);
    if (!Inverse)
        return std::nullopt;

    const ExportPicture::ChartStyle& Style = ExportPicture::WindowChart;
    // A size of 0 stands for the chart's own width in the window.
    const int Size = Options.Size ? Options.Size : Style.Width;
    // The font is opened at the size scaled by the same ratio that DrawFrame derives from Size, so
    // the labels match the layout.
    const int PixelSize = ChartLayout::ScaledLength(Style.LabelPixelSize, double(Size) / Style.Width);
    const std::unique_ptr<FontRaster::RasterFont> Font = FontRaster::RasterFont::Open(Style.LabelFamily, PixelSize);
    if (!Font)
        return std::nullopt;
    std::optional<ExportPicture::Picture> Picture = DrawFrame(*Font, Size);
    if (!Picture)
        return std::nullopt;

    // Printed only after the last point where the run can be handed over, so a run left to the Qt
    // part gets no warning from here.
    if (!Warning.empty())
        PrintError("warning: " + Warning + "; drawing with gamma 1");
    ExportPicture::FineFill(Picture->View,
                            ChromaticityConverter(ConversionMatrixFor(EBUDisplay), *Inverse, Options.GamutOnly));

    SafeFile File;
    std::string Error = File.Open(Options.SavePath);
    // Each step runs only while Error is empty, so Commit is reached only after a complete write.
    if (Error.empty() && !ExportPicture::WritePpm(Picture->View, [&File](const char* Bytes, std::size_t Count) {
            return File.Write(Bytes, Count);
        }))
        Error = File.Error();
    if (Error.empty())
        Error = File.Commit();
    if (!Error.empty()) {
        PrintError(Options.SavePath + ": " + Error);
        // Returns a status rather than nothing: the failure has been reported, and an empty result
        // would have the Qt part repeat the export.
        return 1;
    }
    return 0;
}
