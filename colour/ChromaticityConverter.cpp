#include "colour/ChromaticityConverter.h"

#include "base/SysUtils.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

double CheckedExponent(double Exponent)
{
    if (DisplayEncoding::Negative(Exponent))
        throw EInvalidOp();
    return Exponent;
}

} // namespace

namespace DisplayEncoding {

double ReciprocalOfY(double y)
{
    if (y == 0.0)
        throw EZeroDivide();
    const double t = 1.0 / y;
    if (std::isinf(t))
        throw EOverflow();
    return t;
}

BucketedGammaTable::BucketedGammaTable(double Exponent) : FTable(Exponent)
{
    for (int i = 0; i <= Buckets; ++i)
        FStart[std::size_t(i)] = static_cast<std::uint8_t>(FTable.Encode(double(i) / Buckets));
}

} // namespace DisplayEncoding

ChromaticityConverter::ChromaticityConverter(const mat_double& XYZToRGB, double Exponent, bool GamutOnly)
    : FTable(CheckedExponent(Exponent)), FGamutOnly(GamutOnly)
{
    if (XYZToRGB.RowNo() != 3 || XYZToRGB.ColNo() != 3)
        throw math::matrix_error("ChromaticityConverter: the conversion matrix is not 3 x 3");
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            FM[3 * i + k] = XYZToRGB(std::size_t(i), std::size_t(k));
}

void ChromaticityConverter::Convert(double x, double y, int& Red, int& Green, int& Blue) const
{
    const double t = DisplayEncoding::ReciprocalOfY(y);
    double r, g, b;
    Linear(x, y, t, r, g, b);
    DisplayEncoding::Encode(r, g, b, FGamutOnly, FTable, Red, Green, Blue);
}

bool ChromaticityConverter::InGamut(double x, double y) const noexcept
{
    if (!(y > 0.0))
        return false;
    const double t = 1.0 / y;
    if (!std::isfinite(t))
        return false;
    double r, g, b;
    Linear(x, y, t, r, g, b);
    return !DisplayEncoding::Negative(r) && !DisplayEncoding::Negative(g) && !DisplayEncoding::Negative(b);
}

bool ChromaticityConverter::Converts(const mat_double& XYZToRGB, double Exponent) const noexcept
{
    if (XYZToRGB.RowNo() != 3 || XYZToRGB.ColNo() != 3 ||
        std::bit_cast<std::uint64_t>(Exponent) != std::bit_cast<std::uint64_t>(this->Exponent()))
        return false;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            if (std::bit_cast<std::uint64_t>(XYZToRGB(std::size_t(i), std::size_t(k))) !=
                std::bit_cast<std::uint64_t>(FM[3 * i + k]))
                return false;
    return true;
}
