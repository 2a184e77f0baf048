// Names typed by the user, such as an observer's, a display's or a file
// extension: matched without regard to the case of ASCII letters. Every
// list of names the program accepts (planes, observers, displays, fill
// rules, encodings, illuminants, styles) is looked up here, and an unknown
// name is answered with the list.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

inline char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool SameName(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// The place of Name among Names, without regard to case.
inline std::optional<std::size_t> NameIndex(std::span<const std::string_view> Names, std::string_view Name)
{
    for (std::size_t i = 0; i < Names.size(); ++i)
        if (SameName(Names[i], Name))
            return i;
    return std::nullopt;
}

// Names for a message: "a, b, c".
inline std::string NameList(std::span<const std::string_view> Names)
{
    std::string Text;
    for (const std::string_view Name : Names)
        Text.append(Text.empty() ? "" : ", ").append(Name);
    return Text;
}
