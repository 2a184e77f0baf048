// A raster bitmap and its canvas, without Qt.
//
// TBitmap keeps its pixels itself: three bytes per pixel in the order blue,
// green, red, rows from the top down. TCanvas draws on it: one-pixel lines and
// flood fills. Colours are TColor values packed 0x00BBGGRR (red in the low
// byte).
#pragma once

#include "base/SysUtils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clWindowText = 0x000000;
inline constexpr TColor clBtnFace = 0xF0F0F0;

// Packs and unpacks the channels of a TColor.
constexpr TColor RGB(std::uint8_t R, std::uint8_t G, std::uint8_t B)
{
    return TColor(R) | (TColor(G) << 8) | (TColor(B) << 16);
}
constexpr std::uint8_t GetRValue(TColor Color) { return std::uint8_t(Color & 0xFF); }
constexpr std::uint8_t GetGValue(TColor Color) { return std::uint8_t((Color >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(TColor Color) { return std::uint8_t((Color >> 16) & 0xFF); }

// The colour as text, "#RRGGBB" in capitals, as the points CSV, --data and
// the window's tooltip write it: the seven characters from Out, returning
// their end; or as a string.
char* WriteHexColour(char* Out, TColor Color) noexcept;
std::string HexColour(TColor Color);

enum TPixelFormat { pfDevice, pf24bit };
enum TFillStyle { fsSurface, fsBorder };

class EInvalidGraphicOperation : public Exception {
public:
    using Exception::Exception;
};

struct TPen {
    TColor Color = clBlack;
};

struct TBrush {
    TColor Color = clWhite;
};

struct TPoint {
    int X = 0;
    int Y = 0;
};

class TBitmap;

class TCanvas {
public:
    explicit TCanvas(TBitmap& Bitmap) : FBitmap(Bitmap) {}

    TPen& Pen() { return FPen; }
    TBrush& Brush() { return FBrush; }
    TPoint PenPos() const { return FPenPos; }

    // Moves the pen; draws nothing.
    void MoveTo(int X, int Y);
    // Draws from the pen position to (X, Y) in the pen colour, leaving out the
    // end pixel, and leaves the pen at (X, Y). Pixels off the bitmap are
    // skipped.
    void LineTo(int X, int Y);
    // fsBorder: paints in the brush colour the 4-connected region around
    // (X, Y) bounded by pixels of colour Color. fsSurface: paints the
    // 4-connected region of pixels of colour Color that holds (X, Y).
    void FloodFill(int X, int Y, TColor Color, TFillStyle FillStyle);

    // The colour at (X, Y); clInvalidPixel off the bitmap.
    TColor Pixels(int X, int Y) const;
    void SetPixel(int X, int Y, TColor Color);

    static constexpr TColor clInvalidPixel = 0xFFFFFFFFu;

private:
    TBitmap& FBitmap;
    TPen FPen;
    TBrush FBrush;
    TPoint FPenPos;
};

class TBitmap {
public:
    TBitmap();
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    TPixelFormat PixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TPixelFormat Value) { FPixelFormat = Value; }

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Changing the size discards the picture: the bitmap becomes white.
    void SetWidth(int Value);
    void SetHeight(int Value);
    void SetSize(int AWidth, int AHeight);

    // The first byte of row Row counted from the top.
    std::uint8_t* ScanLine(int Row);
    const std::uint8_t* ScanLine(int Row) const;

    TCanvas& Canvas();

    std::size_t RowBytes() const { return std::size_t(FWidth) * 3; }

private:
    void Allocate();
    void CheckRow(int Row) const;

    TPixelFormat FPixelFormat = pfDevice;
    int FWidth = 0;
    int FHeight = 0;
    std::vector<std::uint8_t> FPixels;
    std::unique_ptr<TCanvas> FCanvas;
};
