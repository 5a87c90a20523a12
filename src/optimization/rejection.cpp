#include "optimization/rejection.h"

#include "model/convert.h"

namespace optimization {

double FindStressRange(const model::Grid& grid) {
  double max = grid.ShellCount >= 1 ? grid.Shells[1].Mises : 0;
  for (int e = 1; e <= grid.ShellCount; ++e)
    if (grid.Shells[e].Mises > max) max = grid.Shells[e].Mises;
  return max;
}

int CountAlive(const model::Grid& grid) {
  int alive = 0;
  for (int e = 1; e <= grid.ShellCount; ++e) alive += grid.Shells[e].Alive ? 1 : 0;
  return alive;
}

int KeepSupportsAndLoads(model::Grid& grid) {
  for (int e = 1; e <= grid.ShellCount; ++e) {
    model::TShell& s = grid.Shells[e];
    if (s.Support || s.Load) s.Alive = true;
  }
  return CountAlive(grid);
}

int RejectShells(model::Grid& grid, double misesMax, const std::string& rrText) {
  // RR is read once, when the first alive shell is judged: a plate without
  // alive shells takes any text, and the stress check and that shell's
  // ratio come first, as the window always had them.
  int first = 1;
  while (first <= grid.ShellCount && !grid.Shells[first].Alive) ++first;
  if (first > grid.ShellCount) return 0;
  // All stresses zero: there is nothing to compare against.
  if (!(misesMax > 0)) throw esoplate::Error("Invalid floating point operation");
  grid.Shells[first].Ratio = grid.Shells[first].Mises / misesMax;
  const double rr = esoplate::StrToFloat(rrText);
  for (int e = first; e <= grid.ShellCount; ++e) {
    model::TShell& s = grid.Shells[e];
    if (!s.Alive) continue;
    s.Ratio = s.Mises / misesMax;
    if (s.Ratio < rr) s.Alive = false;
  }
  return CountAlive(grid);
}

}  // namespace optimization
