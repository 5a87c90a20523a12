/*
 * Checks the conversions between text and numbers against tables of cases, running every case
 * under its own trace. An accepted text must give its value; a refused one must throw an Error
 * that quotes the text unchanged. FormatE4 goes the other way, from number to text.
 */
#include "model/convert.h"

#include <gtest/gtest.h>

using esoplate::Error;

// One sign and surrounding spaces are allowed. 4.0 and 1e3 are refused although their values are
// whole, and 99999999999 because it exceeds a 32-bit int.
TEST(StrToInt, AcceptsWholeNumbersAndRefusesTheRestWithTheFieldText) {
  struct Case { const char* text; int value; bool ok; };
  const Case cases[] = {
      {"40", 40, true},     {" 7 ", 7, true},   {"-3", -3, true},     {"+5", 5, true},
      {"0", 0, true},       {"x", 0, false},    {"", 0, false},       {"4.0", 0, false},
      {"1e3", 0, false},    {"12a", 0, false},  {"+-1", 0, false},    {"99999999999", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.ok) {
      EXPECT_EQ(esoplate::StrToInt(c.text), c.value);
    } else {
      try {
        esoplate::StrToInt(c.text);
        ADD_FAILURE() << "accepted";
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "'" + std::string(c.text) + "' is not a valid integer value");
      }
    }
  }
}

// The C library's strtod would take inf, nan and 0x10, so these cases pin a stricter grammar.
// 1e999 is well formed but overflows a double.
TEST(StrToFloat, AcceptsDecimalTextWithPeriodOnly) {
  struct Case { const char* text; double value; bool ok; };
  const Case cases[] = {
      {"0.1", 0.1, true},      {"-2608.29", -2608.29, true}, {"1e+06", 1e6, true},
      {"-1.81899e-12", -1.81899e-12, true}, {"+.5", 0.5, true}, {"3.", 3.0, true},
      {"1E5", 1e5, true},      {" 2 ", 2, true},
      {"", 0, false},          {"0,1", 0, false},  {"abc", 0, false}, {"inf", 0, false},
      {"nan", 0, false},       {"0x10", 0, false}, {"1e", 0, false},  {".", 0, false},
      {"1e999", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(esoplate::StrToFloat(c.text), c.value);
    } else {
      try {
        esoplate::StrToFloat(c.text);
        ADD_FAILURE() << "accepted";
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "'" + std::string(c.text) + "' is not a valid floating point value");
      }
    }
  }
}

// printf's %.3E would write 100 as 1.000E+02; here the exponent is padded to three digits.
TEST(FormatE4, FourSignificantDigitsAndThreeExponentDigits) {
  const std::pair<double, const char*> cases[] = {
      {0, "0.000E+000"},       {100, "1.000E+002"},      {4000, "4.000E+003"},
      {999900, "9.999E+005"},  {-1e5, "-1.000E+005"},    {2.482e4, "2.482E+004"},
      {0.01, "1.000E-002"},    {1e100, "1.000E+100"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(esoplate::FormatE4(value), text) << value;
}
