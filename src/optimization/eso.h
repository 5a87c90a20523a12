// The classic rule: every shell whose von Mises stress is below RR times
// the largest one is rejected. RR starts at RR0 and rises by the evolution
// rate ER after every cycle that rejects no further shell (a steady state);
// the run ends when RR would pass 1.
#pragma once

#include "optimization/method.h"

namespace optimization {

class ClassicEso final : public Method {
public:
  /// `keep`: support and load shells stay alive whatever their stress.
  /// Throws esoplate::Error unless ER > 0.
  ClassicEso(double rr0, double er, bool keep);
  Decision Next(const Analysed& results) override;

private:
  double rr0_, er_;
  bool keep_;
  int steps_ = 0;           // RR = RR0 + steps * ER, counted to avoid drift
  int previousAlive_ = -1;  // alive count of the previous analysed design
};

}  // namespace optimization
