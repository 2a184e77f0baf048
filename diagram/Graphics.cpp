/*
 * Keeps a picture as one packed byte array and draws pixels, lines and flood fills into it. The
 * canvas holds no pixels: it asks the bitmap's ScanLine for a row, then steps three bytes per
 * column, and must check the column itself because ScanLine checks only the row. A size has to be
 * set first, since a new bitmap is 0 by 0 and a change of size wipes the picture.
 */
#include "diagram/Graphics.h"

#include <cstdlib>
#include <utility>

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

void TBitmap::SetWidth(int Value) { SetSize(Value, FHeight); }
void TBitmap::SetHeight(int Value) { SetSize(FWidth, Value); }

// The test for negative sizes comes before any member changes, so a throw leaves the bitmap as it
// was. Asking for the present size keeps the picture.
void TBitmap::SetSize(int AWidth, int AHeight)
{
    if (AWidth < 0 || AHeight < 0)
        throw EInvalidGraphicOperation("Invalid bitmap size");
    if (AWidth == FWidth && AHeight == FHeight)
        return;
    FWidth = AWidth;
    FHeight = AHeight;
    Allocate();
}

void TBitmap::Allocate()
{
    FPixels.clear();
    // With either side zero no bytes are held: on a new bitmap SetWidth(4) gives 4 by 0 and no
    // bytes, then SetHeight(2) gives 4 * 2 * 3 = 24.
    if (FWidth > 0 && FHeight > 0)
        FPixels.assign(std::size_t(FWidth) * std::size_t(FHeight) * 3, 0xFF);
    FPixels.shrink_to_fit();
}

void TBitmap::CheckRow(int Row) const
{
    if (Row < 0 || Row >= FHeight || FWidth == 0)
        throw EInvalidGraphicOperation("Scan line index out of range");
}

std::uint8_t* TBitmap::ScanLine(int Row)
{
    CheckRow(Row);
    return FPixels.data() + std::size_t(Row) * RowBytes();
}

const std::uint8_t* TBitmap::ScanLine(int Row) const
{
    CheckRow(Row);
    return FPixels.data() + std::size_t(Row) * RowBytes();
}

TCanvas& TBitmap::Canvas()
{
    // Made on first use and kept, so pen, brush and pen position last between calls and through a
    // change of size.
    if (!FCanvas)
        FCanvas = std::make_unique<TCanvas>(*this);
    return *FCanvas;
}

// ---------------------------------------------------------------------------

char* WriteHexColour(char* Out, TColor Color) noexcept
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    *Out++ = '#';
    // Red is the low byte but is written first: 0x0000FF gives #FF0000. No terminating zero
    // follows.
    for (const std::uint8_t Channel : {GetRValue(Color), GetGValue(Color), GetBValue(Color)}) {
        *Out++ = Digits[Channel >> 4];
        *Out++ = Digits[Channel & 0xF];
    }
    return Out;
}

std::string HexColour(TColor Color)
{
    char Text[7];
    return std::string(Text, WriteHexColour(Text, Color));
}

namespace {

inline TColor ReadPixel(const std::uint8_t* P)
{
    return RGB(P[2], P[1], P[0]);
}

inline void WritePixel(std::uint8_t* P, TColor Color)
{
    P[0] = GetBValue(Color);
    P[1] = GetGValue(Color);
    P[2] = GetRValue(Color);
}

// One bit per pixel: set once the fill has taken the pixel in.
class VisitedSet {
public:
    // Rounds up to whole 64-bit words: 10 by 7 pixels need 70 bits, and (70 + 63) / 64 = 2 words.
    VisitedSet(int Width, int Height)
        : FWidth(std::size_t(Width)), FBits((FWidth * std::size_t(Height) + 63) / 64, 0)
    {
    }
    bool Test(int X, int Y) const
    {
        const std::size_t I = std::size_t(Y) * FWidth + std::size_t(X);
        return (FBits[I >> 6] >> (I & 63)) & 1u;
    }
    void Set(int X, int Y)
    {
        const std::size_t I = std::size_t(Y) * FWidth + std::size_t(X);
        FBits[I >> 6] |= std::uint64_t(1) << (I & 63);
    }

private:
    std::size_t FWidth;
    std::vector<std::uint64_t> FBits;
};

} // namespace

TColor TCanvas::Pixels(int X, int Y) const
{
    if (X < 0 || Y < 0 || X >= FBitmap.Width() || Y >= FBitmap.Height())
        return clInvalidPixel;
    return ReadPixel(FBitmap.ScanLine(Y) + std::size_t(X) * 3);
}

