// Every fill rule and encoding of ChromaticityConverter against the direct
// formula: the matrix product, the rule, the power or the sRGB curve, and the
// rounding to a byte; and the new constructor's Clip and GamutOnly against
// the old constructor's bytes.
#include "colour/ChromaticityConverter.h"

#include "base/SysUtils.h"
#include "colour/ColorMatchingFunctions.h"
#include "colour/Displays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Colour = std::array<int, 3>;

// A grid over and well beyond the spectral locus (x + y > 1 and x < 0
// included), the spectral colours every 5 nm and a few far points: most of
// it lies outside every display's gamut.
const std::vector<Chromaticity>& Chromaticities()
{
    // Built once, on first use, and shared by the tests below: 61 * 55 grid points, 95 spectral
    // colours and 4 single points, 3454 in all.
    static const std::vector<Chromaticity> Points = [] {
        std::vector<Chromaticity> p;
        // Integer counters keep step errors from accumulating. x runs from -0.2 to 1.0 and y from
        // 0.005 to 1.085; y must never be 0, because Convert throws EZeroDivide there.
        for (int i = 0; i <= 60; ++i)
            for (int j = 0; j < 55; ++j)
                p.push_back({-0.2 + 0.02 * i, 0.005 + 0.02 * j});
        for (TWavelength w = 360; w <= 830; w += 5) {
            Chromaticity c;
            SpectralChromaticity(2, w, c.x, c.y);
            p.push_back(c);
        }
        // The last point is the D65 white, where an sRGB or BT.2020 display has all three channels
        // near full drive.
        for (const Chromaticity c : {Chromaticity{-3.0, 0.05}, {4.0, 0.1}, {0.2, 3.0}, {0.3127, 0.3290}})
            p.push_back(c);
        return p;
    }();
    return Points;
}

// The IEC 61966-2-1:1999 encoding of a linear component and its byte.
int SRGBByte(double c)
{
    // Written as a negated comparison so that NaN also gives 0; c <= 0.0 would let it through to
    // the cast.
    if (!(c > 0.0))
        return 0;
    if (c >= 1.0)
        return 255;
    // Linear below the threshold, a power curve above it. For c = 0.002, V is 0.02584 and the byte
    // 7; for c = 0.5, V is about 0.7354 and the byte 188.
    const double V = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return static_cast<int>(255.0 * V + 0.5);
}

// Expects c from 0 to 1. Adding 0.5 before the truncating cast rounds to nearest: 0.5 with
// exponent 1 gives 127.5 + 0.5, so 128. With exponent 0 even c = 0 gives 255, because pow(0, 0) is
// 1.
int GammaByte(double c, double Exponent)
{
    return static_cast<int>(std::pow(c, Exponent) * 255.0 + 0.5);
}

// The expected colour, step by step from the definitions.
Colour Expected(const mat_double& XYZToRGB, Chromaticity c, FillRule Rule, EncodingKind Encoding, double Exponent)
{
    // Scales the chromaticity to luminance Y = 1. The white (0.3127, 0.3290) becomes X = 0.9505, Y
    // = 1, Z = 1.0891.
    const double t = 1.0 / c.y;
    mat_double XYZ;
    XYZ.SetSize(3, 1);
    XYZ(0, 0) = c.x * t;
    XYZ(1, 0) = 1.0;
    XYZ(2, 0) = (1.0 - c.x - c.y) * t;
    const mat_double RGB = XYZToRGB * XYZ;
    std::array<double, 3> v{RGB(0, 0), RGB(1, 0), RGB(2, 0)};

    const double Smallest = *std::min_element(v.begin(), v.end());
    if (Rule == FillRule::GamutOnly && Smallest < 0.0)
        return {0, 0, 0};
    // Lifts the three components equally until the lowest is 0. With exponent 1, (-0.2, 0.5, 1.0)
    // becomes (0, 0.7, 1.2) and then bytes 0, 149, 255, whereas Clip gives 0, 128, 255.
    if (Rule == FillRule::Desaturate && Smallest < 0.0)
        for (double& Component : v)
            Component -= Smallest;
    // Must follow the shift above: taken earlier, it would be too small and the brightest
    // component would scale past 1.
    const double Largest = *std::max_element(v.begin(), v.end());
    Colour Bytes;
    for (std::size_t i = 0; i < 3; ++i) {
        // This clamp is the whole of the Clip rule; after the other two rules no negative
        // component is left for it to cut.
        const double Scaled = std::max(v[i] / Largest, 0.0);
        Bytes[i] = Encoding == EncodingKind::SRGB ? SRGBByte(Scaled) : GammaByte(Scaled, Exponent);
    }
    return Bytes;
}

// Packs opaque ARGB, except that black becomes 0, fully transparent: {255, 128, 0} gives
// 0xFFFF8000 and {0, 0, 0} gives 0.
std::uint32_t ArgbOf(const Colour& c)
{
    const std::uint32_t Rgb = std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]);
    return Rgb == 0 ? 0u : 0xFF000000u | Rgb;
}

