// Encoders of the diagram's raster picture formats without Qt: binary PPM,
// 24-bit BMP, 8-bit RGB PNG (deflated on several threads) and baseline JPEG.
// Each streams: it converts a few rows at a time and hands the bytes to its
// sink in file order, never holding a second copy of the whole picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace diagram {

// Pixels as 32-bit words 0xXXRRGGBB (the top byte is ignored): cairo's RGB24
// and Qt's RGB32 layout.
struct PixelRows {
    const std::uint32_t* Pixels = nullptr;
    int Width = 0;
    int Height = 0;
    std::ptrdiff_t Stride = 0;  // in pixels
    const std::uint32_t* Row(int y) const { return Pixels + y * Stride; }
};

// Where the encoded bytes go, in order; returns false to stop (the encoder
// then returns false at once).
using ByteSink = std::function<bool(const void* Bytes, std::size_t Count)>;

// Every encoder returns true when it handed the whole file to Out, and false
// without calling Out for a picture it cannot write: no pixels, a width or
// height below 1, rows that overlap (|Stride| < Width with more than one row)
// or a size beyond what the format holds. Out is called on the calling thread
// only; an exception from Out, or std::bad_alloc where the memory runs out on
// any of the encoder's threads, reaches the caller after the encoder cleaned
// up.

// Binary P6, maxval 255.
bool WritePpm(const PixelRows& Picture, const ByteSink& Out);

// 24-bit BI_RGB, bottom-up, rows padded to 4 bytes; at most 4 GiB.
bool WriteBmp(const PixelRows& Picture, const ByteSink& Out);

// The ICC profile of the pixels' colours, as the picture formats that carry
// one embed it; empty: none.
using IccProfile = std::span<const std::uint8_t>;

// 8-bit RGB, non-interlaced, every row Up-filtered. Bands of PngBandRows rows
// are deflated on Threads threads (0 or less: one per core) and joined into
// one zlib stream, so the bytes are the same on any number of threads. Width
// at most 2^24. A profile goes, deflated by zlib, into an iCCP chunk named
// "ICC profile" after the header.
bool WritePng(const PixelRows& Picture, const ByteSink& Out, int Threads = 0, IccProfile Profile = {});

// How many rows each of WritePng's bands holds at this width (the last band
// of a picture may hold fewer).
int PngBandRows(int Width);

// Baseline JPEG through libjpeg-turbo, YCbCr 4:2:0, Quality 1..100 (clamped).
// A profile goes into APP2 ICC_PROFILE markers (jpeg_write_icc_profile).
bool WriteJpeg(const PixelRows& Picture, const ByteSink& Out, int Quality = 95, IccProfile Profile = {});

} // namespace diagram
