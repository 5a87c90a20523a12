#include "optimization/eso.h"

#include <cmath>

#include "base/error.h"
#include "optimization/rejection.h"

namespace optimization {

ClassicEso::ClassicEso(double rr0, double er, bool keep) : rr0_(rr0), er_(er), keep_(keep) {
  if (!(er > 0)) throw esoplate::Error("The evolution rate --er must be above 0");
}

Decision ClassicEso::Next(const Analysed& results) {
  const model::Grid& grid = results.Grid;
  const int alive = CountAlive(grid);
  // A cycle that rejected no further shell is a steady state: raise RR.
  if (previousAlive_ >= 0 && alive >= previousAlive_) ++steps_;
  previousAlive_ = alive;

  Decision d;
  d.Step = std::round((rr0_ + steps_ * er_) * 1e12) / 1e12;
  if (d.Step > 1) {
    d.Stop = "RR would exceed 1";
    return d;
  }
  if (!(results.MisesMax > 0)) throw esoplate::Error("Invalid floating point operation");
  // Every shell is judged again, as "Testing" does: a soft shell's stress is
  // far below any RR, so it stays rejected.
  d.Alive.assign(size_t(grid.ShellCount) + 1, 0);
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[size_t(e)];
    d.Alive[size_t(e)] = !(s.Mises / results.MisesMax < d.Step) || (keep_ && (s.Support || s.Load));
  }
  return d;
}

}  // namespace optimization
