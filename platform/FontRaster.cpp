/*
 * Draws numeric text (digits, signs, dot and comma) into 32-bit pixel rows, placing and blending
 * glyphs the way Qt does. RasterFont::Open asks fontconfig for the face, refuses one with
 * unsuitable settings and prepares two FreeType sizes; the drawing calls first test the text with
 * Covers, then shape it into glyphs with advances in 1/64 px and hand these to Impl::Draw. Up to
 * 64 px, cached glyph bitmaps are blended; above that, the outlines are flattened by FlatPath,
 * turned into coverage by GrayRaster and blended as runs. Caches and scratch buffers live in Impl
 * and change even under const methods, so one font must not be used by two threads at once.
 */
#include "platform/FontRaster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace FontRaster {

namespace {

// Up to this pixel size Qt draws cached glyph bitmaps; above it, outlines.
constexpr int LargestCachedGlyphSize = 64;

// The typographic minus; DrawnLikeQt accepts it beside the ASCII hyphen.
constexpr std::uint32_t MinusSign = 0x2212;

// ---------------------------------------------------------------------------
// Text

// The code points of UTF-8 Text; a malformed sequence gives U+FFFD, as
// QString::fromUtf8 does.
std::vector<std::uint32_t> DecodeUtf8(std::string_view Text)
{
    // There are never more code points than bytes, so the reserve covers the whole result.
    std::vector<std::uint32_t> Result;
    Result.reserve(Text.size());
    std::size_t I = 0;
    while (I < Text.size()) {
        const unsigned char Lead = static_cast<unsigned char>(Text[I]);
        int Length = 0;
        std::uint32_t Code = 0;
        if (Lead < 0x80) {
            Length = 1;
            Code = Lead;
        } else if (Lead >= 0xC2 && Lead < 0xE0) {
            // Leads 0xC0 and 0xC1 are left out on purpose: they could only start overlong forms of
            // ASCII. They keep Length 0, as do stray continuation bytes, and so count as
            // malformed.
            Length = 2;
            Code = Lead & 0x1Fu;
        } else if (Lead >= 0xE0 && Lead < 0xF0) {
            Length = 3;
            Code = Lead & 0x0Fu;
        } else if (Lead >= 0xF0 && Lead < 0xF5) {
            Length = 4;
            Code = Lead & 0x07u;
        }
        // The length test comes first, so a sequence cut off by the end of Text is rejected before
        // any byte past the end is read.
        bool Valid = Length > 0 && I + static_cast<std::size_t>(Length) <= Text.size();
        for (int K = 1; Valid && K < Length; ++K) {
            const unsigned char Next = static_cast<unsigned char>(Text[I + static_cast<std::size_t>(K)]);
            Valid = (Next & 0xC0u) == 0x80u;
            Code = (Code << 6) | (Next & 0x3Fu);
        }
        // Rejects overlong forms, surrogates and values above U+10FFFF. For example E0 80 80 has
        // well-formed continuation bytes but gives 0, which is below 0x800 and so invalid.
        if (Valid && ((Length == 3 && (Code < 0x800 || (Code >= 0xD800 && Code < 0xE000))) ||
                      (Length == 4 && (Code < 0x10000 || Code > 0x10FFFF))))
            Valid = false;
        if (!Valid) {
            Result.push_back(0xFFFD);
            // Only the lead byte is skipped, so decoding resumes at the very next byte. E0 80 80
            // therefore gives three U+FFFD, and a valid character right after a broken lead is not
            // lost.
            ++I;
        } else {
            Result.push_back(Code);
            I += static_cast<std::size_t>(Length);
        }
    }
    return Result;
}

// The characters Covers lets through. A blank is not among them, so a text containing one is
// refused as a whole.
bool DrawnLikeQt(std::uint32_t Code)
{
    return (Code >= '0' && Code <= '9') || Code == '.' || Code == ',' || Code == '-' || Code == '+' ||
           Code == MinusSign;
}

// Family names compare as fontconfig compares them: without case and blanks.
std::string FoldFamily(std::string_view Name)
{
    // "DejaVu Sans" becomes "dejavusans". The cast to unsigned char is needed because tolower is
    // undefined for negative values, which bytes of non-ASCII names can be.
    std::string Result;
    for (const char C : Name)
        if (C != ' ')
            Result.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(C))));
    return Result;
}

// ---------------------------------------------------------------------------
// Pixels

// x * a / 255 on each byte of X, rounded as Qt rounds it.
inline std::uint32_t ByteMul(std::uint32_t X, std::uint32_t A)
{
    // Two bytes are handled at once, each in a 16-bit lane. The largest lane value is 255 * 255 +
    // 254 + 128 = 65407, so nothing carries into the neighbour as long as A is at most 255.
    // Example: 200 * 128 = 25600, plus 100 plus 128 is 25828, and the shift gives 100.
    std::uint32_t T = (X & 0xFF00FFu) * A;
    T = (T + ((T >> 8) & 0xFF00FFu) + 0x800080u) >> 8;
    T &= 0xFF00FFu;
    X = ((X >> 8) & 0xFF00FFu) * A;
    // The other two bytes end up in the upper half of their lanes, which is already their final
    // place, so they are masked instead of shifted.
    X = X + ((X >> 8) & 0xFF00FFu) + 0x800080u;
    X &= 0xFF00FF00u;
    return X | T;
}

// Src (opaque) over Dst with Coverage 1..255.
inline void BlendPixel(std::uint32_t& Dst, std::uint32_t Src, std::uint32_t Coverage)
{
    // Full coverage must give exactly Src, and the copy saves two multiplications. Otherwise the
    // two weights add up to 255, so no channel can overflow; the final OR makes the pixel opaque
    // whatever alpha Dst held.
    if (Coverage == 255)
        Dst = Src;
    else
        Dst = (ByteMul(Src, Coverage) + ByteMul(Dst, 255 - Coverage)) | 0xFF000000u;
}

// A half-open pixel rectangle.
struct Clip {
    // 64-bit edges let callers add int positions and sizes without overflow.
    std::int64_t Left;
    std::int64_t Top;
    std::int64_t Right;
    std::int64_t Bottom;

    bool Empty() const { return Left >= Right || Top >= Bottom; }
    Clip Intersect(const Clip& Other) const
    {
        // Rectangles that do not meet give an inverted result, which is why Empty tests with >=
        // and not for equality.
        return {std::max(Left, Other.Left), std::max(Top, Other.Top), std::min(Right, Other.Right),
                std::min(Bottom, Other.Bottom)};
    }
};

// The destination of one drawing call. Stride counts pixels, not bytes, and At checks nothing, so
// callers must clip to Area first.
struct Target {
    std::uint32_t* Pixels;
    std::ptrdiff_t Stride;
    Clip Area;  // inside the image
    std::uint32_t Colour;  // 0xFFRRGGBB

    std::uint32_t& At(std::int64_t X, std::int64_t Y) const { return Pixels[Y * Stride + X]; }
};

// ---------------------------------------------------------------------------
// The outline filler: lines in 1/64 px to coverage spans, with 256 subpixels
// per pixel both ways and the non-zero rule, cell by cell as the antialiasing
// rasteriser Qt carries does it (its own copy of an early FreeType "smooth"
// rasteriser), so that coverage rounds the same way.

