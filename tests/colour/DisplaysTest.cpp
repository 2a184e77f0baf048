// The display catalogue: its names, its matrices against published ones, and
// the check that refuses displays that cannot be drawn with.
#include "colour/Displays.h"

#include "MessageRecorder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

struct PublishedMatrix {
    const char* Name;
    // Rows of RGB to XYZ with white Y = 1; NaN where a row is not published.
    double RGBToXYZ[3][3];
    double Tolerance;  // half a unit of the last published digit
};

constexpr double N = std::numeric_limits<double>::quiet_NaN();

const PublishedMatrix PublishedMatrices[] = {
    // Derived from the BT.709 primaries and D65 (0.3127, 0.3290), as commonly
    // cited to seven decimals.
    {"srgb", {{0.4123908, 0.3575843, 0.1804808}, {0.2126390, 0.7151687, 0.0721923}, {0.0193308, 0.1191948, 0.9505322}},
     5e-8},
    // IEC 61966-2-1:1999, the matrix as the standard prints it (four decimals).
    {"srgb", {{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}}, 5e-5},
    // ITU-R BT.2020-2 Table 4: Y = 0.2627 R + 0.6780 G + 0.0593 B.
    {"bt2020", {{N, N, N}, {0.2627, 0.6780, 0.0593}, {N, N, N}}, 5e-5},
    // Adobe RGB (1998) Color Image Encoding (2005-05), the normalised
    // RGB-to-XYZ matrix (five decimals).
    {"adobe-rgb", {{0.57667, 0.18556, 0.18823}, {0.29734, 0.62736, 0.07529}, {0.02703, 0.07069, 0.99134}}, 5e-6},
    // SMPTE 240M, luminance from the SMPTE C primaries and D65:
    // Y = 0.212 R + 0.701 G + 0.087 B.
    {"smpte-c", {{N, N, N}, {0.212, 0.701, 0.087}, {N, N, N}}, 5e-4},
    // Derived from the P3 primaries and D65, as commonly cited to seven decimals.
    {"display-p3", {{0.4865709, 0.2656677, 0.1982173}, {0.2289746, 0.6917385, 0.0792869}, {0.0, 0.0451134, 1.0439444}},
     5e-8},
    // Derived from the P3 primaries and the DCI white (SMPTE RP 431-2), as
    // commonly cited to seven decimals.
    {"dci-p3", {{0.4451698, 0.2771344, 0.1722827}, {0.2094917, 0.7215953, 0.0689131}, {0.0, 0.0470606, 0.9073554}},
     5e-8},
    // The program's own EBU display (its matrix checked in ConversionMatrixTest):
    // luminances to six decimals.
    {"ebu", {{N, N, N}, {0.222721, 0.706003, 0.071276}, {N, N, N}}, 5e-7},
};

class PublishedMatrixOf : public testing::TestWithParam<PublishedMatrix> {};

