/*
 * Checks a 24-bit bitmap and its canvas by drawing small pictures and reading them back, pixel by
 * pixel or as raw row bytes. The bitmap tests share a fixture whose helpers size the bitmap,
 * outline a shape and count pixels of one colour, so most expectations are exact areas worked out
 * from the coordinates. Sizing has to come first, since it gives the white ground that the counts
 * and fills start from. Pen, brush and pen position stay on the canvas between calls, so a later
 * step in a test draws with what an earlier one set. The last test checks the text form of colours
 * and needs no bitmap.
 */
#include "diagram/Graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

class BitmapTest : public ::testing::Test {
protected:
    void Size(int W, int H)
    {
        B.SetPixelFormat(pf24bit);
        B.SetWidth(W);
        B.SetHeight(H);
    }
    int CountColour(TColor C)
    {
        int N = 0;
        for (int Y = 0; Y < B.Height(); ++Y)
            for (int X = 0; X < B.Width(); ++X)
                N += B.Canvas().Pixels(X, Y) == C;
        return N;
    }
    // Draws a closed outline through the points with the pen.
    void Outline(std::initializer_list<TPoint> Points, TColor Colour)
    {
        // The pen keeps this colour after the call. Points must hold at least one point, as the
        // first is read unconditionally.
        B.Canvas().Pen().Color = Colour;
        B.Canvas().MoveTo(Points.begin()->X, Points.begin()->Y);
        for (auto P = Points.begin() + 1; P != Points.end(); ++P)
            B.Canvas().LineTo(P->X, P->Y);
        // LineTo leaves out its end pixel, so each corner is painted by the line that starts
        // there; this closing line paints the last corner and joins up with the first.
        B.Canvas().LineTo(Points.begin()->X, Points.begin()->Y);
    }
    TBitmap B;
};

TEST_F(BitmapTest, SizedBitmapIsWhiteBgrTopDown)
{
    B.SetPixelFormat(pf24bit);
    B.SetWidth(5);
    // With a width but no height yet there are no rows, so even row 0 is out of range.
    EXPECT_THROW(B.ScanLine(0), EInvalidGraphicOperation);
    B.SetHeight(3);
    ASSERT_EQ(B.Width(), 5);
    ASSERT_EQ(B.Height(), 3);
    for (int Y = 0; Y < 3; ++Y) {
        const std::uint8_t* Row = B.ScanLine(Y);
        // Five pixels of three bytes make 15; any padding after them in the row is not looked at.
        EXPECT_TRUE(std::all_of(Row, Row + 15, [](std::uint8_t V) { return V == 0xFF; })) << "row " << Y;
    }
    B.Canvas().SetPixel(1, 2, RGB(10, 20, 30));
    const std::uint8_t* Row = B.ScanLine(2);
    // Pixel x = 1 starts at byte 1 * 3 = 3.
    EXPECT_EQ(Row[3], 30); // blue
    EXPECT_EQ(Row[4], 20); // green
    EXPECT_EQ(Row[5], 10); // red
    EXPECT_EQ(B.Canvas().Pixels(1, 2), RGB(10, 20, 30));
    EXPECT_EQ(B.ScanLine(1)[3], 0xFF) << "row 2 is the third row from the top";

    B.ScanLine(0)[0] = 0;
    B.SetHeight(4);
    EXPECT_EQ(B.ScanLine(0)[0], 0xFF) << "resizing starts a white picture";
}

TEST_F(BitmapTest, ScanLineOutsideTheRowsIsAnError)
{
    Size(4, 3);
    // One before the first row, one past the last (the height itself), and one far beyond.
    for (int Row : {-1, 3, 1000}) {
        try {
            B.ScanLine(Row);
            // Without this a call that throws nothing would pass unnoticed; it records the failure
            // and lets the loop go on to the other rows.
            ADD_FAILURE() << "row " << Row << " accepted";
        } catch (const EInvalidGraphicOperation& E) {
            EXPECT_EQ(E.Message(), "Scan line index out of range");
        }
        const TBitmap& Const = B;
        EXPECT_THROW(Const.ScanLine(Row), EInvalidGraphicOperation);
    }
    EXPECT_NO_THROW(B.ScanLine(2));
}

