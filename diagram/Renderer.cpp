#include "diagram/Renderer.h"

#include "base/StrToFloat.h"
#include "colour/ColorMatchingFunctions.h"
#include "colour/ConversionMatrix.h"
#include "colour/Daylight.h"
#include "colour/Planckian.h"
#include "diagram/FineFill.h"
#include "diagram/LabelPlacement.h"
#include "diagram/PictureEncoders.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdio>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <vector>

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

namespace {

// --- cairo helpers -------------------------------------------------------------

struct DestroySurface {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct DestroyContext {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, DestroySurface>;
using Context = std::unique_ptr<cairo_t, DestroyContext>;

void SetColour(cairo_t* cr, std::uint32_t Rgb, double Alpha = 1.0)
{
    cairo_set_source_rgba(cr, ((Rgb >> 16) & 0xFF) / 255.0, ((Rgb >> 8) & 0xFF) / 255.0, (Rgb & 0xFF) / 255.0, Alpha);
}

// The labels' font on a context: the style's family at a pixel size. On a
// raster target the glyphs are hinted lightly and their advances whole
// pixels, so that the layout's integer boxes hold them exactly.
void SelectFont(cairo_t* cr, const std::string& Family, double Pixels, bool Raster)
{
    cairo_select_font_face(cr, Family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, Pixels);
    cairo_font_options_t* Options = cairo_font_options_create();
    cairo_font_options_set_antialias(Options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(Options, Raster ? CAIRO_HINT_STYLE_SLIGHT : CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(Options, Raster ? CAIRO_HINT_METRICS_ON : CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, Options);
    cairo_font_options_destroy(Options);
}

int Advance(cairo_t* cr, const std::string& Text)
{
    cairo_text_extents_t Extents;
    cairo_text_extents(cr, Text.c_str(), &Extents);
    return int(std::lround(Extents.x_advance));
}

struct FontLine {
    int Ascent = 0;
    int Height = 0;
};

FontLine LineOf(cairo_t* cr)
{
    cairo_font_extents_t Extents;
    cairo_font_extents(cr, &Extents);
    const int Ascent = int(std::lround(Extents.ascent));
    return {Ascent, Ascent + int(std::lround(Extents.descent))};
}

// An axis label: Decimals decimals with the user's decimal separator, less
// trailing zeros.
std::string FormatLabel(double Value, int Decimals)
{
    char Text[64];
    std::snprintf(Text, sizeof Text, "%.*f", std::clamp(Decimals, 0, 17), Value);
    std::string Result = Text;
    const std::string& Point = SystemDecimalSeparator();
    if (const std::size_t Dot = Result.find('.'); Dot != std::string::npos)
        Result.replace(Dot, 1, Point);
    if (Result == "-0")
        Result = "0";
    return ChartLayout::TrimZeros(Result, Point, Decimals);
}

// The title's size: the labels' and a half.
double TitlePixels(const Diagram& What, const Geometry& G)
{
    return std::max(1.0, std::round(1.5 * What.Style.LabelPixels * G.Scale));
}

Geometry LayOutWith(cairo_t* cr, const Diagram& What, int Width, int Height, bool Raster)
{
    Geometry G;
    G.Width = std::max(Width, 0);
    G.Height = std::max(Height, 0);
    G.Scale = double(G.Width) / std::max(1, What.Style.Width);
    G.LabelPixels = ChartLayout::ScaledLength(What.Style.LabelPixels, G.Scale);
    G.Space = ChartLayout::ScaledSpacing(G.Scale);
    // A title takes a line of its own font above the plot.
    int TitleRoom = 0;
    if (!What.Title.empty()) {
        SelectFont(cr, What.Style.LabelFamily, TitlePixels(What, G), Raster);
        TitleRoom = LineOf(cr).Height + G.Space.Margin;
    }
    SelectFont(cr, What.Style.LabelFamily, G.LabelPixels, Raster);
    ChartLayout::LabelFont Font;
    Font.Height = LineOf(cr).Height;
    Font.Advance = [cr](std::string_view Text) { return Advance(cr, std::string(Text)); };
    Font.Format = &FormatLabel;
    G.Axes = ChartLayout::LayOutAxes(G.Width, G.Height, TitleRoom, 0, What.Bottom, What.Style.BottomIncrement,
                                     What.Left, What.Style.LeftIncrement, G.Space, Font);
    G.ScaleX = ChartLayout::AxisScale(G.Axes.Bottom, G.Axes.Plot.Width);
    G.ScaleY = ChartLayout::AxisScale(G.Axes.Left, G.Axes.Plot.Height);
    return G;
}

// A context for measuring text only.
Context MeasuringContext()
{
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
    return Context(cairo_create(s.get()));
}

// --- the drawing -------------------------------------------------------------

void FillRect(cairo_t* cr, const ChartLayout::Rect& R)
{
    if (R.Empty())
        return;
    cairo_rectangle(cr, R.Left, R.Top, R.Width, R.Height);
    cairo_fill(cr);
}

// The axes' lines, ticks and labels, measured in the labels' font (which
// stays selected on the context).
ChartLayout::Marks FrameMarks(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster)
{
    SelectFont(cr, What.Style.LabelFamily, G.LabelPixels, Raster);
    ChartLayout::LabelFont Font;
    Font.Height = LineOf(cr).Height;
    Font.Advance = [cr](std::string_view Text) { return Advance(cr, std::string(Text)); };
    Font.Format = &FormatLabel;
    return ChartLayout::AxisMarks(G.Axes, G.Space, Font);
}

// Panel, plot area, axis lines, ticks and their labels.
void DrawFrame(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster)
{
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    SetColour(cr, What.Style.Panel);
    cairo_paint(cr);
    SetColour(cr, What.Style.Wall);
    FillRect(cr, G.Plot());

    const ChartLayout::Marks Marks = FrameMarks(cr, What, G, Raster);
    const FontLine Line = LineOf(cr);
    SetColour(cr, What.Style.Axes);
    for (const ChartLayout::Rect& R : Marks.Lines)
        FillRect(cr, R);
    cairo_restore(cr);

    cairo_save(cr);
    SelectFont(cr, What.Style.LabelFamily, G.LabelPixels, Raster);
    SetColour(cr, What.Style.Axes);
    for (const ChartLayout::Label& Label : Marks.Labels) {
        const int Width = Advance(cr, Label.Text);
        const int X = Label.How == ChartLayout::Align::Centre ? Label.Box.Left + (Label.Box.Width - Width) / 2
                                                               : Label.Box.Left + Label.Box.Width - Width;
        const int Baseline = Label.Box.Top + (Label.Box.Height - Line.Height) / 2 + Line.Ascent;
        cairo_move_to(cr, X, Baseline);
        cairo_show_text(cr, Label.Text.c_str());
    }
    // The plane's axis names inside the plot, at the far ends of the axes.
    if (What.AxisTitles) {
        const PlaneAxes Names = PlaneAxisNames(What.Plane);
        const ChartLayout::Rect& Plot = G.Plot();
        const double Pad = 3 * G.Scale;
        const std::string Horizontal(Names.Horizontal), Vertical(Names.Vertical);
        cairo_move_to(cr, Plot.Right() + 1 - Pad - Advance(cr, Horizontal), Plot.Bottom() + 1 - Pad - (Line.Height - Line.Ascent));
        cairo_show_text(cr, Horizontal.c_str());
        cairo_move_to(cr, Plot.Left + Pad, Plot.Top + Pad + Line.Ascent);
        cairo_show_text(cr, Vertical.c_str());
    }
    if (!What.Title.empty()) {
        SelectFont(cr, What.Style.LabelFamily, TitlePixels(What, G), Raster);
        const FontLine Title = LineOf(cr);
        cairo_move_to(cr, std::max(0.0, (G.Width - Advance(cr, What.Title)) / 2.0), G.Space.Margin + Title.Ascent);
        cairo_show_text(cr, What.Title.c_str());
    }
    cairo_restore(cr);
}

// Where a chromaticity is drawn: its point in the diagram's plane, placed.
std::pair<double, double> PointOf(const Diagram& What, const Geometry& G, Chromaticity c)
{
    const PlanePoint p = ToPlane(What.Plane, c);
    double Px, Py;
    G.ValueToPoint(p.h, p.v, Px, Py);
    return {Px, Py};
}

void LocusPath(cairo_t* cr, const Diagram& What, const Geometry& G)
{
    bool First = true;
    for (const Chromaticity& c : SpectralLocus(What.Observer)) {
        const auto [Px, Py] = PointOf(What, G, c);
        if (First)
            cairo_move_to(cr, Px, Py);
        else
            cairo_line_to(cr, Px, Py);
        First = false;
    }
    cairo_close_path(cr);
}

// A dark halo under a line keeps it readable on the light middle of the diagram.
constexpr double HaloAlpha = 150.0 / 255.0;

void Stroke(cairo_t* cr, std::uint32_t Rgb, double Width, std::optional<std::uint32_t> Halo = std::nullopt)
{
    if (Halo) {
        SetColour(cr, *Halo, HaloAlpha);
        cairo_set_line_width(cr, 3 * Width);
        cairo_stroke_preserve(cr);
    }
    SetColour(cr, Rgb);
    cairo_set_line_width(cr, Width);
    cairo_stroke(cr);
}

// Text at a point, its top left at (Left, Top), in the current font, over a
// halo of the style's that keeps it readable on the fill.
void ShowText(cairo_t* cr, double Left, double Top, const std::string& Text, std::uint32_t Rgb, std::uint32_t HaloRgb,
              double Halo)
{
    cairo_font_extents_t Font;
    cairo_font_extents(cr, &Font);
    cairo_new_path(cr);
    cairo_move_to(cr, Left, Top + Font.ascent);
    cairo_text_path(cr, Text.c_str());
    SetColour(cr, HaloRgb, HaloAlpha);
    cairo_set_line_width(cr, Halo);
    cairo_stroke(cr);
    SetColour(cr, Rgb);
    cairo_move_to(cr, Left, Top + Font.ascent);
    cairo_show_text(cr, Text.c_str());
}

double TextWidth(cairo_t* cr, const std::string& Text)
{
    cairo_text_extents_t Extents;
    cairo_text_extents(cr, Text.c_str(), &Extents);
    return Extents.x_advance;
}

// The Planckian locus with its marks, temperatures and isotherms, the
// daylight locus, the illuminants and the named gamuts with their legend.
void DrawLoci(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster)
{
    const Overlays& Over = What.Over;
    const double Width = G.Scale;
    const auto At = [&What, &G](Chromaticity c) { return PointOf(What, G, c); };
    SelectFont(cr, What.Style.LabelFamily, std::max(1.0, std::round(9 * G.Scale)), Raster);
    cairo_font_extents_t Font;
    cairo_font_extents(cr, &Font);

    // A locus as a line through points a step of 2 mired apart (1e6 / T).
    const auto Trace = [&](double Lowest, double Highest, const auto& PointAt) {
        cairo_new_path(cr);
        bool First = true;
        for (double Mired = 1e6 / Lowest; Mired >= 1e6 / Highest - 1e-9; Mired -= 2.0) {
            const std::optional<Chromaticity> c = PointAt(1e6 / Mired);
            if (!c)
                continue;
            const auto [Px, Py] = At(*c);
            First ? cairo_move_to(cr, Px, Py) : cairo_line_to(cr, Px, Py);
            First = false;
        }
    };
    if (Over.Planckian || Over.Isotherms) {
        const PlanckianLocus& Locus = PlanckianLocusOf(What.Observer);
        const auto Xy = [](Ucs1960 p) { return XyFromUcs1960(p); };
        if (Over.Planckian) {
            Trace(Planckian::MinTemperature, Planckian::MaxTemperature,
                  [&Locus](double T) { return std::optional(Locus.Xy(T)); });
            Stroke(cr, What.Style.Planckian, Width, What.Style.Halo);
        }
        for (const double T : Over.PlanckianMarks) {
            // The isotherm is straight in every plane: the maps between the
            // planes are projective.
            const double Reach = Over.Isotherms ? 0.05 : 0.006;
            const auto [Ax, Ay] = At(Xy(Locus.UvAt(T, -Reach)));
            const auto [Bx, By] = At(Xy(Locus.UvAt(T, Reach)));
            cairo_new_path(cr);
            cairo_move_to(cr, Ax, Ay);
            cairo_line_to(cr, Bx, By);
            Stroke(cr, What.Style.Planckian, Width, What.Style.Halo);
            // The temperature beyond the line's end above the locus, where the
            // isotherms spread apart.
            const auto [Mx, My] = At(Xy(Locus.UvAt(T, Reach)));
            const auto [Cx, Cy] = At(Xy(Locus.UvAt(T, 0.0)));
            const double Dx = Mx - Cx, Dy = My - Cy, Length = std::max(std::hypot(Dx, Dy), 1e-9);
            char Text[32];
            std::snprintf(Text, sizeof Text, "%.0f K", T);
            const double TextW = TextWidth(cr, Text), TextH = Font.ascent + Font.descent;
            const double Reach2 = 3 * G.Scale + 0.5 * std::abs(Dx / Length * TextW) + 0.5 * std::abs(Dy / Length * TextH);
            ShowText(cr, Mx + Dx / Length * Reach2 - TextW / 2, My + Dy / Length * Reach2 - TextH / 2, Text,
                     What.Style.Planckian, What.Style.Halo, 3 * Width);
        }
    }
    if (Over.Daylight) {
        Trace(Daylight::MinTemperature, Daylight::MaxTemperature, [](double T) { return DaylightLocus(T); });
        Stroke(cr, What.Style.Daylight, Width, What.Style.Halo);
    }
    for (const IlluminantId Id : Over.Illuminants) {
        const auto [Px, Py] = At(IlluminantChromaticity(Id, What.Observer));
        cairo_new_path(cr);
        cairo_arc(cr, Px, Py, 2.5 * G.Scale, 0, 2 * std::numbers::pi);
        Stroke(cr, What.Style.Marks, Width, What.Style.Halo);
        ShowText(cr, Px + 4 * G.Scale, Py - 4 * G.Scale - Font.ascent, std::string(DescribeIlluminant(Id).Name),
                 What.Style.Marks, What.Style.Halo, 3 * Width);
    }
    if (!Over.Gamuts.empty()) {
        // The triangles, then the legend in the plot's top right corner.
        double LegendWidth = 0;
        for (std::size_t i = 0; i < Over.Gamuts.size(); ++i) {
            const DisplayColorimetry& d = Over.Gamuts[i].Colorimetry;
            cairo_new_path(cr);
            for (const Chromaticity& c : {d.Red, d.Green, d.Blue}) {
                const auto [Px, Py] = At(c);
                cairo_line_to(cr, Px, Py);
            }
            cairo_close_path(cr);
            Stroke(cr, What.Style.Gamuts[i % What.Style.Gamuts.size()], Width, What.Style.Halo);
            LegendWidth = std::max(LegendWidth, TextWidth(cr, Over.Gamuts[i].Name));
        }
        const double Line = Font.ascent + Font.descent, Swatch = 12 * G.Scale, Pad = 4 * G.Scale;
        const ChartLayout::Rect& Plot = G.Plot();
        const double Right = Plot.Right() + 1 - Pad, Top = Plot.Top + Pad;
        const double Left = Right - (Pad + Swatch + Pad + LegendWidth + Pad);
        SetColour(cr, What.Style.Halo, HaloAlpha);
        cairo_rectangle(cr, Left, Top, Right - Left, Pad + Line * double(Over.Gamuts.size()) + Pad);
        cairo_fill(cr);
        for (std::size_t i = 0; i < Over.Gamuts.size(); ++i) {
            const double Y = Top + Pad + Line * double(i);
            cairo_new_path(cr);
            cairo_move_to(cr, Left + Pad, Y + Line / 2);
            cairo_line_to(cr, Left + Pad + Swatch, Y + Line / 2);
            Stroke(cr, What.Style.Gamuts[i % What.Style.Gamuts.size()], 2 * Width);
            ShowText(cr, Left + Pad + Swatch + Pad, Y, Over.Gamuts[i].Name, What.Style.Marks, What.Style.Halo, 0.0);
        }
    }
}

void DrawOverlays(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster)
{
    const Overlays& Over = What.Over;
    if (!Over.Any() || G.Plot().Empty())
        return;
    const double Width = G.Scale;  // one pixel at the window's size
    const auto At = [&What, &G](double x, double y) { return PointOf(What, G, {x, y}); };
    const ChartLayout::Marks Frame = FrameMarks(cr, What, G, Raster);
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

    if (Over.Outline) {
        LocusPath(cr, What, G);
        Stroke(cr, What.Style.Outline, Width);
    }
    const DisplayColorimetry& Display = What.Display;
    if (Over.Gamut) {
        cairo_new_path(cr);  // the axes' text leaves a current point
        for (const Chromaticity& c : {Display.Red, Display.Green, Display.Blue}) {
            const auto [Px, Py] = At(c.x, c.y);
            cairo_line_to(cr, Px, Py);
        }
        cairo_close_path(cr);
        Stroke(cr, What.Style.Marks, Width, What.Style.Halo);
    }
    if (Over.White) {
        const auto [Px, Py] = At(Display.White.x, Display.White.y);
        const double Arm = 4 * G.Scale;
        cairo_move_to(cr, Px - Arm, Py);
        cairo_line_to(cr, Px + Arm, Py);
        cairo_move_to(cr, Px, Py - Arm);
        cairo_line_to(cr, Px, Py + Arm);
        Stroke(cr, What.Style.Marks, Width, What.Style.Halo);
    }
    DrawLoci(cr, What, G, Raster);
    if (Over.Labels) {
        SelectFont(cr, What.Style.LabelFamily, std::max(1.0, std::round(10 * G.Scale)), Raster);
        cairo_font_extents_t Font;
        cairo_font_extents(cr, &Font);
        const double Tick = 5 * G.Scale, Gap = 2 * G.Scale;
        const TWavelength FirstRow = DescribeObserver(What.Observer).First;
        const auto Locus = [&What, FirstRow](TWavelength w) { return SpectralLocus(What.Observer)[w - FirstRow]; };
        // Outward: away from the white point, which lies inside the locus.
        const auto [Wx, Wy] = At(Display.White.x, Display.White.y);
        // Each label beside its point, clear of the outline, of the other
        // labels and of the axes with their labels (diagram/LabelPlacement.h);
        // the picture is the area, since near 500 nm the locus runs along
        // the plot's left edge.
        std::vector<LocusLabel> Labels;
        std::vector<std::string> Texts;
        for (TWavelength w = 460; w <= 620; w += 10) {
            const auto [Px, Py] = At(Locus(w).x, Locus(w).y);
            const auto [Ax, Ay] = At(Locus(w - 1).x, Locus(w - 1).y);
            const auto [Bx, By] = At(Locus(w + 1).x, Locus(w + 1).y);
            double Nx = By - Ay, Ny = -(Bx - Ax);
            if (Nx * (Px - Wx) + Ny * (Py - Wy) < 0) {
                Nx = -Nx;
                Ny = -Ny;
            }
            Texts.push_back(std::to_string(w));
            cairo_text_extents_t Extents;
            cairo_text_extents(cr, Texts.back().c_str(), &Extents);
            Labels.push_back({Px, Py, Nx, Ny, {Extents.x_advance, Font.ascent + Font.descent}});
        }
        std::vector<PixelPoint> Outline;
        for (const Chromaticity& c : SpectralLocus(What.Observer)) {
            const auto [Px, Py] = At(c.x, c.y);
            Outline.push_back({Px, Py});
        }
        std::vector<PixelRect> Keep;
        for (const ChartLayout::Rect& R : Frame.Lines)
            Keep.push_back(ToPixelRect(R));
        for (const ChartLayout::Label& L : Frame.Labels)
            Keep.push_back(ToPixelRect(L.Box));
        const PixelRect Area{0, 0, double(G.Width), double(G.Height)};
        const std::vector<PlacedLabel> Placed = PlaceLocusLabels(Labels, Outline, Area, Keep, Tick, Gap);
        for (std::size_t i = 0; i < Placed.size(); ++i) {
            const PlacedLabel& P = Placed[i];
            if (!P.Shown)
                continue;
            if (P.TickX1 != Labels[i].Px || P.TickY1 != Labels[i].Py) {
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
                cairo_move_to(cr, Labels[i].Px, Labels[i].Py);
                cairo_line_to(cr, P.TickX1, P.TickY1);
                Stroke(cr, What.Style.Marks, Width);
            }
            SetColour(cr, What.Style.Marks);
            cairo_move_to(cr, P.Left, P.Top + Font.ascent);
            cairo_show_text(cr, Texts[i].c_str());
        }
    }
    cairo_restore(cr);
}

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

} // namespace

void PrepareText(const ChartStyle& Style)
{
    // A font and its metrics only, without a surface: surfaces take numbers
    // from a count that an SVG file's ids show, and those must not depend on
    // when this runs.
    cairo_font_face_t* Face =
        cairo_toy_font_face_create(Style.LabelFamily.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t Size, Identity;
    cairo_matrix_init_scale(&Size, Style.LabelPixels, Style.LabelPixels);
    cairo_matrix_init_identity(&Identity);
    cairo_font_options_t* Options = cairo_font_options_create();
    cairo_font_options_set_antialias(Options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(Options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(Options, CAIRO_HINT_METRICS_ON);
    cairo_scaled_font_t* Font = cairo_scaled_font_create(Face, &Size, &Identity, Options);
    cairo_text_extents_t Extents;
    cairo_scaled_font_text_extents(Font, "0123456789", &Extents);
    cairo_scaled_font_destroy(Font);
    cairo_font_options_destroy(Options);
    cairo_font_face_destroy(Face);
}

Geometry LayOut(const Diagram& What, int Width, int Height)
{
    const Context cr = MeasuringContext();
    return LayOutWith(cr.get(), What, Width, Height, true);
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
    DrawFrame(cr.get(), What, Picture.Layout, true);
    cairo_surface_flush(Target.get());
    DrawFill(What, Picture.Layout, Picture.View);
    cairo_surface_mark_dirty(Target.get());
    DrawOverlays(cr.get(), What, Picture.Layout, true);
    cairo_surface_flush(Target.get());
    Check(cr.get(), Width, Height);
    return Picture;
}

bool DrawVector(const Diagram& What, int Size, VectorFormat Format, const ByteSink& Out)
{
    Size = std::max(Size, 1);
    struct Sink {
        const ByteSink* Out;
        bool Refused = false;
    } Stream{&Out};
    // The fill's pixels: the file reads them until it is finished, so they
    // outlive the surface.
    PixelMemory FillMemory;
    const cairo_write_func_t Write = [](void* Closure, const unsigned char* Data, unsigned int Length) {
        auto* S = static_cast<Sink*>(Closure);
        if (S->Refused || !(*S->Out)(Data, Length)) {
            S->Refused = true;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        return CAIRO_STATUS_SUCCESS;
    };
    Surface Target(Format == VectorFormat::Svg ? cairo_svg_surface_create_for_stream(Write, &Stream, Size, Size)
                                               : cairo_pdf_surface_create_for_stream(Write, &Stream, Size, Size));
    if (Format == VectorFormat::Pdf)
        cairo_pdf_surface_set_metadata(Target.get(), CAIRO_PDF_METADATA_CREATOR, "Ostrival");
    {
        const Context cr(cairo_create(Target.get()));
        Check(cr.get(), Size, Size);
        // The raster's layout, so that every target puts the axes, labels and
        // plot area in the same places; the text itself is drawn unhinted.
        const Geometry G = LayOut(What, Size, Size);
        DrawFrame(cr.get(), What, G, false);

        // The fill as one image of the plot area, a pixel a point, drawn in
        // place: the fine fill opaque and clipped to the locus, the grid
        // transparent between its squares, whose pixels stay sharp at any
        // zoom. An SVG file takes the fine fill as the PNG our own encoder
        // makes on all cores, rather than cairo's one-thread encoding.
        const ChartLayout::Rect& Plot = G.Plot();
        if (What.Fill != FillKind::None && !Plot.Empty()) {
            const bool Fine = What.Fill == FillKind::Fine;
            FillMemory = AllocatePixels(std::size_t(Plot.Width) * std::size_t(Plot.Height));
            std::uint32_t* const Memory = FillMemory.get();
            if (!Memory)
                throw RenderError(MemoryMessage(Size, Size));
            std::fill(Memory, Memory + std::size_t(Plot.Width) * std::size_t(Plot.Height), Fine ? 0xFF000000u : 0u);
            Geometry Local = G;
            Local.Axes.Plot.Left = 0;
            Local.Axes.Plot.Top = 0;
            DrawFill(What, Local, {Memory, Plot.Width, Plot.Height, Plot.Width});
            const Surface Image(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Memory),
                                                                    Fine ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                                    Plot.Width, Plot.Height, Plot.Width * 4));
            if (Fine && Format == VectorFormat::Svg) {
                auto* Png = new std::vector<unsigned char>;
                const bool Encoded =
                    WritePng({Memory, Plot.Width, Plot.Height, Plot.Width}, [Png](const void* Bytes, std::size_t Count) {
                        const auto* b = static_cast<const unsigned char*>(Bytes);
                        Png->insert(Png->end(), b, b + Count);
                        return true;
                    });
                // Without it (it cannot fail for a picture that exists), cairo
                // encodes the image itself.
                if (!Encoded || cairo_surface_set_mime_data(Image.get(), CAIRO_MIME_TYPE_PNG, Png->data(),
                                                            Png->size(),
                                                            [](void* Data) {
                                                                delete static_cast<std::vector<unsigned char>*>(Data);
                                                            },
                                                            Png) != CAIRO_STATUS_SUCCESS)
                    delete Png;
            }
            cairo_save(cr.get());
            if (Fine) {
                LocusPath(cr.get(), What, G);
                cairo_clip(cr.get());
            }
            cairo_set_source_surface(cr.get(), Image.get(), Plot.Left, Plot.Top);
            cairo_pattern_set_filter(cairo_get_source(cr.get()), Fine ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
            cairo_paint(cr.get());
            cairo_restore(cr.get());
        }
        DrawOverlays(cr.get(), What, G, false);
        Check(cr.get(), Size, Size);
    }
    cairo_surface_finish(Target.get());
    const cairo_status_t Status = cairo_surface_status(Target.get());
    if (Stream.Refused)
        return false;
    if (Status == CAIRO_STATUS_NO_MEMORY)
        throw RenderError(MemoryMessage(Size, Size));
    if (Status != CAIRO_STATUS_SUCCESS)
        throw RenderError(cairo_status_to_string(Status));
    return true;
}

} // namespace diagram
