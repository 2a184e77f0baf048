// What a chromaticity diagram shows, apart from how it is drawn: the chart's
// look, the part of the plane in view, the fill (the redraw's grid of points
// or every pixel in its own colour) and the overlays. The renderer
// (diagram/Renderer.h) draws it onto any surface.
#pragma once

#include "colour/ConversionMatrix.h"
#include "colour/Illuminants.h"
#include "colour/Observer.h"
#include "colour/Planes.h"
#include "diagram/ChartLayout.h"
#include "diagram/Graphics.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ChromaticityConverter;

namespace diagram {

// One point of the redraw's grid: its chromaticity and its colour, packed
// 0x00BBGGRR (red in the low byte).
struct PlotPoint {
    double X;
    double Y;
    TColor Color;
};

// How the chart looks. The lengths are those of the chart in the window, at
// its own width; a picture of another size scales them by its width / Width.
struct ChartStyle {
    std::uint32_t Panel = 0x000000;  // 0xRRGGBB: around the plot area
    std::uint32_t Wall = 0x000000;   // the plot area behind the points
    std::uint32_t Axes = 0x808080;   // axis lines, ticks and their labels
    std::string LabelFamily = "Arial";  // as fontconfig resolves it (Liberation Sans here)
    int LabelPixels = 11;
    ChartLayout::AxisRange Bottom{0.0, 0.85};
    ChartLayout::AxisRange Left{0.0, 0.85};
    double BottomIncrement = 0.005;  // the smallest step between axis labels
    double LeftIncrement = 0.005;
    int PointHalfSize = 1;  // a grid point is a square of 2 * this + 1 pixels
    int Width = 290;        // the chart's width and height in the window
    // The overlays' colours: the locus's outline; the marks (triangle, white
    // point, wavelengths, illuminants); the halo under lines and names that
    // keeps them readable on the fill; the loci; the named gamuts in turn.
    std::uint32_t Outline = 0xC8C8C8;
    std::uint32_t Marks = 0xFFFFFF;
    std::uint32_t Halo = 0x000000;
    std::uint32_t Planckian = 0xFFD070;
    std::uint32_t Daylight = 0x70D0FF;
    std::array<std::uint32_t, 8> Gamuts = {0xFF6060, 0x60FF60, 0x6090FF, 0xFFB040,
                                           0xE070FF, 0x40E0E0, 0xFFFF60, 0xC0C0C0};
};

// The main window's chart: black panel and plot, grey axes with 11-pixel
// Arial labels, both axes 0 to 0.85 with labels at least 0.005 apart, each
// grid point a 3 x 3 square, 290 x 290 pixels.
inline const ChartStyle WindowChart{};

// The same chart for print: a white page, dark axes, dark lines and marks
// over a white halo, the loci and gamuts in darker colours.
inline const ChartStyle LightChart = [] {
    ChartStyle Style;
    Style.Panel = Style.Wall = 0xFFFFFF;
    Style.Axes = Style.Outline = 0x404040;
    Style.Marks = 0x000000;
    Style.Halo = 0xFFFFFF;
    Style.Planckian = 0xA05A00;
    Style.Daylight = 0x0060A0;
    Style.Gamuts = {0xD00000, 0x008000, 0x0040D0, 0xC06000, 0x9000C0, 0x008080, 0x808000, 0x606060};
    return Style;
}();

enum class FillKind {
    Grid,  // the redraw's points, each a square in its colour
    Fine,  // every pixel inside the spectral locus in the colour of its centre
    None,  // the bare plot area
};

// A display's triangle drawn beside the diagram's own, with its name in the
// legend.
struct NamedGamut {
    std::string Name;
    DisplayColorimetry Colorimetry;
};

struct Overlays {
    bool Outline = false;  // the observer's spectral locus and the line of purples
    bool Labels = false;   // wavelength ticks and numbers, 460 nm to 620 nm
    bool Gamut = false;    // the display's triangle of primaries
    bool White = false;    // the display's white point
    // The Planckian locus of the observer, 1000 K to 100000 K, with a mark
    // and its temperature at each of PlanckianMarks, and through each mark
    // its isotherm from Duv -0.05 to +0.05.
    bool Planckian = false;
    bool Isotherms = false;
    std::vector<double> PlanckianMarks;
    bool Daylight = false;  // the CIE daylight locus, 4000 K to 25000 K
    std::vector<IlluminantId> Illuminants;  // each marked and named
    std::vector<NamedGamut> Gamuts;        // each in its own colour, with a legend

