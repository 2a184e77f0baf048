// A PNG file's bytes made with libpng, for the tests' photographs.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A PNG of 8-bit RGB pixels, with an iCCP chunk when Profile is not empty.
inline std::string Png(int Width, int Height, const std::vector<std::uint8_t>& Rgb,
                       const std::vector<std::uint8_t>& Profile = {})
{
    std::string Bytes;
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    // A libpng error in a later call jumps back to here, and the empty string returned keeps a
    // partly written file from the caller.
    if (setjmp(png_jmpbuf(Png))) {
        png_destroy_write_struct(&Png, &Info);
        ADD_FAILURE() << "libpng could not write the fixture";
        return {};
    }
    // libpng hands over its output in pieces, and each is appended to Bytes through the pointer
    // given here.
    png_set_write_fn(
        Png, &Bytes,
        [](png_structp p, png_bytep Data, png_size_t Count) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(Data), Count);
        },
        nullptr);
    png_set_IHDR(Png, Info, png_uint_32(Width), png_uint_32(Height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The profile has to be set before png_write_info, which writes the chunks that precede the
    // pixels.
    if (!Profile.empty())
        png_set_iCCP(Png, Info, "profile", PNG_COMPRESSION_TYPE_BASE, Profile.data(), png_uint_32(Profile.size()));
    png_write_info(Png, Info);
    // Rows are packed without padding, so with Width 4 row 2 starts at byte 24; Rgb must hold
    // Width * Height * 3 bytes.
    for (int y = 0; y < Height; ++y)
        png_write_row(Png, Rgb.data() + std::size_t(y) * std::size_t(Width) * 3);
    png_write_end(Png, Info);
    png_destroy_write_struct(&Png, &Info);
    return Bytes;
}

