// The chart's layout and frame: the panel, plot area, axes, ticks, their
// labels, the axis names and the title, and the cairo helpers for colours,
// fonts, lines and text that every layer draws with.
#include "diagram/RendererInternals.h"

#include "base/StrToFloat.h"
#include "diagram/LabelFont.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace diagram::RendererInternals {

namespace {

int Advance(cairo_t* cr, const std::string& Text)
{
    cairo_text_extents_t Extents;
    cairo_text_extents(cr, Text.c_str(), &Extents);
    return int(std::lround(Extents.x_advance));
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

// Text in the current font set in lines at most Room wide where it can be:
// broken between words, and a word wider than Room between its characters.
// Past Most lines, the last one kept ends in an ellipsis.
TextLines SetLines(cairo_t* cr, const std::string& Text, double Room, int Most)
{
    TextLines Set;
    if (Most <= 0) {
        Set.Shortened = !Text.empty();
        return Set;
    }
    std::vector<std::string>& Lines = Set.Lines;
    std::string Line;
    const auto Fits = [&](const std::string& Part) { return Advance(cr, Part) <= Room; };
    // A character starts at a byte that is not 10xxxxxx.
    const auto Starts = [](const std::string& Word, std::size_t i) {
        return i == Word.size() || (static_cast<unsigned char>(Word[i]) & 0xC0) != 0x80;
    };
    std::size_t At = 0;
    while (At < Text.size() && Lines.size() <= std::size_t(Most)) {
        const std::size_t Space = std::min(Text.find(' ', At), Text.size());
        std::string Word = Text.substr(At, Space - At);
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
        // (at least one).
        while (!Fits(Word) && Lines.size() <= std::size_t(Most)) {
            std::size_t Cut = 0;
            for (std::size_t i = 1; i <= Word.size(); ++i)
                if (Starts(Word, i)) {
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
    if (Lines.size() > std::size_t(Most)) {
        Lines.resize(std::size_t(Most));
        Set.Shortened = true;
        // U+2026 HORIZONTAL ELLIPSIS after the last line, characters taken
        // off its end until both fit.
        const std::string Ellipsis = "\u2026";
        std::string& Last = Lines.back();
        while (!Last.empty() && (Last.back() == ' ' || !Fits(Last + Ellipsis))) {
            std::size_t Cut = Last.size() - 1;
            while (Cut > 0 && !Starts(Last, Cut))
                --Cut;
            Last.erase(Cut);
        }
        Last += Ellipsis;
    }
    return Set;
}

// The room across for the title's and the caption's lines.
double TextRoom(const Geometry& G)
{
    return std::max(1.0, double(G.Width) - 2.0 * G.Space.Margin);
}

void FillRect(cairo_t* cr, const ChartLayout::Rect& R)
{
    if (R.Empty())
        return;
    cairo_rectangle(cr, R.Left, R.Top, R.Width, R.Height);
    cairo_fill(cr);
}

} // namespace

void SetColour(cairo_t* cr, std::uint32_t Rgb, double Alpha)
{
    cairo_set_source_rgba(cr, ((Rgb >> 16) & 0xFF) / 255.0, ((Rgb >> 8) & 0xFF) / 255.0, (Rgb & 0xFF) / 255.0, Alpha);
}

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

FontLine LineOf(cairo_t* cr)
{
    cairo_font_extents_t Extents;
    cairo_font_extents(cr, &Extents);
    const int Ascent = int(std::lround(Extents.ascent));
    return {Ascent, Ascent + int(std::lround(Extents.descent))};
}

Geometry LayOutWith(cairo_t* cr, const Diagram& What, int Width, int Height, bool Raster)
{
    Geometry G;
    G.Width = std::max(Width, 0);
    G.Height = std::max(Height, 0);
    G.Scale = double(G.Width) / std::max(1, What.Style.Width);
    G.LabelPixels = ChartLayout::ScaledLength(What.Style.LabelPixels, G.Scale);
    G.Space = ChartLayout::ScaledSpacing(G.Scale);
    // A title takes its lines in its own font above the plot, a caption its
    // lines in the legend's font under the axes' labels. However small the
    // picture, they leave the plot most of its height: the title takes at
    // most a quarter of it, the caption an eighth, their margins included
    // (at the window's size three lines of title take a fifth, two of
    // caption a twelfth).
    const auto LinesWithin = [&](int Most, int Budget) {
        return std::min(Most, (Budget - G.Space.Margin) / std::max(1, LineOf(cr).Height));
    };
    int TitleHeight = 0, CaptionHeight = 0;
    if (!What.Title.empty()) {
        SelectFont(cr, What.Style.LabelFamily, TitlePixels(What, G), Raster);
        G.Title = SetLines(cr, What.Title, TextRoom(G), LinesWithin(Diagram::TitleLines, G.Height / 4));
        TitleHeight = LineOf(cr).Height * int(G.Title.Lines.size()) + G.Space.Margin;
    }
    if (!What.Caption.empty()) {
        SelectLegendFont(cr, What, G, Raster);
        G.Caption = SetLines(cr, What.Caption, TextRoom(G), LinesWithin(Diagram::CaptionLines, G.Height / 8));
        CaptionHeight = LineOf(cr).Height * int(G.Caption.Lines.size()) + G.Space.Margin;
    }
    SelectFont(cr, What.Style.LabelFamily, G.LabelPixels, Raster);
    ChartLayout::LabelFont Font;
    Font.Height = LineOf(cr).Height;
    Font.Advance = [cr](std::string_view Text) { return Advance(cr, std::string(Text)); };
    Font.Format = &FormatLabel;
    G.Axes = ChartLayout::LayOutAxes(G.Width, G.Height, {TitleHeight, 0, CaptionHeight, What.EqualScales}, What.Bottom,
                                     What.Style.BottomIncrement, What.Left, What.Style.LeftIncrement, G.Space, Font);
    // The title's lines end just above the plot's room, which equal scales
    // may have moved down to centre the plot.
    G.TitleTop = G.Axes.Plot.Top - (Font.Height / 2 + G.Space.Margin) - TitleHeight + G.Space.Margin;
    G.ScaleX = ChartLayout::AxisScale(G.Axes.Bottom, G.Axes.Plot.Width);
    G.ScaleY = ChartLayout::AxisScale(G.Axes.Left, G.Axes.Plot.Height);
    return G;
}

Context MeasuringContext()
{
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
    return Context(cairo_create(s.get()));
}

ChartLayout::Marks FrameMarks(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster)
{
    SelectFont(cr, What.Style.LabelFamily, G.LabelPixels, Raster);
    ChartLayout::LabelFont Font;
    Font.Height = LineOf(cr).Height;
    Font.Advance = [cr](std::string_view Text) { return Advance(cr, std::string(Text)); };
    Font.Format = &FormatLabel;
    return ChartLayout::AxisMarks(G.Axes, G.Space, Font);
}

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
    if (!G.Title.Lines.empty()) {
        SelectFont(cr, What.Style.LabelFamily, TitlePixels(What, G), Raster);
        const FontLine Title = LineOf(cr);
        int Baseline = G.TitleTop + Title.Ascent;
        for (const std::string& Text : G.Title.Lines) {
            cairo_move_to(cr, std::max(0.0, (G.Width - Advance(cr, Text)) / 2.0), Baseline);
            cairo_show_text(cr, Text.c_str());
            Baseline += Title.Height;
        }
    }
    if (!G.Caption.Lines.empty()) {
        // Under the bottom axis's labels, each line centred under the plot
        // and kept inside the picture.
        const ChartLayout::Rect& Plot = G.Plot();
        const int Top =
            Plot.Bottom() + 1 + G.Space.Line + G.Space.Tick + G.Space.Margin + Line.Height + G.Space.Margin;
        SelectLegendFont(cr, What, G, Raster);
        const FontLine Caption = LineOf(cr);
        int Baseline = Top + Caption.Ascent;
        for (const std::string& Text : G.Caption.Lines) {
            const double Width = Advance(cr, Text);
            const double Centred = Plot.Left + (Plot.Width - Width) / 2.0;
            cairo_move_to(cr, std::clamp(Centred, 0.0, std::max(0.0, G.Width - Width)), Baseline);
            cairo_show_text(cr, Text.c_str());
            Baseline += Caption.Height;
        }
    }
    cairo_restore(cr);
}

std::pair<double, double> PointOf(const Diagram& What, const Geometry& G, Chromaticity c)
{
    const PlanePoint p = ToPlane(What.Plane, c);
    double Px, Py;
    G.ValueToPoint(p.h, p.v, Px, Py);
    return {Px, Py};
}

void Stroke(cairo_t* cr, std::uint32_t Rgb, double Width, std::optional<std::uint32_t> Halo)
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

} // namespace diagram::RendererInternals
