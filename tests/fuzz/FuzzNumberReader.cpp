// The gamma reader: TextToFloat and TryTextToFloat with any text and any
// decimal separator, and StrToFloat with the user's separator.
//
// Input: the text, then optionally a NUL byte and the separator (the bytes
// after the last NUL; none: "."). Every outcome is checked against what the
// reader promises; a broken promise aborts.

#include "base/StrToFloat.h"
#include "base/SysUtils.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

void Require(bool Condition, const char* What)
{
    if (!Condition) {
        std::fprintf(stderr, "broken promise: %s\n", What);
        std::abort();
    }
}

bool Same(long double A, long double B)
{
    return A == B && std::signbit(A) == std::signbit(B);
}

// What TextToFloat does with the text: the value, or false for EConvertError
// (with the message the reader promises). Any other exception escapes and
// ends the run.
bool Convert(std::string_view Text, std::string_view Separator, long double& Value)
{
    try {
        Value = TextToFloat(Text, Separator);
        return true;
    } catch (const EConvertError& E) {
        Require(E.Message() == "'" + std::string(Text) + "' is not a valid floating point value",
                "the EConvertError message names the text");
        return false;
    }
}

bool Blank(char C) { return C == ' '; }

// Checks one text with one separator; returns its value when it converted.
std::optional<long double> Check(std::string_view Text, std::string_view Separator)
{
    long double Value = 0, Tried = 12345;
    const bool Converted = Convert(Text, Separator, Value);
    const bool TriedOk = TryTextToFloat(Text, Separator, Tried);
    Require(Converted == TriedOk, "TextToFloat and TryTextToFloat agree on acceptance");
    if (!Converted) {
        Require(Same(Tried, 12345), "a failed TryTextToFloat leaves the value alone");
        return std::nullopt;
    }
    Require(Same(Value, Tried), "TextToFloat and TryTextToFloat agree on the value");
    Require(std::isfinite(Value), "a converted value is finite");
    return Value;
}

// The C library's reading of an accepted text with separator ".": the text
// without its blanks must read in whole, to the same long double.
void CheckAgainstStrtold(std::string_view Text, long double Value)
{
    while (!Text.empty() && Blank(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && Blank(Text.back()))
        Text.remove_suffix(1);
    static const locale_t C = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const std::string Plain(Text);
    char* End = nullptr;
    const long double Reference = strtold_l(Plain.c_str(), &End, C);
    Require(End == Plain.c_str() + Plain.size(), "strtold reads an accepted text in whole");
    Require(Same(Value, Reference), "the value is strtold's nearest long double");
}

// A separator that cannot be mistaken for any other part of a number.
bool Distinct(std::string_view Separator)
{
    if (Separator.empty())
        return false;
    for (const char C : Separator)
        if ((C >= '0' && C <= '9') || C == ' ' || C == '+' || C == '-' || C == 'e' || C == 'E' || C == '.')
            return false;
    return true;
}

std::string ReplaceAll(std::string_view Text, std::string_view From, std::string_view To)
{
    std::string Result;
    std::size_t At = 0;
    for (std::size_t Found; (Found = Text.find(From, At)) != std::string_view::npos; At = Found + From.size())
        Result.append(Text.substr(At, Found - At)).append(To);
    Result.append(Text.substr(At));
    return Result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
    std::string_view Text = Input, Separator = ".";
    if (const std::size_t Nul = Input.rfind('\0'); Nul != std::string_view::npos) {
        Text = Input.substr(0, Nul);
        Separator = Input.substr(Nul + 1);
    }

    const std::optional<long double> Value = Check(Text, Separator);

    // With the full stop, the C library is the reference.
    if (const std::optional<long double> Dot = Check(Text, "."))
        CheckAgainstStrtold(Text, *Dot);

    // Any other separator reads as the full stop put in its place.
    if (Distinct(Separator) && Text.find('.') == std::string_view::npos) {
        long double Replaced = 0;
        const bool ReplacedConverted = TryTextToFloat(ReplaceAll(Text, Separator, "."), ".", Replaced);
        Require(Value.has_value() == ReplacedConverted, "a separator reads like the full stop in its place");
        Require(!Value || Same(*Value, Replaced), "a separator gives the full stop's value");
    }

    // StrToFloat: the text with the user's separator.
    long double Expected = 0;
    const bool ExpectedOk = TryTextToFloat(Text, SystemDecimalSeparator(), Expected);
    try {
        const long double Read = StrToFloat(Text);
        Require(ExpectedOk && Same(Read, Expected), "StrToFloat reads as the reader with the user's separator");
    } catch (const EConvertError&) {
        Require(!ExpectedOk, "StrToFloat fails only where the reader does");
    }
    return 0;
}