struct RuleCase {
    FillRule Rule;
    EncodingKind Encoding;
    double Exponent;  // the gamma's; SRGB ignores it
};

// The SRGB cases use exponents 1.0 and 2.2 although Expected ignores them there, so a converter
// that applied the exponent under SRGB would fail.
const RuleCase RuleCases[] = {
    {FillRule::Clip, EncodingKind::Gamma, 1.0},
    {FillRule::Clip, EncodingKind::Gamma, 1.0 / 2.2},
    {FillRule::Clip, EncodingKind::Gamma, 0.0},  // every component encodes to 255
    {FillRule::GamutOnly, EncodingKind::Gamma, 1.0 / 2.2},
    {FillRule::Desaturate, EncodingKind::Gamma, 1.0},
    {FillRule::Desaturate, EncodingKind::Gamma, 1.0 / 2.2},
    {FillRule::Clip, EncodingKind::SRGB, 1.0},
    {FillRule::GamutOnly, EncodingKind::SRGB, 1.0},
    {FillRule::Desaturate, EncodingKind::SRGB, 2.2},
};

// Runs three displays against the nine rule cases, 27 combinations.
class ConverterRules : public testing::TestWithParam<std::tuple<const char*, RuleCase>> {};

TEST_P(ConverterRules, EveryChromaticityGivesTheFormulasBytes)
{
    const auto& [Display, Case] = GetParam();
    const mat_double XYZToRGB = ConversionMatrixFor(*DisplayByName(Display));
    const ChromaticityConverter Converter(XYZToRGB, Case.Rule, Case.Encoding, Case.Exponent);
    EXPECT_EQ(Case.Rule, Converter.Rule());
    EXPECT_EQ(Case.Encoding, Converter.Encoding());
    EXPECT_EQ(Case.Rule == FillRule::GamutOnly, Converter.GamutOnly());

    int OutOfGamut = 0;
    for (const Chromaticity c : Chromaticities()) {
        const Colour Want = Expected(XYZToRGB, c, Case.Rule, Case.Encoding, Case.Exponent);
        // No byte is -1, so a channel that Convert leaves unwritten shows up as a mismatch.
        Colour Got{-1, -1, -1};
        Converter.Convert(c.x, c.y, Got[0], Got[1], Got[2]);
        ASSERT_EQ(Want, Got) << "(" << c.x << ", " << c.y << ")";
        // The third argument is the caller's precomputed 1 / y, the same factor Expected uses as
        // t.
        ASSERT_EQ(ArgbOf(Want), Converter.Argb(c.x, c.y, 1.0 / c.y)) << "(" << c.x << ", " << c.y << ")";
        OutOfGamut += Converter.InGamut(c.x, c.y) ? 0 : 1;
    }
    EXPECT_GT(OutOfGamut, 1000) << "the grid must exercise the rule";

    // The span form: Argb at every x of a row, black leaving the pixel as it was.
    std::vector<double> Xs;
    for (int i = 0; i <= 60; ++i)
        Xs.push_back(-0.2 + 0.02 * i);
    for (int j = 0; j < 55; ++j) {
        const double y = 0.005 + 0.02 * j;
        // Its alpha is 0x12, while a converted pixel is either 0 or has alpha 0xFF, so a skipped
        // pixel can't be mistaken for a written one.
        constexpr std::uint32_t Untouched = 0x12345678u;
        // One element more than the span, to reveal a write past its end.
        std::vector<std::uint32_t> Out(Xs.size() + 1, Untouched);
        Converter.ArgbSpan(Xs.data(), Xs.data() + Xs.size(), y, 1.0 / y, Out.data());
        for (std::size_t i = 0; i < Xs.size(); ++i) {
            const std::uint32_t Argb = Converter.Argb(Xs[i], y, 1.0 / y);
            ASSERT_EQ(Argb == 0 ? Untouched : Argb, Out[i]) << "(" << Xs[i] << ", " << y << ")";
        }
        ASSERT_EQ(Untouched, Out.back()) << "written past the span";
    }
}

INSTANTIATE_TEST_SUITE_P(
    DisplaysRulesEncodings, ConverterRules,
    testing::Combine(testing::Values("ebu", "srgb", "bt2020"), testing::ValuesIn(RuleCases)), [](const auto& Info) {
        const RuleCase& Case = std::get<1>(Info.param);
        // The index keeps names unique: three cases are all Clip with Gamma and differ only in
        // exponent. The first becomes ebu_clip_gamma_0.
        std::string Name = std::string(std::get<0>(Info.param)) + "_" + std::string(FillRuleName(Case.Rule)) + "_" +
                           std::string(EncodingName(Case.Encoding)) + "_" + std::to_string(Info.index);
        std::replace(Name.begin(), Name.end(), '-', '_');
        return Name;
    });

