#include "base/StrToFloat.h"

#include "base/SysUtils.h"

#include <charconv>
#include <cmath>
#include <cstdint>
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

// The common case without strtold_l: at most 19 significant digits (so the
// digits make an integer M < 2^64, exact in a long double's 64-bit
// significand) and a power of ten within 10^-27..10^27 (5^27 < 2^64, so the
// power is exact too). Then M * 10^e or M / 10^e is one correctly rounded
// operation, the very long double strtold_l gives (Clinger, "How to read
// floating point numbers accurately", PLDI 1990). False when Text is not of
// that kind; Value is then untouched.
bool ReadExactly(std::string_view Text, std::string_view Separator, long double& Value)
{
    const std::size_t N = Text.size();
    std::size_t I = 0;
    while (I < N && Text[I] == ' ')
        ++I;
    bool Negative = false;
    if (I < N && (Text[I] == '+' || Text[I] == '-'))
        Negative = Text[I++] == '-';
    std::uint64_t M = 0;
    int Significant = 0, Digits = 0, Exponent = 0;
    bool SeenSeparator = false;
    while (I < N) {
        const char C = Text[I];
        if (IsDigit(C)) {
            ++Digits;
            ++I;
            if (SeenSeparator)
                --Exponent;
            if (M == 0 && C == '0')
                continue;
            if (++Significant > 19)
                return false;
            M = M * 10 + std::uint64_t(C - '0');
        } else if (!SeenSeparator && !Separator.empty() && Text.substr(I, Separator.size()) == Separator) {
            SeenSeparator = true;
            I += Separator.size();
        } else {
            break;
        }
    }
    if (Digits == 0)
        return false;
    if (I < N && (Text[I] == 'e' || Text[I] == 'E')) {
        ++I;
        bool NegativeExponent = false;
        if (I < N && (Text[I] == '+' || Text[I] == '-'))
            NegativeExponent = Text[I++] == '-';
        int Power = 0, PowerDigits = 0;
        for (; I < N && IsDigit(Text[I]); ++I, ++PowerDigits)
            if (Power < 10000)
                Power = Power * 10 + (Text[I] - '0');
        if (PowerDigits == 0)
            return false;
        Exponent += NegativeExponent ? -Power : Power;
    }
    while (I < N && Text[I] == ' ')
        ++I;
    if (I != N)
        return false;
    static constexpr long double PowersOfTen[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                                  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                                  1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                                  1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
    long double Result = 0;
    if (M != 0) {
        if (Exponent < -27 || Exponent > 27)
            return false;
        Result = static_cast<long double>(M);
        Result = Exponent >= 0 ? Result * PowersOfTen[Exponent] : Result / PowersOfTen[-Exponent];
    }
    Value = Negative ? -Result : Result;
    return true;
}

locale_t CLocale()
{
    static const locale_t Locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return Locale;
}

} // namespace

bool TryTextToFloat(std::string_view Text, std::string_view DecimalSeparator, long double& Value)
{
    if (ReadExactly(Text, DecimalSeparator, Value))
        return true;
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
