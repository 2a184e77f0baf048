// The user's data over the overlays (Renderer.h tells what and in which
// order): the density layers as images, the outlines, the points' markers
// (stamped on a raster, recorded once and painted on a vector page) and
// their labels, the legend and the density maps' colour bars.
#include "diagram/RendererInternals.h"

#include "base/Parallel.h"
#include "base/Utf8.h"
#include "diagram/InkViews.h"
#include "diagram/MarkerStamps.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace diagram::RendererInternals {

void DrawMarker(cairo_t* cr, int Shape, double X, double Y, double Radius, std::uint32_t Rgb, std::uint32_t Halo,
                double Width, int Parts)
{
    const double r = Radius;
    cairo_new_path(cr);
    switch (Shape % 6) {
    case 0:  // circle
        cairo_arc(cr, X, Y, r, 0, 2 * std::numbers::pi);
        break;
    case 1:  // square, of about the circle's area
        cairo_rectangle(cr, X - 0.9 * r, Y - 0.9 * r, 1.8 * r, 1.8 * r);
        break;
    case 2:  // triangle, point up, its centroid on the point
        cairo_move_to(cr, X, Y - 1.3 * r);
        cairo_line_to(cr, X + 1.126 * r, Y + 0.65 * r);
        cairo_line_to(cr, X - 1.126 * r, Y + 0.65 * r);
        cairo_close_path(cr);
        break;
    case 3:  // diamond
        cairo_move_to(cr, X, Y - 1.25 * r);
        cairo_line_to(cr, X + 1.25 * r, Y);
        cairo_line_to(cr, X, Y + 1.25 * r);
        cairo_line_to(cr, X - 1.25 * r, Y);
        cairo_close_path(cr);
        break;
    case 4:  // cross
        cairo_move_to(cr, X - r, Y - r);
        cairo_line_to(cr, X + r, Y + r);
        cairo_move_to(cr, X - r, Y + r);
        cairo_line_to(cr, X + r, Y - r);
        break;
    default:  // plus
        cairo_move_to(cr, X - 1.2 * r, Y);
        cairo_line_to(cr, X + 1.2 * r, Y);
        cairo_move_to(cr, X, Y - 1.2 * r);
        cairo_line_to(cr, X, Y + 1.2 * r);
        break;
    }
    // The halo: a line of a cross or plus three times as wide, around a
    // filled shape two pixels.
    const bool Lines = Shape % 6 >= 4;
    if (Parts & MarkerHalo) {
        SetColour(cr, Halo, HaloAlpha);
        cairo_set_line_width(cr, Lines ? 4.5 * Width : 2 * Width);
        cairo_stroke_preserve(cr);
    }
    if (Parts & MarkerBody) {
        SetColour(cr, Rgb);
        if (Lines) {
            cairo_set_line_width(cr, 1.5 * Width);
            cairo_stroke_preserve(cr);
        } else {
            cairo_fill_preserve(cr);
        }
    }
    cairo_new_path(cr);
}

double MarkerReach(double Radius, double Width)
{
    return 1.3 * Radius + Width;
}

double MarkerRadius(const Geometry& G)
{
    return 2.5 * G.Scale;
}

namespace {

// The widths of many short texts in the font selected when it was made, as
// TextWidth gives them. cairo looks every character up anew on each call,
// which for a hundred thousand labels takes a fifth of a second. Its text
// lays glyphs side by side by their advances, without kerning, so a text of
// printable ASCII is as wide as its characters' advances summed in order;
// other texts go to cairo whole.
class TextWidths {
public:
    explicit TextWidths(cairo_t* cr) : Cr(cr) { Advances.fill(-1); }

