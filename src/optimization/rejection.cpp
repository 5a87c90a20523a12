#include "optimization/rejection.h"

#include "model/convert.h"
#include "model/grid.h"

namespace optimization {

double MisesMax = 0;

void FindStressRange() {
  MisesMax = model::ShellCount >= 1 ? model::Shells[1].Mises : 0;
  for (int e = 1; e <= model::ShellCount; ++e)
    if (model::Shells[e].Mises > MisesMax) MisesMax = model::Shells[e].Mises;
}

int CountAlive() {
  int alive = 0;
  for (int e = 1; e <= model::ShellCount; ++e) alive += model::Shells[e].Alive ? 1 : 0;
  return alive;
}

int KeepSupportsAndLoads() {
  for (int e = 1; e <= model::ShellCount; ++e) {
    model::TShell& s = model::Shells[e];
    if (s.Support || s.Load) s.Alive = true;
  }
  return CountAlive();
}

int RejectShells(const std::string& rrText) {
  bool haveRR = false;
  double rr = 0;
  for (int e = 1; e <= model::ShellCount; ++e) {
    model::TShell& s = model::Shells[e];
    if (!s.Alive) continue;
    // All stresses zero: there is nothing to compare against.
    if (!(MisesMax > 0)) throw esoplate::Error("Invalid floating point operation");
    s.Ratio = s.Mises / MisesMax;
    if (!haveRR) {
      rr = esoplate::StrToFloat(rrText);
      haveRR = true;
    }
    if (s.Ratio < rr) s.Alive = false;
  }
  return CountAlive();
}

}  // namespace optimization
