// The classic rule: every shell whose von Mises stress is below RR times
// the largest one is rejected. RR starts at RR0 and rises by the evolution
// rate ER whenever the rule would reject no further shell (a steady state);
// that is decided on the results at hand, so an unchanged design is never
// analysed twice. The run ends when RR would pass 1.
//
// With a target count the cycle that would pass it rejects only down to it,
// lowest ratios first, ties by label. With a filter radius the ratios are
// filtered (optimization/filter.h) before they are compared with RR.
#pragma once

#include <memory>

#include "optimization/filter.h"
#include "optimization/method.h"

namespace optimization {

/// The smallest evolution rate: RR is kept to twelve decimals, so a far
/// smaller ER would never move it, and from this one RR passes 1 within a
/// million steps.
inline constexpr double MinEsoEvolutionRate = 1e-6;

/// Throws esoplate::Error, naming the option and its range, unless the
/// first reject ratio is within 0 .. 1, the evolution rate within
/// MinEsoEvolutionRate .. 1 and the filter radius as CheckFilterRadius wants it.
void CheckEsoSettings(double rr0, double er, double filterRadius);

class ClassicEso final : public Method {
public:
  /// `keep`: support and load shells stay alive whatever their stress.
  /// `filterRadius` in shell widths, 0 for none. Throws esoplate::Error
  /// for settings out of range (CheckEsoSettings).
  ClassicEso(double rr0, double er, bool keep, double filterRadius = 0);
  Decision Next(const Analysed& results) override;

private:
  double rr0_, er_;
  bool keep_;
  double filterRadius_;
  std::unique_ptr<GridFilter> filter_;
  int steps_ = 0;  // RR = RR0 + steps * ER, counted to avoid drift
};

}  // namespace optimization