    double operator()(std::string_view Text)
    {
        double Width = 0;
        for (const char c : Text) {
            const auto Code = static_cast<unsigned char>(c);
            if (Code < 0x20 || Code > 0x7E)
                return TextWidth(Cr, std::string(Text));
            double& Advance = Advances[Code - 0x20];
            if (Advance < 0)
                Advance = TextWidth(Cr, std::string(1, c));
            Width += Advance;
        }
        return Width;
    }

private:
    cairo_t* Cr;
    std::array<double, 0x7F - 0x20> Advances;
};

} // namespace

DataPlan PlanData(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster)
{
    DataPlan Plan;
    Plan.Legend = PlaceLegend(cr, What, G, Raster);
    const LegendPlace& L = Plan.Legend;
    const double Pad = L.Pad, BarLength = 60 * G.Scale, BarHeight = 6 * G.Scale;
    double Top = L.Entries.empty() ? L.Top : L.Bottom + Pad;
    for (std::size_t i = 0; i < What.Data.Densities.size(); ++i) {
        const DensityLayer& Layer = What.Data.Densities[i];
        Plan.Extents.push_back(ExtentOf(Layer));
        const std::uint32_t Max = Plan.Extents.back().Max;
        if (!Layer.Colours.empty() || Max == 0)
            continue;
        BarPlace Bar;
        Bar.Max = Max;
        Bar.High = std::to_string(Max);
        const double Inner = std::max(BarLength, TextWidth(cr, "1") + Pad + TextWidth(cr, Bar.High));
        Bar.Box = {L.Right - (Pad + Inner + Pad), Top, L.Right, Top + Pad + BarHeight + Pad / 2 + L.Line + Pad / 2};
        Bar.Bar = {Bar.Box.Left + Pad, Top + Pad, L.Right - Pad, Top + Pad + BarHeight};
        Bar.TextTop = Bar.Bar.Bottom + Pad / 2;
        Plan.Bars.push_back(Bar);
        Top = Bar.Box.Bottom + Pad;
    }

    std::vector<PointLabel>& Labels = Plan.Labels.Labels;
    const PixelRect Area = ToPixelRect(G.Plot());
    const double Radius = MarkerRadius(G), Reach = MarkerReach(Radius, G.Scale);
    cairo_font_extents_t Font;
    cairo_font_extents(cr, &Font);
    TextWidths Widths(cr);
    std::size_t Count = 0;
    for (const PointLayer& Layer : What.Data.Points)
        Count += Layer.Points.size();
    Labels.reserve(Count);
    Plan.Points.reserve(Count);
    std::size_t FirstEntry = 0;
    std::vector<PointStyle> Styles;  // each of the layer's entries'
    for (const PointLayer& Layer : What.Data.Points) {
        Styles.clear();
        for (std::size_t e = 0; e < EntriesOf(Layer); ++e)
            Styles.push_back(StyleOfEntry(What, FirstEntry + e));
        for (const MarkedPoint& Point : Layer.Points) {
            PointPlace P;
            std::tie(P.X, P.Y) = PointOf(What, G, Point.At);
            P.Style = Styles[EntryOf(Layer, Point)];
            P.Text = Point.Label;
            if (std::string Valid = RepairedUtf8(Point.Label); Valid != Point.Label)
                P.Text = Plan.Repaired.emplace_back(std::move(Valid));
            // A point beyond the plot area (its marker clipped away) has no label.
            const bool Inside = P.X >= Area.Left && P.X <= Area.Right && P.Y >= Area.Top && P.Y <= Area.Bottom;
            Labels.push_back({P.X, P.Y, Reach,
                              {Inside ? Widths(P.Text) : 0.0, Font.ascent + Font.descent}});
            Plan.Points.push_back(P);
        }
        FirstEntry += EntriesOf(Layer);
    }
    std::vector<PixelRect>& Keep = Plan.Labels.Keep;
    if (!L.Entries.empty())
        Keep.push_back({L.Left, L.Top, L.Right, L.Bottom});
    for (const BarPlace& Bar : Plan.Bars)
        Keep.push_back(Bar.Box);
    if (What.AxisTitles) {
        SelectFont(cr, What.Style.LabelFamily, G.LabelPixels, Raster);
        for (const PlacedText& Title : AxisTitles(cr, What, G, LineOf(cr)))
            Keep.push_back(Title.Box);
        SelectLegendFont(cr, What, G, Raster);
    }
    Plan.Labels.Area = Area;
    Plan.Labels.Gap = 2 * G.Scale;
    return Plan;
}

