/*
 * Turns arbitrary bytes into text for JSON, CSV or one terminal line. The JSON writer checks UTF-8
 * sequence by sequence as it copies, the CSV writer repairs the whole field before quoting it, and
 * Printable passes bytes from 0x80 up unchecked.
 */
#include "base/Quoting.h"

#include "base/Utf8.h"

#include <cstdio>

void AppendJsonString(std::string& Out, std::string_view Text)
{
    Out += '"';
    for (std::size_t i = 0; i < Text.size();) {
        const auto Byte = static_cast<unsigned char>(Text[i]);
        if (Byte < 0x20 || Byte == 0x7F) {
            char Escape[8];
            std::snprintf(Escape, sizeof Escape, "\\u%04X", unsigned(Byte));
            Out += Escape;
            ++i;
        } else if (Byte == '"' || Byte == '\\') {
            Out += '\\';
            Out += Text[i++];
        } else if (Byte < 0x80) {
            Out += Text[i++];
        } else if (const std::size_t n = Utf8SequenceLength(Text, i)) {
            Out.append(Text.substr(i, n));
            i += n;
        } else {
            // Only one byte is skipped, so the next is tried as a start: E2 82 41 gives two
            // replacements, then A.
            Out.append(ReplacementCharacter);
            ++i;
        }
    }
    Out += '"';
}

std::string JsonString(std::string_view Text)
{
    std::string Out;
    Out.reserve(Text.size() + 2);
    AppendJsonString(Out, Text);
    return Out;
}

void AppendCsvField(std::string& Out, std::string_view Text)
{
    const auto IsBlank = [](char c) { return c == ' ' || c == '\t'; };
    // Judged on the raw text, which is enough: repair changes only bytes from 0x80 up, and none of
    // those matter here. Empty text stays unquoted.
    const bool Quoted = Text.find_first_of(",\"\r\n") != std::string_view::npos ||
                        (!Text.empty() && (IsBlank(Text.front()) || IsBlank(Text.back()) || Text.front() == '#'));
    const std::string Valid = RepairedUtf8(Text);
    if (!Quoted) {
        Out += Valid;
        return;
    }
    Out += '"';
    for (const char c : Valid) {
        if (c == '"')
            Out += '"';
        Out += c;
    }
    Out += '"';
}

std::string CsvField(std::string_view Text)
{
    std::string Out;
    AppendCsvField(Out, Text);
    return Out;
}

std::string Printable(std::string_view Text)
{
    std::string Result;
    Result.reserve(Text.size());
    for (const char c : Text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters without this cast.
        const auto Byte = static_cast<unsigned char>(c);
        if (Byte < 0x20 || Byte == 0x7F) {
            char Escape[8];
            std::snprintf(Escape, sizeof Escape, "\\x%02X", unsigned(Byte));
            Result += Escape;
        } else {
            Result += c;
        }
    }
    return Result;
}