void TCanvas::SetPixel(int X, int Y, TColor Color)
{
    if (X < 0 || Y < 0 || X >= FBitmap.Width() || Y >= FBitmap.Height())
        return;
    WritePixel(FBitmap.ScanLine(Y) + std::size_t(X) * 3, Color);
}

void TCanvas::MoveTo(int X, int Y)
{
    FPenPos = {X, Y};
}

void TCanvas::LineTo(int X, int Y)
{
    // Bresenham over the major axis; the end pixel is not drawn. Coordinates
    // are widened so that far-off end points cannot overflow.
    long long X0 = FPenPos.X, Y0 = FPenPos.Y;
    const long long X1 = X, Y1 = Y;
    const long long Dx = std::llabs(X1 - X0), Dy = -std::llabs(Y1 - Y0);
    const int Sx = X0 < X1 ? 1 : -1, Sy = Y0 < Y1 ? 1 : -1;
    const long long W = FBitmap.Width(), H = FBitmap.Height();
    const TColor Color = FPen.Color & 0xFFFFFF;
    long long Err = Dx + Dy;
    while (X0 != X1 || Y0 != Y1) {
        if (X0 >= 0 && Y0 >= 0 && X0 < W && Y0 < H)
            WritePixel(FBitmap.ScanLine(int(Y0)) + std::size_t(X0) * 3, Color);
        // Both tests use the error from before either step, so one pass can move diagonally. From
        // (0, 0) to (3, 1) Err starts at 3 - 1 = 2, and the pixels drawn are (0, 0), (1, 0) and
        // (2, 1).
        const long long E2 = 2 * Err;
        if (E2 >= Dy) {
            Err += Dy;
            X0 += Sx;
        }
        if (E2 <= Dx) {
            Err += Dx;
            Y0 += Sy;
        }
    }
    FPenPos = {X, Y};
}

void TCanvas::FloodFill(int X, int Y, TColor Color, TFillStyle FillStyle)
{
    const int W = FBitmap.Width(), H = FBitmap.Height();
    if (X < 0 || Y < 0 || X >= W || Y >= H)
        return;
    // ReadPixel gives a zero top byte, so a bit set there in Color would keep it from ever
    // matching.
    Color &= 0xFFFFFF;
    const TColor Fill = FBrush.Color & 0xFFFFFF;

    // Whether a pixel not yet filled belongs to the region. Pixels already
    // painted are all marked visited, so the test sees original colours only.
    VisitedSet Visited(W, H);
    auto InsideAt = [&](int Px, int Py) {
        // Without this a painted pixel whose new colour still passes the test below would be
        // seeded again, and the fill might never end.
        if (Visited.Test(Px, Py))
            return false;
        const TColor C = ReadPixel(FBitmap.ScanLine(Py) + std::size_t(Px) * 3);
        return FillStyle == fsBorder ? C != Color : C == Color;
    };

    // Seeds waiting to be grown into spans.
    std::vector<TPoint> Work;
    Work.push_back({X, Y});
    while (!Work.empty()) {
        const TPoint Seed = Work.back();
        Work.pop_back();
        // Another span may have painted this pixel since it was pushed. A starting pixel outside
        // the region also ends the fill here.
        if (!InsideAt(Seed.X, Seed.Y))
            continue;
        std::uint8_t* Row = FBitmap.ScanLine(Seed.Y);
        int L = Seed.X, R = Seed.X;
        while (L > 0 && InsideAt(L - 1, Seed.Y))
            --L;
        while (R + 1 < W && InsideAt(R + 1, Seed.Y))
            ++R;
        for (int I = L; I <= R; ++I) {
            WritePixel(Row + std::size_t(I) * 3, Fill);
            Visited.Set(I, Seed.Y);
        }
        // One seed per run of region pixels in the rows above and below.
        for (int Ny : {Seed.Y - 1, Seed.Y + 1}) {
            if (Ny < 0 || Ny >= H)
                continue;
            bool InRun = false;
            // Only the first pixel of a run is pushed: over columns 2 to 6 with 4 outside, the
            // seeds are 2 and 5. A run reaching past L or R is completed when its own seed grows.
            for (int I = L; I <= R; ++I) {
                const bool In = InsideAt(I, Ny);
                if (In && !InRun)
                    Work.push_back({I, Ny});
                InRun = In;
            }
        }
    }
}