namespace {

// The markers of a raster picture. cairo draws each style's marker once for
// each quarter-pixel offset of its centre, into a small image (a stamp);
// LayStamps lays each point's over the target inside Clip, since a hundred
// thousand separate cairo fills and strokes take seconds. The centre lands
// within an eighth of a pixel of the point, and the marker looks as cairo
// draws it. All halos go first, then all bodies.
void StampMarkers(cairo_t* cr, std::span<const PointPlace> Points, double Radius, std::uint32_t Halo, double Width,
                  const ChartLayout::Rect& Clip)
{
    cairo_surface_t* Target = cairo_get_target(cr);
    cairo_surface_flush(Target);
    auto* Pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(Target));
    const int Stride = cairo_image_surface_get_stride(Target) / 4;
    if (!Pixels || Clip.Empty())
        return;
    const int Half = int(std::ceil(MarkerReach(Radius, Width))) + 1;
    const int Side = 2 * Half + 1;
    constexpr int Steps = 4;  // offsets a pixel, across and down
    std::vector<Stamp> Stamps;
    // The marker styles met so far (colour and shape; a few, as the palette
    // and the shapes repeat), the last one met first, and for each style,
    // offset and part the stamp made for it, or none yet.
    std::vector<std::uint64_t> Styles;  // colour and shape
    std::size_t LastStyle = 0;
    std::vector<std::uint32_t> Made;
    constexpr std::uint32_t None = ~std::uint32_t{0};
    const auto StyleIndex = [&](const PointStyle& Style) {
        const std::uint64_t Key = std::uint64_t(Style.Colour & 0xFFFFFF) << 32 | std::uint32_t(Style.Shape);
        if (LastStyle < Styles.size() && Styles[LastStyle] == Key)
            return LastStyle;
        LastStyle = std::size_t(std::find(Styles.begin(), Styles.end(), Key) - Styles.begin());
        if (LastStyle == Styles.size()) {
            Styles.push_back(Key);
            Made.resize(Made.size() + 2 * Steps * Steps, None);
        }
        return LastStyle;
    };
    // Every stamp is drawn in turn on one small picture, cleared each time.
    std::vector<std::uint32_t> Canvas(std::size_t(Side) * Side);
    const Surface Image(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Canvas.data()),
                                                            CAIRO_FORMAT_ARGB32, Side, Side, Side * 4));
    const Context c(cairo_create(Image.get()));
    cairo_set_line_cap(c.get(), CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(c.get(), CAIRO_LINE_JOIN_ROUND);
    const auto StampOf = [&](const PointStyle& Style, int Offset, int Parts) {
        std::uint32_t& Found = Made[(StyleIndex(Style) * Steps * Steps + std::size_t(Offset)) * 2 +
                                    (Parts == MarkerHalo ? 0 : 1)];
        if (Found != None)
            return Found;
        Found = std::uint32_t(Stamps.size());
        std::fill(Canvas.begin(), Canvas.end(), 0u);
        cairo_surface_mark_dirty(Image.get());
        cairo_save(c.get());
        const double Dx = (Offset % Steps + 0.5) / Steps, Dy = (Offset / Steps + 0.5) / Steps;
        DrawMarker(c.get(), Style.Shape, Half + Dx, Half + Dy, Radius, Style.Colour, Halo, Width, Parts);
        cairo_restore(c.get());
        cairo_surface_flush(Image.get());
        Stamps.push_back(MakeStamp(Side, Canvas));
        return Found;
    };
    // Each point's stamp place and offset, found once for its halo and body:
    // the halos go to the front of Order, the bodies to its second half,
    // which then closes up behind the halos.
    std::vector<StampAt> Order(2 * Points.size());
    std::size_t Count = 0;
    for (const PointPlace& P : Points) {
        if (!(std::isfinite(P.X) && std::isfinite(P.Y)) || std::fabs(P.X) > 1e8 || std::fabs(P.Y) > 1e8)
            continue;
        const double Fx = std::floor(P.X), Fy = std::floor(P.Y);
        const int Offset =
            std::min(Steps - 1, int((P.Y - Fy) * Steps)) * Steps + std::min(Steps - 1, int((P.X - Fx) * Steps));
        const int Left = int(Fx) - Half, Top = int(Fy) - Half;
        if (Left > Clip.Right() || Top > Clip.Bottom() || Left + Side <= Clip.Left || Top + Side <= Clip.Top)
            continue;
        Order[Count] = {Left, Top, StampOf(P.Style, Offset, MarkerHalo)};
        Order[Points.size() + Count] = {Left, Top, StampOf(P.Style, Offset, MarkerBody)};
        ++Count;
    }
    if (Count < Points.size()) {
        const auto Bodies = Order.begin() + std::ptrdiff_t(Points.size());
        std::copy(Bodies, Bodies + std::ptrdiff_t(Count), Order.begin() + std::ptrdiff_t(Count));
        Order.resize(2 * Count);
    }
    LayStamps(Pixels, Stride, Clip, Stamps, Order);
    cairo_surface_mark_dirty(Target);
}

