#include "base/StrToFloat.h"

#include "base/SysUtils.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace {

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Rewrites Text in the plain ASCII form "[-]digits[.digits][e[-]digits]"
// that the C locale reads; false when Text is not a number. Leading zeros
// of the exponent are dropped so that its length says its magnitude.
bool Normalise(std::string_view Text, std::string_view Separator, std::string& Out, bool& Negative)
{
    const std::size_t N = Text.size();
    std::size_t I = 0;
    while (I < N && Text[I] == ' ')
        ++I;
    Negative = false;
    if (I < N && (Text[I] == '+' || Text[I] == '-')) {
        Negative = Text[I] == '-';
        if (Negative)
            Out += '-';
        ++I;
    }
    std::size_t Digits = 0;
    bool SeenSeparator = false;
    while (I < N) {
        if (IsDigit(Text[I])) {
            Out += Text[I++];
            ++Digits;
        } else if (!SeenSeparator && !Separator.empty() && Text.substr(I, Separator.size()) == Separator) {
            Out += '.';
            SeenSeparator = true;
            I += Separator.size();
        } else {
            break;
        }
    }
    if (Digits == 0)
        return false;
    if (I < N && (Text[I] == 'e' || Text[I] == 'E')) {
        Out += 'e';
        ++I;
        if (I < N && (Text[I] == '+' || Text[I] == '-')) {
            if (Text[I] == '-')
                Out += '-';
            ++I;
        }
        const std::size_t Start = I;
        while (I < N && Text[I] == '0')
            ++I;
        const bool HadZero = I > Start;
        const std::size_t Significant = I;
        while (I < N && IsDigit(Text[I]))
            ++I;
        if (I == Start)
            return false;
        if (I == Significant && HadZero)
            Out += '0';
        else
            Out.append(Text.substr(Significant, I - Significant));
    }
    while (I < N && Text[I] == ' ')
        ++I;
    return I == N;
}

locale_t CLocale()
{
    static const locale_t Locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return Locale;
}

} // namespace

bool TryTextToFloat(std::string_view Text, std::string_view DecimalSeparator, long double& Value)
{
    std::string Plain;
    Plain.reserve(Text.size() + 2);
    bool Negative = false;
    if (!Normalise(Text, DecimalSeparator, Plain, Negative))
        return false;
    // strtold_l under the C locale rounds correctly to the nearest long
    // double. Overflow gives infinity, which is not a number here; underflow
    // gives zero or a subnormal, which is the value.
    char* End = nullptr;
    const long double Result = strtold_l(Plain.c_str(), &End, CLocale());
    if (End != Plain.c_str() + Plain.size() || std::isinf(Result) || std::isnan(Result))
        return false;
    Value = std::copysign(Result, Negative ? -1.0L : 1.0L);
    return true;
}

long double TextToFloat(std::string_view Text, std::string_view DecimalSeparator)
{
    long double Value = 0;
    if (!TryTextToFloat(Text, DecimalSeparator, Value))
        throw EConvertError("'" + std::string(Text) + "' is not a valid floating point value");
    return Value;
}

const std::string& SystemDecimalSeparator()
{
    static const std::string Separator = [] {
        std::string Result = ".";
        if (const locale_t User = newlocale(LC_NUMERIC_MASK, "", locale_t(nullptr))) {
            if (const char* Radix = nl_langinfo_l(RADIXCHAR, User); Radix && *Radix)
                Result = Radix;
            freelocale(User);
        }
        return Result;
    }();
    return Separator;
}

long double StrToFloat(std::string_view Text)
{
    return TextToFloat(Text, SystemDecimalSeparator());
}

std::string ShortestText(double Value)
{
    char Text[32];
    return std::string(Text, std::to_chars(Text, Text + sizeof Text, Value).ptr);
}
