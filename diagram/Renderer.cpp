#include "diagram/Renderer.h"

#include "base/Parallel.h"
#include "base/StrToFloat.h"
#include "base/Utf8.h"
#include "colour/ColorMatchingFunctions.h"
#include "colour/ConversionMatrix.h"
#include "colour/Daylight.h"
#include "colour/Planckian.h"
#include "diagram/CairoHandles.h"
#include "diagram/DensityMap.h"
#include "diagram/FineFill.h"
#include "diagram/InkViews.h"
#include "diagram/LabelFont.h"
#include "diagram/LabelPlacement.h"
#include "diagram/MarkerStamps.h"
#include "diagram/PictureEncoders.h"
#include "diagram/PointLabels.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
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

void SetColour(cairo_t* cr, std::uint32_t Rgb, double Alpha = 1.0)
{
    cairo_set_source_rgba(cr, ((Rgb >> 16) & 0xFF) / 255.0, ((Rgb >> 8) & 0xFF) / 255.0, (Rgb & 0xFF) / 255.0, Alpha);
}

// The labels' font on a context: the style's family at a pixel size. On a
// raster target the glyphs are hinted lightly and their advances whole
// pixels, so that the layout's integer boxes hold them exactly.
void SelectFont(cairo_t* cr, const std::string& Family, double Pixels, bool Raster)
{
    cairo_set_font_face(cr, LabelFace(Family).get());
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

// The title's lines in the title's font (selected), each at most Room wide
// where it can be: broken between words, and a word wider than Room between
// its characters.
std::vector<std::string> TitleLines(cairo_t* cr, const std::string& Title, double Room)
{
    std::vector<std::string> Lines;
    std::string Line;
    const auto Fits = [&](const std::string& Text) { return Advance(cr, Text) <= Room; };
    std::size_t At = 0;
    while (At < Title.size()) {
        const std::size_t Space = std::min(Title.find(' ', At), Title.size());
        std::string Word = Title.substr(At, Space - At);
        At = Space + 1;
        if (Word.empty())
            continue;
        if (!Line.empty() && Fits(Line + ' ' + Word)) {
            Line += ' ' + Word;
            continue;
        }
        if (!Line.empty())
            Lines.push_back(std::move(Line));
        Line.clear();
        // A word too wide by itself: as many of its characters a line as fit
        // (at least one; a character starts at a byte that is not 10xxxxxx).
        while (!Fits(Word)) {
            std::size_t Cut = 0;
            for (std::size_t i = 1; i <= Word.size(); ++i)
                if (i == Word.size() || (static_cast<unsigned char>(Word[i]) & 0xC0) != 0x80) {
                    if (Cut > 0 && !Fits(Word.substr(0, i)))
                        break;
                    Cut = i;
                }
            if (Cut >= Word.size())
                break;
            Lines.push_back(Word.substr(0, Cut));
            Word.erase(0, Cut);
        }
        Line = std::move(Word);
    }
    if (!Line.empty())
        Lines.push_back(std::move(Line));
    return Lines;
}

// The room across for the title's lines.
double TitleRoom(const Geometry& G)
{
    return std::max(1.0, double(G.Width) - 2.0 * G.Space.Margin);
}

Geometry LayOutWith(cairo_t* cr, const Diagram& What, int Width, int Height, bool Raster)
{
    Geometry G;
    G.Width = std::max(Width, 0);
    G.Height = std::max(Height, 0);
    G.Scale = double(G.Width) / std::max(1, What.Style.Width);
    G.LabelPixels = ChartLayout::ScaledLength(What.Style.LabelPixels, G.Scale);
    G.Space = ChartLayout::ScaledSpacing(G.Scale);
    // A title takes its lines in its own font above the plot.
    int TitleHeight = 0;
    if (!What.Title.empty()) {
        SelectFont(cr, What.Style.LabelFamily, TitlePixels(What, G), Raster);
        const std::size_t Lines = TitleLines(cr, What.Title, TitleRoom(G)).size();
        TitleHeight = LineOf(cr).Height * int(std::min<std::size_t>(Lines, 1000)) + G.Space.Margin;
    }
    SelectFont(cr, What.Style.LabelFamily, G.LabelPixels, Raster);
    ChartLayout::LabelFont Font;
    Font.Height = LineOf(cr).Height;
    Font.Advance = [cr](std::string_view Text) { return Advance(cr, std::string(Text)); };
    Font.Format = &FormatLabel;
    G.Axes = ChartLayout::LayOutAxes(G.Width, G.Height, TitleHeight, 0, What.Bottom, What.Style.BottomIncrement,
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

// A line of text placed: its start on the baseline and its box in pixels.
struct PlacedText {
    std::string Text;
    double X = 0;
    double Baseline = 0;
    PixelRect Box;
};

// The plane's axis names inside the plot, at the far ends of the axes, in
// the labels' font (selected on the context, its line Line).
std::array<PlacedText, 2> AxisTitles(cairo_t* cr, const Diagram& What, const Geometry& G, const FontLine& Line)
{
    const PlaneAxes Names = PlaneAxisNames(What.Plane);
    const ChartLayout::Rect& Plot = G.Plot();
    const double Pad = 3 * G.Scale;
    std::array<PlacedText, 2> Titles;
    Titles[0].Text = Names.Horizontal;
    Titles[0].X = Plot.Right() + 1 - Pad - Advance(cr, Titles[0].Text);
    Titles[0].Baseline = Plot.Bottom() + 1 - Pad - (Line.Height - Line.Ascent);
    Titles[1].Text = Names.Vertical;
    Titles[1].X = Plot.Left + Pad;
    Titles[1].Baseline = Plot.Top + Pad + Line.Ascent;
    for (PlacedText& Title : Titles) {
        const double Top = Title.Baseline - Line.Ascent;
        Title.Box = {Title.X, Top, Title.X + Advance(cr, Title.Text), Top + Line.Height};
    }
    return Titles;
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
    if (What.AxisTitles)
        for (const PlacedText& Title : AxisTitles(cr, What, G, Line)) {
            cairo_move_to(cr, Title.X, Title.Baseline);
            cairo_show_text(cr, Title.Text.c_str());
        }
    if (!What.Title.empty()) {
        SelectFont(cr, What.Style.LabelFamily, TitlePixels(What, G), Raster);
        const FontLine Title = LineOf(cr);
        int Baseline = G.Space.Margin + Title.Ascent;
        for (const std::string& Text : TitleLines(cr, What.Title, TitleRoom(G))) {
            cairo_move_to(cr, std::max(0.0, (G.Width - Advance(cr, Text)) / 2.0), Baseline);
            cairo_show_text(cr, Text.c_str());
            Baseline += Title.Height;
        }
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
    // The halo, a soft outline under the text, with cairo's fast scan
    // converter (4 x 4 samples a pixel): stroking a text's outline is most
    // of drawing a label, and this takes about 2.5 times less for no
    // difference to be seen. Vector targets ignore it.
    const cairo_antialias_t Antialias = cairo_get_antialias(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
    cairo_stroke(cr);
    cairo_set_antialias(cr, Antialias);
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

// --- the legend --------------------------------------------------------------

// The named gamuts', outlines' and point groups' colours, in turn.
std::uint32_t Palette(const ChartStyle& Style, std::size_t Index)
{
    return Style.Gamuts[Index % Style.Gamuts.size()];
}


// A point's marker: one of six shapes by Shape, centred on (X, Y), about
// 2 Radius across, in Rgb over a halo of the style's; Width is a pixel at
// the window's scale. Parts draws the halo, the body or both: a crowd of
// markers draws every halo first, so that halos part markers from the fill
// rather than darken the markers drawn before.
enum MarkerParts { MarkerHalo = 1, MarkerBody = 2, WholeMarker = 3 };

void DrawMarker(cairo_t* cr, int Shape, double X, double Y, double Radius, std::uint32_t Rgb, std::uint32_t Halo,
                double Width, int Parts = WholeMarker)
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

// A marker's reach from its centre, its halo included, for a radius.
double MarkerReach(double Radius, double Width)
{
    return 1.3 * Radius + Width;
}

// The markers' radius in a picture: 5 px across at the window's scale.
double MarkerRadius(const Geometry& G)
{
    return 2.5 * G.Scale;
}

// The style of a point layer's group: its index among all the point layers'
// legend entries (each layer's groups in turn, or one for a layer without
// group names).
struct PointStyle {
    std::uint32_t Colour = 0;
    int Shape = 0;
};

PointStyle StyleOfEntry(const Diagram& What, std::size_t Entry)
{
    return {Palette(What.Style, What.Over.Gamuts.size() + What.Data.Outlines.size() + Entry), int(Entry % 6)};
}

std::size_t EntriesOf(const PointLayer& Layer)
{
    return std::max<std::size_t>(1, Layer.Groups.size());
}

std::size_t EntryOf(const PointLayer& Layer, const MarkedPoint& Point)
{
    return Point.Group >= 0 && std::size_t(Point.Group) < Layer.Groups.size() ? std::size_t(Point.Group) : 0;
}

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
void SelectLegendFont(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster)
{
    SelectFont(cr, What.Style.LabelFamily, std::max(1.0, std::round(9 * G.Scale)), Raster);
}

// The legend in the plot's top right corner: the named gamuts, then the
// outlines and the point layers' groups, each named one with its line or
// marker. Leaves the legend's font selected.
LegendPlace PlaceLegend(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster)
{
    LegendPlace Place;
    for (std::size_t i = 0; i < What.Over.Gamuts.size(); ++i)
        Place.Entries.push_back({What.Over.Gamuts[i].Name, Palette(What.Style, i), -1});
    for (std::size_t i = 0; i < What.Data.Outlines.size(); ++i)
        if (!What.Data.Outlines[i].Name.empty())
            Place.Entries.push_back({RepairedUtf8(What.Data.Outlines[i].Name),
                                     Palette(What.Style, What.Over.Gamuts.size() + i), -1});
    std::size_t Entry = 0;
    for (const PointLayer& Layer : What.Data.Points)
        for (std::size_t g = 0; g < EntriesOf(Layer); ++g, ++Entry) {
            const std::string& Name = Layer.Groups.empty() ? Layer.Name : Layer.Groups[g];
            const PointStyle Style = StyleOfEntry(What, Entry);
            if (!Name.empty())
                Place.Entries.push_back({RepairedUtf8(Name), Style.Colour, Style.Shape});
        }

    SelectLegendFont(cr, What, G, Raster);
    cairo_font_extents_t Font;
    cairo_font_extents(cr, &Font);
    double TextWide = 0;
    for (const LegendEntry& e : Place.Entries)
        TextWide = std::max(TextWide, TextWidth(cr, e.Name));
    Place.Line = Font.ascent + Font.descent;
    Place.Swatch = 12 * G.Scale;
    Place.Pad = 4 * G.Scale;
    const ChartLayout::Rect& Plot = G.Plot();
    Place.Right = Plot.Right() + 1 - Place.Pad;
    Place.Top = Plot.Top + Place.Pad;
    Place.Left = Place.Right - (Place.Pad + Place.Swatch + Place.Pad + TextWide + Place.Pad);
    const double Height = Place.Pad + Place.Line * double(Place.Entries.size()) + Place.Pad;
    Place.Bottom = Place.Entries.empty() ? Place.Top : Place.Top + Height;
    return Place;
}

// Draws the legend placed, over a halo of the style's, in the legend's font.
void DrawLegend(cairo_t* cr, const Diagram& What, const Geometry& G, const LegendPlace& Place)
{
    if (Place.Entries.empty())
        return;
    const double Width = G.Scale, Line = Place.Line, Pad = Place.Pad, Left = Place.Left, Top = Place.Top;
    SetColour(cr, What.Style.Halo, HaloAlpha);
    cairo_rectangle(cr, Left, Top, Place.Right - Left, Pad + Line * double(Place.Entries.size()) + Pad);
    cairo_fill(cr);
    for (std::size_t i = 0; i < Place.Entries.size(); ++i) {
        const LegendEntry& e = Place.Entries[i];
        const double Y = Top + Pad + Line * double(i);
        if (e.Shape < 0) {
            cairo_new_path(cr);
            cairo_move_to(cr, Left + Pad, Y + Line / 2);
            cairo_line_to(cr, Left + Pad + Place.Swatch, Y + Line / 2);
            Stroke(cr, e.Colour, 2 * Width);
        } else {
            DrawMarker(cr, e.Shape, Left + Pad + Place.Swatch / 2, Y + Line / 2, MarkerRadius(G), e.Colour,
                       What.Style.Halo, Width);
        }
        ShowText(cr, Left + Pad + Place.Swatch + Pad, Y, e.Name, What.Style.Marks, What.Style.Halo, 0.0);
    }
}

// Whether two boxes, one grown by LabelClearance, meet.
bool Meet(const PixelRect& a, const PixelRect& b)
{
    return a.Left - LabelClearance < b.Right && b.Left < a.Right + LabelClearance &&
           a.Top - LabelClearance < b.Bottom && b.Top < a.Bottom + LabelClearance;
}

// The Planckian locus with its marks, temperatures and isotherms, the
// daylight locus, the illuminants and the named gamuts with their legend.
// The temperatures and the illuminants' names keep clear of Keep, of the
// legend and of one another, inside the plot; one that finds no free
// place is left out.
void DrawLoci(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster, std::vector<PixelRect> Keep)
{
    const Overlays& Over = What.Over;
    const double Width = G.Scale;
    const auto At = [&What, &G](Chromaticity c) { return PointOf(What, G, c); };
    const PixelRect Area = ToPixelRect(G.Plot());
    const LegendPlace Legend = PlaceLegend(cr, What, G, Raster);
    if (!Legend.Entries.empty())
        Keep.push_back({Legend.Left, Legend.Top, Legend.Right, Legend.Bottom});
    SelectLegendFont(cr, What, G, Raster);
    cairo_font_extents_t Font;
    cairo_font_extents(cr, &Font);
    const double Ring = 2.5 * G.Scale;  // an illuminant's circle
    std::vector<PixelPoint> Illuminants;
    for (const IlluminantId Id : Over.Illuminants) {
        const auto [Px, Py] = At(IlluminantChromaticity(Id, What.Observer));
        Illuminants.push_back({Px, Py});
        Keep.push_back({Px - Ring - Width, Py - Ring - Width, Px + Ring + Width, Py + Ring + Width});
    }
    // The lines the names keep clear of too: the loci and the marks.
    std::vector<std::array<PixelPoint, 2>> Lines;
    // The first of Boxes that lies in the plot and meets nothing kept (nor
    // a line, with AvoidLines), or none.
    const auto FirstFree = [&](std::initializer_list<PixelRect> Boxes, bool AvoidLines) -> std::optional<PixelRect> {
        for (const PixelRect& Box : Boxes) {
            const bool Inside = Box.Left >= Area.Left && Box.Right <= Area.Right && Box.Top >= Area.Top &&
                                Box.Bottom <= Area.Bottom;
            const PixelRect Grown{Box.Left - LabelClearance, Box.Top - LabelClearance, Box.Right + LabelClearance,
                                  Box.Bottom + LabelClearance};
            if (Inside && std::none_of(Keep.begin(), Keep.end(), [&Box](const PixelRect& k) { return Meet(Box, k); }) &&
                (!AvoidLines || std::none_of(Lines.begin(), Lines.end(), [&Grown](const auto& l) {
                     return SegmentMeetsRect(l[0], l[1], Grown);
                 })))
                return Box;
        }
        return std::nullopt;
    };
    // A line through points, stroked and kept clear of.
    const auto Draw = [&](const std::vector<PixelPoint>& Points, std::uint32_t Colour) {
        cairo_new_path(cr);
        for (std::size_t i = 0; i < Points.size(); ++i) {
            cairo_line_to(cr, Points[i].X, Points[i].Y);
            if (i > 0)
                Lines.push_back({Points[i - 1], Points[i]});
        }
        Stroke(cr, Colour, Width, What.Style.Halo);
    };
    // A locus's points a step of 2 mired apart (1e6 / T).
    const auto Trace = [&](double Lowest, double Highest, const auto& PointAt) {
        std::vector<PixelPoint> Points;
        for (double Mired = 1e6 / Lowest; Mired >= 1e6 / Highest - 1e-9; Mired -= 2.0)
            if (const std::optional<Chromaticity> c = PointAt(1e6 / Mired)) {
                const auto [Px, Py] = At(*c);
                Points.push_back({Px, Py});
            }
        return Points;
    };

    // The lines first, then the names over them.
    const PlanckianLocus* const Locus =
        Over.Planckian || Over.Isotherms ? &PlanckianLocusOf(What.Observer) : nullptr;
    const auto Xy = [](Ucs1960 p) { return XyFromUcs1960(p); };
    if (Over.Planckian)
        Draw(Trace(Planckian::MinTemperature, Planckian::MaxTemperature,
                   [Locus](double T) { return std::optional(Locus->Xy(T)); }),
             What.Style.Planckian);
    // Each mark's line, its ends below and above the locus. The isotherm is
    // straight in every plane: the maps between the planes are projective.
    const double Reach = Over.Isotherms ? 0.05 : 0.006;
    std::vector<std::array<PixelPoint, 3>> Marks;  // the ends and the point on the locus
    if (Locus)
        for (const double T : Over.PlanckianMarks) {
            const auto [Ax, Ay] = At(Xy(Locus->UvAt(T, -Reach)));
            const auto [Bx, By] = At(Xy(Locus->UvAt(T, Reach)));
            const auto [Cx, Cy] = At(Xy(Locus->UvAt(T, 0.0)));
            Marks.push_back({PixelPoint{Ax, Ay}, PixelPoint{Bx, By}, PixelPoint{Cx, Cy}});
            Draw({{Ax, Ay}, {Bx, By}}, What.Style.Planckian);
        }
    if (Over.Daylight)
        Draw(Trace(Daylight::MinTemperature, Daylight::MaxTemperature, [](double T) { return DaylightLocus(T); }),
             What.Style.Daylight);
    for (const PixelPoint& p : Illuminants) {
        cairo_new_path(cr);
        cairo_arc(cr, p.X, p.Y, Ring, 0, 2 * std::numbers::pi);
        Stroke(cr, What.Style.Marks, Width, What.Style.Halo);
    }

    // Each temperature beyond its line's end above the locus, where the
    // isotherms spread apart, else beyond its end below; a line farther out
    // if the nearer place is taken.
    for (std::size_t i = 0; i < Marks.size(); ++i) {
        char Text[32];
        std::snprintf(Text, sizeof Text, "%.0f K", Over.PlanckianMarks[i]);
        const double TextW = TextWidth(cr, Text), TextH = Font.ascent + Font.descent;
        const PixelPoint Centre = Marks[i][2];
        const auto Beyond = [&](PixelPoint End, double Further) {
            const double Dx = End.X - Centre.X, Dy = End.Y - Centre.Y, Length = std::max(std::hypot(Dx, Dy), 1e-9);
            const double Far = 3 * G.Scale + Further + 0.5 * std::abs(Dx / Length * TextW) +
                               0.5 * std::abs(Dy / Length * TextH);
            const double Left = End.X + Dx / Length * Far - TextW / 2, Top = End.Y + Dy / Length * Far - TextH / 2;
            return PixelRect{Left, Top, Left + TextW, Top + TextH};
        };
        const PixelPoint Below = Marks[i][0], Above = Marks[i][1];
        if (const std::optional<PixelRect> Box =
                FirstFree({Beyond(Above, 0), Beyond(Below, 0), Beyond(Above, TextH), Beyond(Below, TextH)}, true)) {
            Keep.push_back(*Box);
            ShowText(cr, Box->Left, Box->Top, Text, What.Style.Planckian, What.Style.Halo, 3 * Width);
        }
    }
    // Each illuminant's name above right of its circle, else at one of its
    // other corners, else beside it; over the lines if need be (its halo
    // keeps it legible), since the illuminants lie on the loci.
    for (std::size_t i = 0; i < Illuminants.size(); ++i) {
        const double Px = Illuminants[i].X, Py = Illuminants[i].Y;
        const std::string Name(DescribeIlluminant(Over.Illuminants[i]).Name);
        // Beside the circle across, with room to spare.
        const double w = TextWidth(cr, Name), h = Font.ascent + Font.descent;
        const double Off = Ring + Width + LabelClearance + 0.5 * G.Scale;
        const double Right = Px + Off, Left = Px - Off - w, Above = Py - Off - Font.ascent;
        const double Below = Py + Off - Font.descent;
        const auto Box = [w, h](double x, double y) { return PixelRect{x, y, x + w, y + h}; };
        if (const std::optional<PixelRect> Free =
                FirstFree({Box(Right, Above), Box(Left, Above), Box(Right, Below), Box(Left, Below),
                           Box(Right, Py - h / 2), Box(Left, Py - h / 2)},
                          false)) {
            Keep.push_back(*Free);
            ShowText(cr, Free->Left, Free->Top, Name, What.Style.Marks, What.Style.Halo, 3 * Width);
        }
    }
    // The triangles; their legend follows, unless the user's data adds to
    // it: then it is drawn last of all (DrawLayers).
    for (std::size_t i = 0; i < Over.Gamuts.size(); ++i) {
        const DisplayColorimetry& d = Over.Gamuts[i].Colorimetry;
        cairo_new_path(cr);
        for (const Chromaticity& c : {d.Red, d.Green, d.Blue}) {
            const auto [Px, Py] = At(c);
            cairo_line_to(cr, Px, Py);
        }
        cairo_close_path(cr);
        Stroke(cr, Palette(What.Style, i), Width, What.Style.Halo);
    }
    if (!What.Data.Any())
        DrawLegend(cr, What, G, Legend);
}

// The axes' lines and labels as boxes for the labels to keep clear of.
std::vector<PixelRect> FrameBoxes(const ChartLayout::Marks& Frame)
{
    std::vector<PixelRect> Boxes;
    for (const ChartLayout::Rect& R : Frame.Lines)
        Boxes.push_back(ToPixelRect(R));
    for (const ChartLayout::Label& L : Frame.Labels)
        Boxes.push_back(ToPixelRect(L.Box));
    return Boxes;
}

// The locus's wavelength labels, placed (diagram/LabelPlacement.h), with
// the boxes and ticks they take.
struct WavelengthLabels {
    std::vector<LocusLabel> Labels;
    std::vector<std::string> Texts;
    std::vector<PlacedLabel> Placed;
    std::vector<PixelRect> Taken;
    double Ascent = 0;
};

WavelengthLabels PlaceWavelengths(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster,
                                  const ChartLayout::Marks& Frame)
{
    WavelengthLabels Result;
    SelectFont(cr, What.Style.LabelFamily, std::max(1.0, std::round(10 * G.Scale)), Raster);
    cairo_font_extents_t Font;
    cairo_font_extents(cr, &Font);
    Result.Ascent = Font.ascent;
    const auto At = [&What, &G](double x, double y) { return PointOf(What, G, {x, y}); };
    const double Tick = 5 * G.Scale, Gap = 2 * G.Scale;
    const TWavelength FirstRow = DescribeObserver(What.Observer).First;
    const auto Locus = [&What, FirstRow](TWavelength w) { return SpectralLocus(What.Observer)[w - FirstRow]; };
    // Outward: away from the white point, which lies inside the locus.
    const auto [Wx, Wy] = At(What.Display.White.x, What.Display.White.y);
    // Each label beside its point, clear of the outline, of the other labels
    // and of the axes with their labels; the picture is the area, since near
    // 500 nm the locus runs along the plot's left edge.
    for (TWavelength w = 460; w <= 620; w += 10) {
        const auto [Px, Py] = At(Locus(w).x, Locus(w).y);
        const auto [Ax, Ay] = At(Locus(w - 1).x, Locus(w - 1).y);
        const auto [Bx, By] = At(Locus(w + 1).x, Locus(w + 1).y);
        double Nx = By - Ay, Ny = -(Bx - Ax);
        if (Nx * (Px - Wx) + Ny * (Py - Wy) < 0) {
            Nx = -Nx;
            Ny = -Ny;
        }
        Result.Texts.push_back(std::to_string(w));
        Result.Labels.push_back({Px, Py, Nx, Ny, {TextWidth(cr, Result.Texts.back()), Font.ascent + Font.descent}});
    }
    std::vector<PixelPoint> Outline;
    for (const Chromaticity& c : SpectralLocus(What.Observer)) {
        const auto [Px, Py] = At(c.x, c.y);
        Outline.push_back({Px, Py});
    }
    const PixelRect Area{0, 0, double(G.Width), double(G.Height)};
    Result.Placed = PlaceLocusLabels(Result.Labels, Outline, Area, FrameBoxes(Frame), Tick, Gap);
    for (std::size_t i = 0; i < Result.Placed.size(); ++i) {
        const PlacedLabel& P = Result.Placed[i];
        const LocusLabel& L = Result.Labels[i];
        if (!P.Shown)
            continue;
        Result.Taken.push_back({P.Left, P.Top, P.Left + L.Box.Width, P.Top + L.Box.Height});
        Result.Taken.push_back({std::min(L.Px, P.TickX1), std::min(L.Py, P.TickY1), std::max(L.Px, P.TickX1),
                                std::max(L.Py, P.TickY1)});
    }
    return Result;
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
    // The wavelength labels are placed first and drawn last, over the loci;
    // the loci's names keep clear of them.
    const WavelengthLabels Wavelengths = Over.Labels ? PlaceWavelengths(cr, What, G, Raster, Frame) : WavelengthLabels{};
    std::vector<PixelRect> Keep = FrameBoxes(Frame);
    Keep.insert(Keep.end(), Wavelengths.Taken.begin(), Wavelengths.Taken.end());
    DrawLoci(cr, What, G, Raster, std::move(Keep));
    if (Over.Labels) {
        SelectFont(cr, What.Style.LabelFamily, std::max(1.0, std::round(10 * G.Scale)), Raster);
        const std::vector<LocusLabel>& Labels = Wavelengths.Labels;
        for (std::size_t i = 0; i < Wavelengths.Placed.size(); ++i) {
            const PlacedLabel& P = Wavelengths.Placed[i];
            if (!P.Shown)
                continue;
            if (P.TickX1 != Labels[i].Px || P.TickY1 != Labels[i].Py) {
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
                cairo_move_to(cr, Labels[i].Px, Labels[i].Py);
                cairo_line_to(cr, P.TickX1, P.TickY1);
                Stroke(cr, What.Style.Marks, Width);
            }
            SetColour(cr, What.Style.Marks);
            cairo_move_to(cr, P.Left, P.Top + Wavelengths.Ascent);
            cairo_show_text(cr, Wavelengths.Texts[i].c_str());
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

// A vector picture keeps every marker of its page, as a drawing operation
// of cairo's, until the file is written, so that with many points they and
// not the picture's size take the memory.
std::string MarkersMemoryMessage(const Diagram& What, VectorFormat Format, int Size)
{
    std::size_t Markers = 0;
    for (const PointLayer& Layer : What.Data.Points)
        Markers += Layer.Points.size();
    if (Markers == 0)
        return MemoryMessage(Size, Size);
    char Text[160];
    std::snprintf(Text, sizeof Text, "not enough memory for the %zu markers of a %d \u00d7 %d %s picture (a vector "
                  "picture keeps every marker until it is written)", Markers, Size, Size,
                  Format == VectorFormat::Svg ? "SVG" : "PDF");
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

// --- the user's data -----------------------------------------------------------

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

// Draws the user's data (Renderer.h tells what and in which order), by
// Planned, PlanData's plan for it, or one made here. What the target reads
// until it is finished goes to Kept.
void DrawLayers(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster, TargetKeep& Kept,
                std::optional<DataPlan> Planned = std::nullopt)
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

// --- the vector file ---------------------------------------------------------

// A vector file's bytes on their way to Out; once Out has refused some,
// nothing more is passed on.
struct VectorSink {
    const ByteSink* Out;
    bool Refused = false;
};

// An SVG or PDF surface of Size x Size points writing to Stream, which
// outlives it.
Surface OpenVectorSurface(VectorFormat Format, int Size, VectorSink& Stream)
{
    const cairo_write_func_t Write = [](void* Closure, const unsigned char* Data, unsigned int Length) {
        auto* S = static_cast<VectorSink*>(Closure);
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
    return Target;
}

// Finishes Target: false when Stream's sink refused the bytes; throws
// RenderError when cairo failed.
bool FinishVectorSurface(cairo_surface_t* Target, const VectorSink& Stream, const Diagram& What, VectorFormat Format,
                         int Size)
{
    cairo_surface_finish(Target);
    const cairo_status_t Status = cairo_surface_status(Target);
    if (Stream.Refused)
        return false;
    if (Status == CAIRO_STATUS_NO_MEMORY)
        throw RenderError(MarkersMemoryMessage(What, Format, Size));
    if (Status != CAIRO_STATUS_SUCCESS)
        throw RenderError(cairo_status_to_string(Status));
    return true;
}

// The fill as one image of the plot area, a pixel a point, drawn in
// place: the fine fill opaque and clipped to the locus, the grid
// transparent between its squares, whose pixels stay sharp at any
// zoom. An SVG file takes the fine fill as the PNG our own encoder
// makes on all cores, rather than cairo's one-thread encoding.
void DrawVectorFill(cairo_t* cr, const Diagram& What, const Geometry& G, VectorFormat Format, int Size,
                    PixelMemory& FillMemory, TargetKeep& Kept)
{
    const ChartLayout::Rect& Plot = G.Plot();
    if (What.Fill != FillKind::None && !Plot.Empty()) {
        const bool Fine = What.Fill == FillKind::Fine;
        FillMemory = AllocatePixels(std::size_t(Plot.Width) * std::size_t(Plot.Height));
        std::uint32_t* const Memory = FillMemory.get();
        if (!Memory || !Kept.HoldCopyRoom(std::size_t(Plot.Width) * std::size_t(Plot.Height)))
            throw RenderError(MemoryMessage(Size, Size));
        std::fill(Memory, Memory + std::size_t(Plot.Width) * std::size_t(Plot.Height), Fine ? 0xFF000000u : 0u);
        Geometry Local = G;
        Local.Axes.Plot.Left = 0;
        Local.Axes.Plot.Top = 0;
        DrawFill(What, Local, {Memory, Plot.Width, Plot.Height, Plot.Width});
        cairo_surface_t* const Image =
            Kept.Sources
                .emplace_back(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Memory),
                                                                  Fine ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                                  Plot.Width, Plot.Height, Plot.Width * 4))
                .get();
        if (cairo_surface_status(Image) != CAIRO_STATUS_SUCCESS)
            throw RenderError(MemoryMessage(Size, Size));
        if (Fine && Format == VectorFormat::Svg) {
            auto Png = std::make_unique<std::vector<unsigned char>>();
            const bool Encoded = WritePng({Memory, Plot.Width, Plot.Height, Plot.Width},
                                          [&Png](const void* Bytes, std::size_t Count) {
                                              const auto* b = static_cast<const unsigned char*>(Bytes);
                                              Png->insert(Png->end(), b, b + Count);
                                              return true;
                                          });
            // Without it (it cannot fail for a picture that exists), cairo
            // encodes the image itself.
            if (Encoded && cairo_surface_set_mime_data(Image, CAIRO_MIME_TYPE_PNG, Png->data(), Png->size(),
                                                       [](void* Data) {
                                                           delete static_cast<std::vector<unsigned char>*>(Data);
                                                       },
                                                       Png.get()) == CAIRO_STATUS_SUCCESS)
                Png.release();
        }
        cairo_save(cr);
        if (Fine) {
            LocusPath(cr, What, G);
            cairo_clip(cr);
        }
        cairo_set_source_surface(cr, Image, Plot.Left, Plot.Top);
        cairo_pattern_set_filter(cairo_get_source(cr), Fine ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
    }
}

} // namespace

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
    DrawOverlays(cr.get(), What, Picture.Layout, true);
    if (Planning)
        Planning->Wait();
    TargetKeep Kept;
    DrawLayers(cr.get(), What, Picture.Layout, true, Kept, std::move(Plan));
    cairo_surface_flush(Target.get());
    Check(cr.get(), Width, Height);
    return Picture;
}

bool DrawVector(const Diagram& What, int Size, VectorFormat Format, const ByteSink& Out)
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
        DrawOverlays(cr.get(), What, G, false);
        Check(cr.get(), Size, Size);
        DrawLayers(cr.get(), What, G, false, Kept);
        if (cairo_status(cr.get()) == CAIRO_STATUS_NO_MEMORY)
            throw RenderError(MarkersMemoryMessage(What, Format, Size));
        Check(cr.get(), Size, Size);
    }
    return FinishVectorSurface(Target.get(), Stream, What, Format, Size);
}

} // namespace diagram
