// The conversion of ChromaticityToRGB as an object: the matrix and the gamma
// table are its own, so any number of threads may convert at once, each with
// the same or its own converter, and the bytes are those of ChromaticityToRGB.
#pragma once

#include "base/SysUtils.h"
#include "colour/GammaTable.h"
#include "colour/TransferFunctions.h"
#include "matrix/Matrix.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace DisplayEncoding {

inline bool Negative(double c)
{
    return !(c >= 0.0);  // NaN counts as negative
}

// How far below 0 a linear component may lie, as a share of the colour's
// largest component, for the colour still to count as inside the display's
// gamut: the precision of the ICC profile a photograph is tagged with. A
// matrix/TRC profile stores its colorants' XYZ as s15Fixed16Number, to the
// nearest 1/65536, each entry off by up to 2^-17 (7.6e-6). A pixel with a
// channel at 0, which lies on a side of the profile's triangle (a primary:
// one colorant; a secondary: two added), then lies off that side of its
// display's exact triangle by up to 2 x 2^-17 in each of X, Y and Z, and the
// display's XYZ-to-RGB matrix (after the decoding's adaptation from the
// profile's D50 to D65) makes that up to its largest absolute row sum times
// as much in a component: 5.8 for SMPTE-C, the catalogue's largest (sRGB's
// 5.2), so up to 8.8e-5 of the largest component, which is 1. Measured
// through DeviceColour, the pure primaries, secondaries and white of
// photographs tagged with Little CMS's profiles of the catalogue's D65
// displays (cmsCreate_sRGBProfile and cmsCreateRGBProfile, version 2 and
// 4, 8 and 16 bits) have a component at most 2.9e-5 below 0 (SMPTE-C's
// cyan; sRGB's worst, yellow, 1.5e-5). 1e-4 covers the bound, three times
// the worst measured; a chromaticity it admits lies within about 1e-4 of a
// side in x and y (inputs/ImageCounts.cpp, AdmittedBeyond), a tenth of the
// last digit of primaries given to three decimals, and a colour 1e-3 outside
// is outside. Rounding in double alone leaves 3e-14 at most. (A profile of
// a display whose white is not D65, EBU's, DCI-P3's or NTSC's, puts its
// primaries where the decoding's adaptation of that white to D65 takes
// them, 2e-3 and more off the display's own triangle: a change of colour,
// not of precision, which this does not cover.)
inline constexpr double GamutTolerance = 1e-4;

// The one test of a linear colour inside the display's gamut, at any positive
// scale: no component below -GamutTolerance times the largest. NaN is
// outside. Without branches, so that a loop of tests vectorises.
inline bool Shows(double r, double g, double b) noexcept
{
    double m = g > b ? g : b;
    m = r > m ? r : m;
    const double Floor = -GamutTolerance * m;
    return (int(r >= Floor) & int(g >= Floor) & int(b >= Floor)) != 0;
}

// The colour scaled so that its largest component is 1, as the fill scales it.
inline void ScaleToLargest(double& r, double& g, double& b) noexcept
{
    double m = g > b ? g : b;
    if (r > m)
        m = r;
    r /= m;
    g /= m;
    b /= m;
}

// The linear colour of XYZ = (X, 1, Z) through the 3 x 3 XYZ-to-RGB matrix M
// (row by row): the matrix kit's product, each sum from 0 with its terms in
// column order.
inline void LinearXZ(const double* M, double X, double Z, double& r, double& g, double& b) noexcept
{
    r = 0.0;
    r += M[0] * X;
    r += M[1] * 1.0;
    r += M[2] * Z;
    g = 0.0;
    g += M[3] * X;
    g += M[4] * 1.0;
    g += M[5] * Z;
    b = 0.0;
    b += M[6] * X;
    b += M[7] * 1.0;
    b += M[8] * Z;
}