class GrayRaster {
public:
    // Starts a new outline whose coverage is wanted in rows Top to Bottom - 1
    // only (rows do not affect each other).
    void Reset(std::int64_t Top, std::int64_t Bottom)
    {
        // Must run before the first Contour of an outline. MinRow and MaxRow start as an empty
        // range that the first recorded cell widens, and Invalid keeps the first RecordCell from
        // storing a cell that does not exist yet.
        Cells.clear();
        RowsFrom = Top;
        RowsTo = Bottom;
        MinRow = Bottom;
        MaxRow = Top - 1;
        Invalid = true;
        Area = 0;
        Cover = 0;
        Ex = Ey = 0;
    }

    // A contour of points in 1/64 px, closed back to its first point.
    void Contour(const std::vector<std::int64_t>& Xs, const std::vector<std::int64_t>& Ys, std::size_t First,
                 std::size_t End)
    {
        if (First >= End)
            return;
        const std::int64_t X0 = Upscale(Xs[First]);
        const std::int64_t Y0 = Upscale(Ys[First]);
        // Stores the cell in which the previous contour ended; StartCell clears the accumulators
        // and would lose it.
        RecordCell();
        StartCell(Trunc(X0), Trunc(Y0));
        X = X0;
        Y = Y0;
        for (std::size_t I = First + 1; I < End; ++I)
            RenderLine(Upscale(Xs[I]), Upscale(Ys[I]));
        // Closing the contour makes the covers of each row add up to zero, which Sweep relies on
        // to stop filling after the last edge.
        RenderLine(X0, Y0);
    }

    // Calls Span(X, Y, Count, Coverage) for the covered runs inside Bounds.
    template <class SpanFn>
    void Sweep(const Clip& Bounds, SpanFn&& Span)
    {
        // The cell under the pen is still only in the accumulators, so it has to be stored before
        // sorting.
        RecordCell();
        Invalid = true;
        // Without cells MaxRow is below MinRow and the row count below would not be positive.
        if (Cells.empty())
            return;
        // Cells by row (counting), then by column within each row.
        const std::size_t Rows = static_cast<std::size_t>(MaxRow - MinRow + 1);
        // Counts are written one slot late so that the running sum turns them into start
        // positions: rows with 2, 0 and 3 cells give 0, 2, 2, 5. Row R then occupies RowStarts[R]
        // up to RowStarts[R + 1].
        RowStarts.assign(Rows + 1, 0);
        for (const Cell& C : Cells)
            ++RowStarts[static_cast<std::size_t>(C.Y - MinRow) + 1];
        for (std::size_t R = 0; R < Rows; ++R)
            RowStarts[R + 1] += RowStarts[R];
        Sorted.resize(Cells.size());
        // A separate copy of the starts moves forward while cells are placed; RowStarts itself is
        // still needed for the sort of each row.
        NextSlots.assign(RowStarts.begin(), RowStarts.end() - 1);
        for (const Cell& C : Cells)
            Sorted[NextSlots[static_cast<std::size_t>(C.Y - MinRow)]++] = C;
        // The order of cells with the same X does not matter, as the loop below adds them
        // together.
        for (std::size_t R = 0; R < Rows; ++R)
            std::sort(Sorted.begin() + static_cast<std::ptrdiff_t>(RowStarts[R]),
                      Sorted.begin() + static_cast<std::ptrdiff_t>(RowStarts[R + 1]),
                      [](const Cell& A, const Cell& B) { return A.X < B.X; });
        auto HLine = [&](std::int64_t FromX, std::int64_t Row, std::int64_t CellArea, std::int64_t Count) {
            // A full pixel is 256 * 2 * 256 = 131072, and the shift by 9 makes that 256, capped to
            // 255. The sign only tells the contour's direction. Capping instead of wrapping gives
            // the non-zero rule: an area wound twice comes out as 512 and is still drawn solid.
            std::int64_t Coverage = CellArea >> (PixelBits * 2 + 1 - 8);
            if (Coverage < 0)
                Coverage = -Coverage;
            if (Coverage >= 256)
                Coverage = 255;
            if (Coverage == 0 || Row < Bounds.Top || Row >= Bounds.Bottom)
                return;
            const std::int64_t From = std::max(FromX, Bounds.Left);
            const std::int64_t To = std::min(FromX + Count, Bounds.Right);
            if (From < To)
                Span(From, Row, To - From, static_cast<std::uint32_t>(Coverage));
        };
        // Walks each row from left to right. RowCover is the sum of the covers of the cells passed
        // so far, that is, the winding height that applies to every pixel further right.
        std::size_t I = 0;
        while (I < Sorted.size()) {
            const std::int64_t Row = Sorted[I].Y;
            std::int64_t RowCover = 0;
            std::int64_t NextX = Sorted[I].X;
            while (I < Sorted.size() && Sorted[I].Y == Row) {
                const std::int64_t CellX = Sorted[I].X;
                std::int64_t CellCover = 0;
                std::int64_t CellArea = 0;
                // Several lines may cross one pixel, or a line may return to it, each leaving its
                // own cell; they must be summed before the pixel's coverage is taken.
                for (; I < Sorted.size() && Sorted[I].Y == Row && Sorted[I].X == CellX; ++I) {
                    CellCover += Sorted[I].Cover;
                    CellArea += Sorted[I].Area;
                }
                // Pixels between two cells contain no edge, so the cover carried from the left
                // applies to them in full.
                if (CellX > NextX && RowCover != 0)
                    HLine(NextX, Row, RowCover * (OnePixel * 2), CellX - NextX);
                RowCover += CellCover;
                // Area is twice the part left of the edge, so it is taken off the full cover. A
                // vertical edge 64 subpixels into the pixel over the whole row has Cover 256 and
                // Area 128 * 256 = 32768; 131072 - 32768 = 98304 gives coverage 192, three
                // quarters.
                const std::int64_t Area2 = RowCover * (OnePixel * 2) - CellArea;
                if (Area2 != 0)
                    HLine(CellX, Row, Area2, 1);
                NextX = CellX + 1;
            }
            if (RowCover != 0 && NextX < Bounds.Right)
                HLine(NextX, Row, RowCover * (OnePixel * 2), Bounds.Right - NextX);
        }
    }

private:
    static constexpr int PixelBits = 8;
    static constexpr std::int64_t OnePixel = std::int64_t(1) << PixelBits;

    // From 1/64 px to 1/256 px, a factor of 4. It multiplies because coordinates can be negative.
    static std::int64_t Upscale(std::int64_t V) { return V * (1 << (PixelBits - 6)); }
    // The shift rounds down, so subpixel -1 belongs to pixel -1 and not to pixel 0. The offset
    // within a pixel thus stays in 0..255 on both sides of zero.
    static std::int64_t Trunc(std::int64_t V) { return V >> PixelBits; }
    static std::int64_t Subpixels(std::int64_t V) { return V * OnePixel; }
    // P / D rounded toward minus infinity (D > 0), and what is left, in [0, D).
    static void FloorDivide(std::int64_t P, std::int64_t D, std::int64_t& Quotient, std::int64_t& Remainder)
    {
        // C++ division cuts toward zero, so a negative remainder needs a correction: -7 / 2 gives
        // -3 and -1, which becomes -4 and 1.
        Quotient = P / D;
        Remainder = P % D;
        if (Remainder < 0) {
            --Quotient;
            Remainder += D;
        }
    }

