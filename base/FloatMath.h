// Floating-point operations that raise the runtime's errors where the
// arithmetic would divide by zero, overflow or be invalid, instead of
// yielding an infinity or a NaN. Nothing here relies on hardware traps.
#pragma once

#include "base/SysUtils.h"

#include <cmath>

// Dividend / Divisor: EInvalidOp for 0 / 0, EZeroDivide for any other
// division by zero (either sign), EOverflow when the quotient of finite
// operands is too large for a double.
inline double CheckedDivide(double Dividend, double Divisor)
{
    if (Divisor == 0.0) {
        if (Dividend == 0.0 || std::isnan(Dividend))
            throw EInvalidOp();
        throw EZeroDivide();
    }
    const double Quotient = Dividend / Divisor;
    if (std::isinf(Quotient) && std::isfinite(Dividend) && std::isfinite(Divisor))
        throw EOverflow();
    return Quotient;
}

// An extended-precision value rounded to a double: EOverflow when it is finite
// but too large for a double. Values too small become zero with their sign.
inline double CheckedToDouble(long double Value)
{
    const double Rounded = static_cast<double>(Value);
    if (std::isinf(Rounded) && std::isfinite(Value))
        throw EOverflow();
    return Rounded;
}
