// Text <-> number conversions for window fields and exchange files, and the
// one error type the system raises.
//
// Every failure the user can see is an esoplate::Error carrying a message
// written for a message box. The window shows it in an error box, the batch
// runner prints it to stderr. Conversions never depend on the C locale: a
// period is always the decimal separator.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace esoplate {

/// A failure with a message meant for the user.
class Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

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
