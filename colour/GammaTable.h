// The 8-bit encoding of a linear component c in [0, 1] under an exponent g > 0,
//
//     Encode(c) = trunc(c^g * 255 + 0.5),
//
// without calling pow per component. Encode is non-decreasing in c, so it is
// fixed by the 255 thresholds T[k] = the smallest double c with Encode(c) >= k:
// Encode(c) is the number of thresholds <= c. The thresholds are found once per
// exponent with pow itself, so the table gives the same bytes as the power.
#pragma once

#include <array>

class GammaTable {
public:
    explicit GammaTable(double Exponent);

    double Exponent() const noexcept { return FExponent; }

    // For 0 <= c <= 1 (other values are clamped into that range).
    int Encode(double c) const noexcept
    {
        // Branch-free binary search over the 255 thresholds (padded to 256).
        int k = 0;
        for (int Step = 128; Step > 0; Step >>= 1)
            k += (FThreshold[k + Step - 1] <= c) ? Step : 0;
        return k;
    }

    // T[k] for k = 1..255: the smallest c with Encode(c) >= k.
    double Threshold(int k) const noexcept { return FThreshold[k - 1]; }

    // The reference: the power itself.
    static int EncodeWithPower(double c, double Exponent) noexcept;

private:
    double FExponent;
    std::array<double, 256> FThreshold;  // FThreshold[k - 1] = T[k]; the last is +inf
};