// The one gamut test of a chromaticity: whether the display of XYZ-to-RGB
// matrix M (row by row) shows (x, y), computed in double in xy whatever the
// diagram's plane: Shows of its linear colour at luminance y, M (x, y,
// 1 - x - y), which has no division to round or overflow. The gamut is the
// primaries' triangle, closed (its sides, primaries and the white inside).
// False where y <= 0, and for NaN. Without branches.
inline bool InGamut(const double* M, double x, double y) noexcept
{
    const double z = 1.0 - x - y;
    const double r = M[0] * x + M[1] * y + M[2] * z;
    const double g = M[3] * x + M[4] * y + M[5] * z;
    const double b = M[6] * x + M[7] * y + M[8] * z;
    return (int(y > 0.0) & int(Shows(r, g, b))) != 0;
}

// The matrix as InGamut and LinearXZ take it, row by row. Throws
// math::matrix_error for a matrix that is not 3 x 3 (an unbuilt one).
std::array<double, 9> MatrixEntries(const mat_double& XYZToRGB);

// t = 1 / y, the reciprocal every conversion starts from: EZeroDivide for
// y = 0, EOverflow when it is too large for a double.
double ReciprocalOfY(double y);

// The steps after the matrix, shared by ChromaticityToRGB and the converter:
// the linear colour scaled so that its largest component is 1; with GamutOnly
// any negative component gives 0, 0, 0; otherwise negative components become
// 0 and each is encoded through the table.
//
// GamutOnly's test is the sign of each component, without InGamut's
// tolerance, which is there for the photographs' profiles: Redraw Diagram's
// grid converts through here, and it holds three points that lie exactly on
// the EBU triangle's sides, (0.64, 0.33), (0.395, 0.195) and (0.465, 0.465),
// which rounding leaves a component of -1e-17 or so and this test leaves
// out; with the tolerance the grid would have 4541 points instead of the
// 4538 the window has always drawn, and the fill's pixels along the sides
// would change. So a chromaticity on a side, or outside it by less than
// GamutTolerance, may come out black under GamutOnly while InGamut counts
// it inside.
template <class TEncoding>
inline void Encode(double r, double g, double b, bool GamutOnly, const TEncoding& Table, int& Red, int& Green,
                   int& Blue) noexcept
{
    ScaleToLargest(r, g, b);

    if (GamutOnly && (Negative(r) || Negative(g) || Negative(b))) {
        Red = Green = Blue = 0;
        return;
    }
    if (Negative(r))
        r = 0.0;
    if (Negative(g))
        g = 0.0;
    if (Negative(b))
        b = 0.0;

    Red = Table.Encode(r);
    Green = Table.Encode(g);
    Blue = Table.Encode(b);
}

// A colour the display cannot show, moved toward the display's white until it
// can, for drawing such colours by their nearest showable chromaticity on the
// line to white: with m the smallest component, a colour with m < 0 becomes
// (r - m, g - m, b - m), which has m's component exactly 0; then any colour is
// scaled so that its largest component is 1 (Encode then leaves it as it is).
//
// Why that is the move along the straight xy line to white: the display's
// white at the colour's luminance Y is Y (1, 1, 1). Every mix
// (1 - t) (r, g, b) + t Y (1, 1, 1), 0 <= t <= 1, has luminance Y, so the
// mixes form a straight segment in XYZ within the plane of constant Y, and
// x = X / (X + Y + Z), y = Y / (X + Y + Z) project a straight segment onto a
// straight segment: from the colour's chromaticity to the white's. Each
// component moves linearly toward Y > 0; the most negative, m, becomes 0
// last, at t with (1 - t) m + t Y = 0, where the mix is (1 - t) (r - m, g - m,
// b - m). The factor 1 - t (and with it Y) goes in the final scaling.
//
// For the colour of a chromaticity with y > 0 at positive luminance, as the
// converter's matrix gives it; black gives NaN, which Encode draws as 0.
inline void Desaturate(double& r, double& g, double& b) noexcept
{
    double m = g < b ? g : b;
    if (r < m)
        m = r;
    if (m < 0.0) {
        r -= m;
        g -= m;
        b -= m;
    }
    ScaleToLargest(r, g, b);
}

// GammaTable's encoding found faster: the count of thresholds up to the
// start of c's bucket (one of Buckets equal parts of [0, 1), or 1 itself),
// then the few thresholds inside the bucket. c * Buckets is exact (a power of two), so
// the bucket is exact and the count is the table's.
class BucketedGammaTable {
public:
    explicit BucketedGammaTable(double Exponent);