TEST_P(PublishedMatrixOf, RGBToXYZIsThePublishedMatrix)
{
    const std::optional<DisplayColorimetry> Display = DisplayByName(GetParam().Name);
    ASSERT_TRUE(Display.has_value());
    MessageRecorder Messages;
    const mat_double M = RGBToXYZFor(*Display);
    EXPECT_TRUE(MessageRecorder::Shown().empty());
    ASSERT_EQ(3u, M.RowNo());
    ASSERT_EQ(3u, M.ColNo());
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            if (!std::isnan(GetParam().RGBToXYZ[r][c])) {
                EXPECT_NEAR(GetParam().RGBToXYZ[r][c], M(r, c), GetParam().Tolerance) << "at (" << r << ", " << c << ")";
            }
    // The white (1, 1, 1) has Y = 1.
    EXPECT_NEAR(1.0, M(1, 0) + M(1, 1) + M(1, 2), 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Displays, PublishedMatrixOf, testing::ValuesIn(PublishedMatrices),
                         [](const auto& Info) {
                             std::string Name = Info.param.Name + std::to_string(Info.index);
                             for (char& c : Name)
                                 if (c == '-')
                                     c = '_';
                             return Name;
                         });

bool SameBits(const DisplayColorimetry& a, const DisplayColorimetry& b)
{
    const Chromaticity A[4] = {a.Red, a.Green, a.Blue, a.White};
    const Chromaticity B[4] = {b.Red, b.Green, b.Blue, b.White};
    for (int i = 0; i < 4; ++i)
        if (std::bit_cast<std::uint64_t>(A[i].x) != std::bit_cast<std::uint64_t>(B[i].x) ||
            std::bit_cast<std::uint64_t>(A[i].y) != std::bit_cast<std::uint64_t>(B[i].y))
            return false;
    return true;
}

TEST(DisplayNames, EveryAcceptedNameGivesAUsableDisplayAndNoOtherNameDoes)
{
    const std::vector<std::string_view> Expected = {"ebu",       "srgb",      "display-p3", "dci-p3",
                                                    "bt2020",    "adobe-rgb", "ntsc-1953",  "smpte-c"};
    EXPECT_EQ(Expected, std::vector<std::string_view>(DisplayNames().begin(), DisplayNames().end()));
    for (const std::string_view Name : DisplayNames()) {
        const std::optional<DisplayColorimetry> Display = DisplayByName(Name);
        ASSERT_TRUE(Display.has_value()) << Name;
        EXPECT_EQ(std::nullopt, CheckDisplay(*Display)) << Name;
    }
    // "ebu" is the program's own display, bit for bit, so its drawing is unchanged.
    EXPECT_TRUE(SameBits(EBUDisplay, *DisplayByName("ebu")));
    // Names match without regard to the case of their letters.
    EXPECT_TRUE(SameBits(Displays::SRGB, *DisplayByName("sRGB")));
    for (const char* Unknown : {"", "p3", "rec2020", "srgb ", "ntsc"})
        EXPECT_FALSE(DisplayByName(Unknown).has_value()) << Unknown;
}

struct UnusableCase {
    const char* What;
    DisplayColorimetry Display;
    const char* Reason;  // nullptr: usable
};

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr DisplayColorimetry S = Displays::SRGB;

const UnusableCase UnusableCases[] = {
    {"srgb", S, nullptr},
    {"primaries clockwise", {S.Blue, S.Green, S.Red, S.White}, nullptr},
    {"white near a side", {S.Red, S.Green, S.Blue, {0.45, 0.24}}, nullptr},
    // ROMM RGB (ISO 22028-2): primaries outside the locus, all with y > 0.
    {"imaginary primaries with y > 0", {{0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}, {0.3457, 0.3585}},
     nullptr},
    {"NaN red x", {{N, 0.33}, S.Green, S.Blue, S.White}, "the red primary is not a finite point"},
    {"infinite white y", {S.Red, S.Green, S.Blue, {0.3127, Inf}}, "the white point is not a finite point"},
    {"green y = 0", {S.Red, {0.3, 0.0}, S.Blue, S.White}, "the green primary has y <= 0"},
    {"blue y < 0", {S.Red, S.Green, {0.15, -0.06}, S.White}, "the blue primary has y <= 0"},
    {"white y = 0", {S.Red, S.Green, S.Blue, {0.3127, 0.0}}, "the white point has y <= 0"},
    {"collinear", {{0.2, 0.2}, {0.4, 0.4}, {0.1, 0.1}, {0.3, 0.3}},
     "the primaries are collinear or coincide (their triangle has no area)"},
    {"coincident", {S.Red, S.Red, S.Blue, S.White},
     "the primaries are collinear or coincide (their triangle has no area)"},
    {"tiny triangle", {{0.3, 0.3}, {0.301, 0.3}, {0.3, 0.301}, {0.3002, 0.3002}},
     "the primaries are collinear or coincide (their triangle has no area)"},
    {"white outside", {S.Red, S.Green, S.Blue, {0.7, 0.25}}, "the white point is not inside the triangle of the primaries"},
    // Dyadic coordinates, so the white is exactly on the red-green side.
    {"white on a side", {{0.75, 0.25}, {0.25, 0.75}, {0.125, 0.0625}, {0.5, 0.5}},
     "the white point is not inside the triangle of the primaries"},
    {"white at a primary", {S.Red, S.Green, S.Blue, S.Green},
     "the white point is not inside the triangle of the primaries"},
    // A white inside by a rounding: 1e-7 from EBU red, 1e-9 inside the red-green side;
    // then 0.0005 inside the sRGB red-green side, and 0.05 inside.
    {"white a rounding from a primary", {Displays::EBU.Red, Displays::EBU.Green, Displays::EBU.Blue, {0.6399999, 0.33}},
     "the white point is too near a side of the triangle of the primaries (the green primary's share of the white "
     "is 1.2e-07, below 0.001)"},
    {"white a rounding inside a side", {{0.75, 0.25}, {0.25, 0.75}, {0.125, 0.0625}, {0.5, 0.5 - 1e-9}},
     "the white point is too near a side of the triangle of the primaries (the blue primary's share of the white "
     "is 1.2e-09, below 0.001)"},
    {"white a little inside a side", {S.Red, S.Green, S.Blue, {0.47, 0.4645}},
     "the white point is too near a side of the triangle of the primaries (the blue primary's share of the white "
     "is 0.00076, below 0.001)"},
    {"white 0.05 from a side", {S.Red, S.Green, S.Blue, {0.45, 0.45}}, nullptr},
    {"white beyond x + y = 1 inside imaginary primaries", {{0.2, 0.2}, {1.2, 0.2}, {0.2, 1.2}, {0.5, 0.6}},
     "the white point is not a chromaticity (x + y > 1)"},
    {"white at x < 0 inside imaginary primaries", {{-0.2, 0.2}, {0.8, 0.1}, {0.1, 0.8}, {-0.01, 0.25}},
     "the white point is not a chromaticity (x < 0)"},
};

class Unusable : public testing::TestWithParam<UnusableCase> {};

TEST_P(Unusable, CheckNamesTheFault)
{
    const std::optional<std::string> Reason = CheckDisplay(GetParam().Display);
    if (GetParam().Reason == nullptr) {
        EXPECT_EQ(std::nullopt, Reason) << GetParam().What;
        // What it accepts, the conversion builds without a warning.
        MessageRecorder Messages;
        (void)ConversionMatrixFor(GetParam().Display);
        EXPECT_TRUE(MessageRecorder::Shown().empty()) << GetParam().What;
    } else {
        EXPECT_EQ(std::optional<std::string>(GetParam().Reason), Reason) << GetParam().What;
    }
}

INSTANTIATE_TEST_SUITE_P(CheckDisplay, Unusable, testing::ValuesIn(UnusableCases));

// The limit is at the stated area; a triangle just above it still builds its
// matrix without the determinant warning.
TEST(CheckDisplay, AreaLimitIsMinimumGamutArea)
{
    const double Side = std::sqrt(2.0 * MinimumGamutArea);
    const auto Triangle = [](double a, double b) {
        return DisplayColorimetry{{0.3, 0.3}, {0.3 + a, 0.3}, {0.3, 0.3 + b}, {0.3 + a / 4, 0.3 + b / 4}};
    };
    EXPECT_EQ(std::nullopt, CheckDisplay(Triangle(Side * 1.01, Side)));
    MessageRecorder Messages;
    (void)ConversionMatrixFor(Triangle(Side * 1.01, Side));
    EXPECT_TRUE(MessageRecorder::Shown().empty());
    EXPECT_NE(std::nullopt, CheckDisplay(Triangle(Side * 0.99, Side)));
}

// The shares' limit is at MinimumWhiteShare. On the smallest triangle
// CheckDisplay accepts, with a white as high as a colour's (y near 1) and two
// shares just above the limit, the matrix still builds without the
// determinant warning; just below, the display is refused.
TEST(CheckDisplay, WhiteShareLimitIsMinimumWhiteShare)
{
    const double Side = std::sqrt(2.0 * MinimumGamutArea) * 1.01;
    const Chromaticity Red{0.001, 0.997}, Green{0.001 + Side, 0.997}, Blue{0.001, 0.997 - Side};
    const auto WithShares = [&](double s) {
        const double r = 1 - 2 * s;
        return DisplayColorimetry{Red, Green, Blue,
                                  {r * Red.x + s * Green.x + s * Blue.x, r * Red.y + s * Green.y + s * Blue.y}};
    };
    const DisplayColorimetry Just = WithShares(MinimumWhiteShare * 1.01);
    EXPECT_EQ(std::nullopt, CheckDisplay(Just));
    MessageRecorder Messages;
    (void)ConversionMatrixFor(Just);
    EXPECT_TRUE(MessageRecorder::Shown().empty());
    const std::optional<std::string> Below = CheckDisplay(WithShares(MinimumWhiteShare * 0.99));
    ASSERT_NE(std::nullopt, Below);
    EXPECT_TRUE(Below->starts_with("the white point is too near a side")) << *Below;
}

} // namespace
