// What a method says about itself: its name, the label of its step, a line
// about it and its options. The command line's options and help, the study
// file's keys, the defaults, the range checks and the window's Optimize
// dialog are all made from these descriptions, so a method is described in
// one place: next to its code (optimization/*_description.cpp), and listed once in
// the registry (optimization/registry.cpp).
#pragma once

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "optimization/method.h"

namespace optimization {

enum class OptionKind { Number, Whole };

/// One option of a method.
struct OptionDescription {
  std::string Key;       ///< the command line's option without the dashes, and the study's key
  OptionKind Kind = OptionKind::Number;
  double Default = 0;
  /// The range: Min and Max (infinite: no bound), each included unless
  /// the matching Above/Below says the bound itself is out.
  double Min = -std::numeric_limits<double>::infinity();
  double Max = std::numeric_limits<double>::infinity();
  bool AboveMin = false, BelowMax = false;
  std::string Placeholder;  ///< the value's name in the help ("R")
  std::string Label;        ///< the dialog's row ("First reject ratio RR")
  std::string Help;         ///< what it does, for --help and the dialog's tip
  std::string Subject;      ///< how range messages name it; empty: "--key"

  /// The default as the help shows it ("0.023").
  std::string DefaultText() const;
  /// "must be above 0 and below 1" and the like; empty without bounds.
  std::string RangeText() const;
  /// Empty when `value` is of the option's kind and in range, else what is
  /// wrong with it ("must be 0 or more", "must be a whole number").
  std::string Complaint(double value) const;
  /// Empty when `value` is of the option's kind and in range, else the
  /// complaint ("The filter radius must be 0 or more").
  std::string Check(double value) const;
};

/// Option values by key; a key left out takes the method's default.
using OptionValues = std::map<std::string, double>;

/// What every method is made with besides its own options.
struct MethodContext {
  bool Keep = true;  ///< support and load shells stay alive
};

struct MethodDescription {
  std::string Name;         ///< --method's value
  std::string StepLabel;    ///< the step's name in pictures and status lines ("RR")
  std::string Description;  ///< one line
  std::vector<OptionDescription> Options;
  bool NeedsTarget = false;  ///< refuses a run without a target alive count
  /// The method from values holding every option of its own.
  std::function<std::unique_ptr<Method>(const OptionValues&, const MethodContext&)> Make;

  /// The option of that key, or null.
  const OptionDescription* Option(std::string_view key) const;
};

}  // namespace optimization
