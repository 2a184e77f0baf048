// The renderer's own pieces, shared by its source files and used nowhere
// else. Renderer.cpp holds the entry points, which draw the layers in order
// with them: the frame with its text and the cairo helpers every layer uses
// (RenderFrame.cpp), the legend (RenderLegend.cpp), the loci and their labels
// (RenderLoci.cpp), the fill on a vector page (RenderFill.cpp), the user's
// data (RenderData.cpp) and the vector file's surface (RenderVector.cpp).
#pragma once

#include "base/PixelMemory.h"
#include "diagram/CairoHandles.h"
#include "diagram/ChartLayout.h"
#include "diagram/DensityMap.h"
#include "diagram/Diagram.h"
#include "diagram/LabelPlacement.h"
#include "diagram/PictureEncoders.h"
#include "diagram/PointLabels.h"
#include "diagram/Renderer.h"

#include <cairo.h>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace diagram::RendererInternals {

// --- the picture's failures (Renderer.cpp) ------------------------------------

// "not enough memory for a Width × Height picture (... MiB)".
std::string MemoryMessage(int Width, int Height);

// Throws RenderError when cr has failed: MemoryMessage's text when the
// memory ran out, cairo's own otherwise; a refused write is left to the
// caller.
void Check(cairo_t* cr, int Width, int Height);

// --- cairo, text and the frame (RenderFrame.cpp) ------------------------------

void SetColour(cairo_t* cr, std::uint32_t Rgb, double Alpha = 1.0);

// The labels' font on a context: the style's family at a pixel size. On a
// raster target the glyphs are hinted lightly and their advances whole
// pixels, so that the layout's integer boxes hold them exactly.
void SelectFont(cairo_t* cr, const std::string& Family, double Pixels, bool Raster);

struct FontLine {
    int Ascent = 0;
    int Height = 0;
};

FontLine LineOf(cairo_t* cr);

// The layout of What in a Width x Height picture, its text measured on cr
// (hinted for a raster target).
Geometry LayOutWith(cairo_t* cr, const Diagram& What, int Width, int Height, bool Raster);

// A context for measuring text only.
Context MeasuringContext();

// The axes' lines, ticks and labels, measured in the labels' font (which
// stays selected on the context).
ChartLayout::Marks FrameMarks(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster);

// A line of text placed: its start on the baseline and its box in pixels.
struct PlacedText {
    std::string Text;
    double X = 0;
    double Baseline = 0;
    PixelRect Box;
};

// The plane's axis names inside the plot, at the far ends of the axes, in
// the labels' font (selected on the context, its line Line).
std::array<PlacedText, 2> AxisTitles(cairo_t* cr, const Diagram& What, const Geometry& G, const FontLine& Line);

// Panel, plot area, axis lines, ticks and their labels.
void DrawFrame(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster);

// Where a chromaticity is drawn: its point in the diagram's plane, placed.
std::pair<double, double> PointOf(const Diagram& What, const Geometry& G, Chromaticity c);

// A dark halo under a line keeps it readable on the light middle of the diagram.
constexpr double HaloAlpha = 150.0 / 255.0;

// The current path stroked Width wide in Rgb, over a halo three times as
// wide in Halo when there is one.
void Stroke(cairo_t* cr, std::uint32_t Rgb, double Width, std::optional<std::uint32_t> Halo = std::nullopt);

// Text at a point, its top left at (Left, Top), in the current font, over a
// halo of the style's that keeps it readable on the fill.
void ShowText(cairo_t* cr, double Left, double Top, const std::string& Text, std::uint32_t Rgb, std::uint32_t HaloRgb,
              double Halo);

// The advance of Text in the current font.
double TextWidth(cairo_t* cr, const std::string& Text);

// --- the legend (RenderLegend.cpp) --------------------------------------------

// The named gamuts', outlines' and point groups' colours, in turn.
std::uint32_t Palette(const ChartStyle& Style, std::size_t Index);

// The style of a point layer's group: its index among all the point layers'
// legend entries (each layer's groups in turn, or one for a layer without
// group names).
struct PointStyle {
    std::uint32_t Colour = 0;
    int Shape = 0;
};

PointStyle StyleOfEntry(const Diagram& What, std::size_t Entry);

// A point layer's legend entries: its groups, or one without group names.
std::size_t EntriesOf(const PointLayer& Layer);

