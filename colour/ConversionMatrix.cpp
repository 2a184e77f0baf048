#include "colour/ConversionMatrix.h"

#include "colour/Messages.h"

#include <cmath>

mat_double XYZToRGB;

// The algorithm. With the chromaticity columns of the primaries
//
//       | xr xg xb |                        | xw / yw          |
//   P = | yr yg yb |,  and white at Y = 1,  W = | 1                |
//       | zr zg zb |                        | (1 - xw - yw) / yw |
//
// the scale S = P^-1 W gives each primary the luminance at which the three at
// full drive add up to white. M(r, c) = P(r, c) S(c) then maps linear RGB to
// XYZ (M (1, 1, 1)^T = W; row 1 holds the luminances, which sum to 1), and
// XYZToRGB = M^-1.
mat_double ConversionMatrixFor(const DisplayColorimetry& Display)
{
    const Chromaticity Primaries[3] = {Display.Red, Display.Green, Display.Blue};
    double Value[3][3];  // Value[row][primary]: x, y, z of each primary
    for (int c = 0; c < 3; ++c) {
        Value[0][c] = Primaries[c].x;
        Value[1][c] = Primaries[c].y;
        Value[2][c] = 1.0 - Primaries[c].x - Primaries[c].y;
    }
    const double xw = Display.White.x;
    const double yw = Display.White.y;
    const double Xw = xw / yw;
    const double Zw = (1.0 - xw - yw) / yw;

    mat_double P;
    P.SetSize(3, 3);
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            P(r, c) = Value[r][c];

    mat_double W;
    W.SetSize(3, 1);
    W(0, 0) = Xw;
    W(1, 0) = 1.0;
    W(2, 0) = Zw;

    const mat_double S = !P * W;

    mat_double M;
    M.SetSize(3, 3);
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            M(r, c) = S(c, 0) * Value[r][c];

    WarnIfDeterminantTooSmall(M.Det());
    return !M;
}

bool WarnIfDeterminantTooSmall(double Determinant)
{
    if (std::fabs(Determinant) >= 1e-12)
        return false;
    ShowMessage("Determinant too small or zero!");
    return true;
}

void BuildConversionMatrix()
{
    XYZToRGB = ConversionMatrixFor(EBUDisplay);
}
