#include "run/checks.h"

#include <cmath>
#include <string>

#include "analysis/result_reader.h"
#include "base/error.h"
#include "model/sections.h"
#include "optimization/compliance.h"

namespace run {

void CheckFinite(const model::Grid& grid, const model::Design& design, const display::HistoryRow& row,
                 bool resultFiles) {
  auto shell = [resultFiles](int e) {
    std::string s = "shell " + std::to_string(e);
    if (resultFiles) s += " (result file " + analysis::ResultFileName((e - 1) / 100) + ", line 1)";
    return s;
  };
  auto fail = [](const std::string& what) { throw esoplate::Error(what); };
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[size_t(e)];
    if (!std::isfinite(s.Mises)) fail("The von Mises stress of " + shell(e) + " is not a finite number");
    if (!std::isfinite(s.Ratio)) fail("The stress ratio of " + shell(e) + " is not a finite number");
  }
  if (!std::isfinite(row.MaxStress)) fail("The largest stress is not a finite number");
  if (std::isfinite(row.Compliance)) return;
  // Name the first shell whose share overflows; a sum can also overflow
  // from finite shares, which only the total shows.
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[size_t(e)];
    const double modulus = design.Alive(e) ? model::StiffSection.Modulus : model::SoftSection.Modulus;
    if (!std::isfinite(optimization::ShellCompliance(grid, s, modulus)))
      fail("The compliance is not a finite number: the stresses of " + shell(e) + " are too large");
  }
  fail("The compliance is not a finite number: the stresses are too large");
}

}  // namespace run