// A point's entry among its layer's: its group, or the first.
std::size_t EntryOf(const PointLayer& Layer, const MarkedPoint& Point);

struct LegendEntry {
    std::string Name;
    std::uint32_t Colour = 0;
    int Shape = -1;  // a marker's shape, or -1: a line
};

// The one legend: where it lies and what it lists.
struct LegendPlace {
    std::vector<LegendEntry> Entries;
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;  // Top when there is no legend
    double Line = 0;    // a line of its text
    double Swatch = 0;  // the width of an entry's line
    double Pad = 0;
};

// The legend's font, the loci's names' own.
void SelectLegendFont(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster);

// The legend in the plot's top right corner: the named gamuts, then the
// outlines and the point layers' groups, each named one with its line or
// marker. Leaves the legend's font selected.
LegendPlace PlaceLegend(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster);

// Draws the legend placed, over a halo of the style's, in the legend's font.
void DrawLegend(cairo_t* cr, const Diagram& What, const Geometry& G, const LegendPlace& Place);

// --- the loci and their labels (RenderLoci.cpp) -------------------------------

// The spectral locus closed by the line of purples, as the current path.
void LocusPath(cairo_t* cr, const Diagram& What, const Geometry& G);

// A line of the overlays, in the picture's pixels.
struct OverlayLine {
    std::vector<PixelPoint> Points;  // a closed line ends on its first point
    std::uint32_t Colour = 0;
    bool Halo = false;
};

// The overlays laid out before anything is drawn: their lines in drawing
// order, the illuminants' circles, and every label placed clear of them all.
struct OverlayPlan {
    std::vector<OverlayLine> Lines;
    std::vector<PixelPoint> Circles;
    double Ring = 0;  // the circles' radius
    OverlayPlaces Places;
    LegendPlace Legend;
};

OverlayPlan PlanOverlays(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster);

// The labels' places of PlanOverlays, as the raster draws them.
OverlayPlaces PlaceOverlaysWith(cairo_t* cr, const Diagram& What, const Geometry& G);

// The overlays (Diagram::Over) over the fill: the locus's outline, the
// display's triangle and white, the loci, illuminants and named gamuts, the
// labels over every line, then the legend. Returns the labels left out
// (OverlayPlaces::Left).
std::vector<std::string> DrawOverlays(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster);

// --- the user's data (RenderData.cpp) -----------------------------------------

// A point's marker: one of six shapes by Shape, centred on (X, Y), about
// 2 Radius across, in Rgb over a halo of the style's; Width is a pixel at
// the window's scale. Parts draws the halo, the body or both: a crowd of
// markers draws every halo first, so that halos part markers from the fill
// rather than darken the markers drawn before.
enum MarkerParts { MarkerHalo = 1, MarkerBody = 2, WholeMarker = 3 };

void DrawMarker(cairo_t* cr, int Shape, double X, double Y, double Radius, std::uint32_t Rgb, std::uint32_t Halo,
                double Width, int Parts = WholeMarker);

// A marker's reach from its centre, its halo included, for a radius.
double MarkerReach(double Radius, double Width);

// The markers' radius in a picture: 5 px across at the window's scale.
double MarkerRadius(const Geometry& G);

// A density map's colour bar: the ramp from count 1 to the layer's largest,
// with both counts under it, in a box of its own under the legend.
struct BarPlace {
    std::uint32_t Max = 0;
    PixelRect Box;  // its halo
    PixelRect Bar;  // the ramp
    double TextTop = 0;
    std::string High;  // the largest count
};

// A point's marker and label.
struct PointPlace {
    double X = 0;  // the marker's centre; not finite: not drawn
    double Y = 0;
    PointStyle Style;
    std::string_view Text;  // its label as UTF-8, "" for none; into the diagram's data or the plan's
};

// The points' labels measured and waiting to be placed: PlacePointLabels's
// arguments, one label per point.
struct LabelWork {
    std::vector<PointLabel> Labels;
    PixelRect Area;
    std::vector<PixelRect> Keep;
    double Gap = 0;

    bool Any() const
    {
        return std::any_of(Labels.begin(), Labels.end(), [](const PointLabel& L) { return L.Box.Width > 0; });
    }
    std::vector<ShownLabel> Place() const { return PlacePointLabelsShown(Labels, Area, Keep, Gap); }
};

