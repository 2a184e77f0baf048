// The user's points from a CSV file (inputs/Csv.h), as a layer of the
// diagram. The header picks the columns that place a point, the first set
// present of:
//
//   x,y     the CIE 1931 chromaticity (lower-case x and y)
//   X,Y,Z   tristimulus values (upper-case X, Y and Z), X + Y + Z > 0
//   x,y     in either case, when the header has no z or Z column
//   R,G,B   (either case) the RGB of a display: linear 0..1, or 0..255
//           encoded with the sRGB curve, converted by RGBToXYZFor
//
// The case of x, y and z carries their meaning (CIE 15: lower case for
// chromaticity coordinates, upper case for tristimulus values), so a header
// "x,y,z" holds chromaticities and "X,Y,Z" tristimulus values. Two optional
// columns, `label` and `group` (either case, UTF-8), name each point and
// the group it belongs to.
#pragma once

#include "colour/ConversionMatrix.h"
#include "diagram/Diagram.h"
#include "inputs/InputError.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The display whose RGB an R,G,B file holds.
struct PointsRgb {
    DisplayColorimetry Display;  // primaries and white (colour/Displays.h DisplayByName)
    bool Encoded = false;        // 0..255 encoded with the sRGB curve, else 0..1 linear
};

// The points of the file Name whose bytes are Bytes: the layer's Name is
// Name, its Groups the distinct group names in the order they first appear
// (none without a group column), each point's At its xy chromaticity.
//
// Throws InputError, naming the file and (where there is one) the line: no
// points; no x,y, X,Y,Z or R,G,B columns in the header; R,G,B without Rgb; a
// field that is not a number or a record with too few fields (Csv.h); an RGB
// value outside 0..1 (0..255 encoded); a chromaticity with x < 0, y <= 0 or
// x + y > 1 (given, or made from X,Y,Z or R,G,B); X + Y + Z <= 0; a label or
// group that is not UTF-8. With several faults, the first in the file.
//
// A file of more than PieceBytes after its header, with no quotes and no
// carriage returns, is read in pieces of whole lines on all cores: the
// same points and the same error as reading it in one.
diagram::PointLayer ReadPointsFile(std::string_view Name, std::span<const std::uint8_t> Bytes,
                                   const std::optional<PointsRgb>& Rgb = std::nullopt,
                                   std::size_t PieceBytes = std::size_t(1) << 20);
