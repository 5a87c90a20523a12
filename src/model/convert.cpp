/*
 * Reads integers and doubles from text under a strict grammar, and writes doubles in a fixed
 * scientific form. Blanks around a number are dropped, but any other leftover character makes the
 * text invalid. For doubles, IsDecimalNumber judges the form before from_chars computes the value;
 * TryStrToFloat reports failure by its result, and StrToFloat turns that into an Error.
 */
#include "model/convert.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/text.h"

namespace esoplate {

namespace {

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Accepts only [+-]digits[.digits][(E|e)[+-]digits] with at least one mantissa
// digit; from_chars alone would also take "inf", "nan" and hex forms.
bool IsDecimalNumber(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Digits on both sides of the point share one count, so "5." and ".5" pass while "." fails. An
  // exponent needs digits of its own, so "1e" fails too.
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

}  // namespace

int StrToInt(std::string_view text) {
  std::string_view s = Trim(text);
  std::string_view digits = s;
  // from_chars takes a minus but no plus, so one plus is removed first. The last test below then
  // refuses "+-5", which would otherwise read as -5.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
      (digits.front() == '-' && s.front() == '+'))
    throw Error(Quoted(text) + " is not a valid integer value");
  return value;
}

bool TryStrToFloat(std::string_view text, double& value) {
  std::string_view s = Trim(text);
  if (!IsDecimalNumber(s)) return false;
  if (s.front() == '+') s.remove_prefix(1);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars leaves value unset when out of range, so strtod settles which side it was: "1e400"
  // becomes infinite and is refused, while "1e-400" is accepted.
  if (ec == std::errc::result_out_of_range) {
    // Underflow gives zero, overflow is not a usable number.
    value = std::strtod(std::string(s).c_str(), nullptr);
    return std::isfinite(value);
  }
  return ec == std::errc() && end == s.data() + s.size();
}

double StrToFloat(std::string_view text) {
  double value = 0;
  if (!TryStrToFloat(text, value))
    throw Error(Quoted(text) + " is not a valid floating point value");
  return value;
}

std::string FormatE4(double value) {
  char buf[64];
  // Three decimals give four significant digits: 12345.678 becomes "1.235e+04" here and
  // "1.235E+004" at the end.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 3);
  std::string s(buf, ec == std::errc() ? end : buf);
  // to_chars writes "1.000e+02": upper-case E and a three-digit exponent.
  size_t e = s.find('e');
  // Infinity and NaN are written without an exponent and are returned as they are.
  if (e == std::string::npos) return s;
  std::string mantissa = s.substr(0, e);
  char sign = s[e + 1];
  std::string exp = s.substr(e + 2);
  while (exp.size() < 3) exp.insert(exp.begin(), '0');
  return mantissa + 'E' + sign + exp;
}

}  // namespace esoplate
