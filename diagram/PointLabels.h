// Where the names of the user's points go: each beside its marker, clear of
// every marker, of the labels already placed and of the obstacles (the
// legend, the colour bars), inside the area (the plot). Pure geometry in
// pixels (x right, y down), without cairo.
//
// Greedy, in the labels' order: each takes the first free place of
//   right, left, above, below, above right, above left, below right,
//   below left
// of its marker, its box Gap beyond the marker's edge (the marker being the
// square of half-size Reach around its centre); centred on the marker along
// the other axis for the first four. A place is free when the box lies
// inside Area and, grown by LabelClearance on every side, meets no other
// marker, no placed box and no Keep rectangle. A label with no free place
// is dropped (not drawn), so that no name ever hides another or a marker.
#pragma once

#include "diagram/LabelPlacement.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace diagram {

struct PointLabel {
    double Px = 0;  // the marker's centre
    double Py = 0;
    double Reach = 0;  // from the centre to the marker's edge, its halo included
    LabelBox Box;      // the text's box; empty: the point has no label
};

// One result per label, in the order of Labels: the box placed, or nothing
// for a label that is empty, dropped or has a number that is not finite.
// Nothing is placed when a number of Area, Keep or Gap is not finite or Gap
// is negative. Deterministic.
//
// The markers and the Keep rectangles are counted on grids of cells once;
// after that a place is refused or taken after a few lookups (in a crowd, a
// marker that surely meets it; once the plot is full, a placed box beside
// it), and at worst after looking at the cells along its box's edges. So
// the time grows with the number of labels and not faster, also when the
// plot is full and every further label is dropped; the memory, beyond the
// result, by about 4 bytes a label.
std::vector<std::optional<PixelRect>> PlacePointLabels(std::span<const PointLabel> Labels, const PixelRect& Area,
                                                       std::span<const PixelRect> Keep, double Gap);

// A label placed: its number in Labels and its box.
struct ShownLabel {
    std::size_t Index = 0;
    PixelRect Box;
};

// The same placement, as the labels placed only, in the order of Labels: for
// many points, of which a plot shows the labels of a few, without a result
// for every label.
std::vector<ShownLabel> PlacePointLabelsShown(std::span<const PointLabel> Labels, const PixelRect& Area,
                                              std::span<const PixelRect> Keep, double Gap);

} // namespace diagram