    // What the edges contribute to one pixel. Cover is the signed height they cross, in subpixels;
    // Area is twice the signed area between them and the pixel's left side. The doubling avoids
    // halves in the trapezoid sums.
    struct Cell {
        std::int64_t Y;
        std::int64_t X;
        std::int64_t Cover;
        std::int64_t Area;
    };

    void RecordCell()
    {
        // Cells without effect and rows outside the wanted range are dropped here. Rows can be
        // dropped freely because they are independent, but columns cannot: a cell left of the clip
        // still sets the cover of the pixels to its right.
        if (!Invalid && (Area | Cover) != 0 && Ey >= RowsFrom && Ey < RowsTo) {
            Cells.push_back({Ey, Ex, Cover, Area});
            MinRow = std::min(MinRow, Ey);
            MaxRow = std::max(MaxRow, Ey);
        }
    }
    void SetCell(std::int64_t NewEx, std::int64_t NewEy)
    {
        // Staying in the same pixel keeps accumulating; only a real move stores the old cell and
        // clears the sums.
        if (NewEx != Ex || NewEy != Ey) {
            RecordCell();
            Area = 0;
            Cover = 0;
        }
        Ex = NewEx;
        Ey = NewEy;
        Invalid = false;
    }
    // Unlike SetCell this discards the current sums, so Contour stores them beforehand.
    void StartCell(std::int64_t NewEx, std::int64_t NewEy)
    {
        Area = 0;
        Cover = 0;
        Ex = NewEx;
        Ey = NewEy;
        LastEy = Subpixels(NewEy);
        Invalid = false;
    }

    // A line within row Row from (X1, Y1) to (X2, Y2), Y1 and Y2 relative to
    // the row's top in subpixels.
    void RenderScanline(std::int64_t Row, std::int64_t X1, std::int64_t Y1, std::int64_t X2, std::int64_t Y2)
    {
        std::int64_t Ex1 = Trunc(X1);
        const std::int64_t Ex2 = Trunc(X2);
        const std::int64_t Fx1 = X1 - Subpixels(Ex1);
        const std::int64_t Fx2 = X2 - Subpixels(Ex2);
        std::int64_t Dx = X2 - X1;

        // A horizontal piece adds no cover, but the current cell must still follow the pen or the
        // next piece would be counted in the wrong pixel.
        if (Y1 == Y2) {
            SetCell(Ex2, Row);
            return;
        }
        // Within one pixel the line bounds a trapezoid whose doubled area is the sum of both x
        // offsets times the height.
        if (Ex1 == Ex2) {
            const std::int64_t Delta = Y2 - Y1;
            Area += (Fx1 + Fx2) * Delta;
            Cover += Delta;
            return;
        }
        // P / Dx is the height gained until the line leaves its first pixel. First is the side it
        // leaves by: 256 going right, 0 going left, where P is measured from the left side
        // instead.
        std::int64_t P = (OnePixel - Fx1) * (Y2 - Y1);
        std::int64_t First = OnePixel;
        std::int64_t Incr = 1;
        if (Dx < 0) {
            P = Fx1 * (Y2 - Y1);
            First = 0;
            Incr = -1;
            Dx = -Dx;
        }
        std::int64_t Delta, Mod;
        FloorDivide(P, Dx, Delta, Mod);
        Area += (Fx1 + First) * Delta;
        Cover += Delta;
        Ex1 += Incr;
        SetCell(Ex1, Row);
        Y1 += Delta;
        if (Ex1 != Ex2) {
            // Y1 has already moved by Delta, so adding Delta back restores the line's whole
            // height. Lift and Rem are then the height per full pixel. A line from x 128 to 640
            // that rises 100 gains 25, then 50, then 25.
            P = OnePixel * (Y2 - Y1 + Delta);
            std::int64_t Lift, Rem;
            FloorDivide(P, Dx, Lift, Rem);
            // Moving Mod into [-Dx, 0) lets its sign show when the collected remainders make up
            // one more subpixel. This spreads the rounding along the line, so the pieces still add
            // up to the exact height.
            Mod -= Dx;
            while (Ex1 != Ex2) {
                Delta = Lift;
                Mod += Rem;
                if (Mod >= 0) {
                    Mod -= Dx;
                    ++Delta;
                }
                // A pixel crossed from side to side has x offsets 0 and 256 in either direction,
                // so their sum is always OnePixel.
                Area += OnePixel * Delta;
                Cover += Delta;
                Y1 += Delta;
                Ex1 += Incr;
                SetCell(Ex1, Row);
            }
        }
        // The last piece takes whatever height remains, so the line ends exactly on Y2. It enters
        // its pixel on the side opposite to First.
        Delta = Y2 - Y1;
        Area += (Fx2 + OnePixel - First) * Delta;
        Cover += Delta;
    }

    void RenderLine(std::int64_t ToX, std::int64_t ToY)
    {
        // Draws from the pen (X, Y) to the given point, cutting the line at row borders. LastEy is
        // the top of the pen's row in subpixels, kept from the previous line.
        std::int64_t Ey1 = Trunc(LastEy);
        const std::int64_t Ey2 = Trunc(ToY);
        const std::int64_t Fy1 = Y - LastEy;
        const std::int64_t Fy2 = ToY - Subpixels(Ey2);
        const std::int64_t Dx = ToX - X;
        std::int64_t Dy = ToY - Y;

        if (Ey1 == Ey2) {
            RenderScanline(Ey1, X, Fy1, ToX, Fy2);
        } else if (Dx == 0) {
            // Vertical: the same column on every row.
            const std::int64_t Ex0 = Trunc(X);
            // Both ends of each piece have the same x offset, so the doubled area is twice that
            // offset times the height and no division is needed.
            const std::int64_t TwoFx = (X - Subpixels(Ex0)) * 2;
            std::int64_t First = OnePixel;
            std::int64_t Incr = 1;
            if (Dy < 0) {
                First = 0;
                Incr = -1;
            }
            // The height left to the row border the line leaves by: 256 - Fy1 going down, -Fy1
            // going up.
            std::int64_t Delta = First - Fy1;
            Area += TwoFx * Delta;
            Cover += Delta;
            Ey1 += Incr;
            SetCell(Ex0, Ey1);
            // Gives 256 going down and -256 going up, the cover of a row crossed completely.
            Delta = First + First - OnePixel;
            const std::int64_t RowArea = TwoFx * Delta;
            while (Ey1 != Ey2) {
                Area += RowArea;
                Cover += Delta;
                Ey1 += Incr;
                SetCell(Ex0, Ey1);
            }
            // The last row is entered at its top going down, giving Fy2, and at its bottom going
            // up, giving Fy2 - 256.
            Delta = Fy2 - OnePixel + First;
            Area += TwoFx * Delta;
            Cover += Delta;
        } else {
            // The same stepping as in RenderScanline with x and y exchanged: P / Dy is the x
            // distance to the first row border. Dx may be negative here, which is why the division
            // has to round down.
            std::int64_t P = (OnePixel - Fy1) * Dx;
            std::int64_t First = OnePixel;
            std::int64_t Incr = 1;
            if (Dy < 0) {
                P = Fy1 * Dx;
                First = 0;
                Incr = -1;
                Dy = -Dy;
            }
            std::int64_t Delta, Mod;
            FloorDivide(P, Dy, Delta, Mod);
            std::int64_t Xc = X + Delta;
            RenderScanline(Ey1, X, Fy1, Xc, First);
            Ey1 += Incr;
            // The pen crosses into the next row at column Xc; RenderScanline counts on the current
            // cell already being there.
            SetCell(Trunc(Xc), Ey1);
            if (Ey1 != Ey2) {
                // The x distance per full row. Dx is still the whole line's width, so nothing has
                // to be added back here.
                P = OnePixel * Dx;
                std::int64_t Lift, Rem;
                FloorDivide(P, Dy, Lift, Rem);
                Mod -= Dy;
                while (Ey1 != Ey2) {
                    Delta = Lift;
                    Mod += Rem;
                    if (Mod >= 0) {
                        Mod -= Dy;
                        ++Delta;
                    }
                    const std::int64_t X2 = Xc + Delta;
                    // A full row is entered at the border opposite to the one it is left by: 0 to
                    // 256 going down, 256 to 0 going up.
                    RenderScanline(Ey1, Xc, OnePixel - First, X2, First);
                    Xc = X2;
                    Ey1 += Incr;
                    SetCell(Trunc(Xc), Ey1);
                }
            }
            RenderScanline(Ey1, Xc, OnePixel - First, ToX, Fy2);
        }
        X = ToX;
        Y = ToY;
        LastEy = Subpixels(Ey2);
    }

