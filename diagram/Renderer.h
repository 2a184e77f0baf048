// The one renderer: draws a Diagram with cairo onto a raster picture (the
// window, PNG, PPM, BMP, JPEG) or into a vector file (SVG, PDF). Every target
// gets the same layout, fill and overlays; a vector file holds the fill as
// one embedded image and everything else as lines and text.
#pragma once

#include "base/PixelMemory.h"
#include "diagram/ChartLayout.h"
#include "diagram/Diagram.h"
#include "diagram/PictureEncoders.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace diagram {

// Where the chart's parts land in a picture of one size.
struct Geometry {
    int Width = 0;
    int Height = 0;
    double Scale = 1;  // the picture's width / the style's
    int LabelPixels = 0;
    ChartLayout::Spacing Space;
    ChartLayout::Axes Axes;  // the plot area and the axes' labels
    double ScaleX = 0;       // pixels per unit along each axis
    double ScaleY = 0;

    const ChartLayout::Rect& Plot() const { return Axes.Plot; }
    // The pixel a value is drawn on, and the value at a pixel's centre.
    ChartLayout::Pixel ValueToPixel(double X, double Y) const;
    void PixelToValue(int Column, int Row, double& X, double& Y) const;
    // A value's place in drawing coordinates (a pixel's centre is its column
    // and row plus 0.5).
    void ValueToPoint(double X, double Y, double& Px, double& Py) const;
};

// Loads what the labels' text needs, the font configuration and the style's
// font, so that the first drawing need not wait for it: a caller with other
// work to do first may run this on a thread of its own (base/Parallel.h's
// BackgroundWork). Safe on any thread, at the same time as drawing.
void PrepareText(const ChartStyle& Style = WindowChart);

// The layout of a diagram in a Width x Height picture, with the labels'
// font as the renderer measures it.
Geometry LayOut(const Diagram& What, int Width, int Height);

// Writable pixels, 0xFFRRGGBB a word (cairo's RGB24 and Qt's RGB32).
struct PixelView {
    std::uint32_t* Pixels = nullptr;
    int Width = 0;
    int Height = 0;
    std::ptrdiff_t Stride = 0;  // in pixels

    std::uint32_t* Row(int y) const { return Pixels + y * Stride; }
};

// A failure to draw that is not the diagram's fault, such as a picture too
// large for the memory; what() is one line for the user.
class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A drawn raster picture: its pixels and the layout they were drawn with.
struct RasterPicture {
    PixelMemory Memory;
    PixelView View;
    Geometry Layout;
};

// Draws What at Width x Height pixels. Throws RenderError when the memory
// for the picture cannot be had ("not enough memory for a 8192 × 8192
// picture (256 MiB)").
RasterPicture DrawRaster(const Diagram& What, int Width, int Height);

enum class VectorFormat { Svg, Pdf };

// Draws What as a Size x Size point vector file, its bytes to Out in order
// (diagram/PictureEncoders.h). Returns false when Out
// refused the bytes; throws RenderError as DrawRaster does.
bool DrawVector(const Diagram& What, int Size, VectorFormat Format, const ByteSink& Out);

// The fill of the plot area alone, for a target that keeps the pixels
// itself: every pixel of Where's plot area whose centre lies inside the
// 2-degree spectral locus in the converter's colour of that centre's
// chromaticity (Fine), or the grid's squares (Grid). Black colours are not
// drawn. Runs on Threads threads (0: one per core).
void DrawFill(const Diagram& What, const Geometry& Where, const PixelView& Pixels, int Threads = 0);

} // namespace diagram
