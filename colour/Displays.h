// The catalogue of named displays, by the names the command line accepts, and
// the test that a display given as numbers can be drawn with.
#pragma once

#include "colour/ConversionMatrix.h"
#include "matrix/Matrix.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Displays {

// "ebu": the program's own display, EBUDisplay (EBU Tech. 3213, white D65 to
// three decimals).
inline constexpr DisplayColorimetry EBU = EBUDisplay;

// "srgb": ITU-R BT.709-6 primaries and white D65 (0.3127, 0.3290);
// the reference display of IEC 61966-2-1:1999.
inline constexpr DisplayColorimetry SRGB{{0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}, {0.3127, 0.3290}};

// "display-p3": the P3 primaries of SMPTE EG 432-1:2010 with the D65 white.
inline constexpr DisplayColorimetry DisplayP3{{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.3127, 0.3290}};

// "dci-p3": the same primaries with the DCI white (0.314, 0.351) of SMPTE RP 431-2:2011.
inline constexpr DisplayColorimetry DCIP3{{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.314, 0.351}};

// "bt2020": ITU-R BT.2020-2 Table 3, primaries and the D65 white.
inline constexpr DisplayColorimetry BT2020{{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, {0.3127, 0.3290}};

// "adobe-rgb": Adobe RGB (1998) Color Image Encoding (2005-05), the reference
// display's primaries and D65 white.
inline constexpr DisplayColorimetry AdobeRGB{{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, {0.3127, 0.3290}};

// "ntsc-1953": the FCC's 1953 NTSC colorimetry, illuminant C (0.310, 0.316) as white.
inline constexpr DisplayColorimetry NTSC1953{{0.67, 0.33}, {0.21, 0.71}, {0.14, 0.08}, {0.310, 0.316}};

// "smpte-c": SMPTE RP 145 phosphors as used by SMPTE 170M, white D65.
inline constexpr DisplayColorimetry SMPTEC{{0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}, {0.3127, 0.3290}};

} // namespace Displays

// The display of that name ("ebu", "srgb", "display-p3", "dci-p3", "bt2020",
// "adobe-rgb", "ntsc-1953", "smpte-c"; without regard to case, base/Names.h);
// nullopt for any other text.
std::optional<DisplayColorimetry> DisplayByName(std::string_view Name) noexcept;

// The accepted names, in the order above.
std::span<const std::string_view> DisplayNames() noexcept;

// Smallest area of the primaries' triangle in xy that CheckDisplay accepts.
// Real displays span 0.1 to 0.3; a triangle this thin makes a conversion matrix
// with entries of order 1 / area, and a diagram in which nothing shows.
inline constexpr double MinimumGamutArea = 1e-6;

// Smallest share of the white's X + Y + Z that CheckDisplay accepts from each
// primary. The shares are the white's barycentric coordinates in the
// primaries' triangle (each is the white's distance from the side opposite
// that primary over the primary's own), and ConversionMatrixFor's scale of
// primary c is its share over yw; its row of the XYZ-to-RGB matrix grows as
// 1 / share. A white on, or within rounding of, a side or a corner makes a
// share of order 1e-7 and a matrix whose rows are near infinite (every colour
// off the white then drives that primary far past full, and the fill is flat
// bands), or a singular one. The catalogue's displays have shares of 0.2 to
// 0.46. With every share at least 1e-3, a triangle of at least
// MinimumGamutArea and a white that is a chromaticity (yw <= 1), the matrix
// RGB to XYZ has |det| = 2 area wr wg wb / yw^3 >= 2e-6 * 1e-3 * 1e-3 *
// (1 - 2e-3), about 2e-12: twice the 1e-12 below which ConversionMatrixFor
// warns "Determinant too small or zero!", so no display CheckDisplay accepts
// brings that warning.
inline constexpr double MinimumWhiteShare = 1e-3;

// Why a display cannot be drawn with, or nullopt when it can: a coordinate
// that is not finite; a primary or the white with y <= 0; a white that is
// not a chromaticity (ChromaticityFault: x < 0 or x + y > 1); primaries whose
// triangle is degenerate (area below MinimumGamutArea: collinear or
// coincident); a white point not strictly inside the triangle (one primary
// would need negative light to make it), or inside but with a primary's
// share below MinimumWhiteShare. The text is one line in lower case, naming
// the point at fault, e.g. "the green primary has y <= 0".
std::optional<std::string> CheckDisplay(const DisplayColorimetry& Display);

// Linear RGB to XYZ of a display: the inverse of ConversionMatrixFor, so the
// white (1, 1, 1) has Y = 1 and row 1 holds the primaries' luminances.
mat_double RGBToXYZFor(const DisplayColorimetry& Display);
