// The export's picture without Qt: the chart's frame (panel, plot area, axes
// and labels), the fine fill of the spectral locus, and the binary PPM of the
// pixels. The Qt export draws the same frame through the chart widget; the
// command line uses this when nothing else in the run needs Qt.
#pragma once

#include "colour/ConversionMatrix.h"
#include "platform/ChartLayout.h"
#include "platform/PixelMemory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class ChromaticityConverter;

namespace ExportPicture {

// The closed outline of the 2-degree spectral locus: the chromaticities from
// 360 nm to 830 nm at every nanometre; the line of purples joins the last to
// the first.
const std::vector<Chromaticity>& SpectralLocus();

// Pixels in RGB32 (0xFFRRGGBB) with the chart's mapping of values to pixels.
struct PixelView {
    std::uint32_t* Pixels = nullptr;
    int Width = 0;
    int Height = 0;
    std::ptrdiff_t Stride = 0;  // in pixels
    ChartLayout::Rect Plot;
    ChartLayout::AxisRange Bottom{0, 1};
    ChartLayout::AxisRange Left{0, 1};
    double ScaleX = 0;  // pixels per unit, as the chart places points
    double ScaleY = 0;

    std::uint32_t* Row(int y) const { return Pixels + y * Stride; }
};

// Fills every pixel of the plot area whose centre lies inside the spectral
// locus with the converter's colour of that centre's chromaticity (the value
// of pixel (c, r) is Bottom.Minimum + (c - Plot.Left) / ScaleX,
// Left.Minimum + (Plot.Bottom() - r) / ScaleY). A pixel whose colour is black
// is left as it was, as is everything outside the locus. Runs on Threads
// threads (0: one per core); allocates nothing per pixel.
void FineFill(const PixelView& Picture, const ChromaticityConverter& Converter, int Threads = 0);

// What the frame needs of the chart: its colours (0xRRGGBB), its axes, and the
// family its labels' font resolves to and their pixel size in the window, at
// its width there.
struct ChartStyle {
    std::uint32_t Panel = 0;
    std::uint32_t Wall = 0;
    std::uint32_t Labels = 0;
    ChartLayout::AxisRange Bottom{0, 1};
    double BottomIncrement = 0;
    ChartLayout::AxisRange Left{0, 1};
    double LeftIncrement = 0;
    const char* LabelFamily = "";
    int LabelPixelSize = 11;
    int Width = 290;
};

// The main window's chart, as its form sets it up.
extern const ChartStyle WindowChart;

// The labels' font at one pixel size: its metrics for the layout, and the
// drawing of one label into its box.
struct FrameFont {
    ChartLayout::LabelFont Metrics;
    std::function<void(const PixelView& Picture, const ChartLayout::Label& Label, std::uint32_t Rgb)> Draw;
};

struct Picture {
    PixelMemory Memory;
    PixelView View;
};

// The chart's frame at Size x Size pixels, at the scale Size / Style.Width:
// panel, wall, axis lines, ticks and labels laid out as the chart widget
// lays them out. Font must be the labels' font at
// ScaledLength(Style.LabelPixelSize, Scale). Null pixels when the memory
// cannot be had.
Picture DrawFrame(const ChartStyle& Style, int Size, const FrameFont& Font);

// The binary PPM of the pixels, handed to Write a band of rows at a time;
// stops with false as soon as Write returns false.
bool WritePpm(const PixelView& Picture, const std::function<bool(const char* Bytes, std::size_t Count)>& Write);

} // namespace ExportPicture