// The markers of a vector picture: each style's halo and body recorded
// once, into Kept, and painted at every point inside Clip, halos first,
// which the file writes as one definition and a reference a point (an SVG
// <use>, a PDF form) instead of a path a point: cairo prints every
// coordinate of a path, which for many points makes the file large and slow.
void PaintMarkers(cairo_t* cr, std::span<const PointPlace> Points, double Radius, std::uint32_t Halo, double Width,
                  const ChartLayout::Rect& Clip, TargetKeep& Kept)
{
    // Room for every shape's halo, and more.
    const double Half = std::ceil(1.5 * Radius + 3 * Width) + 2;
    std::unordered_map<std::uint64_t, cairo_surface_t*> Recorded;  // (colour, shape, parts) to the marker
    const auto MarkerOf = [&](const PointStyle& Style, int Parts) {
        const std::uint64_t Key =
            std::uint64_t(Style.Colour & 0xFFFFFF) << 32 | std::uint64_t(Style.Shape % 6) << 8 | std::uint64_t(Parts);
        auto [At, New] = Recorded.try_emplace(Key);
        if (New) {
            const cairo_rectangle_t Extents{0, 0, 2 * Half, 2 * Half};
            At->second = Kept.Markers
                             .emplace_back(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &Extents))
                             .get();
            const Context c(cairo_create(At->second));
            cairo_set_line_cap(c.get(), CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(c.get(), CAIRO_LINE_JOIN_ROUND);
            DrawMarker(c.get(), Style.Shape, Half, Half, Radius, Style.Colour, Halo, Width, Parts);
        }
        return At->second;
    };
    for (const int Parts : {MarkerHalo, MarkerBody})
        for (const PointPlace& P : Points) {
            // A marker wholly beyond the clip would paint nothing.
            if (!(P.X + Half >= Clip.Left && P.X - Half <= Clip.Left + Clip.Width && P.Y + Half >= Clip.Top &&
                  P.Y - Half <= Clip.Top + Clip.Height))
                continue;
            cairo_set_source_surface(cr, MarkerOf(P.Style, Parts), P.X - Half, P.Y - Half);
            cairo_paint(cr);
        }
}

