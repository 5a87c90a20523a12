/*
 * Turns an option's bounds into text and checks values against them. Check puts the option's name
 * before what Complaint finds, and Complaint falls back on RangeText, so the help and the errors
 * word a range alike.
 */
#include "optimization/method_description.h"

#include <charconv>
#include <cmath>

namespace optimization {

namespace {

// The shortest text that reads back as the same number ("0.023", "1").
std::string Shortest(double value) {
  // A double's shortest form takes at most 24 characters, so the buffer suffices.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

}  // namespace

std::string OptionDescription::DefaultText() const { return Shortest(Default); }

std::string OptionDescription::RangeText() const {
  const bool low = std::isfinite(Min), high = std::isfinite(Max);
  if (low && high && !AboveMin && !BelowMax) return "must be between " + Shortest(Min) + " and " + Shortest(Max);
  std::string text;
  if (low) text = AboveMin ? "must be above " + Shortest(Min) : "must be " + Shortest(Min) + " or more";
  if (high) {
    text += text.empty() ? "must be " : " and ";
    text += BelowMax ? "below " + Shortest(Max) : "at most " + Shortest(Max);
  }
  return text;
}

std::string OptionDescription::Complaint(double value) const {
  // This comes first because NaN fails every comparison: without bounds RangeText would be empty,
  // and NaN would pass as valid.
  if (!std::isfinite(value)) return "must be a finite number";
  if (Kind == OptionKind::Whole && value != std::floor(value)) return "must be a whole number";
  // An infinite bound needs no case of its own, as every finite value lies inside it.
  const bool inside = (AboveMin ? value > Min : value >= Min) && (BelowMax ? value < Max : value <= Max);
  return inside ? std::string() : RangeText();
}

std::string OptionDescription::Check(double value) const {
  const std::string complaint = Complaint(value);
  if (complaint.empty()) return complaint;
  return (Subject.empty() ? "--" + Key : Subject) + " " + complaint;
}

const OptionDescription* MethodDescription::Option(std::string_view key) const {
  for (const OptionDescription& o : Options)
    if (o.Key == key) return &o;
  return nullptr;
}

}  // namespace optimization
