// The sRGB transfer function of IEC 61966-2-1:1999 as an 8-bit encoder, a
// drop-in for DisplayEncoding::BucketedGammaTable where the display encodes
// as sRGB does rather than by a pure power.
//
//   V(c) = 12.92 c                     for c <= 0.0031308
//   V(c) = 1.055 c^(1 / 2.4) - 0.055   otherwise
//   Encode(c) = trunc(255 V(c) + 0.5)  (the nearest byte, halves upward)
//
// Like GammaTable, Encode is non-decreasing, so it is fixed by its 255
// thresholds T[k], the smallest c with Encode(c) >= k; they are found once
// with the formula itself, so the table gives the formula's bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace DisplayEncoding {

class SRGBTable {
public:
    SRGBTable();

    // The byte of c: 0 for c <= 0 (and NaN), 255 for c >= 1.
    int Encode(double c) const noexcept
    {
        if (!(c > 0.0))
            return 0;
        if (c >= 1.0)
            return 255;
        int k = FStart[static_cast<std::size_t>(c * Buckets)];
        while (k < 255 && FThreshold[std::size_t(k)] <= c)
            ++k;
        return k;
    }

    // T[k] for k = 1..255.
    double Threshold(int k) const noexcept { return FThreshold[std::size_t(k - 1)]; }

    // V(c) for 0 <= c <= 1.
    static double Encoded(double c) noexcept;

    // The linear c of an encoded V in 0..1, by the published inverse:
    // V / 12.92 up to V = 0.04045, else ((V + 0.055) / 1.055)^2.4.
    static double Decoded(double V) noexcept;

    // The reference: the byte computed from the formula, with the same
    // handling of c outside (0, 1) as Encode.
    static int EncodeWithFormula(double c) noexcept;

private:
    // c * Buckets is exact (a power of two), so a bucket's start is exact.
    static constexpr int Buckets = 4096;
    std::array<double, 255> FThreshold;                    // FThreshold[k - 1] = T[k]
    std::array<std::uint8_t, Buckets + 1> FStart;          // the byte of each bucket's start
};

} // namespace DisplayEncoding
