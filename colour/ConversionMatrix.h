// The display: its primaries and white point, and the matrix XYZToRGB that
// turns a CIE XYZ column into the display's linear RGB column.
#pragma once

#include "matrix/Matrix.h"

struct Chromaticity {
    double x;
    double y;
    bool operator==(const Chromaticity&) const = default;
};

struct DisplayColorimetry {
    Chromaticity Red;
    Chromaticity Green;
    Chromaticity Blue;
    Chromaticity White;
};

// EBU Tech. 3213 primaries; the white point is CIE D65 rounded to three decimals.
inline constexpr DisplayColorimetry EBUDisplay{
    {0.64, 0.33}, {0.29, 0.60}, {0.15, 0.06}, {0.313, 0.329}};

// XYZ to linear RGB of the display: row 0 red, row 1 green, row 2 blue. Unbuilt
// (the kit's default size) until BuildConversionMatrix has run.
extern mat_double XYZToRGB;

// Builds XYZToRGB from EBUDisplay. Called once, when the main window is made.
void BuildConversionMatrix();

// The XYZ-to-RGB matrix of any display; BuildConversionMatrix applies it to
// EBUDisplay. Shows "Determinant too small or zero!" when the RGB-to-XYZ
// matrix is (nearly) singular and goes on; a singular matrix then throws
// math::matrix_error from the inversion. No display that CheckDisplay
// (colour/Displays.h) accepts shows it.
mat_double ConversionMatrixFor(const DisplayColorimetry& Display);

// The determinant test of the build: warns unless |Determinant| >= 1e-12
// (so a NaN warns too). Returns whether it warned.
bool WarnIfDeterminantTooSmall(double Determinant);