struct LineCase {
    TPoint From, To;
};

// BitmapTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LineToTest : public BitmapTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineToTest, DrawsContiguousPixelsWithoutTheEndPixel)
{
    // Every case's coordinates stay below 40, so clipping cannot change the pixel count.
    Size(40, 40);
    const LineCase C = GetParam();
    B.Canvas().MoveTo(C.From.X, C.From.Y);
    B.Canvas().LineTo(C.To.X, C.To.Y);
    EXPECT_EQ(B.Canvas().PenPos().X, C.To.X);
    EXPECT_EQ(B.Canvas().PenPos().Y, C.To.Y);

    std::vector<TPoint> Drawn;
    for (int Y = 0; Y < 40; ++Y)
        for (int X = 0; X < 40; ++X)
            if (B.Canvas().Pixels(X, Y) == clBlack)
                Drawn.push_back({X, Y});
    const int Dx = C.To.X - C.From.X, Dy = C.To.Y - C.From.Y;
    // One pixel per step along the longer axis, the end left out: (1, 2) to (37, 13) has
    // differences 36 and 11, so 36 pixels.
    ASSERT_EQ(int(Drawn.size()), std::max(std::abs(Dx), std::abs(Dy)));
    // The zero-length line draws nothing, so it has no start pixel to check and Drawn.back() below
    // would be undefined.
    if (Drawn.empty())
        return;
    EXPECT_EQ(B.Canvas().Pixels(C.To.X, C.To.Y), clWhite) << "end pixel drawn";
    EXPECT_EQ(B.Canvas().Pixels(C.From.X, C.From.Y), clBlack) << "start pixel missing";

    // Walk from the start: every next pixel touches the last one.
    const bool XMajor = std::abs(Dx) >= std::abs(Dy);
    // Orders the pixels by distance from the start along the longer axis. The sign turns leftward
    // and upward lines round: from (30, 7) to (2, 7), x = 29 gets the key 1 and comes after x =
    // 30.
    std::sort(Drawn.begin(), Drawn.end(), [&](TPoint A, TPoint P) {
        return XMajor ? (A.X - C.From.X) * (Dx > 0 ? 1 : -1) < (P.X - C.From.X) * (Dx > 0 ? 1 : -1)
                      : (A.Y - C.From.Y) * (Dy > 0 ? 1 : -1) < (P.Y - C.From.Y) * (Dy > 0 ? 1 : -1);
    });
    for (std::size_t I = 1; I < Drawn.size(); ++I) {
        EXPECT_LE(std::abs(Drawn[I].X - Drawn[I - 1].X), 1);
        EXPECT_LE(std::abs(Drawn[I].Y - Drawn[I - 1].Y), 1);
    }
    // The last pixel drawn must touch the undrawn end pixel, so that a line continued from there
    // leaves no gap.
    EXPECT_LE(std::abs(Drawn.back().X - C.To.X), 1);
    EXPECT_LE(std::abs(Drawn.back().Y - C.To.Y), 1);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineToTest,
                         ::testing::Values(LineCase{{5, 5}, {5, 5}},     // zero length
                                           LineCase{{2, 7}, {30, 7}},    // right
                                           LineCase{{30, 7}, {2, 7}},    // left
                                           LineCase{{9, 30}, {9, 1}},    // up
                                           LineCase{{3, 3}, {20, 20}},   // diagonal
                                           LineCase{{20, 3}, {3, 20}},   // anti-diagonal
                                           LineCase{{1, 2}, {37, 13}},   // shallow
                                           LineCase{{30, 38}, {25, 1}},  // steep
                                           LineCase{{5, 5}, {6, 6}}));   // one pixel

TEST_F(BitmapTest, LineToClipsAtTheEdges)
{
    Size(6, 6);
    B.Canvas().MoveTo(-50, 2);
    B.Canvas().LineTo(100, 2);
    for (int X = 0; X < 6; ++X)
        EXPECT_EQ(B.Canvas().Pixels(X, 2), clBlack);
    EXPECT_EQ(CountColour(clBlack), 6);
    B.Canvas().MoveTo(-1000000, -1000000);
    B.Canvas().LineTo(-999000, -999000); // wholly outside: nothing, no fault
    EXPECT_EQ(CountColour(clBlack), 6);
}