    // The vectors keep their memory from one outline to the next; Reset empties Cells and Sweep
    // rebuilds the others.
    std::vector<Cell> Cells;
    std::vector<Cell> Sorted;
    std::vector<std::size_t> RowStarts;
    std::vector<std::size_t> NextSlots;
    std::int64_t RowsFrom = 0;
    std::int64_t RowsTo = 0;
    std::int64_t MinRow = 0;
    std::int64_t MaxRow = -1;
    std::int64_t Ex = 0;
    std::int64_t Ey = 0;
    std::int64_t X = 0;
    std::int64_t Y = 0;
    std::int64_t LastEy = 0;
    // Sums for the current cell (Ex, Ey), not yet in Cells.
    std::int64_t Area = 0;
    std::int64_t Cover = 0;
    // True while there is no current cell, so that RecordCell stores nothing.
    bool Invalid = true;
};

// ---------------------------------------------------------------------------
// The outline as Qt builds it: a path in doubles with the quadratic arcs
// raised to cubics, cubics flattened to lines by halving.

struct PointF {
    double X;
    double Y;
};

inline PointF operator+(PointF A, PointF B) { return {A.X + B.X, A.Y + B.Y}; }
inline PointF operator*(double K, PointF A) { return {K * A.X, K * A.Y}; }
inline PointF operator/(PointF A, double K) { return {A.X / K, A.Y / K}; }

class FlatPath {
public:
    void Clear()
    {
        // Clearing keeps the memory for the next text.
        Points.clear();
        Starts.clear();
    }
    void MoveTo(PointF P)
    {
        // The start index is taken before the point is added, so it refers to that very point.
        Starts.push_back(Points.size());
        Points.push_back(P);
    }
    void LineTo(PointF P) { Points.push_back(P); }
    // The curve starts at the last point added, so a MoveTo must have come before; on an empty
    // path there is no such point.
    void CubicTo(PointF C1, PointF C2, PointF End) { Flatten(Points.back(), C1, C2, End); }

    std::vector<PointF> Points;
    std::vector<std::size_t> Starts;  // of the contours in Points

private:
    // Qt's flattening threshold for an untransformed painter.
    static constexpr double Threshold = 0.25;

    struct Bezier {
        double X1, Y1, X2, Y2, X3, Y3, X4, Y4;
    };

    void Flatten(PointF P1, PointF P2, PointF P3, PointF P4)
    {
        // Each split lowers the level by one and uses one more slot. Starting from level 9 in slot
        // 0, slot 9 is reached with level 0 and cannot be split again, so ten slots are enough.
        // One curve gives at most 512 lines.
        Bezier Stack[10];
        int Levels[10];
        Stack[0] = {P1.X, P1.Y, P2.X, P2.Y, P3.X, P3.Y, P4.X, P4.Y};
        Levels[0] = 9;
        int Top = 0;
        while (Top >= 0) {
            const Bezier& B = Stack[Top];
            const double Y4Y1 = B.Y4 - B.Y1;
            const double X4X1 = B.X4 - B.X1;
            // Over a chord longer than 1 px, D is the sum of both control points' distances from
            // the chord, multiplied by its length. L is the cheaper sum of the chord's x and y
            // extents, so the test below needs neither a root nor a division.
            double L = std::fabs(X4X1) + std::fabs(Y4Y1);
            double D;
            if (L > 1.) {
                D = std::fabs(X4X1 * (B.Y1 - B.Y2) - Y4Y1 * (B.X1 - B.X2)) +
                    std::fabs(X4X1 * (B.Y1 - B.Y3) - Y4Y1 * (B.X1 - B.X3));
            } else {
                // A very short chord gives no usable direction, for instance when a curve returns
                // to its start. The control points' distances from the start are used instead, so
                // such a loop is still split.
                D = std::fabs(B.X1 - B.X2) + std::fabs(B.Y1 - B.Y2) + std::fabs(B.X1 - B.X3) +
                    std::fabs(B.Y1 - B.Y3);
                L = 1.;
            }
            if (D < Threshold * L || Levels[Top] == 0) {
                // Only the end is added; the start is already in Points as the end of the previous
                // piece.
                Points.push_back({B.X4, B.Y4});
                --Top;
            } else {
                // The first half goes on top, to be flattened first.
                const Bezier S = B;
                const double M12X = (S.X1 + S.X2) * .5, M12Y = (S.Y1 + S.Y2) * .5;
                const double M23X = (S.X2 + S.X3) * .5, M23Y = (S.Y2 + S.Y3) * .5;
                const double M34X = (S.X3 + S.X4) * .5, M34Y = (S.Y3 + S.Y4) * .5;
                const double A1X = (M12X + M23X) * .5, A1Y = (M12Y + M23Y) * .5;
                const double A2X = (M23X + M34X) * .5, A2Y = (M23Y + M34Y) * .5;
                const double MX = (A1X + A2X) * .5, MY = (A1Y + A2Y) * .5;
                // This overwrites the slot B refers to, which is why the values are read from the
                // copy S. The second half stays here and waits until the first one is finished, so
                // points come out in path order.
                Stack[Top] = {MX, MY, A2X, A2Y, M34X, M34Y, S.X4, S.Y4};
                Stack[Top + 1] = {S.X1, S.Y1, M12X, M12Y, A1X, A1Y, MX, MY};
                Levels[Top + 1] = --Levels[Top];
                ++Top;
            }
        }
    }
};

