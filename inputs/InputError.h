// The failure of a reader of the user's files: what() is one line that
// names the file, the place in it (a line or a byte offset, when there is
// one) and what is wrong, e.g. "points.csv: line 4: 'x' is not a number".
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    // "FILE: WHAT"
    static InputError In(std::string_view File, std::string_view What)
    {
        return InputError(std::string(File) + ": " + std::string(What));
    }
    // "FILE: line N: WHAT" (lines count from 1)
    static InputError AtLine(std::string_view File, long Line, std::string_view What)
    {
        return InputError(std::string(File) + ": line " + std::to_string(Line) + ": " + std::string(What));
    }
    // "FILE: byte N: WHAT" (bytes count from 0)
    static InputError AtByte(std::string_view File, std::uint64_t Offset, std::string_view What)
    {
        return InputError(std::string(File) + ": byte " + std::to_string(Offset) + ": " + std::string(What));
    }
};
