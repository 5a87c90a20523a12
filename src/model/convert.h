// Text <-> number conversions for window fields and exchange files. They
// never depend on the C locale: a period is always the decimal separator.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace esoplate {

/// Whole number from decimal text (blanks around it allowed);
/// throws "'<text>' is not a valid integer value".
int StrToInt(std::string_view text);

/// Decimal floating-point number (optional sign, fraction, exponent E/e,
/// blanks around it allowed); throws "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view text);

/// Like StrToFloat, but returns false instead of throwing.
bool TryStrToFloat(std::string_view text, double& value);

/// `%0.4E` as the script uses it: one digit, period, three digits, E, sign and
/// at least three exponent digits (100 -> "1.000E+002").
std::string FormatE4(double value);

}  // namespace esoplate
