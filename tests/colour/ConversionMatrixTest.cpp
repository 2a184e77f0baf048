#include "colour/ConversionMatrix.h"

#include "MessageRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double SixDecimals = 5e-7;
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

// The display's matrices, rebuilt from the constants the way a colour
// scientist would check them by hand.
struct EBUFixture : testing::Test {
    void SetUp() override
    {
        const Chromaticity p[3] = {EBUDisplay.Red, EBUDisplay.Green, EBUDisplay.Blue};
        P.SetSize(3, 3);
        for (unsigned c = 0; c < 3; ++c) {
            P(0, c) = p[c].x;
            P(1, c) = p[c].y;
            P(2, c) = 1.0 - p[c].x - p[c].y;
        }
        const double xw = EBUDisplay.White.x, yw = EBUDisplay.White.y;
        W = Column(xw / yw, 1.0, (1.0 - xw - yw) / yw);
        S = !P * W;
        M.SetSize(3, 3);
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 3; ++c)
                M(r, c) = P(r, c) * S(c, 0);
        BuildConversionMatrix();
    }
    mat_double P, W, S, M;
    MessageRecorder Messages;
};

TEST_F(EBUFixture, PublishedIntermediateValues)
{
    EXPECT_NEAR(0.951368, W(0, 0), SixDecimals);
    EXPECT_NEAR(1.088146, W(2, 0), SixDecimals);
    EXPECT_EQ(0.02999999999999997, P(2, 0));
    EXPECT_NEAR(0.674911, S(0, 0), SixDecimals);
    EXPECT_NEAR(1.176672, S(1, 0), SixDecimals);
    EXPECT_NEAR(1.187930, S(2, 0), SixDecimals);
    ExpectMatrix({{0.431943, 0.341235, 0.178189}, {0.222721, 0.706003, 0.071276}, {0.020247, 0.129434, 0.938465}}, M,
                 SixDecimals);
    EXPECT_NEAR(0.2268, P.Det(), SixDecimals);
    EXPECT_NEAR(0.213962, M.Det(), SixDecimals);
}

TEST_F(EBUFixture, XYZToRGBIsThePublishedInverseAndNoWarningShows)
{
    ExpectMatrix({{3.053507, -1.388908, -0.474293}, {-0.970138, 1.877698, 0.041593}, {0.067923, -0.229008, 1.070067}},
                 XYZToRGB, SixDecimals);
    EXPECT_TRUE(MessageRecorder::Shown().empty());
}

TEST_F(EBUFixture, RoundTrips)
{
    const mat_double White = M * Column(1, 1, 1);
    for (unsigned r = 0; r < 3; ++r)
        EXPECT_NEAR(W(r, 0), White(r, 0), Rounding);
    EXPECT_NEAR(1.0, M(1, 0) + M(1, 1) + M(1, 2), Rounding);

    const mat_double One = XYZToRGB * W;
    for (unsigned r = 0; r < 3; ++r)
        EXPECT_NEAR(1.0, One(r, 0), Rounding);
    ExpectMatrix({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, XYZToRGB * M, Rounding);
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