struct DataPlan {
    LegendPlace Legend;
    std::vector<DensityExtent> Extents;  // each density layer's
    std::vector<BarPlace> Bars;
    std::vector<PointPlace> Points;  // every layer's in turn
    std::deque<std::string> Repaired;  // the labels that were not valid UTF-8, made so
    LabelWork Labels;
    // The labels placed, by point in order, with their boxes, once placed
    // (Labels.Place()); none before.
    std::vector<ShownLabel> Placed;
};

// Where the data's legend, bars and markers go, and the labels' boxes,
// measured in the legend's font (left selected). Placing the labels, which
// for many points takes long and needs no cairo, is left to the caller.
DataPlan PlanData(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster);

// What a target reads until it is finished: the density layers' pixels and
// a vector file's recorded markers. Kept by the drawing's caller, and for a
// vector file made before its surface, so that it goes after the surface.
struct TargetKeep {
    std::vector<PixelMemory> Images;
    std::vector<Surface> Markers;
    // The images painted. A vector page refers to each until it is written,
    // and one destroyed before that would be copied by cairo.
    std::vector<Surface> Sources;
    // cairo 1.16's SVG writer also keeps what refers to an image past the
    // file's surface, so that destroying the image still copies it; cairo
    // crashes where the copy finds no memory. Address space for each copy
    // is taken before its image is painted, and given back just before the
    // images are destroyed.
    std::vector<std::pair<void*, std::size_t>> Held;

    TargetKeep() = default;
    TargetKeep(const TargetKeep&) = delete;
    TargetKeep& operator=(const TargetKeep&) = delete;

    // Holds room for a copy of Pixels pixels; false when there is none.
    bool HoldCopyRoom(std::size_t Pixels)
    {
        const std::size_t Bytes = Pixels * sizeof(std::uint32_t) + (std::size_t(64) << 10);
        void* const At = mmap(nullptr, Bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (At == MAP_FAILED)
            return false;
        Held.emplace_back(At, Bytes);
        return true;
    }

    // The SVG writer also takes a reference to a recording each time it
    // paints it and never gives them back. Once the file's surface is gone
    // nothing else holds one, so the references beyond ours go with ours.
    ~TargetKeep()
    {
        for (const auto& [At, Bytes] : Held)
            munmap(At, Bytes);
        for (const Surface& Marker : Markers)
            while (cairo_surface_get_reference_count(Marker.get()) > 1)
                cairo_surface_destroy(Marker.get());
    }
};

// Draws the user's data (Renderer.h tells what and in which order), by
// Planned, PlanData's plan for it, or one made here. What the target reads
// until it is finished goes to Kept.
void DrawLayers(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster, TargetKeep& Kept,
                std::optional<DataPlan> Planned = std::nullopt);

// --- the fill on a vector page (RenderFill.cpp) -------------------------------

// The fill as one image of the plot area, a pixel a point, drawn in
// place: the fine fill opaque and clipped to the locus, the grid
// transparent between its squares, whose pixels stay sharp at any
// zoom. An SVG file takes the fine fill as the PNG our own encoder
// makes on all cores, rather than cairo's one-thread encoding.
void DrawVectorFill(cairo_t* cr, const Diagram& What, const Geometry& G, VectorFormat Format, int Size,
                    PixelMemory& FillMemory, TargetKeep& Kept);

// --- the vector file (RenderVector.cpp) ---------------------------------------

// A vector file's bytes on their way to Out; once Out has refused some,
// nothing more is passed on.
struct VectorSink {
    const ByteSink* Out;
    bool Refused = false;
};

// An SVG or PDF surface of Size x Size points writing to Stream, which
// outlives it.
Surface OpenVectorSurface(VectorFormat Format, int Size, VectorSink& Stream);

// A vector picture keeps every marker of its page, as a drawing operation
// of cairo's, until the file is written, so that with many points they and
// not the picture's size take the memory.
std::string MarkersMemoryMessage(const Diagram& What, VectorFormat Format, int Size);

// Finishes Target: false when Stream's sink refused the bytes; throws
// RenderError when cairo failed.
bool FinishVectorSurface(cairo_surface_t* Target, const VectorSink& Stream, const Diagram& What, VectorFormat Format,
                         int Size);

} // namespace diagram::RendererInternals
