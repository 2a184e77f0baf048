// The raster mask of the spectral locus: 200 x 200 pixels, white inside the
// horseshoe closed by the line of purples, black on its outline and outside.
//
//   row 0    +--------------------+      chromaticity (x, y) lies in
//            |      ___           |        column trunc(x * 199)
//            |     /   \          |        row    trunc(199 - y * 199)
//            |    |     \         |      so (0, 0) is column 0, row 199 and
//            |     \     \        |      (1, 1) would be column 199, row 0.
//            |      \_____\       |
//   row 199  +--------------------+
//         column 0          column 199
#pragma once

#include "diagram/Graphics.h"

#include <cstdint>

namespace SpectralLocusMask {

constexpr int Size = 200;

inline int Column(double x) { return static_cast<int>(x * 199); }
inline int Row(double y) { return static_cast<int>(199 - y * 199); }

// Draws the mask into a freshly sized, all-white 200 x 200 24-bit bitmap: the
// closed outline through the 2-degree spectral chromaticities from 420 nm to
// 680 nm in 5 nm steps, then a black fill of everything outside it from (0, 0).
void Draw(TBitmap& Mask);

// Whether the pixel holding (x, y) is inside: its first (blue) byte is 0xFF.
inline bool Inside(const TBitmap& Mask, double x, double y)
{
    return Mask.ScanLine(Row(y))[3 * Column(x)] == 0xFF;
}

} // namespace SpectralLocusMask
