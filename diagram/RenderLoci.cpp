// The overlays over the fill: the spectral locus's outline and its
// wavelength labels, the display's triangle and white, the Planckian locus
// with its marks, temperatures and isotherms, the daylight locus, the
// illuminants with their names and the named gamuts' triangles.
#include "diagram/RendererInternals.h"

#include "colour/ColorMatchingFunctions.h"
#include "colour/ConversionMatrix.h"
#include "colour/Daylight.h"
#include "colour/Planckian.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace diagram::RendererInternals {

namespace {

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

} // namespace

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

} // namespace diagram::RendererInternals
