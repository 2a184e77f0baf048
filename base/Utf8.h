// UTF-8 text (RFC 3629): the one check of well-formed sequences, and text
// made valid by replacing what is not.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at
// Text[i], or 0 when none starts there: no overlong forms, no surrogates,
// nothing beyond U+10FFFF, no sequence cut short by the end of Text.
// i < Text.size().
std::size_t Utf8SequenceLength(std::string_view Text, std::size_t i) noexcept;

// Whether Text is well-formed UTF-8.
bool IsUtf8(std::string_view Text) noexcept;

// Text as well-formed UTF-8: every byte that starts no well-formed sequence
// (a stray continuation byte, a lead byte whose sequence is cut short or
// broken, 0xC0, 0xC1, 0xF5..0xFF) becomes U+FFFD, one for each such byte;
// everything else is kept as it is. Valid text comes back unchanged.
std::string RepairedUtf8(std::string_view Text);

// Appends the UTF-8 sequence of the Unicode scalar value c (not a surrogate,
// at most U+10FFFF) to Out.
void AppendUtf8(std::string& Out, char32_t c);

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
inline constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";