// The placed labels of Points on a raster target, in the legend's font, over
// halos Halo wide, on all cores (InkViews.h): a label's ink is its box grown
// by the halo and a margin for the glyphs' overshoot.
void ShowLabels(cairo_t* cr, const Diagram& What, const Geometry& G, const DataPlan& Plan, double Halo)
{
    std::vector<PixelRect> Inks;
    const double Margin = Halo + 2;
    for (const ShownLabel& Label : Plan.Placed) {
        const PixelRect& b = Label.Box;
        Inks.push_back({b.Left - Margin, b.Top - Margin, b.Right + Margin, b.Bottom + Margin});
    }
    const cairo_line_cap_t Cap = cairo_get_line_cap(cr);
    const cairo_line_join_t Join = cairo_get_line_join(cr);
    const int Width = cairo_image_surface_get_width(cairo_get_target(cr));
    const int Height = cairo_image_surface_get_height(cairo_get_target(cr));
    DrawInViews(cairo_get_target(cr), Inks, [&](cairo_t* c, std::size_t k) {
        const ShownLabel& Label = Plan.Placed[k];
        cairo_set_line_cap(c, Cap);
        cairo_set_line_join(c, Join);
        SelectLegendFont(c, What, G, true);
        ShowText(c, Label.Box.Left, Label.Box.Top, std::string(Plan.Points[Label.Index].Text), What.Style.Marks,
                 What.Style.Halo, Halo);
        Check(c, Width, Height);
    });
}

} // namespace

