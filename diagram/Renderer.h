// The one renderer: draws a Diagram with cairo onto a raster picture (the
// window, PNG, PPM, BMP, JPEG) or into a vector file (SVG, PDF). Every target
// gets the same layout, fill and overlays; a vector file holds the fill as
// one embedded image and everything else as lines and text.
#pragma once

#include "base/PixelMemory.h"
#include "diagram/ChartLayout.h"
#include "diagram/Diagram.h"
#include "diagram/LabelPlacement.h"
#include "diagram/PictureEncoders.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace diagram {

// Text set in lines to fit across a picture.
struct TextLines {
    std::vector<std::string> Lines;
    bool Shortened = false;  // the text had more lines than it may take; the last ends in an ellipsis
};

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
    // The title's and the caption's lines, measured as the raster draws them
    // (every target draws these lines), and where the title's first line
    // starts: its top row.
    TextLines Title;
    TextLines Caption;
    int TitleTop = 0;

    const ChartLayout::Rect& Plot() const { return Axes.Plot; }
    // The pixel a value is drawn on, and the value at a pixel's centre.
    ChartLayout::Pixel ValueToPixel(double X, double Y) const;
    void PixelToValue(int Column, int Row, double& X, double& Y) const;
    // A value's place in drawing coordinates (a pixel's centre is its column
    // and row plus 0.5).
    void ValueToPoint(double X, double Y, double& Px, double& Py) const;
};

// Opens the style's font and measures its digits, so that the first drawing
// need not wait for it: a caller with other work to do first may run this on
// a thread of its own (base/Parallel.h's BackgroundWork). Safe on any thread,
// at the same time as drawing.
void PrepareText(const ChartStyle& Style = WindowChart);

// The layout of a diagram in a Width x Height picture, with the labels'
// font as the renderer measures it.
Geometry LayOut(const Diagram& What, int Width, int Height);

// The cells of a density layer drawn with that layout: one per pixel of its
// plot area.
CellGrid GridOf(const Geometry& Where);

// The user's data (Diagram::Data) is drawn over the fill and the overlays,
// clipped to the plot area, in this order:
//  1. each density layer as one image of its cells, cell (c, r) on plot pixel
//     (Plot.Left + c, Plot.Top + r) when its grid is GridOf(Where) (another
//     grid is placed by its own minimum and scales); cells with count 0 are
//     transparent, the others in their mean colour or, for a density map,
//     in the ramp's colour (diagram/DensityMap.h) of their log-scale count;
//  2. each outline as a closed path 2 px wide at the window's scale, in the
//     named gamuts' colours continued (ChartStyle::Gamuts after
//     Over.Gamuts.size());
//  3. each point's marker, 5 px across at the window's scale: the shape
//     (circle, square, triangle, diamond, cross, plus) and colour (the same
//     colours, continued after the outlines) of its group's legend entry
//     (a layer's groups in turn; a layer without group names, or a point
//     whose group has no name, takes the layer's first), over a halo;
//     then the points' labels, placed by diagram/PointLabels.h clear of the
//     markers, of each other and of the legend (a label with no free place
//     is dropped).
// One legend in the plot's top right corner names the gamuts, the outlines
// and the point layers' groups (or the layer's Name); under it, a colour bar
// for each density map from its count 1 to its largest count, labelled at
// both ends. Text that is not valid UTF-8 has its stray bytes shown as
// U+FFFD. With no data the picture is the same as without these layers.

// Where the data's legend, colour bars and point labels land in a raster
// picture laid out as Where (what DrawRaster draws there).
struct DataPlaces {
    std::optional<PixelRect> Legend;  // the one legend, when it has entries
    std::vector<PixelRect> Bars;      // each density map's bar and its labels
    // Each point's label, every layer's points in turn; nothing for a point
    // without a label or with a dropped one.
    std::vector<std::optional<PixelRect>> Labels;
};
DataPlaces PlaceData(const Diagram& What, const Geometry& Where);

// The overlays' labels (Diagram::Over): the wavelengths beside the spectral
// locus, the temperatures at their isotherms' (or marks') ends and the
// illuminants' names touching their circles, each with what it names.
struct OverlayLabel {
    enum class Naming { Wavelength, Temperature, Illuminant };
    Naming Kind = Naming::Wavelength;
    double Value = 0;  // the wavelength in nm, the temperature in K, or the illuminant's index in Over.Illuminants
    std::string Text;
    PixelRect Box;  // the text's box as drawn
    // What the label names: the wavelength's point of the locus, the end of
    // the temperature's isotherm (or mark) it stands at, the illuminant's
    // circle (MarkRadius is its radius; 0 for a point).
    PixelPoint Mark;
    double MarkRadius = 0;
    std::optional<PixelSegment> Leader;  // a tick or leader from the mark toward the box
    bool OnFill = false;  // a wavelength inside the locus, drawn over a halo as the names are
};

struct OverlayPlaces {
    std::vector<OverlayLabel> Labels;  // the wavelengths in order, the temperatures, the illuminants
    // The labels with no clear place, left out ("490 nm", "6500 K", "D65").
    std::vector<std::string> Left;
    // Every line drawn under the labels: the locus's outline, the triangles,
    // the loci, the isotherms (cut at the spectral locus) and the white's
    // cross as drawn, and each illuminant's circle as a polygon around it.
    std::vector<std::vector<PixelPoint>> Lines;
    double LineWidth = 0;  // the lines' stroke
};

// Where the overlays' labels land in a picture laid out as Where (what
// DrawRaster and DrawVector draw there).
OverlayPlaces PlaceOverlays(const Diagram& What, const Geometry& Where);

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
    std::vector<std::string> LeftOut;  // the overlays' labels with no clear place (OverlayPlaces::Left)
};

// Draws What at Width x Height pixels. Throws RenderError when the memory
// for the picture cannot be had ("not enough memory for a 8192 × 8192
// picture (256 MiB)").
RasterPicture DrawRaster(const Diagram& What, int Width, int Height);

enum class VectorFormat { Svg, Pdf };

// Draws What as a Size x Size point vector file, its bytes to Out in order
// (diagram/PictureEncoders.h). Returns false when Out
// refused the bytes; throws RenderError as DrawRaster does, except that when
// cairo runs out of memory while drawing or writing the data's markers
// (which the file keeps until it is written) the message names their
// number ("not enough memory for the 10000000 markers of a 290 × 290 SVG
// picture (...)").
// LeftOut, if given, receives the overlays' labels with no clear place.
bool DrawVector(const Diagram& What, int Size, VectorFormat Format, const ByteSink& Out,
                std::vector<std::string>* LeftOut = nullptr);

// The fill of the plot area alone, for a target that keeps the pixels
// itself: every pixel of Where's plot area whose centre lies inside the
// 2-degree spectral locus in the converter's colour of that centre's
// chromaticity (Fine), or the grid's squares (Grid). Black colours are not
// drawn. Runs on Threads threads (0: one per core).
void DrawFill(const Diagram& What, const Geometry& Where, const PixelView& Pixels, int Threads = 0);

} // namespace diagram
