// What the tests of the vector files share: a diagram drawn into a string,
// other programs run on the files (a test is skipped where the program is
// not installed), and the pictures they render read back.
#pragma once

#include "common/ProgramRun.h"
#include "diagram/Renderer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::string DrawToText(const diagram::Diagram& What, int Size, diagram::VectorFormat Format)
{
    std::string Bytes;
    const bool Drawn = diagram::DrawVector(What, Size, Format, [&Bytes](const void* Data, std::size_t Count) {
        Bytes.append(static_cast<const char*>(Data), Count);
        return true;
    });
    EXPECT_TRUE(Drawn);
    return Bytes;
}

// Runs a tool; skips the test when it is not installed.
#define RUN_TOOL(Run, Package, ...)                                                                                    \
    const ProgramRun Run = RunProgram(__VA_ARGS__);                                                                    \
    if (Run.ExitCode == 127)                                                                                           \
        GTEST_SKIP() << Run.Err << "(install the Debian package " Package ")";                                        \
    ASSERT_EQ(Run.ExitCode, 0) << Run.Err

struct RgbPicture {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Bytes;  // RGB, rows from the top
};

// A PNG file through libpng's simplified reader, composed over black.
inline RgbPicture ReadPng(const std::string& Path)
{
    RgbPicture Picture;
    png_image Image{};
    Image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&Image, Path.c_str())) {
        ADD_FAILURE() << Path << ": " << Image.message;
        return Picture;
    }
    Image.format = PNG_FORMAT_RGB;
    Picture.Bytes.resize(PNG_IMAGE_SIZE(Image));
    const png_color Black{0, 0, 0};
    if (!png_image_finish_read(&Image, &Black, Picture.Bytes.data(), 0, nullptr)) {
        ADD_FAILURE() << Path << ": " << Image.message;
        Picture.Bytes.clear();
        return Picture;
    }
    Picture.Width = int(Image.width);
    Picture.Height = int(Image.height);
    return Picture;
}
