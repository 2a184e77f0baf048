// The overlays over the fill: the spectral locus's outline and its
// wavelength labels, the display's triangle and white, the Planckian locus
// with its marks, temperatures and isotherms, the daylight locus, the
// illuminants with their names and the named gamuts' triangles.
//
// Everything is laid out before anything is drawn (PlanOverlays): first the
// lines, then the labels, each clear of every line, of the axes and legend
// and of the labels placed before it, so that no line runs through any text.
// The wavelengths are placed first (diagram/LabelPlacement.h), then the
// illuminants' names touching their circles, then the temperatures at their
// isotherms' ends; a name or temperature with no free place touching its
// mark goes a little farther out, joined to the mark by a leader, and one
// that finds no clear place at all is left out and listed
// (OverlayPlaces::Left).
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
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace diagram::RendererInternals {

namespace {

PixelPoint Along(PixelPoint From, PixelPoint Unit, double Distance)
{
    return {From.X + Unit.X * Distance, From.Y + Unit.Y * Distance};
}

double Distance(PixelPoint A, PixelPoint B)
{
    return std::hypot(B.X - A.X, B.Y - A.Y);
}

// The distance from P to the rectangle (0 inside it).
double Distance(PixelPoint P, const PixelRect& R)
{
    return std::hypot(std::max({R.Left - P.X, 0.0, P.X - R.Right}), std::max({R.Top - P.Y, 0.0, P.Y - R.Bottom}));
}

double Distance(PixelPoint P, const PixelSegment& S)
{
    const double Dx = S.B.X - S.A.X, Dy = S.B.Y - S.A.Y, Length2 = Dx * Dx + Dy * Dy;
    const double T = Length2 > 0 ? std::clamp(((P.X - S.A.X) * Dx + (P.Y - S.A.Y) * Dy) / Length2, 0.0, 1.0) : 0.0;
    return Distance(P, PixelPoint{S.A.X + T * Dx, S.A.Y + T * Dy});
}

// The least distance between a segment and a rectangle (0 when they meet).
double Distance(const PixelSegment& S, const PixelRect& R)
{
    if (SegmentMeetsRect(S.A, S.B, R))
        return 0;
    return std::min({Distance(S.A, R), Distance(S.B, R), Distance(PixelPoint{R.Left, R.Top}, S),
                     Distance(PixelPoint{R.Right, R.Top}, S), Distance(PixelPoint{R.Left, R.Bottom}, S),
                     Distance(PixelPoint{R.Right, R.Bottom}, S)});
}

// The least distance between two segments (0 when they cross).
double Distance(const PixelSegment& S, const PixelSegment& T)
{
    if (SegmentsCross(S.A, S.B, T.A, T.B))
        return 0;
    return std::min({Distance(S.A, T), Distance(S.B, T), Distance(T.A, S), Distance(T.B, S)});
}

// The box W x H, centred on the ray from P along unit direction U, whose
// nearest point lies Off from P; and how far along the ray it begins.
struct BoxOnRay {
    PixelRect Box;
    double Entry = 0;
};

BoxOnRay BoxAt(PixelPoint P, PixelPoint U, double Off, double W, double H)
{
    const auto Box = [&](double Along) {
        const double Cx = P.X + U.X * Along, Cy = P.Y + U.Y * Along;
        return PixelRect{Cx - W / 2, Cy - H / 2, Cx + W / 2, Cy + H / 2};
    };
    // The distance from P grows with the centre's; the box's half diagonal
    // beyond Off is far enough.
    double Near = Off, Far = Off + std::hypot(W, H);
    for (int k = 0; k < 40; ++k) {
        const double Middle = (Near + Far) / 2;
        (Distance(P, Box(Middle)) < Off ? Near : Far) = Middle;
    }
    const double Infinite = std::numeric_limits<double>::infinity();
    const double Half =
        std::min(U.X != 0 ? W / 2 / std::abs(U.X) : Infinite, U.Y != 0 ? H / 2 / std::abs(U.Y) : Infinite);
    return {Box(Far), Far - Half};
}

// U turned by Degrees.
PixelPoint Turned(PixelPoint U, double Degrees)
{
    const double A = Degrees * std::numbers::pi / 180, C = std::cos(A), S = std::sin(A);
    return {U.X * C - U.Y * S, U.X * S + U.Y * C};
}

// The part of segment AB through its point C that lies inside the closed
// polygon Outline: from the last crossing before C to the first after it.
PixelSegment InsideThrough(PixelPoint A, PixelPoint B, PixelPoint C, const std::vector<PixelPoint>& Outline)
{
    const double Dx = B.X - A.X, Dy = B.Y - A.Y, Length2 = Dx * Dx + Dy * Dy;
    if (!(Length2 > 0) || Outline.size() < 3)
        return {A, B};
    const double Tc = ((C.X - A.X) * Dx + (C.Y - A.Y) * Dy) / Length2;
    double Low = 0, High = 1;
    for (std::size_t i = 0; i < Outline.size(); ++i) {
        const PixelPoint P = Outline[i], Q = Outline[(i + 1) % Outline.size()];
        const double Ex = Q.X - P.X, Ey = Q.Y - P.Y, Denominator = Dx * Ey - Dy * Ex;
        if (Denominator == 0)
            continue;
        const double T = ((P.X - A.X) * Ey - (P.Y - A.Y) * Ex) / Denominator;  // along AB
        const double S = ((P.X - A.X) * Dy - (P.Y - A.Y) * Dx) / Denominator;  // along PQ
        if (S < 0 || S > 1 || T < 0 || T > 1)
            continue;
        if (T < Tc)
            Low = std::max(Low, T);
        else
            High = std::min(High, T);
    }
    return {{A.X + Dx * Low, A.Y + Dy * Low}, {A.X + Dx * High, A.Y + Dy * High}};
}

// The room left for the labels placed after the wavelengths: the lines'
// segments, the marks' (the illuminants' circles and the leaders drawn),
// which no leader crosses either, and the boxes taken.
class Room {
public:
    Room(double Reach, double Space, const PixelRect& Area) : FReach(Reach), FSpace(Space), FArea(Area) {}

    void AddLine(const std::vector<PixelPoint>& Points, bool Mark)
    {
        for (std::size_t i = 1; i < Points.size(); ++i)
            (Mark ? FMarks : FLines).push_back({Points[i - 1], Points[i]});
    }
    void AddBox(const PixelRect& Box) { FBoxes.push_back(Box); }
    void AddLeader(const PixelSegment& Leader) { FMarks.push_back(Leader); }

    // Whether Box lies in the area clear of every line, mark and box, and
    // Leader (if any) clear of every box and mark and, unless CrossLines,
    // of every line; the leader's first Skip pixels, where it leaves its
    // mark, are not tested.
    bool Free(const PixelRect& Box, const std::optional<PixelSegment>& Leader, double Skip, bool CrossLines) const
    {
        if (Box.Left < FArea.Left || Box.Right > FArea.Right || Box.Top < FArea.Top || Box.Bottom > FArea.Bottom)
            return false;
        const PixelRect Spaced = Grow(Box, FSpace), Reached = Grow(Box, FSpace + FReach);
        for (const PixelRect& Other : FBoxes)
            if (Overlap(Spaced, Other))
                return false;
        for (const std::vector<PixelSegment>* Set : {&FLines, &FMarks})
            for (const PixelSegment& Line : *Set)
                if (SegmentMeetsRect(Line.A, Line.B, Reached) && Distance(Line, Box) < FSpace + FReach)
                    return false;
        if (!Leader)
            return true;
        const double Length = Distance(Leader->A, Leader->B);
        if (Length <= Skip)
            return true;
        const PixelPoint U{(Leader->B.X - Leader->A.X) / Length, (Leader->B.Y - Leader->A.Y) / Length};
        const PixelSegment Rest{Along(Leader->A, U, Skip), Leader->B};
        for (const PixelRect& Other : FBoxes)
            if (Distance(Rest, Other) < FSpace + FReach)
                return false;
        // A line within the leader's reach is as bad as a crossing: it would
        // merge with the leader.
        const auto Near = [&](double Within) {
            return [&Rest, Within](const PixelSegment& Line) {
                return SegmentMeetsRect(Line.A, Line.B, Grow(Bounds(Rest), Within)) && Distance(Line, Rest) < Within;
            };
        };
        return std::none_of(FMarks.begin(), FMarks.end(), Near(2 * FReach)) &&
               (CrossLines || std::none_of(FLines.begin(), FLines.end(), Near(2 * FReach + FSpace)));
    }

private:
    static PixelRect Bounds(const PixelSegment& S)
    {
        return {std::min(S.A.X, S.B.X), std::min(S.A.Y, S.B.Y), std::max(S.A.X, S.B.X), std::max(S.A.Y, S.B.Y)};
    }

    double FReach;
    double FSpace;
    PixelRect FArea;
    std::vector<PixelSegment> FLines;
    std::vector<PixelSegment> FMarks;
    std::vector<PixelRect> FBoxes;
};

// The axes' lines and labels as boxes for the labels to keep clear of, the
// labels' with room around them.
std::vector<PixelRect> FrameBoxes(const ChartLayout::Marks& Frame, double Space)
{
    std::vector<PixelRect> Boxes;
    for (const ChartLayout::Rect& R : Frame.Lines)
        Boxes.push_back(ToPixelRect(R));
    for (const ChartLayout::Label& L : Frame.Labels)
        Boxes.push_back(Grow(ToPixelRect(L.Box), Space));
    return Boxes;
}

// An isotherm as drawn, cut at the spectral locus, with its point on the
// Planckian locus; its ends carry the temperature.
struct Isotherm {
    PixelSegment Line;  // from below the locus to above it
    PixelPoint OnLocus;
};

std::vector<PixelPoint> SpectralOutline(const Diagram& What, const Geometry& G)
{
    std::vector<PixelPoint> Outline;
    for (const Chromaticity& c : SpectralLocus(What.Observer)) {
        const auto [Px, Py] = PointOf(What, G, c);
        Outline.push_back({Px, Py});
    }
    return Outline;
}

// The wavelength labels, placed clear of every line but the outline (which
// the placement knows as the locus) and of Keep.
void PlaceWavelengths(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster,
                      const std::vector<PixelPoint>& Outline, const std::vector<PixelSegment>& Lines,
                      const std::vector<PixelRect>& Keep, double Reach, OverlayPlaces& Places)
{
    SelectFont(cr, What.Style.LabelFamily, std::max(1.0, std::round(10 * G.Scale)), Raster);
    cairo_font_extents_t Font;
    cairo_font_extents(cr, &Font);
    const auto At = [&What, &G](Chromaticity c) {
        const auto [Px, Py] = PointOf(What, G, c);
        return PixelPoint{Px, Py};
    };
    const double Tick = 5 * G.Scale, Gap = 2 * G.Scale;
    const TWavelength FirstRow = DescribeObserver(What.Observer).First;
    const auto Locus = [&What, FirstRow](TWavelength w) { return SpectralLocus(What.Observer)[w - FirstRow]; };
    // Outward: away from the white point, which lies inside the locus.
    const PixelPoint White = At(What.Display.White);
    std::vector<LocusLabel> Labels;
    std::vector<TWavelength> Wavelengths;
    for (TWavelength w = 460; w <= 620; w += 10) {
        const PixelPoint P = At(Locus(w)), A = At(Locus(w - 1)), B = At(Locus(w + 1));
        double Nx = B.Y - A.Y, Ny = -(B.X - A.X);
        if (Nx * (P.X - White.X) + Ny * (P.Y - White.Y) < 0) {
            Nx = -Nx;
            Ny = -Ny;
        }
        const std::string Text = std::to_string(w);
        Labels.push_back({P.X, P.Y, Nx, Ny, {TextWidth(cr, Text), Font.ascent + Font.descent}});
        Wavelengths.push_back(w);
    }
    // The picture is the area: near 500 nm the locus runs along the plot's
    // left edge in xy.
    const PixelRect Area{0, 0, double(G.Width), double(G.Height)};
    const std::vector<PlacedLabel> Placed = PlaceLocusLabels(Labels, Outline, Area, Keep, Tick, Gap, {Lines, Reach, true});
    for (std::size_t i = 0; i < Placed.size(); ++i) {
        const PlacedLabel& P = Placed[i];
        const LocusLabel& L = Labels[i];
        const std::string Text = std::to_string(Wavelengths[i]);
        if (!P.Shown) {
            Places.Left.push_back(Text + " nm");
            continue;
        }
        OverlayLabel Label;
        Label.Kind = OverlayLabel::Naming::Wavelength;
        Label.Value = Wavelengths[i];
        Label.Text = Text;
        Label.Box = {P.Left, P.Top, P.Left + L.Box.Width, P.Top + L.Box.Height};
        Label.Mark = {L.Px, L.Py};
        if (P.TickX1 != L.Px || P.TickY1 != L.Py)
            Label.Leader = PixelSegment{{L.Px, L.Py}, {P.TickX1, P.TickY1}};
        Label.OnFill = P.Inside;
        Places.Labels.push_back(std::move(Label));
    }
}

// Places a label that names a mark, as Tier allows: touching, the first free
// of the boxes Off beyond the mark's edge along each of Directions (Near says
// whether such a box is closer to its own mark than to any other of its
// kind, as a label without a leader must be); led, the same boxes farther
// out by one to eight lines of text, joined to the mark by a leader that
// crosses nothing; led over lines, such a leader that crosses lines (never
// a mark or a label), drawn over them. Returns whether it found a place.
enum class Tie { Touching, Leader, LeaderOverLines };

template <typename NearFn>
bool PlaceAtMark(Room& Free, OverlayLabel Label, double W, double H, const std::vector<PixelPoint>& Directions,
                 double Off, double Skip, const NearFn& Near, OverlayPlaces& Places, Tie Tier)
{
    const bool CrossLines = Tier == Tie::LeaderOverLines;
    const int Least = Tier == Tie::Touching ? 0 : 1, Most = Tier == Tie::Touching ? 0 : 8;
    for (int Further = Least; Further <= Most; ++Further)
        for (const PixelPoint& U : Directions) {
            const BoxOnRay At = BoxAt(Label.Mark, U, Label.MarkRadius + Off + Further * H, W, H);
            std::optional<PixelSegment> Leader;
            if (Further > 0)
                Leader =
                    PixelSegment{Along(Label.Mark, U, Label.MarkRadius), Along(Label.Mark, U, At.Entry - Off / 2)};
            if ((Further == 0 && !Near(At.Box)) || !Free.Free(At.Box, Leader, Skip, CrossLines))
                continue;
            Label.Box = At.Box;
            Label.Leader = Leader;
            Free.AddBox(At.Box);
            if (Leader)
                Free.AddLeader(*Leader);
            Places.Labels.push_back(std::move(Label));
            return true;
        }
    return false;
}

} // namespace

OverlayPlan PlanOverlays(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster)
{
    OverlayPlan Plan;
    const Overlays& Over = What.Over;
    OverlayPlaces& Places = Plan.Places;
    const double Width = G.Scale;  // one pixel at the window's size
    Places.LineWidth = Width;
    const auto At = [&What, &G](Chromaticity c) {
        const auto [Px, Py] = PointOf(What, G, c);
        return PixelPoint{Px, Py};
    };
    const std::vector<PixelPoint> Outline = SpectralOutline(What, G);
    const auto AddLine = [&Plan](std::vector<PixelPoint> Points, std::uint32_t Colour, bool Halo) {
        Plan.Lines.push_back({std::move(Points), Colour, Halo});
    };
    const auto Triangle = [&At](const DisplayColorimetry& d) {
        return std::vector<PixelPoint>{At(d.Red), At(d.Green), At(d.Blue), At(d.Red)};
    };

    // The lines, in drawing order.
    if (Over.Outline) {
        std::vector<PixelPoint> Closed = Outline;
        Closed.push_back(Outline.front());
        AddLine(std::move(Closed), What.Style.Outline, false);
    }
    if (Over.Gamut)
        AddLine(Triangle(What.Display), What.Style.Marks, true);
    if (Over.White) {
        const PixelPoint P = At(What.Display.White);
        const double Arm = 4 * G.Scale;
        AddLine({{P.X - Arm, P.Y}, {P.X + Arm, P.Y}}, What.Style.Marks, true);
        AddLine({{P.X, P.Y - Arm}, {P.X, P.Y + Arm}}, What.Style.Marks, true);
    }
    // A locus's points a step of 2 mired apart (1e6 / T).
    const auto Trace = [&](double Lowest, double Highest, const auto& PointAt) {
        std::vector<PixelPoint> Points;
        for (double Mired = 1e6 / Lowest; Mired >= 1e6 / Highest - 1e-9; Mired -= 2.0)
            if (const std::optional<Chromaticity> c = PointAt(1e6 / Mired))
                Points.push_back(At(*c));
        return Points;
    };
    const PlanckianLocus* const Locus =
        Over.Planckian || Over.Isotherms ? &PlanckianLocusOf(What.Observer) : nullptr;
    const auto Xy = [](Ucs1960 p) { return XyFromUcs1960(p); };
    if (Over.Planckian)
        AddLine(Trace(Planckian::MinTemperature, Planckian::MaxTemperature,
                      [Locus](double T) { return std::optional(Locus->Xy(T)); }),
                What.Style.Planckian, true);
    // Each mark's line, its ends below and above the locus, cut where it
    // leaves the spectral locus. The isotherm is straight in every plane:
    // the maps between the planes are projective.
    const double Reach = Over.Isotherms ? 0.05 : 0.006;
    std::vector<Isotherm> Isotherms;
    if (Locus)
        for (const double T : Over.PlanckianMarks) {
            const PixelPoint OnLocus = At(Xy(Locus->UvAt(T, 0.0)));
            const PixelSegment Line =
                InsideThrough(At(Xy(Locus->UvAt(T, -Reach))), At(Xy(Locus->UvAt(T, Reach))), OnLocus, Outline);
            Isotherms.push_back({Line, OnLocus});
            AddLine({Line.A, Line.B}, What.Style.Planckian, true);
        }
    if (Over.Daylight)
        AddLine(Trace(Daylight::MinTemperature, Daylight::MaxTemperature, [](double T) { return DaylightLocus(T); }),
                What.Style.Daylight, true);
    Plan.Ring = 2.5 * G.Scale;
    for (const IlluminantId Id : Over.Illuminants)
        Plan.Circles.push_back(At(IlluminantChromaticity(Id, What.Observer)));
    for (std::size_t i = 0; i < Over.Gamuts.size(); ++i)
        AddLine(Triangle(Over.Gamuts[i].Colorimetry), Palette(What.Style, i), true);

    // Every line as the labels see it, the circles as polygons around them.
    for (const OverlayLine& Line : Plan.Lines)
        Places.Lines.push_back(Line.Points);
    constexpr int Sides = 24;
    const double Around = Plan.Ring / std::cos(std::numbers::pi / Sides);
    for (const PixelPoint& C : Plan.Circles) {
        std::vector<PixelPoint> Polygon;
        for (int k = 0; k <= Sides; ++k) {
            const double A = 2 * std::numbers::pi * k / Sides;
            Polygon.push_back({C.X + Around * std::cos(A), C.Y + Around * std::sin(A)});
        }
        Places.Lines.push_back(std::move(Polygon));
    }

    // How far a line's ink reaches from its middle, and the room between two
    // texts (their halos may meet; neither line nor text crosses a letter).
    const double LineReach = 0.5 * Width, Space = LabelClearance + 0.5 * Width;
    const ChartLayout::Marks Frame = FrameMarks(cr, What, G, Raster);
    std::vector<PixelRect> Keep = FrameBoxes(Frame, Space);
    Plan.Legend = PlaceLegend(cr, What, G, Raster);
    if (!Plan.Legend.Entries.empty())
        Keep.push_back(Grow({Plan.Legend.Left, Plan.Legend.Top, Plan.Legend.Right, Plan.Legend.Bottom}, Space));

    if (Over.Labels) {
        std::vector<PixelSegment> Others;  // every line but the outline, which the placement has as the locus
        for (std::size_t i = Over.Outline ? 1 : 0; i < Places.Lines.size(); ++i)
            for (std::size_t k = 1; k < Places.Lines[i].size(); ++k)
                Others.push_back({Places.Lines[i][k - 1], Places.Lines[i][k]});
        PlaceWavelengths(cr, What, G, Raster, Outline, Others, Keep, LineReach, Places);
    }

    // The names and temperatures: in the plot, clear of everything so far.
    Room Free(LineReach, Space, ToPixelRect(G.Plot()));
    for (std::size_t i = 0; i < Places.Lines.size(); ++i)
        Free.AddLine(Places.Lines[i], i >= Plan.Lines.size());  // the circles are marks
    for (const PixelRect& Box : Keep)
        Free.AddBox(Box);
    for (const OverlayLabel& Label : Places.Labels) {
        Free.AddBox(Label.Box);
        if (Label.Leader)
            Free.AddLeader(*Label.Leader);
    }
    SelectLegendFont(cr, What, G, Raster);
    cairo_font_extents_t Font;
    cairo_font_extents(cr, &Font);
    const double TextH = Font.ascent + Font.descent;

    // Each illuminant's name touching its circle: above right first, then
    // round the circle; nearer its own circle than any other.
    std::vector<PixelPoint> Round;
    for (const double Degrees : {-45.0, -135.0, 45.0, 135.0, 0.0, 180.0, -90.0, 90.0, -22.5, -67.5, -112.5, -157.5,
                                 22.5, 67.5, 112.5, 157.5})
        Round.push_back(Turned({1, 0}, Degrees));
    const double Off = 0.5 * Width + LineReach + Space;  // beyond the circle's stroke
    // A leader is tested from where it has left its own mark's line (the
    // circle, drawn as a polygon just outside it, or the isotherm it
    // continues) by more than it keeps from other lines.
    const double LeaveMark = 3 * LineReach + Space + 0.1 * Plan.Ring;
    constexpr Tie Tiers[] = {Tie::Touching, Tie::Leader, Tie::LeaderOverLines};
    for (std::size_t i = 0; i < Plan.Circles.size(); ++i) {
        OverlayLabel Label;
        Label.Kind = OverlayLabel::Naming::Illuminant;
        Label.Value = double(i);
        Label.Text = std::string(DescribeIlluminant(Over.Illuminants[i]).Name);
        Label.Mark = Plan.Circles[i];
        Label.MarkRadius = Plan.Ring;
        const auto Near = [&](const PixelRect& Box) {
            const double Own = Distance(Plan.Circles[i], Box);
            for (std::size_t j = 0; j < Plan.Circles.size(); ++j)
                if (j != i && Distance(Plan.Circles[j], Box) <= Own + Plan.Ring)
                    return false;
            return true;
        };
        const double W = TextWidth(cr, Label.Text);
        if (std::none_of(std::begin(Tiers), std::end(Tiers), [&](Tie Tier) {
                return PlaceAtMark(Free, Label, W, TextH, Round, Off, LeaveMark, Near, Places, Tier);
            }))
            Places.Left.push_back(Label.Text);
    }
    // Each temperature beyond one end of its line, along the line, above the
    // locus first (where the isotherms spread apart); or turned about that
    // end; nearer its own line's end than any other's.
    for (std::size_t i = 0; i < Isotherms.size(); ++i) {
        char Text[32];
        std::snprintf(Text, sizeof Text, "%.0f K", Over.PlanckianMarks[i]);
        OverlayLabel Label;
        Label.Kind = OverlayLabel::Naming::Temperature;
        Label.Value = Over.PlanckianMarks[i];
        Label.Text = Text;
        const double W = TextWidth(cr, Text);
        // Touching either end first, then led from either.
        bool Shown = false;
        for (const Tie Tier : Tiers)
            for (const PixelPoint End : {Isotherms[i].Line.B, Isotherms[i].Line.A}) {
                const double Length = Distance(End, Isotherms[i].OnLocus);
                if (Shown || !(Length > 0))
                    continue;
                const PixelPoint U{(End.X - Isotherms[i].OnLocus.X) / Length,
                                   (End.Y - Isotherms[i].OnLocus.Y) / Length};
                std::vector<PixelPoint> Directions;
                for (const double Degrees : {0.0, 30.0, -30.0, 60.0, -60.0, 90.0, -90.0})
                    Directions.push_back(Turned(U, Degrees));
                const auto Near = [&](const PixelRect& Box) {
                    const double Own = Distance(End, Box);
                    for (std::size_t j = 0; j < Isotherms.size(); ++j)
                        if (j != i && (Distance(Isotherms[j].Line.A, Box) <= Own + Space ||
                                       Distance(Isotherms[j].Line.B, Box) <= Own + Space))
                            return false;
                    return true;
                };
                Label.Mark = End;
                Shown = PlaceAtMark(Free, Label, W, TextH, Directions, LineReach + Space, LeaveMark, Near, Places,
                                    Tier);
            }
        if (!Shown)
            Places.Left.push_back(Label.Text);
    }
    return Plan;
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

std::vector<std::string> DrawOverlays(cairo_t* cr, const Diagram& What, const Geometry& G, bool Raster)
{
    if (!What.Over.Any() || G.Plot().Empty())
        return {};
    const OverlayPlan Plan = PlanOverlays(cr, What, G, Raster);
    const double Width = Plan.Places.LineWidth;
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const OverlayLine& Line : Plan.Lines) {
        cairo_new_path(cr);
        const bool Closed = Line.Points.size() > 2 && Line.Points.front().X == Line.Points.back().X &&
                            Line.Points.front().Y == Line.Points.back().Y;
        for (std::size_t i = 0; i + (Closed ? 1 : 0) < Line.Points.size(); ++i)
            cairo_line_to(cr, Line.Points[i].X, Line.Points[i].Y);
        if (Closed)
            cairo_close_path(cr);
        Stroke(cr, Line.Colour, Width, Line.Halo ? std::optional(What.Style.Halo) : std::nullopt);
    }
    for (const PixelPoint& C : Plan.Circles) {
        cairo_new_path(cr);
        cairo_arc(cr, C.X, C.Y, Plan.Ring, 0, 2 * std::numbers::pi);
        Stroke(cr, What.Style.Marks, Width, What.Style.Halo);
    }
    // The labels over every line; each kind in its font and colour.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    std::optional<OverlayLabel::Naming> Selected;
    for (const OverlayLabel& Label : Plan.Places.Labels) {
        const bool Wavelength = Label.Kind == OverlayLabel::Naming::Wavelength;
        const std::uint32_t Colour =
            Label.Kind == OverlayLabel::Naming::Temperature ? What.Style.Planckian : What.Style.Marks;
        if (Label.Leader) {
            // A wavelength's tick as the axes' ticks; a leader thinner than
            // the lines it may cross, dashed for a temperature, so that it
            // does not pass for an isotherm.
            cairo_move_to(cr, Label.Leader->A.X, Label.Leader->A.Y);
            cairo_line_to(cr, Label.Leader->B.X, Label.Leader->B.Y);
            if (Wavelength) {
                Stroke(cr, Colour, Width);
            } else {
                const double Dash = 2 * Width;
                if (Label.Kind == OverlayLabel::Naming::Temperature)
                    cairo_set_dash(cr, &Dash, 1, 0);
                Stroke(cr, Colour, 0.6 * Width, What.Style.Halo);
                cairo_set_dash(cr, nullptr, 0, 0);
            }
        }
        if (Selected != (Wavelength ? OverlayLabel::Naming::Wavelength : OverlayLabel::Naming::Illuminant)) {
            if (Wavelength)
                SelectFont(cr, What.Style.LabelFamily, std::max(1.0, std::round(10 * G.Scale)), Raster);
            else
                SelectLegendFont(cr, What, G, Raster);
            Selected = Wavelength ? OverlayLabel::Naming::Wavelength : OverlayLabel::Naming::Illuminant;
        }
        // A wavelength outside the locus stands on the page, as the axes'
        // numbers do; inside it on the fill, over a halo as the names.
        if (Wavelength && !Label.OnFill) {
            cairo_font_extents_t Font;
            cairo_font_extents(cr, &Font);
            SetColour(cr, Colour);
            cairo_move_to(cr, Label.Box.Left, Label.Box.Top + Font.ascent);
            cairo_show_text(cr, Label.Text.c_str());
        } else {
            ShowText(cr, Label.Box.Left, Label.Box.Top, Label.Text, Colour, What.Style.Halo, 3 * Width);
        }
    }
    // The legend as DrawLayers draws it when there is data.
    if (!What.Data.Any()) {
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        SelectLegendFont(cr, What, G, Raster);
        DrawLegend(cr, What, G, Plan.Legend);
    }
    cairo_restore(cr);
    return Plan.Places.Left;
}

OverlayPlaces PlaceOverlaysWith(cairo_t* cr, const Diagram& What, const Geometry& G)
{
    if (!What.Over.Any() || G.Plot().Empty())
        return {};
    return PlanOverlays(cr, What, G, true).Places;
}

} // namespace diagram::RendererInternals