// Qt's qRound on x86-64: half away from zero.
inline std::int64_t RoundToFixed(double V)
{
    // The cast cuts toward zero, so the added half must carry the value's sign: 2.5 becomes 3 and
    // -2.5 becomes -3.
    const double Scaled = V * 64;
    return static_cast<std::int64_t>(Scaled + std::copysign(0.5, Scaled));
}

// ---------------------------------------------------------------------------

struct GlyphBitmap {
    int Left = 0;  // of the first column, from the pen
    int Top = 0;   // of the first row, above the baseline
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Coverage;
};

// A glyph's outline in 1/64 px at the font's size, y up, as FreeType gives it.
struct GlyphOutline {
    // Copied out of FreeType's glyph slot, which the next load overwrites. Ends holds the index of
    // each contour's last point.
    std::vector<FT_Vector> Points;
    std::vector<char> Tags;
    std::vector<short> Ends;
};

struct Glyph {
    FT_UInt Index;
    std::int64_t Advance;  // 1/64 px
};

} // namespace

// The FreeType objects of one font together with everything computed from them. Scaled is the
// active size between calls; Outline switches away from it briefly and back.
struct RasterFont::Impl {
    ~Impl()
    {
        // The face goes before the library it belongs to. Either may be null when Open gave up
        // halfway.
        if (Face)
            FT_Done_Face(Face);  // also frees the sizes
        if (Library)
            FT_Done_FreeType(Library);
    }

    std::string File;
    int Size = 0;
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
    FT_Size Scaled = nullptr;    // at the pixel size
    FT_Size Unscaled = nullptr;  // at one pixel per font unit, for outlines
    FT_Int32 LoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP;
    std::int64_t Ascent64 = 0;
    std::int64_t Descent64 = 0;

    // The caches grow with the distinct characters and shifts used. References into an
    // unordered_map survive later insertions, so Bitmap and Outline can return theirs.
    std::unordered_map<std::uint32_t, FT_UInt> Indexes;
    std::unordered_map<FT_UInt, std::int64_t> Advances;
    std::unordered_map<std::uint64_t, GlyphBitmap> Bitmaps;
    std::unordered_map<FT_UInt, GlyphOutline> Outlines;
    // Scratch storage for FillOutlines, kept to avoid allocating for every text.
    FlatPath Path;
    GrayRaster Raster;
    std::vector<std::int64_t> FixedX;
    std::vector<std::int64_t> FixedY;

    FT_UInt Index(std::uint32_t Code)
    {
        auto Found = Indexes.find(Code);
        // A character without a glyph is cached too, with index 0, which Covers looks for.
        if (Found == Indexes.end())
            Found = Indexes.emplace(Code, FT_Get_Char_Index(Face, Code)).first;
        return Found->second;
    }

    std::int64_t Advance(FT_UInt G)
    {
        auto Found = Advances.find(G);
        if (Found != Advances.end())
            return Found->second;
        // A glyph that fails to load counts as zero wide, and that result is cached as well. The
        // linear advance is not rounded to whole pixels: 7.5 px is 491520 in 16.16 and 480 in
        // 26.6.
        std::int64_t Value = 0;
        if (FT_Load_Glyph(Face, G, LoadFlags) == 0)
            Value = Face->glyph->linearHoriAdvance >> 10;  // 16.16 cut to 26.6
        Advances.emplace(G, Value);
        return Value;
    }

    std::vector<Glyph> Shape(std::string_view Text, std::int64_t& Width)
    {
        // One glyph per code point, with no kerning or ligatures, so the width is simply the sum
        // of the advances.
        std::vector<Glyph> Glyphs;
        Width = 0;
        for (const std::uint32_t Code : DecodeUtf8(Text)) {
            const FT_UInt G = Index(Code);
            const std::int64_t A = Advance(G);
            Glyphs.push_back({G, A});
            Width += A;
        }
        return Glyphs;
    }

    // The light-hinted bitmap of glyph G moved right by Shift/64 px
    // (0, 16, 32, 48 or 64). The box comes from the unmoved glyph's metrics,
    // one column wider when moved.
    const GlyphBitmap& Bitmap(FT_UInt G, int Shift)
    {
        // Shift is at most 64 and fits into the low eight bits, so keys of different glyphs cannot
        // collide.
        const std::uint64_t Key = (std::uint64_t(G) << 8) | static_cast<std::uint64_t>(Shift);
        auto Found = Bitmaps.find(Key);
        if (Found != Bitmaps.end())
            return Found->second;
        // The empty entry is made first, so the early returns below leave a blank glyph in the
        // cache and a failed load is not tried again.
        GlyphBitmap& Result = Bitmaps[Key];
        FT_Vector Delta{Shift, 0};
        FT_Set_Transform(Face, nullptr, &Delta);
        const FT_Error Failed = FT_Load_Glyph(Face, G, LoadFlags);
        // The transform stays with the face until changed, so it is reset at once, even after a
        // failed load; otherwise later glyphs would be moved too.
        FT_Set_Transform(Face, nullptr, nullptr);
        FT_GlyphSlot Slot = Face->glyph;
        if (Failed || Slot->format != FT_GLYPH_FORMAT_OUTLINE)
            return Result;
        // Masking with -64 rounds down to whole pixels, and adding 63 first rounds up. With
        // bearing 70 and width 300 the box runs from 64 to 384, which is 5 columns, or 6 when the
        // glyph is moved.
        const FT_Pos Left = Slot->metrics.horiBearingX & -64;
        const FT_Pos Right = (Slot->metrics.horiBearingX + Slot->metrics.width + 63) & -64;
        const FT_Pos Top = (Slot->metrics.horiBearingY + 63) & -64;
        const FT_Pos Bottom = (Slot->metrics.horiBearingY - Slot->metrics.height) & -64;
        const int Width = static_cast<int>((Right - Left) >> 6) + (Shift > 0 ? 1 : 0);
        const int Height = static_cast<int>((Top - Bottom) >> 6);
        if (Width <= 0 || Height <= 0)
            return Result;
        Result.Left = static_cast<int>(Left >> 6);
        Result.Top = static_cast<int>(Top >> 6);
        Result.Width = Width;
        Result.Height = Height;
        Result.Coverage.assign(std::size_t(Width) * std::size_t(Height), 0);
        // Wraps the coverage vector so that FreeType renders straight into it. The positive pitch
        // means the first row in memory is the top one.
        FT_Bitmap Target{};
        Target.rows = static_cast<unsigned>(Height);
        Target.width = static_cast<unsigned>(Width);
        Target.pitch = Width;
        Target.buffer = Result.Coverage.data();
        Target.num_grays = 256;
        Target.pixel_mode = FT_PIXEL_MODE_GRAY;
        // FreeType places the bitmap's lower left corner at the origin, so the box's corner has to
        // be moved there.
        FT_Outline_Translate(&Slot->outline, -Left, -Bottom);
        if (FT_Outline_Get_Bitmap(Library, &Slot->outline, &Target) != 0)
            std::fill(Result.Coverage.begin(), Result.Coverage.end(), std::uint8_t(0));
        return Result;
    }