TEST_F(BitmapTest, BorderFillPaintsTheInsideOfAClosedOutline)
{
    Size(20, 20);
    Outline({{3, 3}, {15, 3}, {15, 12}, {3, 12}}, clRed);
    const int BorderPixels = CountColour(clRed);
    B.Canvas().Brush().Color = RGB(0, 200, 0);
    B.Canvas().FloodFill(8, 8, clRed, fsBorder);
    EXPECT_EQ(CountColour(clRed), BorderPixels);
    // The outline covers x 3 to 15 and y 3 to 12, which leaves columns 4 to 14 and rows 4 to 11
    // inside.
    EXPECT_EQ(CountColour(RGB(0, 200, 0)), 11 * 8);
    EXPECT_EQ(B.Canvas().Pixels(4, 4), RGB(0, 200, 0));
    EXPECT_EQ(B.Canvas().Pixels(14, 11), RGB(0, 200, 0));
    EXPECT_EQ(B.Canvas().Pixels(2, 2), clWhite);
    EXPECT_EQ(B.Canvas().Pixels(16, 8), clWhite);
}

TEST_F(BitmapTest, BorderFillDoesNotLeakThroughDiagonalSteps)
{
    // A diamond drawn with 8-connected lines has corner-touching border
    // pixels only; a 4-connected fill stays inside.
    Size(21, 21);
    Outline({{10, 1}, {19, 10}, {10, 19}, {1, 10}}, clBlack);
    B.Canvas().Brush().Color = clRed;
    B.Canvas().FloodFill(10, 10, clBlack, fsBorder);
    EXPECT_EQ(B.Canvas().Pixels(10, 10), clRed);
    EXPECT_EQ(B.Canvas().Pixels(10, 3), clRed);
    for (TPoint Corner : {TPoint{0, 0}, TPoint{20, 0}, TPoint{0, 20}, TPoint{20, 20}, TPoint{4, 4}})
        EXPECT_EQ(B.Canvas().Pixels(Corner.X, Corner.Y), clWhite) << Corner.X << "," << Corner.Y;
    // Everything outside stays white: the painted area is the inside only.
    const int Painted = CountColour(clRed);
    // The inside holds the 145 pixels within 8 steps, across plus down, of (10, 10). A leak would
    // add the 260 pixels outside the outline and break the upper bound.
    EXPECT_GT(Painted, 100);
    EXPECT_LT(Painted, 200);
}

TEST_F(BitmapTest, FillTerminatesWhenTheBrushMatchesTheRegionOrTheBorder)
{
    Size(30, 30);
    Outline({{5, 5}, {25, 5}, {25, 25}, {5, 25}}, clBlack);
    // Painted pixels look just like unpainted ones here, so a fill that knows its finished pixels
    // by colour alone might never end.
    B.Canvas().Brush().Color = clWhite; // the interior colour
    B.Canvas().FloodFill(10, 10, clBlack, fsBorder);
    // The outline has four sides of 20 pixels, 80 in all; the rest of the picture is still white.
    EXPECT_EQ(CountColour(clWhite), 30 * 30 - 80);

    B.Canvas().Brush().Color = clBlack; // the border colour
    B.Canvas().FloodFill(10, 10, clBlack, fsBorder);
    // The 19 x 19 inside joins the 80 border pixels in one solid black square of 21 x 21.
    EXPECT_EQ(CountColour(clBlack), 21 * 21);
    EXPECT_EQ(B.Canvas().Pixels(2, 2), clWhite);

    B.Canvas().Brush().Color = clWhite; // surface fill into its own colour
    B.Canvas().FloodFill(0, 0, clWhite, fsSurface);
    EXPECT_EQ(CountColour(clWhite), 30 * 30 - 21 * 21);
}