    const GammaTable& Table() const noexcept { return FTable; }

    int Encode(double c) const noexcept
    {
        if (!(c >= 0.0 && c <= 1.0))
            return FTable.Encode(c);
        const int Bucket = static_cast<int>(c * Buckets);
        int k = FStart[std::size_t(Bucket)];
        while (k < 255 && FTable.Threshold(k + 1) <= c)
            ++k;
        return k;
    }

private:
    static constexpr int Buckets = 16384;
    GammaTable FTable;
    std::array<std::uint8_t, Buckets + 1> FStart;  // Encode(bucket's start); the last for c = 1
};

} // namespace DisplayEncoding

// What a chromaticity the display cannot show (a negative linear component)
// is drawn as. Clip: negative components set to 0 (the window's rule, the
// default); GamutOnly: black; Desaturate: moved along the xy line toward the
// display's white onto the gamut's boundary (DisplayEncoding::Desaturate).
enum class FillRule { Clip, GamutOnly, Desaturate };

// How a linear component in [0, 1] becomes a byte: Gamma, the power of the
// converter's exponent (GammaTable); SRGB, the IEC 61966-2-1:1999 curve
// (DisplayEncoding::SRGBTable), which ignores the exponent.
enum class EncodingKind { Gamma, SRGB };

// The command line's names: "clip", "gamut-only", "desaturate" and "gamma",
// "srgb", matched without regard to case (base/Names.h); nullopt for any
// other text. The lists are in the order of the enumerations.
std::optional<FillRule> FillRuleByName(std::string_view Name) noexcept;
std::span<const std::string_view> FillRuleNames() noexcept;
std::string_view FillRuleName(FillRule Rule) noexcept;
std::optional<EncodingKind> EncodingByName(std::string_view Name) noexcept;
std::span<const std::string_view> EncodingNames() noexcept;
std::string_view EncodingName(EncodingKind Encoding) noexcept;

// The one conversion from chromaticity to display colour, for every fill
// rule and encoding: the linear colour of (x, y) at luminance 1, the rule,
// the scaling of the largest component to 1 and the encoding of each.
class ChromaticityConverter {
public:
    // Copies the 3 x 3 XYZ-to-RGB matrix and makes the table for Exponent
    // (the InverseGamma of ChromaticityToRGB). Throws EInvalidOp for a negative
    // or NaN exponent, as ChromaticityToRGB does, and math::matrix_error for a
    // matrix that is not 3 x 3 (an unbuilt one).
    ChromaticityConverter(const mat_double& XYZToRGB, double Exponent, bool GamutOnly);

    // Any rule and encoding; (Clip or GamutOnly, Gamma, e) gives the bytes of
    // the constructor above with (e, Rule == GamutOnly). The exponent is
    // checked (EInvalidOp) and kept for either encoding; only Gamma uses it.
    ChromaticityConverter(const mat_double& XYZToRGB, FillRule Rule, EncodingKind Encoding, double Exponent);

    // The colour ChromaticityToRGB gives for (x, y), with the same errors:
    // EZeroDivide for y = 0, EOverflow when 1 / y is too large for a double.
    void Convert(double x, double y, int& Red, int& Green, int& Blue) const;

    // For a whole row of one y: t = 1 / y must be finite (y != 0). The colour
    // of (x, y) as 0xFFRRGGBB, or 0 for black (the colour that is not drawn).
    // The same from the colour's X and Z at luminance 1 (X = x / y,
    // Z = (1 - x - y) / y), for a caller that has them without x and y.
    std::uint32_t ArgbOfXZ(double X, double Z) const noexcept
    {
        double r, g, b;
        LinearXZ(X, Z, r, g, b);
        int Red, Green, Blue;
        Encode(r, g, b, Red, Green, Blue);
        const std::uint32_t Rgb = std::uint32_t(Red) << 16 | std::uint32_t(Green) << 8 | std::uint32_t(Blue);
        return Rgb == 0 ? 0u : 0xFF000000u | Rgb;
    }

