// The renderer's entry points. A picture is drawn layer by layer, in this
// order: the frame, the fill, the overlays and the user's data; each layer
// is drawn by its own source file (RendererInternals.h tells which).
#include "diagram/Renderer.h"

#include "base/Parallel.h"
#include "diagram/CairoHandles.h"
#include "diagram/FineFill.h"
#include "diagram/LabelFont.h"
#include "diagram/RendererInternals.h"

#include <cairo.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace diagram {

// --- geometry ------------------------------------------------------------------

ChartLayout::Pixel Geometry::ValueToPixel(double X, double Y) const
{
    return ChartLayout::MapValue(Axes.Plot, Axes.Bottom, Axes.Left, X, Y);
}

void Geometry::PixelToValue(int Column, int Row, double& X, double& Y) const
{
    X = ScaleX > 0 ? Axes.Bottom.Minimum + (Column - Axes.Plot.Left) / ScaleX : Axes.Bottom.Minimum;
    Y = ScaleY > 0 ? Axes.Left.Minimum + (Axes.Plot.Bottom() - Row) / ScaleY : Axes.Left.Minimum;
}

void Geometry::ValueToPoint(double X, double Y, double& Px, double& Py) const
{
    Px = Axes.Plot.Left + (X - Axes.Bottom.Minimum) * ScaleX + 0.5;
    Py = Axes.Plot.Bottom() - (Y - Axes.Left.Minimum) * ScaleY + 0.5;
}

namespace RendererInternals {

std::string MemoryMessage(int Width, int Height)
{
    const double MiB = double(Width) * double(Height) * 4 / (1024.0 * 1024.0);
    char Text[128];
    std::snprintf(Text, sizeof Text, "not enough memory for a %d \u00d7 %d picture (%.0f MiB)", Width, Height, MiB);
    return Text;
}

void Check(cairo_t* cr, int Width, int Height)
{
    const cairo_status_t Status = cairo_status(cr);
    if (Status == CAIRO_STATUS_NO_MEMORY)
        throw RenderError(MemoryMessage(Width, Height));
    if (Status != CAIRO_STATUS_SUCCESS && Status != CAIRO_STATUS_WRITE_ERROR)
        throw RenderError(cairo_status_to_string(Status));
}

} // namespace RendererInternals

using namespace RendererInternals;

