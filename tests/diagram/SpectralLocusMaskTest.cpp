// The spectral-locus mask as drawn on a fresh 200 x 200 bitmap.
#include "colour/ColorMatchingFunctions.h"
#include "common/RedrawFacts.h"
#include "diagram/Graphics.h"
#include "diagram/SpectralLocusMask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The caller owns the bitmap. Its 24-bit format gives three bytes to a pixel, which the offsets of
// 3 * Column in these tests depend on.
std::unique_ptr<TBitmap> FreshBitmap()
{
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetPixelFormat(pf24bit);
    Bitmap->SetWidth(SpectralLocusMask::Size);
    Bitmap->SetHeight(SpectralLocusMask::Size);
    return Bitmap;
}

// The mask is drawn once for each test suite and shared by its tests, which must therefore only
// read it. Fixtures derived from this one form suites of their own, so the mask is drawn and
// deleted again for them.
class MaskTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The raw static pointer takes over ownership; TearDownTestSuite deletes it.
        Mask = FreshBitmap().release();
        SpectralLocusMask::Draw(*Mask);
    }
    static void TearDownTestSuite()
    {
        delete Mask;
        Mask = nullptr;
    }

    // One byte is enough here because EveryPixelIsBlackOrWhite establishes that the three bytes of
    // a pixel are equal.
    static bool White(int Column, int Row) { return Mask->ScanLine(Row)[3 * Column] == 0xFF; }
    static bool Black(int Column, int Row)
    {
        const std::uint8_t* Pixel = Mask->ScanLine(Row) + 3 * Column;
        return Pixel[0] == 0 && Pixel[1] == 0 && Pixel[2] == 0;
    }

    static inline TBitmap* Mask = nullptr;
};

TEST(MaskBitmapTest, AFreshlySizedBitmapIsAllWhite)
{
    const auto Bitmap = FreshBitmap();
    // Rows have no padding: 200 pixels take exactly 600 bytes, so the check below covers pixel
    // bytes alone.
    ASSERT_EQ(Bitmap->RowBytes(), 3u * SpectralLocusMask::Size);
    for (int Row = 0; Row < SpectralLocusMask::Size; ++Row) {
        const std::uint8_t* Line = Bitmap->ScanLine(Row);
        ASSERT_TRUE(std::all_of(Line, Line + Bitmap->RowBytes(), [](std::uint8_t Byte) { return Byte == 0xFF; }))
            << "row " << Row;
    }
}

TEST_F(MaskTest, EveryPixelIsBlackOrWhite)
{
    for (int Row = 0; Row < SpectralLocusMask::Size; ++Row)
        for (int Column = 0; Column < SpectralLocusMask::Size; ++Column) {
            const std::uint8_t* Pixel = Mask->ScanLine(Row) + 3 * Column;
            ASSERT_TRUE(Pixel[0] == 0x00 || Pixel[0] == 0xFF) << "column " << Column << ", row " << Row;
            ASSERT_TRUE(Pixel[1] == Pixel[0] && Pixel[2] == Pixel[0]) << "column " << Column << ", row " << Row;
        }
    // A bitmap left entirely white would pass the loop above; the black corner shows that the
    // outside was filled.
    EXPECT_TRUE(Black(0, 0));
}

struct VertexCase {
    TWavelength Wavelength;
    int Column;
    int Row;
};

void PrintTo(const VertexCase& Case, std::ostream* Out) { *Out << Case.Wavelength << " nm"; }

// The parameter comes through WithParamInterface because TestWithParam would bring in a second
// testing::Test base beside the one of MaskTest.
class VertexTest : public MaskTest, public ::testing::WithParamInterface<VertexCase> {};

TEST_P(VertexTest, LiesOnItsPixelAndIsBlack)
{
    double x, y;
    SpectralChromaticity(2, GetParam().Wavelength, x, y);
    EXPECT_EQ(SpectralLocusMask::Column(x), GetParam().Column);
    EXPECT_EQ(SpectralLocusMask::Row(y), GetParam().Row);
    EXPECT_TRUE(Black(GetParam().Column, GetParam().Row));
}

INSTANTIATE_TEST_SUITE_P(Wavelengths, VertexTest,
                         ::testing::Values(VertexCase{420, 34, 197}, VertexCase{505, 0, 68}, VertexCase{520, 14, 33},
                                           VertexCase{680, 145, 145}));

// The outline in pixel units, u = x * 199 across, v = 199 - y * 199 down, so
// pixel (Column, Row) spans [Column, Column + 1) x [Row, Row + 1): the 2-degree
// spectral chromaticities from 420 nm to 680 nm every 5 nm, closed.
std::vector<std::pair<double, double>> OutlineInPixels()
{
    std::vector<std::pair<double, double>> Outline;
    // Both ends are included, giving (680 - 420) / 5 + 1 = 53 vertices. The first is not repeated
    // at the end; InsideAndDistance joins the last to it.
    for (TWavelength w = 420; w <= 680; w += 5) {
        double x, y;
        SpectralChromaticity(2, w, x, y);
        // Rows count downwards while y grows upwards, hence the subtraction. For example, (0.3127,
        // 0.3290) becomes about (62.2, 133.5), in column 62, row 133.
        Outline.emplace_back(x * 199, 199 - y * 199);
    }
    return Outline;
}