void DrawLayers(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster, TargetKeep& Kept,
                std::optional<DataPlan> Planned)
{
    const Layers& Data = What.Data;
    const ChartLayout::Rect& Plot = G.Plot();
    if (!Data.Any() || Plot.Empty())
        return;
    DataPlan Plan = Planned ? std::move(*Planned) : PlanData(cr, What, G, Raster);
    // The labels are placed on a thread of their own while the markers are
    // drawn; they are drawn after the markers, once placed.
    std::vector<ShownLabel> Placed;
    std::optional<BackgroundWork> Placing;
    if (Plan.Labels.Any())
        Placing.emplace([&Placed, &Labels = std::as_const(Plan.Labels)] { Placed = Labels.Place(); });
    const double Width = G.Scale;  // one pixel at the window's size
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, Plot.Left, Plot.Top, Plot.Width, Plot.Height);
    cairo_clip(cr);

    // Each density layer as one image of the window of its counted cells, a
    // cell a pixel of the plot area when its grid is the layout's: the
    // cells' centres on the values'.
    for (std::size_t i = 0; i < Data.Densities.size(); ++i) {
        const DensityLayer& Layer = Data.Densities[i];
        const DensityExtent& Extent = Plan.Extents[i];
        const CellWindow& Window = Extent.Window;
        if (Extent.Max == 0)
            continue;
        const CellGrid& Grid = Layer.Grid;
        const double Ax = G.ScaleX / Grid.HScale, Ay = G.ScaleY / Grid.VScale;
        const double Bx = Plot.Left + (Grid.HMinimum - G.Axes.Bottom.Minimum) * G.ScaleX + 0.5 - 0.5 * Ax;
        const double By =
            Plot.Bottom() - (Grid.VMinimum - G.Axes.Left.Minimum) * G.ScaleY - (Grid.Rows - 0.5) * Ay + 0.5;
        if (!(Ax > 0 && Ay > 0 && std::isfinite(Ax) && std::isfinite(Ay) && std::isfinite(Bx) && std::isfinite(By)))
            continue;
        PixelMemory Memory = AllocatePixels(std::size_t(Window.Columns) * std::size_t(Window.Rows));
        if (!Memory)
            throw RenderError(MemoryMessage(G.Width, G.Height));
        DensityPixels(Layer, Extent, Memory.get());
        if (!Kept.HoldCopyRoom(std::size_t(Window.Columns) * std::size_t(Window.Rows)))
            throw RenderError(MemoryMessage(G.Width, G.Height));
        cairo_surface_t* const Image =
            Kept.Sources
                .emplace_back(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Memory.get()),
                                                                  CAIRO_FORMAT_ARGB32, Window.Columns, Window.Rows,
                                                                  Window.Columns * 4))
                .get();
        Kept.Images.push_back(std::move(Memory));
        if (cairo_surface_status(Image) != CAIRO_STATUS_SUCCESS)
            throw RenderError(MemoryMessage(G.Width, G.Height));
        cairo_save(cr);
        cairo_matrix_t Cells;
        cairo_matrix_init(&Cells, Ax, 0, 0, Ay, Bx + Window.Column * Ax, By + Window.Row * Ay);
        cairo_transform(cr, &Cells);
        cairo_set_source_surface(cr, Image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
    }

    for (std::size_t i = 0; i < Data.Outlines.size(); ++i) {
        cairo_new_path(cr);
        for (const Chromaticity& c : Data.Outlines[i].Outline) {
            const auto [Px, Py] = PointOf(What, G, c);
            if (std::isfinite(Px) && std::isfinite(Py))
                cairo_line_to(cr, Px, Py);
        }
        cairo_close_path(cr);
        Stroke(cr, Palette(What.Style, What.Over.Gamuts.size() + i), 2 * Width, What.Style.Halo);
    }

    const double Radius = MarkerRadius(G);
    if (Raster)
        StampMarkers(cr, Plan.Points, Radius, What.Style.Halo, Width, Plot);
    else
        PaintMarkers(cr, Plan.Points, Radius, What.Style.Halo, Width, Plot, Kept);
    cairo_restore(cr);  // the clip

    if (Placing) {
        Placing->Wait();
        Plan.Placed = std::move(Placed);
    }
    SelectLegendFont(cr, What, G, Raster);
    if (Raster) {
        ShowLabels(cr, What, G, Plan, 3 * Width);
    } else {
        for (const ShownLabel& Label : Plan.Placed)
            ShowText(cr, Label.Box.Left, Label.Box.Top, std::string(Plan.Points[Label.Index].Text), What.Style.Marks,
                     What.Style.Halo, 3 * Width);
    }

    DrawLegend(cr, What, G, Plan.Legend);
    for (const BarPlace& Bar : Plan.Bars) {
        SetColour(cr, What.Style.Halo, HaloAlpha);
        cairo_rectangle(cr, Bar.Box.Left, Bar.Box.Top, Bar.Box.Width(), Bar.Box.Height());
        cairo_fill(cr);
        // The ramp from count 1's place on the log scale to the end.
        const double Low = DensityScale(1, Bar.Max);
        cairo_pattern_t* Ramp = cairo_pattern_create_linear(Bar.Bar.Left, 0, Bar.Bar.Right, 0);
        constexpr int Stops = 16;
        for (int k = 0; k <= Stops; ++k) {
            const double s = double(k) / Stops;
            const std::uint32_t Rgb = DensityColour(Low + (1 - Low) * s);
            cairo_pattern_add_color_stop_rgb(Ramp, s, (Rgb >> 16 & 0xFF) / 255.0, (Rgb >> 8 & 0xFF) / 255.0,
                                             (Rgb & 0xFF) / 255.0);
        }
        cairo_rectangle(cr, Bar.Bar.Left, Bar.Bar.Top, Bar.Bar.Width(), Bar.Bar.Height());
        cairo_set_source(cr, Ramp);
        cairo_fill(cr);
        cairo_pattern_destroy(Ramp);
        ShowText(cr, Bar.Bar.Left, Bar.TextTop, "1", What.Style.Marks, What.Style.Halo, 0.0);
        ShowText(cr, Bar.Bar.Right - TextWidth(cr, Bar.High), Bar.TextTop, Bar.High, What.Style.Marks,
                 What.Style.Halo, 0.0);
    }
    cairo_restore(cr);
}

} // namespace diagram::RendererInternals