void PrepareText(const ChartStyle& Style)
{
    // A font and its metrics only, without a surface: surfaces take numbers
    // from a count that an SVG file's ids show, and those must not depend on
    // when this runs.
    const FontFace Face = LabelFace(Style.LabelFamily);
    cairo_matrix_t Size, Identity;
    cairo_matrix_init_scale(&Size, Style.LabelPixels, Style.LabelPixels);
    cairo_matrix_init_identity(&Identity);
    cairo_font_options_t* Options = cairo_font_options_create();
    cairo_font_options_set_antialias(Options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(Options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(Options, CAIRO_HINT_METRICS_ON);
    cairo_scaled_font_t* Font = cairo_scaled_font_create(Face.get(), &Size, &Identity, Options);
    cairo_text_extents_t Extents;
    cairo_scaled_font_text_extents(Font, "0123456789", &Extents);
    cairo_scaled_font_destroy(Font);
    cairo_font_options_destroy(Options);
}

Geometry LayOut(const Diagram& What, int Width, int Height)
{
    const Context cr = MeasuringContext();
    return LayOutWith(cr.get(), What, Width, Height, true);
}

CellGrid GridOf(const Geometry& Where)
{
    const ChartLayout::Rect& Plot = Where.Plot();
    return {Plot.Width, Plot.Height, Where.Axes.Bottom.Minimum, Where.Axes.Left.Minimum, Where.ScaleX, Where.ScaleY};
}

DataPlaces PlaceData(const Diagram& What, const Geometry& Where)
{
    const Context cr = MeasuringContext();
    DataPlan Plan = PlanData(cr.get(), What, Where, true);
    Plan.Placed = Plan.Labels.Place();
    DataPlaces Places;
    if (!Plan.Legend.Entries.empty())
        Places.Legend = PixelRect{Plan.Legend.Left, Plan.Legend.Top, Plan.Legend.Right, Plan.Legend.Bottom};
    for (const BarPlace& Bar : Plan.Bars)
        Places.Bars.push_back(Bar.Box);
    Places.Labels.resize(Plan.Points.size());
    for (const ShownLabel& Label : Plan.Placed)
        Places.Labels[Label.Index] = Label.Box;
    return Places;
}

OverlayPlaces PlaceOverlays(const Diagram& What, const Geometry& Where)
{
    const Context cr = MeasuringContext();
    return PlaceOverlaysWith(cr.get(), What, Where);
}

void DrawFill(const Diagram& What, const Geometry& Where, const PixelView& Pixels, int Threads)
{
    if (What.Fill == FillKind::Fine && What.Converter)
        FineFill(Pixels, Where, *What.Converter, Threads, What.Plane, What.Observer);
    else if (What.Fill == FillKind::Grid)
        GridFill(Pixels, Where, What.Points, What.Style.PointHalfSize, What.Plane);
}

RasterPicture DrawRaster(const Diagram& What, int Width, int Height)
{
    RasterPicture Picture;
    Width = std::max(Width, 1);
    Height = std::max(Height, 1);
    Picture.Memory = AllocatePixels(std::size_t(Width) * std::size_t(Height));
    if (!Picture.Memory)
        throw RenderError(MemoryMessage(Width, Height));
    Picture.View = {Picture.Memory.get(), Width, Height, Width};

    const Surface Target(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Picture.Memory.get()),
                                                             CAIRO_FORMAT_RGB24, Width, Height, Width * 4));
    const Context cr(cairo_create(Target.get()));
    Check(cr.get(), Width, Height);
    Picture.Layout = LayOutWith(cr.get(), What, Width, Height, true);
    // The data's plan, which for many points takes a while and needs no
    // pixels, is made on a thread of its own (measured as on the target)
    // while the frame, the fill and the overlays are drawn.
    std::optional<DataPlan> Plan;
    std::optional<BackgroundWork> Planning;
    if (What.Data.Any())
        Planning.emplace([&Plan, &What, &Layout = std::as_const(Picture.Layout)] {
            const Context Measure = MeasuringContext();
            Plan = PlanData(Measure.get(), What, Layout, true);
        });
    DrawFrame(cr.get(), What, Picture.Layout, true);
    cairo_surface_flush(Target.get());
    DrawFill(What, Picture.Layout, Picture.View);
    cairo_surface_mark_dirty(Target.get());
    Picture.LeftOut = DrawOverlays(cr.get(), What, Picture.Layout, true);
    if (Planning)
        Planning->Wait();
    TargetKeep Kept;
    DrawLayers(cr.get(), What, Picture.Layout, true, Kept, std::move(Plan));
    cairo_surface_flush(Target.get());
    Check(cr.get(), Width, Height);
    return Picture;
}

bool DrawVector(const Diagram& What, int Size, VectorFormat Format, const ByteSink& Out,
                std::vector<std::string>* LeftOut)
{
    Size = std::max(Size, 1);
    VectorSink Stream{&Out};
    // The fill's pixels and what the layers leave: the file reads them until
    // it is finished, so they outlive the surface.
    PixelMemory FillMemory;
    TargetKeep Kept;
    Surface Target = OpenVectorSurface(Format, Size, Stream);
    {
        const Context cr(cairo_create(Target.get()));
        Check(cr.get(), Size, Size);
        // The raster's layout, so that every target puts the axes, labels and
        // plot area in the same places; the text itself is drawn unhinted.
        const Geometry G = LayOut(What, Size, Size);
        DrawFrame(cr.get(), What, G, false);
        DrawVectorFill(cr.get(), What, G, Format, Size, FillMemory, Kept);
        std::vector<std::string> Left = DrawOverlays(cr.get(), What, G, false);
        if (LeftOut)
            *LeftOut = std::move(Left);
        Check(cr.get(), Size, Size);
        DrawLayers(cr.get(), What, G, false, Kept);
        if (cairo_status(cr.get()) == CAIRO_STATUS_NO_MEMORY)
            throw RenderError(MarkersMemoryMessage(What, Format, Size));
        Check(cr.get(), Size, Size);
    }
    return FinishVectorSurface(Target.get(), Stream, What, Format, Size);
}

} // namespace diagram
