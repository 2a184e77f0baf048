#include "base/Utf8.h"

#include <cstdint>
#include <cstring>

namespace {

// The length of the run of ASCII bytes at the start of Text, eight bytes at
// a time up to the first word with a high bit set.
std::size_t AsciiPrefix(std::string_view Text) noexcept
{
    std::size_t i = 0;
    for (; Text.size() - i >= 8; i += 8) {
        std::uint64_t Word;
        std::memcpy(&Word, Text.data() + i, 8);
        if (Word & 0x8080808080808080u)
            break;
    }
    while (i < Text.size() && static_cast<unsigned char>(Text[i]) < 0x80)
        ++i;
    return i;
}

} // namespace

std::size_t Utf8SequenceLength(std::string_view Text, std::size_t i) noexcept
{
    const auto Byte = [&](std::size_t k) { return static_cast<unsigned char>(Text[k]); };
    const unsigned char b = Byte(i);
    if (b < 0x80)
        return 1;
    // The lead byte gives the length and the range of the second byte, which
    // excludes the overlong forms (E0 80..9F, F0 80..8F), the surrogates
    // (ED A0..BF) and the code points beyond U+10FFFF (F4 90..BF).
    std::size_t n = 0;
    unsigned char Low = 0x80, High = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0)
            Low = 0xA0;
        else if (b == 0xED)
            High = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0)
            Low = 0x90;
        else if (b == 0xF4)
            High = 0x8F;
    } else {
        return 0;
    }
    if (Text.size() - i < n || Byte(i + 1) < Low || Byte(i + 1) > High)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (Byte(i + k) < 0x80 || Byte(i + k) > 0xBF)
            return 0;
    return n;
}

bool IsUtf8(std::string_view Text) noexcept
{
    for (std::size_t i = AsciiPrefix(Text); i < Text.size();) {
        const std::size_t n = Utf8SequenceLength(Text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string RepairedUtf8(std::string_view Text)
{
    std::size_t i = AsciiPrefix(Text);
    std::string Result(Text.substr(0, i));
    Result.reserve(Text.size());
    while (i < Text.size()) {
        const std::size_t n = Utf8SequenceLength(Text, i);
        if (n == 0) {
            Result.append(ReplacementCharacter);
            ++i;
        } else {
            Result.append(Text.substr(i, n));
            i += n;
        }
    }
    return Result;
}

void AppendUtf8(std::string& Out, char32_t c)
{
    if (c < 0x80) {
        Out += char(c);
    } else if (c < 0x800) {
        Out += char(0xC0 | (c >> 6));
        Out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        Out += char(0xE0 | (c >> 12));
        Out += char(0x80 | ((c >> 6) & 0x3F));
        Out += char(0x80 | (c & 0x3F));
    } else {
        Out += char(0xF0 | (c >> 18));
        Out += char(0x80 | ((c >> 12) & 0x3F));
        Out += char(0x80 | ((c >> 6) & 0x3F));
        Out += char(0x80 | (c & 0x3F));
    }
}