    // Glyph G's outline loaded at one pixel per font unit and scaled to the
    // pixel size in 1/64 px, as Qt scales it for drawing outlines.
    const GlyphOutline& Outline(FT_UInt G)
    {
        auto Found = Outlines.find(G);
        if (Found != Outlines.end())
            return Found->second;
        GlyphOutline& Result = Outlines[G];
        // Loads work at the active size, so Scaled is restored right after the load and before any
        // return; otherwise Advance and Bitmap would work at the wrong size.
        FT_Activate_Size(Unscaled);
        const FT_Error Failed = FT_Load_Glyph(Face, G, FT_LOAD_NO_BITMAP);
        FT_Activate_Size(Scaled);
        const FT_Outline& Source = Face->glyph->outline;
        if (Failed || Face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return Result;
        // A 16.16 factor from font units in 26.6 to pixels in 26.6. At 100 px and 1000 units per
        // em it is 6553600 / 1000, rounded to 6554; 500 units, stored as 32000, then become 3200,
        // which is 50 px.
        const FT_Long Scale = FT_MulDiv(FT_Long(Size) * 64, 1 << 10, Face->units_per_EM);
        Result.Points.assign(Source.points, Source.points + Source.n_points);
        for (FT_Vector& P : Result.Points) {
            P.x = FT_MulFix(P.x, Scale);
            P.y = FT_MulFix(P.y, Scale);
        }
        Result.Tags.assign(Source.tags, Source.tags + Source.n_points);
        Result.Ends.assign(Source.contours, Source.contours + Source.n_contours);
        return Result;
    }

    // Adds glyph G with its origin at Origin (px, y down) to Path, turning
    // its contours into moves, lines and cubics as Qt does.
    void AddGlyphToPath(FT_UInt G, PointF Origin)
    {
        const GlyphOutline& O = Outline(G);
        // FreeType's y points up and the path's points down, hence the minus sign.
        auto At = [&](int I) {
            const FT_Vector& P = O.Points[std::size_t(I)];
            return PointF{double(P.x) * (1 / 64.), -double(P.y) * (1 / 64.)};
        };
        // The low two bits of a tag give the point's kind: 1 on the curve, 0 a quadratic control
        // point, 2 a cubic one.
        auto Tag = [&](int I) { return O.Tags[std::size_t(I)] & 3; };
        // Runs on across contours: after each one it holds the index of the next contour's first
        // point.
        int I = 0;
        for (const short LastPoint : O.Ends) {
            const int Last = LastPoint;
            PointF Start = At(I);
            if (!(Tag(I) & 1))
                Start = (Tag(Last) & 1) ? At(Last) : (At(Last) + Start) / 2.0;
            Start = Start + Origin;
            Path.MoveTo(Start);
            PointF C[4];
            C[0] = Start;
            // N counts the points gathered in C. C[0] is where the pen stands, so N is 1 when no
            // piece has been started.
            int N = 1;
            while (I < Last) {
                ++I;
                C[N] = Origin + At(I);
                ++N;
                switch (Tag(I)) {
                case 2:  // cubic control point
                    if (N < 4)
                        continue;
                    C[3] = (C[3] + C[2]) / 2;
                    --I;
                    break;
                case 0:  // quadratic control point
                    if (N < 3)
                        continue;
                    // Two quadratic control points in a row imply a point on the curve halfway
                    // between them. The order matters, since C[1] is needed until the end. With
                    // C[0] = 0, control 3 and end 6, the cubic's control points become 2 and 4.
                    C[3] = (C[1] + C[2]) / 2;
                    C[2] = (2 * C[1] + C[3]) / 3;
                    C[1] = (2 * C[1] + C[0]) / 3;
                    --I;
                    break;
                default:  // on the curve
                    if (N == 2) {
                        Path.LineTo(C[1]);
                        C[0] = C[1];
                        N = 1;
                        continue;
                    }
                    // One control point followed by a point on the curve is a quadratic arc and is
                    // raised to a cubic. With N at 4 the points already form a cubic and stay as
                    // they are.
                    if (N == 3) {
                        C[3] = C[2];
                        C[2] = (2 * C[1] + C[3]) / 3;
                        C[1] = (2 * C[1] + C[0]) / 3;
                    }
                    break;
                }
                Path.CubicTo(C[1], C[2], C[3]);
                C[0] = C[3];
                N = 1;
            }
            // The contour ended with control points still waiting, so the last curve leads back to
            // Start. With N at 1 nothing is added: GrayRaster::Contour closes the outline with a
            // straight line.
            if (N != 1) {
                C[3] = Start;
                if (N == 2) {
                    C[2] = (2 * C[1] + C[3]) / 3;
                    C[1] = (2 * C[1] + C[0]) / 3;
                }
                Path.CubicTo(C[1], C[2], C[3]);
            }
            ++I;
        }
    }

    // The glyphs with the pen at X64 on the baseline Y64 (1/64 px).
    void Draw(const std::vector<Glyph>& Glyphs, std::int64_t X64, std::int64_t Y64, std::int64_t Width64,
              const Target& To)
    {
        // Nothing to do when the text's ink cannot reach the drawable area.
        const std::int64_t Reach = 2 * std::int64_t(Size) + 2;
        const Clip Ink{(X64 >> 6) - Reach, (Y64 >> 6) - Reach, ((X64 + Width64) >> 6) + Reach,
                       (Y64 >> 6) + Reach};
        if (Ink.Intersect(To.Area).Empty())
            return;
        if (Size <= LargestCachedGlyphSize)
            DrawBitmaps(Glyphs, X64, Y64, To);
        else
            FillOutlines(Glyphs, X64, Y64, To);
    }

    void DrawBitmaps(const std::vector<Glyph>& Glyphs, std::int64_t X64, std::int64_t Y64, const Target& To)
    {
        // The baseline is rounded to a whole row; only the horizontal position keeps a fraction.
        const std::int64_t Row = (Y64 + 32) >> 6;
        for (const Glyph& G : Glyphs) {
            const std::int64_t Fraction = X64 & 63;
            // Picks one of five shifts: a fraction of 14 gives 0, 15 gives 16, and 63 gives 64, a
            // whole pixel, for which the bitmap's extra column is needed.
            const int Shift = X64 == 0 ? 0 : static_cast<int>(((Fraction + 1) >> 4) << 4);
            const GlyphBitmap& B = Bitmap(G.Index, Shift);
            // The shift rounds down, matching the mask above for negative pens too: -10 is pixel
            // -1 with fraction 54.
            const std::int64_t Left = (X64 >> 6) + B.Left;
            const std::int64_t Top = Row - B.Top;
            const Clip Box = Clip{Left, Top, Left + B.Width, Top + B.Height}.Intersect(To.Area);
            for (std::int64_t Y = Box.Top; Y < Box.Bottom; ++Y) {
                // Rows are addressed relative to the unclipped Top, so a glyph cut off by the
                // image edge still reads its own right rows.
                const std::uint8_t* Source = B.Coverage.data() + (Y - Top) * B.Width;
                for (std::int64_t X = Box.Left; X < Box.Right; ++X)
                    if (const std::uint8_t Coverage = Source[X - Left]; Coverage != 0)
                        BlendPixel(To.At(X, Y), To.Colour, Coverage);
            }
            // The pen moves by the exact advance, so the rounding of one glyph's position does not
            // add up over the text.
            X64 += G.Advance;
        }
    }

    void FillOutlines(const std::vector<Glyph>& Glyphs, std::int64_t X64, std::int64_t Y64, const Target& To)
    {
        // All glyphs go into one path that is filled once, so ink where neighbours touch or
        // overlap is not blended twice.
        Path.Clear();
        for (const Glyph& G : Glyphs) {
            AddGlyphToPath(G.Index, PointF{double(X64) / 64.0, double(Y64) / 64.0});
            X64 += G.Advance;
        }
        FixedX.resize(Path.Points.size());
        FixedY.resize(Path.Points.size());
        for (std::size_t I = 0; I < Path.Points.size(); ++I) {
            // Rounding comes after the pen position was added, so each point is rounded where it
            // finally lies.
            FixedX[I] = RoundToFixed(Path.Points[I].X);
            FixedY[I] = RoundToFixed(Path.Points[I].Y);
        }
        // Limiting the rows here keeps cells outside the drawable area from being stored at all.
        // Columns are cut in Sweep, which also keeps the runs below inside the image.
        Raster.Reset(To.Area.Top, To.Area.Bottom);
        for (std::size_t C = 0; C < Path.Starts.size(); ++C) {
            const std::size_t End = C + 1 < Path.Starts.size() ? Path.Starts[C + 1] : Path.Points.size();
            Raster.Contour(FixedX, FixedY, Path.Starts[C], End);
        }
        Raster.Sweep(To.Area, [&](std::int64_t X, std::int64_t Y, std::int64_t Count, std::uint32_t Coverage) {
            std::uint32_t* Run = &To.At(X, Y);
            if (Coverage == 255)
                std::fill_n(Run, Count, To.Colour);
            else
                for (std::int64_t K = 0; K < Count; ++K)
                    BlendPixel(Run[K], To.Colour, Coverage);
        });
    }
};

namespace {

// The values fontconfig gives for one setting of a match.
bool FcBoolOr(FcPattern* Match, const char* Object, bool Default)
{
    FcBool Value;
    // A setting that is missing from the match, or is not a boolean, counts as Default.
    return FcPatternGetBool(Match, Object, 0, &Value) == FcResultMatch ? Value != FcFalse : Default;
}

bool Fail(std::string* Error, std::string Why)
{
    // Always returns false, so a caller can report and give up in one statement. Error may be null
    // when nobody wants the reason.
    if (Error)
        *Error = std::move(Why);
    return false;
}

// Finds Family's regular face and reads the settings Qt would draw it with.
bool FindFont(const std::string& Family, int PixelSize, std::string& File, int& FaceIndex, std::string* Error)
{
    if (!FcInit())
        return Fail(Error, "fontconfig did not start");
    FcPattern* Pattern = FcPatternCreate();
    if (!Pattern)
        return Fail(Error, "out of memory");
    FcPatternAddString(Pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str()));
    FcPatternAddDouble(Pattern, FC_PIXEL_SIZE, PixelSize);
    FcPatternAddInteger(Pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(Pattern, FC_SLANT, FC_SLANT_ROMAN);
    // fontconfig expects both substitutions before a match: the first applies the user's and
    // system's rules, the second fills in what is still unset.
    FcConfigSubstitute(nullptr, Pattern, FcMatchPattern);
    FcDefaultSubstitute(Pattern);
    FcResult Result = FcResultNoMatch;
    FcPattern* Match = FcFontMatch(nullptr, Pattern, &Result);
    FcPatternDestroy(Pattern);
    if (!Match)
        return Fail(Error, "fontconfig has no font for \"" + Family + "\"");

    // fontconfig returns the nearest font even when the family is not installed, so the result has
    // to be compared with the wish. A font can carry several family names, and any of them may
    // match.
    bool Found = false;
    FcChar8* Name = nullptr;
    const std::string Wanted = FoldFamily(Family);
    for (int I = 0; !Found && FcPatternGetString(Match, FC_FAMILY, I, &Name) == FcResultMatch; ++I)
        Found = FoldFamily(reinterpret_cast<const char*>(Name)) == Wanted;
    std::string Why;
    FcChar8* Path = nullptr;
    int HintStyle = -1;
    // The checks run in order and the first failure gives the reason. A missing hint style is
    // refused like a wrong one, as nothing then says how the glyphs should be hinted.
    if (!Found)
        Why = "fontconfig matches \"" + Family + "\" with another family";
    else if (FcPatternGetString(Match, FC_FILE, 0, &Path) != FcResultMatch)
        Why = "fontconfig gives no file for \"" + Family + "\"";
    else if (!FcBoolOr(Match, FC_ANTIALIAS, true))
        Why = "\"" + Family + "\" is set to be drawn without antialiasing";
    else if (!FcBoolOr(Match, FC_HINTING, true) ||
             FcPatternGetInteger(Match, FC_HINT_STYLE, 0, &HintStyle) != FcResultMatch || HintStyle != FC_HINT_SLIGHT)
        Why = "\"" + Family + "\" is set to a hint style other than slight";
    else if (FcBoolOr(Match, FC_AUTOHINT, false))
        Why = "\"" + Family + "\" is set to be autohinted";
    else if (FcBoolOr(Match, FC_EMBOLDEN, false))
        Why = "\"" + Family + "\" is set to be emboldened";
    if (Why.empty()) {
        // Path points into Match, so it is copied before Match is destroyed.
        File = reinterpret_cast<const char*>(Path);
        // Stays 0 when the match names no index; font collections need it to select the face.
        FaceIndex = 0;
        FcPatternGetInteger(Match, FC_INDEX, 0, &FaceIndex);
    }
    FcPatternDestroy(Match);
    return Why.empty() || Fail(Error, Why);
}

} // namespace

std::unique_ptr<RasterFont> RasterFont::Open(const std::string& Family, int PixelSize, std::string* Error)
{
    try {
        if (PixelSize < 1) {
            Fail(Error, "pixel size below 1");
            return nullptr;
        }
        // Owned from the start, so every early return releases what has been opened so far.
        auto D = std::make_unique<Impl>();
        D->Size = PixelSize;
        int FaceIndex = 0;
        if (!FindFont(Family, PixelSize, D->File, FaceIndex, Error))
            return nullptr;
        if (FT_Init_FreeType(&D->Library) != 0) {
            D->Library = nullptr;
            Fail(Error, "FreeType did not start");
            return nullptr;
        }
        // As Qt sets it up: CFF outlines darken their stems.
        FT_Bool NoStemDarkening = 0;
        // The result is ignored, so a FreeType that does not know this property still opens the
        // font.
        FT_Property_Set(D->Library, "cff", "no-stem-darkening", &NoStemDarkening);
        if (FT_New_Face(D->Library, D->File.c_str(), FaceIndex, &D->Face) != 0) {
            D->Face = nullptr;
            Fail(Error, "FreeType cannot load " + D->File);
            return nullptr;
        }
        FT_Face Face = D->Face;
        // Bitmap strikes are refused, and the units per em must not be zero because Outline
        // divides by them.
        if (!FT_IS_SCALABLE(Face) || FT_HAS_FIXED_SIZES(Face) || Face->units_per_EM == 0) {
            Fail(Error, D->File + " is not a plain outline font");
            return nullptr;
        }
        if (FT_Select_Charmap(Face, FT_ENCODING_UNICODE) != 0) {
            Fail(Error, D->File + " has no Unicode character map");
            return nullptr;
        }
        // The size every new face comes with serves as the pixel size; only the second one has to
        // be created.
        D->Scaled = Face->size;
        // FT_Set_Char_Size changes the active size, so each one is activated before it is set, and
        // Scaled comes last to stay active. Resolution 0 means 72 dpi, where a point equals a
        // pixel; the factor 64 converts to 26.6.
        if (FT_New_Size(Face, &D->Unscaled) != 0 || FT_Activate_Size(D->Unscaled) != 0 ||
            FT_Set_Char_Size(Face, FT_F26Dot6(Face->units_per_EM) << 6, FT_F26Dot6(Face->units_per_EM) << 6, 0,
                             0) != 0 ||
            FT_Activate_Size(D->Scaled) != 0 ||
            FT_Set_Char_Size(Face, FT_F26Dot6(PixelSize) * 64, FT_F26Dot6(PixelSize) * 64, 0, 0) != 0) {
            Fail(Error, "FreeType cannot size " + D->File);
            return nullptr;
        }
        // Kept in 1/64 px, as DrawText places lines by the unrounded values. The descender is
        // negative in the font and is turned into a positive depth.
        D->Ascent64 = FT_MulFix(Face->ascender, Face->size->metrics.y_scale);
        D->Descent64 = -FT_MulFix(Face->descender, Face->size->metrics.y_scale);
        return std::unique_ptr<RasterFont>(new RasterFont(std::move(D)));
    } catch (const std::bad_alloc&) {
        Fail(Error, "out of memory");
        return nullptr;
    }
}

RasterFont::RasterFont(std::unique_ptr<Impl> Data) : D(std::move(Data)) {}

RasterFont::~RasterFont() = default;

int RasterFont::PixelSize() const { return D->Size; }

const std::string& RasterFont::File() const { return D->File; }

int RasterFont::Ascent() const { return static_cast<int>((D->Ascent64 + 32) >> 6); }

int RasterFont::Descent() const { return static_cast<int>((D->Descent64 + 32) >> 6); }

// Each part is rounded by itself: 10.5 and 2.5 px give 11 + 3 = 14, although DrawText places the
// line by its exact height of 13.
int RasterFont::Height() const { return Ascent() + Descent(); }

std::int64_t RasterFont::TextWidth64(std::string_view Text) const
{
    // The text is not checked here; a character without a glyph is measured by glyph 0.
    std::int64_t Width = 0;
    D->Shape(Text, Width);
    return Width;
}

int RasterFont::HorizontalAdvance(std::string_view Text) const
{
    return static_cast<int>((TextWidth64(Text) + 32) >> 6);
}

bool RasterFont::Covers(std::string_view Text) const
{
    // Empty text is covered. One unsuitable character refuses the whole text, so a text is never
    // drawn in part.
    for (const std::uint32_t Code : DecodeUtf8(Text))
        if (!DrawnLikeQt(Code) || D->Index(Code) == 0)
            return false;
    return true;
}

namespace {

// A negative size becomes an empty area, in which nothing is drawn.
Clip ImageArea(int Width, int Height) { return {0, 0, std::max(Width, 0), std::max(Height, 0)}; }

} // namespace

bool RasterFont::DrawText(std::uint32_t* Pixels, int Width, int Height, std::ptrdiff_t StridePixels, IntRect Box,
                          unsigned Flags, std::string_view Text, std::uint32_t Rgb) const
{
    // False means that no pixel was touched, so the caller can draw the text another way. True
    // also covers the cases where there is nothing to draw.
    if (!Covers(Text))
        return false;
    std::int64_t TextWidth = 0;
    const std::vector<Glyph> Glyphs = D->Shape(Text, TextWidth);
    if (Glyphs.empty() || !Pixels)
        return true;
    const std::int64_t LineHeight = D->Ascent64 + D->Descent64;
    const std::int64_t Left = std::int64_t(Box.Left) * 64;
    const std::int64_t Top = std::int64_t(Box.Top) * 64;
    const std::int64_t BoxWidth = std::int64_t(Box.Width) * 64;
    const std::int64_t BoxHeight = std::int64_t(Box.Height) * 64;
    // Twice the pen's start, in 1/64 px: centring may leave half a 1/64.
    std::int64_t X2 = 2 * Left;
    // Right alignment wins when both flags are set, as bottom does below; without a flag the text
    // starts at the left and top. Text wider than its box gives a negative difference and starts
    // left of it.
    if (Flags & AlignRight)
        X2 += 2 * (BoxWidth - TextWidth);
    else if (Flags & AlignHCenter)
        X2 += BoxWidth - TextWidth;
    std::int64_t Y2 = 2 * Top;
    if (Flags & AlignBottom)
        Y2 += 2 * (BoxHeight - LineHeight);
    else if (Flags & AlignVCenter)
        Y2 += BoxHeight - LineHeight;
    // Qt turns the line's top-left corner to 1/64 px toward zero, then adds
    // the ascent.
    const std::int64_t X64 = X2 / 2;
    const std::int64_t Y64 = Y2 / 2 + D->Ascent64;

    Target To{Pixels, StridePixels, ImageArea(Width, Height), Rgb | 0xFF000000u};
    // Clipping to the box happens only when the line does not fit. Text that fits may let a
    // glyph's ink reach slightly past the box, limited by the image alone.
    if (TextWidth > BoxWidth || LineHeight > BoxHeight)
        To.Area = To.Area.Intersect(Clip{Box.Left, Box.Top, std::int64_t(Box.Left) + Box.Width,
                                         std::int64_t(Box.Top) + Box.Height});
    D->Draw(Glyphs, X64, Y64, TextWidth, To);
    return true;
}

bool RasterFont::DrawTextAt(std::uint32_t* Pixels, int Width, int Height, std::ptrdiff_t StridePixels, double X,
                            double BaselineY, std::string_view Text, std::uint32_t Rgb) const
{
    if (!Covers(Text))
        return false;
    std::int64_t TextWidth = 0;
    const std::vector<Glyph> Glyphs = D->Shape(Text, TextWidth);
    // The limit keeps the products with 64 far inside the 64-bit range; converting a larger or
    // non-finite value would be undefined. Such positions draw nothing and still count as handled.
    if (Glyphs.empty() || !Pixels || !std::isfinite(X) || !std::isfinite(BaselineY) || std::fabs(X) > 1e9 ||
        std::fabs(BaselineY) > 1e9)
        return true;
    const Target To{Pixels, StridePixels, ImageArea(Width, Height), Rgb | 0xFF000000u};
    // X is where the pen starts and BaselineY is the baseline itself, so no ascent is added. The
    // casts cut toward zero: 10.99 px becomes 703, not 704.
    D->Draw(Glyphs, static_cast<std::int64_t>(X * 64), static_cast<std::int64_t>(BaselineY * 64), TextWidth, To);
    return true;
}

} // namespace FontRaster
