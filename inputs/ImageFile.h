// Photographs read from the bytes of a PNG, JPEG or TIFF file: the header
// (size, channels, depth, embedded ICC profile) and the pixels, handed on a
// run of rows at a time so that memory stays bounded by the decoder's own
// buffers.
//
// The bytes are in memory (a mapped file), or a stream (a pipe, a FIFO, a
// device: InputFile::Bytes()). Of a stream only the signature is read
// before what is no PNG, JPEG or TIFF is refused; a PNG or JPEG is then read
// as it is decoded, its header (at most 64 MiB) held so that DecodeImage can
// follow ReadImageInfo, its pixels flowing through; a stream that goes on
// past what its image can take (64 MiB and 32 bytes a pixel) is refused
// there. A TIFF, whose directory may come last, is held whole (at most
// InputFile's limit).
//
// What is handed on: grey (with or without alpha) as 1 channel; RGB, palette
// and everything else as 3 channels; alpha and extra samples dropped; 1, 2 and
// 4-bit samples expanded to 8; 16-bit samples in the machine's byte order.
// JPEG is decoded to 8-bit RGB or grey (CMYK and YCCK are refused). A PNG's
// iCCP chunk is read here, not by libpng (which drops a damaged one): a
// chunk that holds no whole profile refuses the image, and the profile it
// holds is handed on as it is, as a JPEG's or a TIFF's. TIFF:
// 8 or 16-bit unsigned samples, grey (MINISWHITE inverted to MINISBLACK) or
// RGB (YCbCr only when JPEG-compressed, converted to RGB by the codec),
// contiguous or separate planes, strips or tiles, the first image of the
// file. Rows come as stored: an orientation tag (TIFF, Exif) is not applied.
//
// Every failure is an InputError naming the file, the byte offset where the
// library knows one, and the library's own message. Nothing is written to
// standard error.
#pragma once

#include "inputs/InputFile.h"
#include "inputs/PixelRows.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

enum class ImageFormat { Png, Jpeg, Tiff };

struct ImageInfo {
    ImageFormat Format = ImageFormat::Png;
    int Width = 0;
    int Height = 0;
    int Channels = 3;                      // 1: grey, 3: RGB, as handed on
    int Bits = 8;                          // 8 or 16, as handed on
    std::vector<std::uint8_t> IccProfile;  // empty: none embedded
};

// The header of the image in Bytes (the whole file, e.g. InputFile::Bytes(),
// or any span); Name is the file name used in messages. The format is told by the file's
// signature, never by its name ("NAME: not a PNG, JPEG or TIFF file"). An
// image of a kind that DecodeImage refuses is refused here too.
ImageInfo ReadImageInfo(std::string_view Name, InputBytes Bytes);

// Decodes the image in Bytes: OnInfo (may be empty) is called once with the
// header, then Rows with every row in order, top first, in runs of a few rows,
// decoded into Room's room where it gives one; a sink that takes the pixels
// in any order (RowSink::AnyOrder) gets an interlaced PNG pass by pass.
// An image of more than MaxPixels pixels is refused before OnInfo is called
// and before any row is decoded: "photo.jpg: 20000 × 15000 pixels (300
// megapixels) is more than the limit of 200 megapixels (--max-pixels)".
// A damaged or truncated file throws InputError, possibly after some rows have
// been handed on.
void DecodeImage(std::string_view Name, InputBytes Bytes, std::uint64_t MaxPixels,
                 const std::function<void(const ImageInfo&)>& OnInfo, const RowSink& Rows,
                 const RowRoom& Room = {});
