// Where the wavelength labels of a spectral locus go: each label's box sits
// beside its point of the locus at the end of a short tick, clear of the
// outline, of every other label and of the obstacles, inside the plot area;
// a label that finds no free place is left out. Pure geometry in pixels
// (x right, y down), without Qt or cairo, so that every plane and observer
// and every size gets the same rules.
//
// Order: the first and the last label are placed first, then the label
// halfway between two already placed, breadth first (for 17 labels:
// 0, 16, 8, 4, 12, 2, 6, 10, 14, then the odd ones). The ends of the range
// orient the reader, and a crowded stretch loses every other label rather
// than a run of them.
//
// Places tried for a label, best first (the first free one wins):
//   1. along the outward normal with the tick Tick long, then the direction
//      turned by 10, 20, 30, 45 and 60 degrees to either side (clockwise on
//      the screen first) and the tick lengthened six times by half a tick
//      (at least 1 px), in the order of a cost that adds half a point per
//      step slid to a point per 30 degrees turned; the box's edge lies Gap
//      beyond the tick's end on the tick's line;
//   2. the same boxes where they stick out of the area, moved into it; the
//      tick then runs from the anchor toward the box's centre and stops Gap
//      short of the box (no tick when the box is closer than that). Such a
//      box must stay on the outward side of the anchor (its centre ahead of
//      the normal's foot), and its tick be no longer than the longest tick
//      of 1;
//   3. with Room.Thorough, the places of 1 turned inward, inside the closed
//      outline: where the locus runs along the area's edge (xy, 490-510 nm)
//      or the outside is taken, the inside of the locus has room.
// A place is free when the box, grown by LabelClearance on every side, meets
// no outline segment, no shown box and no Keep rectangle (each grown alike),
// no segment of Room.Lines (nor the outline) within Room.Reach, the box lies
// inside Area and outside the closed outline (inside it for 3), and the tick
// meets no outline segment or line (beyond its first pixel), no shown box or
// Keep rectangle (grown alike) and no shown tick. The line from a label's
// anchor to its box's centre crosses no other label's such line, so the labels
// follow one another along the locus in the order of their anchors.
//
// Area need not be the plot: where the locus runs along the plot's edge (xy,
// near 500-510 nm, x < 0.015) its labels find room only beyond that
// edge, so a caller that wants them passes the picture (less the axes'
// labels, as Keep rectangles).
#pragma once

#include "diagram/ChartLayout.h"

#include <span>
#include <vector>

namespace diagram {

// The least distance, in pixels, between a label's box and the outline,
// another label or an obstacle.
constexpr double LabelClearance = 1.0;

struct PixelPoint {
    double X = 0;
    double Y = 0;
};

struct PixelSegment {
    PixelPoint A;
    PixelPoint B;
};

// An axis-aligned rectangle in pixels, Left <= x <= Right, Top <= y <= Bottom.
struct PixelRect {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;

    double Width() const { return Right - Left; }
    double Height() const { return Bottom - Top; }
};

// R grown by By on every side.
inline PixelRect Grow(const PixelRect& R, double By)
{
    return {R.Left - By, R.Top - By, R.Right + By, R.Bottom + By};
}

// Whether the open interiors of two rectangles meet (touching edges do not).
inline bool Overlap(const PixelRect& A, const PixelRect& B)
{
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

// Whether segments AB and CD cross at a point inside both (touching or
// overlapping collinear segments do not count).
bool SegmentsCross(PixelPoint A, PixelPoint B, PixelPoint C, PixelPoint D);

// The pixels a chart rectangle covers: from its left column's left edge to
// its right column's right edge, likewise for the rows.
PixelRect ToPixelRect(const ChartLayout::Rect& Rect);

// Whether segment AB meets the closed rectangle R.
bool SegmentMeetsRect(PixelPoint A, PixelPoint B, const PixelRect& R);

// A label's text box, in pixels.
struct LabelBox {
    double Width = 0;
    double Height = 0;
};

struct LocusLabel {
    double Px = 0;  // the anchor: the label's point on the locus
    double Py = 0;
    double Nx = 0;  // the locus's outward normal there; any length but 0
    double Ny = 0;
    LabelBox Box;
};

struct PlacedLabel {
    bool Shown = false;
    double TickX1 = 0;  // the tick runs from the anchor to here (at the
    double TickY1 = 0;  // anchor itself: draw no tick)
    double Left = 0;    // the box's top-left corner
    double Top = 0;
    bool Inside = false;  // within the outline (Room.Thorough's places 3)
};

// One result per label, in the order of Labels. Outline is the closed
// polygon of the locus (the last point joins the first). A label whose anchor
// lies outside Area, whose normal is 0, or whose box is empty or does not fit
// into Area is not shown, nor one with a number that is not finite; no label
// is shown when a number of Outline, Area, Keep, Tick, Gap or Room is not
// finite or Tick, Gap or Room.Reach is negative. Deterministic.
struct LocusLabelRoom {
    std::span<const PixelSegment> Lines;  // drawn beside the outline, kept clear of
    double Reach = 0;                     // how far the lines' ink reaches from their middles
    // Every label if it can be had: the places inside the outline (3) too,
    // and the labels placed in order along the locus, an earlier one moved
    // to its next free place when a later one finds none.
    bool Thorough = false;
};
std::vector<PlacedLabel> PlaceLocusLabels(std::span<const LocusLabel> Labels, std::span<const PixelPoint> Outline,
                                          const PixelRect& Area, std::span<const PixelRect> Keep, double Tick,
                                          double Gap, const LocusLabelRoom& Room = {});

} // namespace diagram
