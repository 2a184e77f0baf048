#include "colour/ConversionMatrix.h"
#include "colour/Displays.h"

#include "MessageRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

namespace {

constexpr double Rounding = 1e-14;

mat_double Column(double a, double b, double c)
{
    mat_double m;
    m.SetSize(3, 1);
    m(0, 0) = a;
    m(1, 0) = b;
    m(2, 0) = c;
    return m;
}

void ExpectMatrix(const double (&Expected)[3][3], const mat_double& Actual, double Tolerance)
{
    ASSERT_EQ(3u, Actual.RowNo());
    ASSERT_EQ(3u, Actual.ColNo());
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_NEAR(Expected[r][c], Actual(r, c), Tolerance) << "at (" << r << ", " << c << ")";
}

struct PublishedInverse {
    const char* Name;
    DisplayColorimetry Display;
    double XYZToRGB[3][3];
    double Tolerance;
};

void PrintTo(const PublishedInverse& p, std::ostream* Out) { *Out << p.Name; }

const PublishedInverse PublishedInverses[] = {
    // IEC 61966-2-1:1999, the XYZ-to-RGB matrix as the standard prints it.
    // The standard inverts its RGB-to-XYZ matrix after rounding that to four
    // decimals, which moves the printed entries up to 3.5e-4 off the exact
    // inverse (-0.9689 against -0.96924).
    {"IEC61966_2_1",
     Displays::SRGB,
     {{3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}},
     4e-4},
    // BT.709 primaries and D65 (0.3127, 0.3290), the exact inverse as commonly
    // cited to seven decimals.
    {"SRGB",
     Displays::SRGB,
     {{3.2409699, -1.5373832, -0.4986108}, {-0.9692436, 1.8759675, 0.0415551}, {0.0556301, -0.2039770, 1.0569715}},
     5e-8},
    // P3 primaries and D65, as commonly cited to seven decimals.
    {"DisplayP3",
     Displays::DisplayP3,
     {{2.4934969, -0.9313836, -0.4027108}, {-0.8294890, 1.7626641, 0.0236247}, {0.0358458, -0.0761724, 0.9568845}},
     5e-8},
    // ITU-R BT.2020 primaries and D65, as commonly cited to seven decimals.
    {"BT2020",
     Displays::BT2020,
     {{1.7166512, -0.3556708, -0.2533663}, {-0.6666844, 1.6164812, 0.0157685}, {0.0176399, -0.0427706, 0.9421031}},
     5e-8},
    // The program's own EBU display, to six decimals.
    {"EBU",
     EBUDisplay,
     {{3.053507, -1.388908, -0.474293}, {-0.970138, 1.877698, 0.041593}, {0.067923, -0.229008, 1.070067}},
     5e-7},
};

class ConversionMatrixOf : public testing::TestWithParam<PublishedInverse> {};

TEST_P(ConversionMatrixOf, IsThePublishedMatrixAndWarnsNothing)
{
    MessageRecorder Messages;
    ExpectMatrix(GetParam().XYZToRGB, ConversionMatrixFor(GetParam().Display), GetParam().Tolerance);
    EXPECT_TRUE(MessageRecorder::Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Displays, ConversionMatrixOf, testing::ValuesIn(PublishedInverses),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The XYZ of a chromaticity at luminance 1.
mat_double AtLuminanceOne(Chromaticity c)
{
    return Column(c.x / c.y, 1.0, (1.0 - c.x - c.y) / c.y);
}

class EveryNamedDisplay : public testing::TestWithParam<std::string_view> {};

// The white is full drive of all three; each primary drives its own channel
// alone.
TEST_P(EveryNamedDisplay, WhiteGivesOnesAndEachPrimaryItsOwnAxis)
{
    const DisplayColorimetry Display = *DisplayByName(GetParam());
    const mat_double M = ConversionMatrixFor(Display);
    const mat_double White = M * AtLuminanceOne(Display.White);
    for (unsigned r = 0; r < 3; ++r)
        EXPECT_NEAR(1.0, White(r, 0), Rounding) << "channel " << r;

    const Chromaticity Primaries[3] = {Display.Red, Display.Green, Display.Blue};
    for (unsigned p = 0; p < 3; ++p) {
        const mat_double Drive = M * AtLuminanceOne(Primaries[p]);
        EXPECT_GT(Drive(p, 0), 0.0) << "primary " << p;
        for (unsigned r = 0; r < 3; ++r)
            if (r != p) {
                EXPECT_NEAR(0.0, Drive(r, 0) / Drive(p, 0), Rounding) << "primary " << p << ", channel " << r;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Displays, EveryNamedDisplay, testing::ValuesIn(DisplayNames().begin(), DisplayNames().end()),
                         [](const auto& Info) {
                             std::string Name(Info.param);
                             for (char& c : Name)
                                 if (c == '-')
                                     c = '_';
                             return Name;
                         });

TEST(BuildConversionMatrix, BuildsTheEBUDisplaysMatrixWithoutAWarning)
{
    MessageRecorder Messages;
    BuildConversionMatrix();
    const mat_double Expected = ConversionMatrixFor(EBUDisplay);
    ASSERT_EQ(3u, XYZToRGB.RowNo());
    ASSERT_EQ(3u, XYZToRGB.ColNo());
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            EXPECT_EQ(Expected(r, c), XYZToRGB(r, c)) << "at (" << r << ", " << c << ")";
    EXPECT_TRUE(MessageRecorder::Shown().empty());
}

struct DeterminantCase {
    double Determinant;
    bool Warns;
};

class DeterminantThreshold : public testing::TestWithParam<DeterminantCase> {};

TEST_P(DeterminantThreshold, WarnsBelowOneEMinusTwelveAndForNaN)
{
    MessageRecorder Messages;
    EXPECT_EQ(GetParam().Warns, WarnIfDeterminantTooSmall(GetParam().Determinant));
    if (GetParam().Warns) {
        ASSERT_EQ(1u, MessageRecorder::Shown().size());
        EXPECT_EQ("Determinant too small or zero!", MessageRecorder::Shown()[0]);
    } else {
        EXPECT_TRUE(MessageRecorder::Shown().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    BuildConversionMatrix, DeterminantThreshold,
    testing::Values(DeterminantCase{1e-12, false}, DeterminantCase{-1e-12, false}, DeterminantCase{0.213962, false},
                    DeterminantCase{std::nextafter(1e-12, 0.0), true}, DeterminantCase{-9e-13, true},
                    DeterminantCase{0.0, true}, DeterminantCase{-0.0, true},
                    DeterminantCase{std::numeric_limits<double>::quiet_NaN(), true}));

TEST(BuildConversionMatrix, CollinearPrimariesWarnThenFailToInvert)
{
    // Red, green and blue on one line through the origin: P has two equal rows.
    const DisplayColorimetry Degenerate{{0.2, 0.2}, {0.4, 0.4}, {0.1, 0.1}, {0.313, 0.329}};
    MessageRecorder Messages;
    try {
        (void)ConversionMatrixFor(Degenerate);
        FAIL() << "no error";
    } catch (const math::matrix_error& e) {
        EXPECT_STREQ("matrixT::operator!: Inversion of a singular matrix", e.what());
    }
}

TEST(BuildConversionMatrix, NearlySingularDisplayWarnsAndGoesOn)
{
    // Primaries a hair apart: det M is far below the threshold, but M still
    // inverts, so the build warns once and finishes.
    const DisplayColorimetry Thin{{0.3, 0.3}, {0.3 + 1e-6, 0.3}, {0.3, 0.3 + 1e-6}, {0.3 + 1e-7, 0.3 + 1e-7}};
    MessageRecorder Messages;
    const mat_double Inverse = ConversionMatrixFor(Thin);
    ASSERT_EQ(1u, MessageRecorder::Shown().size());
    EXPECT_EQ("Determinant too small or zero!", MessageRecorder::Shown()[0]);
    EXPECT_EQ(3u, Inverse.RowNo());
}

} // namespace