    std::uint32_t Argb(double x, double y, double t) const noexcept
    {
        double r, g, b;
        Linear(x, y, t, r, g, b);
        int Red, Green, Blue;
        Encode(r, g, b, Red, Green, Blue);
        const std::uint32_t Rgb = std::uint32_t(Red) << 16 | std::uint32_t(Green) << 8 | std::uint32_t(Blue);
        return Rgb == 0 ? 0u : 0xFF000000u | Rgb;
    }

    // Argb of every x in [Begin, End) at one y (t = 1 / y finite), stored to
    // Out[i] for the i-th x wherever it is not 0 (black is not drawn): a span
    // of the fine fill, with the rule and encoding chosen once per span.
    void ArgbSpan(const double* Begin, const double* End, double y, double t, std::uint32_t* Out) const noexcept
    {
        if (FPlainGamma)
            Span<true>(Begin, End, y, t, Out);
        else
            Span<false>(Begin, End, y, t, Out);
    }

    // Whether the display shows (x, y): the one gamut test,
    // DisplayEncoding::InGamut (which differs from GamutOnly's on the sides
    // and within its tolerance outside them, see DisplayEncoding::Encode).
    // False where y <= 0.
    bool InGamut(double x, double y) const noexcept { return DisplayEncoding::InGamut(FM.data(), x, y); }

    // Whether this converter was made from this matrix and exponent.
    bool Converts(const mat_double& XYZToRGB, double Exponent) const noexcept;

    double Exponent() const noexcept { return FTable.Table().Exponent(); }
    bool GamutOnly() const noexcept { return FGamutOnly; }
    FillRule Rule() const noexcept { return FRule; }
    EncodingKind Encoding() const noexcept { return FEncoding; }

private:
    // The rule and encoding of a linear colour. Clip and GamutOnly under
    // Gamma, the fill's usual case, take the first branch, which never
    // changes for a converter (a load, a test and a predicted branch per
    // pixel; ArgbSpan takes it once per span).
    void Encode(double r, double g, double b, int& Red, int& Green, int& Blue) const noexcept
    {
        if (FPlainGamma) [[likely]] {
            DisplayEncoding::Encode(r, g, b, FGamutOnly, FTable, Red, Green, Blue);
            return;
        }
        if (FRule == FillRule::Desaturate)
            DisplayEncoding::Desaturate(r, g, b);
        if (FEncoding == EncodingKind::SRGB)
            DisplayEncoding::Encode(r, g, b, FGamutOnly, *FSRGB, Red, Green, Blue);
        else
            DisplayEncoding::Encode(r, g, b, FGamutOnly, FTable, Red, Green, Blue);
    }

    template <bool PlainGamma>
    void Span(const double* Begin, const double* End, double y, double t, std::uint32_t* Out) const noexcept
    {
        for (const double* x = Begin; x != End; ++x, ++Out) {
            double r, g, b;
            Linear(*x, y, t, r, g, b);
            int Red, Green, Blue;
            if constexpr (PlainGamma)
                DisplayEncoding::Encode(r, g, b, FGamutOnly, FTable, Red, Green, Blue);
            else
                Encode(r, g, b, Red, Green, Blue);
            const std::uint32_t Rgb = std::uint32_t(Red) << 16 | std::uint32_t(Green) << 8 | std::uint32_t(Blue);
            if (Rgb != 0)
                *Out = 0xFF000000u | Rgb;
        }
    }

    // The linear colour of (x, y) at luminance 1, t = 1 / y: the matrix kit's
    // product, each sum from 0 with its terms in column order.
    void Linear(double x, double y, double t, double& r, double& g, double& b) const noexcept
    {
        LinearXZ(x * t, (1.0 - x - y) * t, r, g, b);
    }

    // The linear colour of XYZ = (X, 1, Z).
    void LinearXZ(double X, double Z, double& r, double& g, double& b) const noexcept
    {
        DisplayEncoding::LinearXZ(FM.data(), X, Z, r, g, b);
    }

    std::array<double, 9> FM;
    DisplayEncoding::BucketedGammaTable FTable;
    const DisplayEncoding::SRGBTable* FSRGB;  // the one shared table under SRGB, else null
    FillRule FRule;
    EncodingKind FEncoding;
    bool FGamutOnly;   // FRule == GamutOnly
    bool FPlainGamma;  // FRule != Desaturate and FEncoding == Gamma
};