// Clip and GamutOnly under Gamma are the old constructor's conversion, byte
// for byte, on the program's own EBU matrix.
TEST(ConverterRulesOldConstructor, ClipAndGamutOnlyGiveTheOldBytes)
{
    // Fills the global XYZToRGB used below. Each test that reads it builds it first, so none
    // depends on another having run.
    BuildConversionMatrix();
    for (const double Exponent : {1.0, 1.0 / 2.2, 0.5, 2.0}) {
        for (const bool GamutOnly : {false, true}) {
            // The two constructors take their arguments in different orders: here the exponent
            // comes second and a bool stands in for the rule.
            const ChromaticityConverter Old(XYZToRGB, Exponent, GamutOnly);
            const ChromaticityConverter New(XYZToRGB, GamutOnly ? FillRule::GamutOnly : FillRule::Clip,
                                            EncodingKind::Gamma, Exponent);
            EXPECT_EQ(GamutOnly ? FillRule::GamutOnly : FillRule::Clip, Old.Rule());
            EXPECT_EQ(EncodingKind::Gamma, Old.Encoding());
            // Converts compares matrix and exponent, and must hold for both rules.
            EXPECT_TRUE(New.Converts(XYZToRGB, Exponent));
            for (const Chromaticity c : Chromaticities()) {
                Colour a, b;
                Old.Convert(c.x, c.y, a[0], a[1], a[2]);
                New.Convert(c.x, c.y, b[0], b[1], b[2]);
                ASSERT_EQ(a, b) << "(" << c.x << ", " << c.y << ") exponent " << Exponent;
                ASSERT_EQ(Old.Argb(c.x, c.y, 1.0 / c.y), New.Argb(c.x, c.y, 1.0 / c.y));
            }
        }
    }
}

TEST(ConverterRulesErrors, NewConstructorRaisesTheOldErrors)
{
    BuildConversionMatrix();
    for (const EncodingKind Encoding : {EncodingKind::Gamma, EncodingKind::SRGB}) {
        // A negative or NaN exponent is rejected under SRGB too, even though that encoding makes
        // no use of it.
        EXPECT_THROW(ChromaticityConverter(XYZToRGB, FillRule::Clip, Encoding, -1.0), EInvalidOp);
        EXPECT_THROW(ChromaticityConverter(XYZToRGB, FillRule::Desaturate, Encoding, std::nan("")), EInvalidOp);
        // A default-constructed matrix raises matrix_error, not EInvalidOp, so callers can tell a
        // bad matrix from a bad exponent.
        EXPECT_THROW(ChromaticityConverter(mat_double(), FillRule::GamutOnly, Encoding, 1.0), math::matrix_error);
        for (const FillRule Rule : {FillRule::Clip, FillRule::GamutOnly, FillRule::Desaturate}) {
            const ChromaticityConverter c(XYZToRGB, Rule, Encoding, 1.0);
            int r, g, b;
            EXPECT_THROW(c.Convert(0.3, 0.0, r, g, b), EZeroDivide);
            // 1e-310 is a nonzero subnormal, but its reciprocal, 1e310, exceeds the largest double
            // (about 1.8e308); hence overflow rather than division by zero.
            EXPECT_THROW(c.Convert(0.3, 1e-310, r, g, b), EOverflow);
        }
    }
}

TEST(ConverterRulesNames, EveryNameFindsItsValueAndOthersNothing)
{
    // Comparing whole vectors fixes the order of the names as well as their spelling.
    const std::vector<std::string_view> Rules(FillRuleNames().begin(), FillRuleNames().end());
    EXPECT_EQ((std::vector<std::string_view>{"clip", "gamut-only", "desaturate"}), Rules);
    for (const FillRule Rule : {FillRule::Clip, FillRule::GamutOnly, FillRule::Desaturate})
        EXPECT_EQ(Rule, FillRuleByName(FillRuleName(Rule)));
    const std::vector<std::string_view> Encodings(EncodingNames().begin(), EncodingNames().end());
    EXPECT_EQ((std::vector<std::string_view>{"gamma", "srgb"}), Encodings);
    for (const EncodingKind Encoding : {EncodingKind::Gamma, EncodingKind::SRGB})
        EXPECT_EQ(Encoding, EncodingByName(EncodingName(Encoding)));
    // Names are taken without regard to case, as every name the user types.
    EXPECT_EQ(FillRuleByName("Gamut-Only"), FillRule::GamutOnly);
    EXPECT_EQ(EncodingByName("sRGB"), EncodingKind::SRGB);
    // Near misses: a letter too many or too few, an underscore for the hyphen, stray spaces.
    // Lookup must neither trim nor accept prefixes, and each string is tried against both name
    // sets.
    for (const std::string_view Unknown : {"", "clipp", "gamut_only", "srgb ", "s rgb", "gamut-onl"}) {
        EXPECT_FALSE(FillRuleByName(Unknown)) << Unknown;
        EXPECT_FALSE(EncodingByName(Unknown)) << Unknown;
    }
}

} // namespace
