// What the diagram tests share: the state a redraw needs (the mask and the
// conversion matrix, made once as the window makes them when it opens), the
// grid's points for a gamma in the chart's order, and a diagram to draw.
#pragma once

#include "colour/ChromaticityConverter.h"
#include "colour/ChromaticityToRGB.h"
#include "colour/ConversionMatrix.h"
#include "diagram/Diagram.h"
#include "diagram/Graphics.h"
#include "diagram/Redraw.h"
#include "diagram/SpectralLocusMask.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The spectral-locus mask, drawn on first use; XYZToRGB is built with it.
inline const TBitmap& LocusMask()
{
    static const std::unique_ptr<TBitmap> Mask = [] {
        auto Bitmap = std::make_unique<TBitmap>();
        Bitmap->SetPixelFormat(pf24bit);
        Bitmap->SetWidth(SpectralLocusMask::Size);
        Bitmap->SetHeight(SpectralLocusMask::Size);
        SpectralLocusMask::Draw(*Bitmap);
        BuildConversionMatrix();
        return Bitmap;
    }();
    return *Mask;
}

// One press of "Redraw Diagram": the points in the grid's order.
inline std::vector<diagram::PlotPoint> GridPoints(std::string_view Gamma, bool GamutOnly)
{
    std::vector<diagram::PlotPoint> Points;
    diagram::Redraw(LocusMask(), Gamma, GamutOnly, Points);
    return Points;
}

// The same points in the chart's order (ascending x), as the chart keeps them.
inline std::vector<diagram::PlotPoint> ChartPoints(std::string_view Gamma, bool GamutOnly)
{
    std::vector<diagram::PlotPoint> Points = GridPoints(Gamma, GamutOnly);
    std::vector<diagram::PlotPoint> Buffer;
    diagram::SortForChart(Points, 0, Buffer);
    return Points;
}

// A diagram of the window's chart with the fine fill for a gamma (after a
// redraw with it, so that InverseGamma holds 1 / gamma) and the given
// overlays. Keeps its converter.
struct FineDiagram {
    FineDiagram(std::string_view Gamma, bool GamutOnly, diagram::Overlays Over = {})
    {
        Points = ChartPoints(Gamma, GamutOnly);
        Converter.emplace(XYZToRGB, InverseGamma, GamutOnly);
        What.Fill = diagram::FillKind::Fine;
        What.Converter = &*Converter;
        What.Points = Points;
        What.Over = Over;
    }
    FineDiagram(const FineDiagram&) = delete;
    FineDiagram& operator=(const FineDiagram&) = delete;

    std::vector<diagram::PlotPoint> Points;
    std::optional<ChromaticityConverter> Converter;
    diagram::Diagram What;
};

inline const diagram::Overlays EveryOverlay = [] {
    diagram::Overlays Over;
    Over.Outline = Over.Labels = Over.Gamut = Over.White = true;
    return Over;
}();
