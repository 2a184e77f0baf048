// The one legend in the plot's top right corner: the named gamuts, the
// outlines and the point layers' groups, each with its colour from the
// style's palette and its line or marker.
#include "diagram/RendererInternals.h"

#include "base/Utf8.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace diagram::RendererInternals {

// An index past the end starts again at the first colour: of 8 colours, index 9 takes number 1.
// Style.Gamuts must not be empty, as a remainder by zero is undefined.
std::uint32_t Palette(const ChartStyle& Style, std::size_t Index)
{
    return Style.Gamuts[Index % Style.Gamuts.size()];
}

// Entry counts the groups of all point layers in one run. Their colours follow on from those of
// the gamuts and outlines: with 2 gamuts and 1 outline, entry 7 takes palette index 10 and shape
// 1.
PointStyle StyleOfEntry(const Diagram& What, std::size_t Entry)
{
    return {Palette(What.Style, What.Over.Gamuts.size() + What.Data.Outlines.size() + Entry), int(Entry % 6)};
}

// A layer without groups still takes one entry, which PlaceLegend shows under the layer's own
// name.
std::size_t EntriesOf(const PointLayer& Layer)
{
    return std::max<std::size_t>(1, Layer.Groups.size());
}

// The index is within this layer, not in the run that StyleOfEntry expects. A negative or too
// large Group falls back to 0, so the result stays below EntriesOf(Layer).
std::size_t EntryOf(const PointLayer& Layer, const MarkedPoint& Point)
{
    return Point.Group >= 0 && std::size_t(Point.Group) < Layer.Groups.size() ? std::size_t(Point.Group) : 0;
}

void SelectLegendFont(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster)
{
    SelectFont(cr, What.Style.LabelFamily, std::max(1.0, std::round(9 * G.Scale)), Raster);
}

// Leaves the legend font selected on cr. DrawLegend selects none itself, so its caller must select
// the same font first or the text won't fit the measured box.
LegendPlace PlaceLegend(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster)
{
    LegendPlace Place;
    for (std::size_t i = 0; i < What.Over.Gamuts.size(); ++i)
        Place.Entries.push_back({What.Over.Gamuts[i].Name, Palette(What.Style, i), -1});
    // A nameless outline gets no row, but i still counts it, so the later ones keep their colours.
    for (std::size_t i = 0; i < What.Data.Outlines.size(); ++i)
        if (!What.Data.Outlines[i].Name.empty())
            Place.Entries.push_back({RepairedUtf8(What.Data.Outlines[i].Name),
                                     Palette(What.Style, What.Over.Gamuts.size() + i), -1});
    // Advances past nameless groups too, which keeps each style tied to its group and not to its
    // row.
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
    // Measured leftwards from the right edge: at scale 1 with text 60 wide, 4 + 12 + 4 + 60 + 4 =
    // 84.
    Place.Left = Place.Right - (Place.Pad + Place.Swatch + Place.Pad + TextWide + Place.Pad);
    const double Height = Place.Pad + Place.Line * double(Place.Entries.size()) + Place.Pad;
    Place.Bottom = Place.Entries.empty() ? Place.Top : Place.Top + Height;
    return Place;
}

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
        // PlaceLegend gives gamuts and outlines the shape -1, which means a line instead of a
        // marker.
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

} // namespace diagram::RendererInternals
