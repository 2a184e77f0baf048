#include "settings/Describe.h"

#include "settings/Options.h"

#include "base/Names.h"
#include "colour/ConversionMatrix.h"
#include "colour/Displays.h"
#include "diagram/Redraw.h"
#include "diagram/SpectralLocusMask.h"

namespace settings {

ChromaticityConverter ConverterOf(const Settings& S)
{
    return ChromaticityConverter(ConversionMatrixFor(DisplayOf(S)), RuleOf(S), S.Encoding.value_or(EncodingKind::Gamma),
                                 diagram::InverseGammaOf(S.Gamma.value_or("1")));
}

std::vector<diagram::PlotPoint> GridPoints(const ChromaticityConverter& Converter)
{
    // What the window makes when it opens, before its first redraw.
    TBitmap Mask;
    Mask.SetPixelFormat(pf24bit);
    Mask.SetWidth(SpectralLocusMask::Size);
    Mask.SetHeight(SpectralLocusMask::Size);
    SpectralLocusMask::Draw(Mask);
    std::vector<diagram::PlotPoint> Points;
    diagram::RedrawWith(Mask, Converter, Points);
    std::vector<diagram::PlotPoint> Buffer;
    diagram::SortForChart(Points, 0, Buffer);
    return Points;
}

std::string CaptionOf(PlaneId Plane, ObserverId Observer)
{
    return std::string(PlaneTitle(Plane)) + " \u00b7 " + std::string(DescribeObserver(Observer).Short);
}

bool IsFigure(const Settings& S)
{
    if (!S.Inputs.empty())
        return true;
    // The size alone scales the window's chart.
    for (const Option& O : Options())
        if ((O.Group == OptionGroup::Picture || O.Group == OptionGroup::Display || O.Group == OptionGroup::Data) &&
            O.Name != "--size" && O.Uses && !O.Uses(S).empty())
            return true;
    return false;
}

diagram::Diagram DiagramOf(const Settings& S, std::span<const diagram::PlotPoint> Points,
                           const ChromaticityConverter* Converter)
{
    diagram::Diagram What(S.Light ? diagram::LightChart : diagram::WindowChart);
    What.Title = S.Title.value_or("");
    // The new diagrams, those with any setting of a picture, a display or
    // the user's data beyond the window's own options, are figures: they
    // name their axes, draw them to one scale and say under the plot what
    // they show. The window's own chart and the pictures of its options
    // alone keep its look, pixel for pixel.
    const bool Dropped = S.Caption && SameName(*S.Caption, NoCaption);
    const bool Figure = IsFigure(S);
    What.AxisTitles = Figure;
    What.EqualScales = Figure;
    if (Figure && !Dropped)
        What.Caption =
            S.Caption.value_or(CaptionOf(S.Plane.value_or(PlaneId::XY), S.Observer.value_or(ObserverId::CIE1931_2)));
    What.Points = Points;
    if (Converter) {
        What.Fill = diagram::FillKind::Fine;
        What.Converter = Converter;
    }
    if (S.NoFill)
        What.Fill = diagram::FillKind::None;
    What.Display = DisplayOf(S);
    What.Plane = S.Plane.value_or(PlaneId::XY);
    What.Observer = S.Observer.value_or(ObserverId::CIE1931_2);
    if (What.Plane != PlaneId::XY) {
        const PlaneView View = DefaultView(What.Plane);
        What.Bottom = {View.HMin, View.HMax};
        What.Left = {View.VMin, View.VMax};
    }
    What.Over.Outline = S.Outline;
    What.Over.Labels = S.Labels;
    What.Over.Gamut = S.Gamut;
    What.Over.White = S.White;
    What.Over.Planckian = S.PlanckianMarks.has_value();
    What.Over.Isotherms = S.Isotherms;
    What.Over.PlanckianMarks = S.PlanckianMarks.value_or(std::vector<double>{});
    What.Over.Daylight = S.Daylight;
    What.Over.Illuminants = S.Illuminants;
    for (const std::string& Name : S.GamutNames)
        What.Over.Gamuts.push_back({Name, *DisplayByName(Name)});
    return What;
}

} // namespace settings