    bool Any() const
    {
        return Outline || Labels || Gamut || White || Planckian || Isotherms || Daylight || !Illuminants.empty() ||
               !Gamuts.empty();
    }
};

// The user's data, drawn over the fill and the overlays: photographs' pixels
// counted into cells, gamut outlines, then points with markers and labels.

// One of the user's points: its CIE 1931 xy chromaticity, the name drawn
// beside it ("" draws none) and its group, which picks the marker's colour
// and shape and the legend entry.
struct MarkedPoint {
    Chromaticity At;
    std::string Label;
    int Group = 0;
};

// A file's points. Groups names the groups by index (the legend shows each
// name); a layer without names draws every point as group 0 and shows Name.
struct PointLayer {
    std::string Name;
    std::vector<std::string> Groups;
    std::vector<MarkedPoint> Points;
};

// Where a photograph's pixels are counted: one cell per pixel of the plot
// area, row 0 at the top. A point (h, v) of the plane lies in the cell whose
// centre is nearest, as Geometry::ValueToPixel places it.
struct CellGrid {
    int Columns = 0;
    int Rows = 0;
    double HMinimum = 0;  // the view's left and bottom edges
    double VMinimum = 0;
    double HScale = 0;  // cells per unit along each axis
    double VScale = 0;

    // The cell of (h, v) as Columns * row + column, or -1 outside the grid.
    long Cell(double h, double v) const
    {
        const double c = std::nearbyint((h - HMinimum) * HScale);
        const double r = (Rows - 1) - std::nearbyint((v - VMinimum) * VScale);
        if (!(c >= 0 && c < Columns && r >= 0 && r < Rows))
            return -1;
        return long(r) * Columns + long(c);
    }
};

// A photograph on the grid: the count of its pixels in each cell, drawn as a
// density map on a log scale with a colour bar, or (when Colours is not
// empty) each counted cell in the mean colour of its pixels, 0xRRGGBB.
struct DensityLayer {
    std::string Name;
    CellGrid Grid;
    std::vector<std::uint32_t> Counts;   // Columns * Rows
    std::vector<std::uint32_t> Colours;  // empty, or Columns * Rows
};

// A closed outline in xy (an ICC profile's gamut), in its own colour, with
// its name in the legend.
struct OutlineLayer {
    std::string Name;
    std::vector<Chromaticity> Outline;
};

struct Layers {
    std::vector<DensityLayer> Densities;
    std::vector<OutlineLayer> Outlines;
    std::vector<PointLayer> Points;

    bool Any() const { return !Densities.empty() || !Outlines.empty() || !Points.empty(); }
};

struct Diagram {
    explicit Diagram(const ChartStyle& Look = WindowChart) : Style(Look), Bottom(Look.Bottom), Left(Look.Left) {}

    ChartStyle Style;
    // The plane the axes measure (the view's ranges are in its coordinates)
    // and the observer whose spectral locus bounds the fine fill and is
    // outlined and labelled.
    PlaneId Plane = PlaneId::XY;
    ObserverId Observer = ObserverId::CIE1931_2;
    // The part of the plane in view: the style's ranges unless zoomed or panned.
    ChartLayout::AxisRange Bottom;
    ChartLayout::AxisRange Left;
    FillKind Fill = FillKind::Grid;
    // Grid: the points in the chart's order, each drawn over those before it.
    std::span<const PlotPoint> Points;
    // The converter of the fill's colours: Fine fills with it; the Grid's
    // points were made by it, where that is known (null for the window's
    // chart). Raster files say which colours their bytes are by its encoding
    // and the display below (diagram/ColourProfile.h); none without it.
    const ChromaticityConverter* Converter = nullptr;
    Overlays Over;
    // The display whose triangle and white the overlays mark (the colours
    // are the converter's or the points' own).
    DisplayColorimetry Display = EBUDisplay;
    // Above the plot, when not empty: wrapped at spaces to the picture's
    // width, at most TitleLines lines (and a quarter of the picture's
    // height), the last shortened with an ellipsis.
    std::string Title;
    static constexpr int TitleLines = 3;
    bool AxisTitles = false;  // the plane's axis names at the axes' ends
    // A unit of the horizontal axis drawn as long as one of the vertical, at
    // any size and whatever else the picture holds: the plot is shrunk along
    // one axis to the view's proportions and centred in the room it had.
    bool EqualScales = false;
    // Under the axes' labels in the legend's small font, when not empty (what
    // the figure is: its plane and observer); at most CaptionLines lines (and
    // an eighth of the picture's height), as the title.
    std::string Caption;
    static constexpr int CaptionLines = 2;
    Layers Data;              // the user's points, photographs and outlines
};

} // namespace diagram
