/*
 * Sets up the conversion from chromaticity to display bytes: it checks and copies the matrix and
 * exponent, builds the tables and maps the names of rules and encodings to their enumerators.
 * Construction does all the work that can fail on a bad matrix or exponent, so the per-pixel
 * methods in the header only read finished members. Convert adds the check of y that those inline
 * methods leave to their caller, then takes the same Linear and Encode steps.
 */
#include "colour/ChromaticityConverter.h"

#include "base/Names.h"

#include "base/SysUtils.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// Called from the initializer list, so a bad exponent throws before the gamma table is computed
// from it. Zero passes.
double CheckedExponent(double Exponent)
{
    if (DisplayEncoding::Negative(Exponent))
        throw EInvalidOp();
    return Exponent;
}

// The sRGB table depends on nothing, so every converter shares one.
const DisplayEncoding::SRGBTable& SharedSRGBTable()
{
    // Built at the first call, which the language makes safe from several threads, so a run that
    // uses gamma alone never computes it.
    static const DisplayEncoding::SRGBTable Table;
    return Table;
}

constexpr std::string_view RuleNames[] = {"clip", "gamut-only", "desaturate"};      // in the order of FillRule
constexpr std::string_view EncodingKindNames[] = {"gamma", "srgb"};                 // in the order of EncodingKind

} // namespace

std::optional<FillRule> FillRuleByName(std::string_view Name) noexcept
{
    const auto i = NameIndex(RuleNames, Name);
    return i ? std::optional(static_cast<FillRule>(*i)) : std::nullopt;
}

std::span<const std::string_view> FillRuleNames() noexcept
{
    return RuleNames;
}

std::string_view FillRuleName(FillRule Rule) noexcept
{
    // The index is not checked: Rule must be one of the enumerators, and a new one needs its name
    // at the same place in RuleNames.
    return RuleNames[static_cast<std::size_t>(Rule)];
}

std::optional<EncodingKind> EncodingByName(std::string_view Name) noexcept
{
    const auto i = NameIndex(EncodingKindNames, Name);
    return i ? std::optional(static_cast<EncodingKind>(*i)) : std::nullopt;
}

std::span<const std::string_view> EncodingNames() noexcept
{
    return EncodingKindNames;
}

std::string_view EncodingName(EncodingKind Encoding) noexcept
{
    return EncodingKindNames[static_cast<std::size_t>(Encoding)];
}

namespace DisplayEncoding {

double ReciprocalOfY(double y)
{
    if (y == 0.0)
        throw EZeroDivide();
    const double t = 1.0 / y;
    // A tiny y overflows without being 0: 1e-309 would give 1e309, past the largest double.
    if (std::isinf(t))
        throw EOverflow();
    return t;
}

std::array<double, 9> MatrixEntries(const mat_double& XYZToRGB)
{
    if (XYZToRGB.RowNo() != 3 || XYZToRGB.ColNo() != 3)
        throw math::matrix_error("ChromaticityConverter: the conversion matrix is not 3 x 3");
    std::array<double, 9> M{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t k = 0; k < 3; ++k)
            M[3 * i + k] = XYZToRGB(i, k);
    return M;
}

BucketedGammaTable::BucketedGammaTable(double Exponent) : FTable(Exponent)
{
    // The loop includes i = Buckets, the entry Encode reads for c = 1, where c * Buckets is 16384
    // itself.
    for (int i = 0; i <= Buckets; ++i)
        FStart[std::size_t(i)] = static_cast<std::uint8_t>(FTable.Encode(double(i) / Buckets));
}

} // namespace DisplayEncoding

ChromaticityConverter::ChromaticityConverter(const mat_double& XYZToRGB, double Exponent, bool GamutOnly)
    : ChromaticityConverter(XYZToRGB, GamutOnly ? FillRule::GamutOnly : FillRule::Clip, EncodingKind::Gamma, Exponent)
{
}

ChromaticityConverter::ChromaticityConverter(const mat_double& XYZToRGB, FillRule Rule, EncodingKind Encoding,
                                             double Exponent)
    : FM(DisplayEncoding::MatrixEntries(XYZToRGB)), FTable(CheckedExponent(Exponent)), FSRGB(Encoding == EncodingKind::SRGB ? &SharedSRGBTable() : nullptr), FRule(Rule), FEncoding(Encoding),
      FGamutOnly(Rule == FillRule::GamutOnly),
      FPlainGamma(Rule != FillRule::Desaturate && Encoding == EncodingKind::Gamma)
{
}

void ChromaticityConverter::Convert(double x, double y, int& Red, int& Green, int& Blue) const
{
    const double t = DisplayEncoding::ReciprocalOfY(y);
    double r, g, b;
    Linear(x, y, t, r, g, b);
    Encode(r, g, b, Red, Green, Blue);
}

bool ChromaticityConverter::Converts(const mat_double& XYZToRGB, double Exponent) const noexcept
{
    // Bits are compared, not values, so 0.0 and -0.0 differ and a NaN entry matches its own copy.
    // Rule and encoding are not compared.
    if (XYZToRGB.RowNo() != 3 || XYZToRGB.ColNo() != 3 ||
        std::bit_cast<std::uint64_t>(Exponent) != std::bit_cast<std::uint64_t>(this->Exponent()))
        return false;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            if (std::bit_cast<std::uint64_t>(XYZToRGB(std::size_t(i), std::size_t(k))) !=
                std::bit_cast<std::uint64_t>(FM[std::size_t(3 * i + k)]))
                return false;
    return true;
}
