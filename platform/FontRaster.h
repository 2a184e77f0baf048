// Short texts drawn as Qt 6.4 draws them on an RGB32 QImage, without Qt.
//
// RasterFont opens a font family at a pixel size through fontconfig and
// FreeType, and measures and draws single-line texts (the chart's axis labels)
// with the numbers QFontMetrics gives and the pixels QPainter::drawText puts
// on a QImage::Format_RGB32 on the offscreen platform, for a QFont of that
// family with setPixelSize and everything else left at its default.
//
// What it copies of Qt:
//  - Ascent and descent are the font's ascender and descender scaled to the
//    size in 1/64 px (FT_MulFix, unrounded); Ascent(), Descent() round them
//    half up, Height() is their sum. A line is ascent + descent high.
//  - A glyph advances by its unhinted (linear) advance cut to 1/64 px; a text's
//    width is the sum, and HorizontalAdvance rounds it half up.
//  - Up to 64 px, each glyph is FreeType's light-hinted bitmap, rendered at a
//    quarter-pixel offset: a pen x with fraction f (in 1/64) draws the glyph
//    shifted by floor((f + 1) / 16) / 4 px from floor(x), so fractions 15, 31,
//    47 and 63 already round up. The baseline is rounded to a row. Glyphs are
//    blended one after the other.
//  - From 65 px on, the whole text is one outline filled with antialiasing:
//    the unhinted glyph outlines with their quadratic arcs raised to cubics,
//    cubics flattened to lines (error 0.25 px) in doubles, points rounded to
//    1/64 px and rasterised with 256 subpixels per pixel and the non-zero rule.
//  - Coverage a blends the pen colour S over the pixel D channel by channel as
//    S*a/255 + D*(255-a)/255, each term rounded; full coverage writes S.
//  - A box places the text as QPainter::drawText(QRect, flags, text) does:
//    the horizontal offset of centred text is a real number, the pen's start
//    is cut toward zero to 1/64 px, and the text is clipped to the box when
//    it is wider or its line higher than the box.
//
// Qt itself fills the outlines of sizes over 64 px up to one font unit to
// the right when the same process has drawn glyph bitmaps of that font file
// at another size just before (its FreeType face keeps the last bitmap's
// sub-pixel offset and applies it to outlines loaded at one pixel per unit);
// this class draws what a process drawing labels at one size draws.
//
// A RasterFont keeps caches and FreeType state: use one from one thread at a
// time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace FontRaster {

struct IntRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// Qt::Alignment's values; combine one horizontal and one vertical flag.
enum Alignment : unsigned {
    AlignLeft = 0x1,
    AlignRight = 0x2,
    AlignHCenter = 0x4,
    AlignTop = 0x20,
    AlignBottom = 0x40,
    AlignVCenter = 0x80,
    AlignCenter = AlignHCenter | AlignVCenter,
};

class RasterFont {
public:
    // Opens the regular face of Family at PixelSize (1 or more) pixels.
    // Returns null, with the reason in *Error when given, when fontconfig's
    // best match is another family (Qt would substitute differently), the
    // font does not load, or the font or fontconfig's settings for it ask for
    // drawing this class does not copy: anything but antialiased, slightly
    // hinted outlines without autohinting or emboldening.
    static std::unique_ptr<RasterFont> Open(const std::string& Family, int PixelSize, std::string* Error = nullptr);

    ~RasterFont();
    RasterFont(const RasterFont&) = delete;
    RasterFont& operator=(const RasterFont&) = delete;

    int PixelSize() const;
    // The font file fontconfig chose.
    const std::string& File() const;

    // QFontMetrics::ascent(), descent() and height().
    int Ascent() const;
    int Descent() const;
    int Height() const;
    // QFontMetrics::horizontalAdvance(Text) of UTF-8 Text.
    int HorizontalAdvance(std::string_view Text) const;
    // The width unrounded, in 1/64 px (QFontMetricsF::horizontalAdvance * 64).
    std::int64_t TextWidth64(std::string_view Text) const;

    // Whether every character of UTF-8 Text is one that is drawn here as Qt
    // draws it: the digits, '.', ',', '-', '+' and U+2212 MINUS SIGN, each
    // present in the font. Other characters may need Qt's shaping, font
    // fallback or spacing rules; the draw calls refuse such texts.
    bool Covers(std::string_view Text) const;

    // QPainter::drawText(QRect(Box), Flags, Text) with a solid pen of colour
    // Rgb (0xRRGGBB) on an RGB32 image of Width x Height pixels whose rows are
    // StridePixels apart. Pixels are 0xFFRRGGBB; drawn pixels get alpha 0xFF.
    // Nothing outside the image is touched. Returns false, drawing nothing,
    // when !Covers(Text).
    bool DrawText(std::uint32_t* Pixels, int Width, int Height, std::ptrdiff_t StridePixels, IntRect Box,
                  unsigned Flags, std::string_view Text, std::uint32_t Rgb) const;
    // QPainter::drawText(QPointF(X, BaselineY), Text): the pen starts at X on
    // the baseline BaselineY; no clipping but the image's.
    bool DrawTextAt(std::uint32_t* Pixels, int Width, int Height, std::ptrdiff_t StridePixels, double X,
                    double BaselineY, std::string_view Text, std::uint32_t Rgb) const;

    struct Impl;

private:
    explicit RasterFont(std::unique_ptr<Impl> Data);
    std::unique_ptr<Impl> D;
};

} // namespace FontRaster
