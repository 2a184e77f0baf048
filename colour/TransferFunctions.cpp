#include "colour/TransferFunctions.h"

#include <bit>
#include <cmath>

namespace DisplayEncoding {

namespace {

// IEC 61966-2-1:1999: the end of the linear segment, its slope, and the
// power segment's exponent, scale and offset.
constexpr double LinearLimit = 0.0031308;
constexpr double Slope = 12.92;
constexpr double Exponent = 1.0 / 2.4;
constexpr double Scale = 1.055;
constexpr double Offset = 0.055;
// The inverse's end of the linear segment (IEC 61966-2-1:1999).
constexpr double EncodedLinearLimit = 0.04045;

// Non-negative doubles are ordered like their bit patterns.
std::uint64_t Bits(double c)
{
    return std::bit_cast<std::uint64_t>(c);
}

double FromBits(std::uint64_t b)
{
    return std::bit_cast<double>(b);
}

// The smallest c in (0, 1] with EncodeWithFormula(c) >= k, for k = 1..255:
// a bracket [Low, High] in bit space grown around the guess until it holds
// the answer, then halved down to adjacent doubles.
double SmallestReaching(int k)
{
    const auto Reaches = [k](std::uint64_t b) { return SRGBTable::EncodeWithFormula(FromBits(b)) >= k; };
    const std::uint64_t One = Bits(1.0);
    std::uint64_t High = Bits(std::fmin(1.0, std::fmax(0.0, SRGBTable::Decoded((k - 0.5) / 255.0))));
    std::uint64_t Low = High;
    for (std::uint64_t Width = 4; !Reaches(High); Width *= 2) {
        Low = High;
        High = One - High > Width ? High + Width : One;
    }
    for (std::uint64_t Width = 4; Low > 0 && Reaches(Low); Width *= 2) {
        High = Low;
        Low = Low > Width ? Low - Width : 0;
    }
    // Now High reaches k and Low does not (the byte of 0 is 0).
    while (High - Low > 1) {
        const std::uint64_t Middle = Low + (High - Low) / 2;
        if (Reaches(Middle))
            High = Middle;
        else
            Low = Middle;
    }
    return FromBits(High);
}

} // namespace

double SRGBTable::Encoded(double c) noexcept
{
    return c <= LinearLimit ? Slope * c : Scale * std::pow(c, Exponent) - Offset;
}

double SRGBTable::Decoded(double V) noexcept
{
    return V <= EncodedLinearLimit ? V / Slope : std::pow((V + Offset) / Scale, 2.4);
}

int SRGBTable::EncodeWithFormula(double c) noexcept
{
    if (!(c > 0.0))
        return 0;
    if (c >= 1.0)
        return 255;
    return static_cast<int>(255.0 * Encoded(c) + 0.5);
}

SRGBTable::SRGBTable()
{
    for (int k = 1; k <= 255; ++k)
        FThreshold[std::size_t(k - 1)] = SmallestReaching(k);
    int k = 0;
    for (int i = 0; i <= Buckets; ++i) {
        const double c = double(i) / Buckets;
        while (k < 255 && FThreshold[std::size_t(k)] <= c)
            ++k;
        FStart[std::size_t(i)] = static_cast<std::uint8_t>(k);
    }
}

} // namespace DisplayEncoding