// Whether (u, v) lies inside the closed polygon (even-odd), and its distance
// to the nearest side.
std::pair<bool, double> InsideAndDistance(const std::vector<std::pair<double, double>>& Polygon, double u, double v)
{
    bool Inside = false;
    double Nearest = INFINITY;
    // j trails i by one and starts at the last vertex, so the first side handled is the closing
    // one.
    for (std::size_t i = 0, j = Polygon.size() - 1; i < Polygon.size(); j = i++) {
        const auto [ui, vi] = Polygon[i];
        const auto [uj, vj] = Polygon[j];
        // Counts the sides crossed going from the point towards larger u. The first condition
        // admits only sides with ends on different sides of v, so vj - vi is not zero in the
        // division and a shared vertex is not counted twice.
        if ((vi > v) != (vj > v) && u < (uj - ui) * (v - vi) / (vj - vi) + ui)
            Inside = !Inside;
        const double du = uj - ui, dv = vj - vi;
        // The position of the nearest point along the side, held between its ends. For a side from
        // (0, 0) to (10, 0) and the point (12, 3), 1.2 becomes 1 and the distance is hypot(2, 3),
        // about 3.6. Neighbouring vertices must differ, as the divisor is the side's squared
        // length.
        const double t = std::clamp(((u - ui) * du + (v - vi) * dv) / (du * du + dv * dv), 0.0, 1.0);
        Nearest = std::min(Nearest, std::hypot(u - ui - t * du, v - vi - t * dv));
    }
    return {Inside, Nearest};
}

// Away from the outline, every pixel is white inside the locus and black
// outside; only pixels within two pixels of it are left to the drawing of the
// line.
TEST_F(MaskTest, WhiteInsideTheOutlineAndBlackOutsideIt)
{
    const auto Outline = OutlineInPixels();
    int WhiteCount = 0;
    for (int Row = 0; Row < SpectralLocusMask::Size; ++Row)
        for (int Column = 0; Column < SpectralLocusMask::Size; ++Column) {
            // The half pixel moves the tested point from the pixel's corner to its centre.
            const auto [Inside, Distance] = InsideAndDistance(Outline, Column + 0.5, Row + 0.5);
            if (Distance < 2.0)
                continue;
            if (Inside) {
                ASSERT_TRUE(White(Column, Row)) << "column " << Column << ", row " << Row;
                ++WhiteCount;
            } else {
                ASSERT_TRUE(Black(Column, Row)) << "column " << Column << ", row " << Row;
            }
        }
    // Most of the inside is checked: the mask's white pixels are the points
    // of the default redraw.
    EXPECT_GT(WhiteCount, int(RedrawFacts::DefaultPoints * 9 / 10));
}

// An area in which no pixel may be white; the last column and row belong to it.
struct RegionCase {
    const char* Name;
    int FirstColumn, LastColumn, FirstRow, LastRow;
};

void PrintTo(const RegionCase& Case, std::ostream* Out) { *Out << Case.Name; }

class OutsideRegionTest : public MaskTest, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(OutsideRegionTest, HasNoWhitePixel)
{
    const RegionCase& R = GetParam();
    for (int Row = R.FirstRow; Row <= R.LastRow; ++Row)
        for (int Column = R.FirstColumn; Column <= R.LastColumn; ++Column)
            ASSERT_FALSE(White(Column, Row)) << "column " << Column << ", row " << Row;
}

// The limits match the vertices checked in VertexTest: column 0 at 505 nm, column 145 at 680 nm,
// row 33 at 520 nm and row 197 at 420 nm.
INSTANTIATE_TEST_SUITE_P(Regions, OutsideRegionTest,
                         ::testing::Values(RegionCase{"Column0", 0, 0, 0, 199}, RegionCase{"Columns145To199", 145, 199, 0, 199},
                                           RegionCase{"Rows0To33", 0, 199, 0, 33},
                                           RegionCase{"Rows197To199", 0, 199, 197, 199}),
                         [](const ::testing::TestParamInfo<RegionCase>& Info) { return std::string(Info.param.Name); });

TEST_F(MaskTest, InsideHoldsTheWhitePointAndTheInnerEdges)
{
    // D65, and points just inside the vertices at 520 nm (top) and 680 nm (right).
    EXPECT_TRUE(SpectralLocusMask::Inside(*Mask, 0.3127, 0.3290));
    EXPECT_TRUE(White(SpectralLocusMask::Column(0.3127), SpectralLocusMask::Row(0.3290)));
    // Two rows below the vertex at (14, 33); the next check lies three columns left of the one at
    // (145, 145).
    EXPECT_TRUE(White(14, 35));
    EXPECT_TRUE(White(142, 145));
    EXPECT_FALSE(SpectralLocusMask::Inside(*Mask, 0.7, 0.7));
    EXPECT_FALSE(SpectralLocusMask::Inside(*Mask, 0.05, 0.05));
    // This x falls in column 0, since 0.005 * 199 is 0.995, and that column holds no white pixel.
    EXPECT_FALSE(SpectralLocusMask::Inside(*Mask, 0.005, 0.5));
}

} // namespace
