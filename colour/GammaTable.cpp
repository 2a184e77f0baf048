#include "colour/GammaTable.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

int GammaTable::EncodeWithPower(double c, double Exponent) noexcept
{
    return static_cast<int>(std::pow(c, Exponent) * 255.0 + 0.5);
}

namespace {

// Non-negative doubles are ordered like their bit patterns.
std::uint64_t Bits(double c)
{
    return std::bit_cast<std::uint64_t>(c);
}

double FromBits(std::uint64_t b)
{
    return std::bit_cast<double>(b);
}

} // namespace

GammaTable::GammaTable(double Exponent) : FExponent(Exponent)
{
    const std::uint64_t One = Bits(1.0);
    for (int k = 1; k <= 255; ++k) {
        // Search [Low, High] in bit space for the first c with Encode(c) >= k,
        // starting from the analytic guess ((k - 0.5) / 255)^(1 / g) and
        // widening the bracket around it until it holds the answer.
        double Guess = std::pow((k - 0.5) / 255.0, 1.0 / Exponent);
        if (!(Guess >= 0.0))
            Guess = 0.0;
        if (Guess > 1.0)
            Guess = 1.0;
        std::uint64_t High = Bits(Guess);
        std::uint64_t Low = High;
        for (std::uint64_t Width = 4; EncodeWithPower(FromBits(High), Exponent) < k; Width *= 2) {
            Low = High;
            High = (One - High > Width) ? High + Width : One;
        }
        for (std::uint64_t Width = 4; Low > 0 && EncodeWithPower(FromBits(Low), Exponent) >= k; Width *= 2) {
            High = Low;
            Low = Low > Width ? Low - Width : 0;
        }
        // Now Encode(High) >= k, and Encode(Low) < k unless Low is 0.
        if (EncodeWithPower(FromBits(Low), Exponent) >= k) {
            FThreshold[k - 1] = FromBits(Low);
            continue;
        }
        while (High - Low > 1) {
            const std::uint64_t Middle = Low + (High - Low) / 2;
            if (EncodeWithPower(FromBits(Middle), Exponent) >= k)
                High = Middle;
            else
                Low = Middle;
        }
        FThreshold[k - 1] = FromBits(High);
    }
    FThreshold[255] = std::numeric_limits<double>::infinity();
}