TEST_F(BitmapTest, BorderFillStartingOnTheBorderOrOffTheBitmapPaintsNothing)
{
    Size(10, 10);
    Outline({{2, 2}, {7, 2}, {7, 7}, {2, 7}}, clBlack);
    B.Canvas().Brush().Color = clRed;
    B.Canvas().FloodFill(2, 2, clBlack, fsBorder);
    B.Canvas().FloodFill(-1, 5, clBlack, fsBorder);
    // Row 10 is one past the last row of a bitmap 10 high.
    B.Canvas().FloodFill(5, 10, clBlack, fsBorder);
    EXPECT_EQ(CountColour(clRed), 0);
}

TEST_F(BitmapTest, SurfaceFillPaintsTheConnectedAreaOfTheStartColour)
{
    Size(12, 12);
    Outline({{2, 2}, {9, 2}, {9, 9}, {2, 9}}, clBlack);
    B.Canvas().SetPixel(5, 5, clBlack); // an island inside
    B.Canvas().Brush().Color = clGray;
    // For fsSurface the colour given is the one to replace, while for fsBorder it is the one to
    // stop at.
    B.Canvas().FloodFill(0, 0, clWhite, fsSurface);
    EXPECT_EQ(B.Canvas().Pixels(11, 11), clGray);
    EXPECT_EQ(B.Canvas().Pixels(4, 4), clWhite) << "inside the outline is not connected";
    EXPECT_EQ(B.Canvas().Pixels(5, 5), clBlack);
    B.Canvas().FloodFill(5, 5, clWhite, fsSurface); // start pixel not of that colour
    EXPECT_EQ(B.Canvas().Pixels(5, 5), clBlack);
}

TEST_F(BitmapTest, BorderFillOfAHugeComb)
{
    // 4096 x 4096 with vertical teeth: a recursive fill would exhaust the
    // stack; the span fill must cover every gap between the teeth.
    constexpr int N = 4096;
    Size(N, N);
    B.Canvas().Pen().Color = clBlack;
    // Teeth stand at x = 2, 6, 10 and so on to 4094. As LineTo omits its end pixel, those drawn
    // downward leave a one-pixel gap in the bottom row and those drawn upward one in the top row,
    // so the fill has to wind up and down through all 1024.
    for (int X = 2; X < N; X += 4) {
        B.Canvas().MoveTo(X, X % 8 == 2 ? 0 : N - 1);
        B.Canvas().LineTo(X, X % 8 == 2 ? N - 1 : 0);
    }
    B.Canvas().Brush().Color = clRed;
    B.Canvas().FloodFill(0, 0, clBlack, fsBorder);
    // This pixel lies beyond the last tooth, so it turns red only if the fill has passed every
    // gap.
    EXPECT_EQ(B.Canvas().Pixels(N - 1, N - 1), clRed);
    EXPECT_EQ(B.Canvas().Pixels(N / 2 + 1, N / 2), clRed);
    EXPECT_EQ(B.Canvas().Pixels(2, 5), clBlack);
    EXPECT_EQ(B.Canvas().Pixels(2, N - 1), clRed) << "the gap below the first tooth";
}

// Red comes first although a TColor holds it in the low byte; each channel
// is two capital hexadecimal digits.
TEST(HexColour, IsHashThenRedGreenBlueInTwoCapitalDigitsEach)
{
    const std::pair<TColor, const char*> Cases[] = {
        {RGB(0, 0, 0), "#000000"},       {RGB(255, 255, 255), "#FFFFFF"}, {RGB(255, 0, 0), "#FF0000"},
        {RGB(0, 255, 0), "#00FF00"},     {RGB(0, 0, 255), "#0000FF"},     {RGB(0x0A, 0xB0, 0x0C), "#0AB00C"},
        {RGB(0xDE, 0xAD, 0x01), "#DEAD01"},
    };
    for (const auto& [Colour, Text] : Cases) {
        EXPECT_EQ(HexColour(Colour), Text);
        // Seven characters of filler and a terminator; the returned pointer must be just past the
        // seventh digit or hash written, and the text is read by length, not up to a terminator.
        char Out[8] = "xxxxxxx";
        EXPECT_EQ(WriteHexColour(Out, Colour), Out + 7);
        EXPECT_EQ(std::string(Out, 7), Text);
    }
}

} // namespace
