// Reading floating-point numbers from text, without Qt.
//
#pragma once

#include <string>
#include <string_view>

// Converts Text to the nearest long double.
//
// Text is: optional blanks (U+0020), an optional sign, digits with at most one
// DecimalSeparator (UTF-8, possibly several bytes) and at least one digit, an
// optional exponent (E or e, an optional sign, at least one digit), optional
// blanks. A value beyond the range of long double does not convert; a value
// too small for it becomes zero with the sign of the text.
//
// Throws EConvertError "'<Text>' is not a valid floating point value" when
// the text does not convert.
long double TextToFloat(std::string_view Text, std::string_view DecimalSeparator);

// The same check without the exception: false when Text does not convert
// (Value is then left alone).
bool TryTextToFloat(std::string_view Text, std::string_view DecimalSeparator, long double& Value);

// The decimal separator of the user's numeric locale (LC_ALL, else
// LC_NUMERIC, else LANG, as the C library reads them): "." for the C and
// POSIX locales and for a locale the system does not have. Read once.
const std::string& SystemDecimalSeparator();

// TextToFloat with the user's decimal separator.
long double StrToFloat(std::string_view Text);

// The shortest text that reads back to Value ("." as the decimal point, no
// locale), as written to CSV and JSON files; "nan", "inf" or "-inf" for the
// values that are not numbers.
std::string ShortestText(double Value);
