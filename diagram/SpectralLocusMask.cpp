/*
 * Draws the mask as a black polygon outline and then floods the outside, leaving the interior
 * untouched.
 */
#include "diagram/SpectralLocusMask.h"

#include "colour/ColorMatchingFunctions.h"

namespace SpectralLocusMask {

namespace {

void VertexPixel(TWavelength Wavelength, int& X, int& Y)
{
    double x, y;
    SpectralChromaticity(2, Wavelength, x, y);
    X = Column(x);
    Y = Row(y);
}

} // namespace

void Draw(TBitmap& Mask)
{
    TCanvas& Canvas = Mask.Canvas();
    int X, Y;
    VertexPixel(420, X, Y);
    Canvas.MoveTo(X, Y);
    for (TWavelength w = 420; w <= 680; w += 5) {
        VertexPixel(w, X, Y);
        Canvas.LineTo(X, Y);
    }
    VertexPixel(420, X, Y);  // the line of purples closes the outline
    Canvas.LineTo(X, Y);

    Canvas.Brush().Color = clBlack;
    // fsBorder spreads until it meets clBlack, so the outline must be closed first or the black
    // would leak inside.
    Canvas.FloodFill(0, 0, clBlack, fsBorder);
}

} // namespace SpectralLocusMask
