// What the picture export can write: the sizes, and the format a file's name
// asks for. No Qt: the command line checks both before anything is loaded,
// and the export writes by them.
#pragma once

#include <string_view>

// The width and height of an exported picture, in pixels.
inline constexpr int MinimumPictureSize = 16;
inline constexpr int MaximumPictureSize = 8192;

// The writer's name for the format the extension of Path names ("png", "ppm",
// "bmp", "jpg" for .jpg and .jpeg, in any ASCII case), or empty for any other
// extension or none. The extension is what follows the last '.' of the part
// after the last '/' (".png" alone is a PNG, "x.png/" has none).
std::string_view PictureFormatOf(std::string_view Path);
