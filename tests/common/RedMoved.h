// A display with its red primary moved a little, for the tests of the edges
// of a gamut.
#pragma once

#include "colour/ConversionMatrix.h"

#include <cmath>

// Display with its red primary moved Distance in xy along the line from its
// white, outward for a positive Distance.
inline DisplayColorimetry WithRedMoved(DisplayColorimetry Display, double Distance)
{
    const double dx = Display.Red.x - Display.White.x, dy = Display.Red.y - Display.White.y;
    const double Length = std::hypot(dx, dy);
    Display.Red = {Display.Red.x + Distance * dx / Length, Display.Red.y + Distance * dy / Length};
    return Display;
}
