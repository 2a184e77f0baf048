#include "colour/ChromaticityToRGB.h"

#include "colour/ChromaticityConverter.h"
#include "colour/ConversionMatrix.h"
#include "colour/GammaTable.h"
#include "platform/SysUtils.h"

#include <bit>
#include <cmath>
#include <cstdint>

double InverseGamma = 1.0;

namespace {

// c^InverseGamma * 255 + 0.5, truncated: the nearest of 0..255 for 0 <= c <= 1.
// The table for the current exponent is made on the first call after
// InverseGamma changed, so once per redraw.
const GammaTable& EncodingFor(double Exponent)
{
    static GammaTable Table(1.0);
    if (std::bit_cast<std::uint64_t>(Table.Exponent()) != std::bit_cast<std::uint64_t>(Exponent))
        Table = GammaTable(Exponent);
    return Table;
}

} // namespace

// With Y = 1 the XYZ of (x, y) is (x / y, 1, (1 - x - y) / y), formed with the
// reciprocal t = 1 / y. Its RGB has at least one positive component (the
// luminances of the primaries are positive and weight r, g, b to Y = 1), so the
// largest component m is positive and r / m, g / m, b / m are at most 1.
void ChromaticityToRGB(double x, double y, int& Red, int& Green, int& Blue, bool GamutOnly)
{
    if (y == 0.0)
        throw EZeroDivide();
    if (DisplayEncoding::Negative(InverseGamma))
        throw EInvalidOp();
    const double t = DisplayEncoding::ReciprocalOfY(y);

    static mat_double XYZ;
    static mat_double RGB;
    XYZ.SetSize(3, 1);
    XYZ(0, 0) = x * t;
    XYZ(1, 0) = 1.0;
    XYZ(2, 0) = (1.0 - x - y) * t;
    RGB = XYZToRGB * XYZ;

    DisplayEncoding::Encode(RGB(0, 0), RGB(1, 0), RGB(2, 0), GamutOnly, EncodingFor(InverseGamma), Red, Green, Blue);
}
