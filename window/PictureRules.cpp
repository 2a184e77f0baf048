/*
 * Maps a path's extension to a picture format by plain text comparison, without looking at the
 * file.
 */
#include "window/PictureRules.h"

#include <algorithm>
#include <cstddef>

std::string_view PictureFormatOf(std::string_view Path)
{
    const std::size_t Slash = Path.rfind('/');
    const std::string_view Name = Slash == std::string_view::npos ? Path : Path.substr(Slash + 1);
    const std::size_t Dot = Name.rfind('.');
    if (Dot == std::string_view::npos)
        return {};
    const std::string_view Suffix = Name.substr(Dot + 1);

    // Only ASCII letters lower-case to the letters of these names.
    const auto Is = [Suffix](std::string_view Lower) {
        // The four-iterator std::equal also compares lengths, so neither "pn" nor "pngx" matches
        // "png".
        return std::equal(Suffix.begin(), Suffix.end(), Lower.begin(), Lower.end(), [](char c, char l) {
            return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == l;
        });
    };
    // The result views a string literal, not Path, so it outlives the caller's text.
    for (const std::string_view Format : {"png", "ppm", "bmp", "jpg"})
        if (Is(Format))
            return Format;
    if (Is("jpeg"))
        return "jpg";
    return {};
}
