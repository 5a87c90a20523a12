#include "run/checks.h"

#include <cmath>
#include <string>

#include "analysis/result_reader.h"
#include "base/error.h"
#include "model/sections.h"
#include "optimization/compliance.h"

namespace run {

namespace {

std::string ShellAt(int e) {
  return "shell " + std::to_string(e) + " (result file " + analysis::ResultFileName((e - 1) / 100) +
         ", line 1)";
}

[[noreturn]] void Fail(const std::string& what) { throw esoplate::Error(what); }

}  // namespace

void CheckFinite(const model::Grid& grid, const display::HistoryRow& row) {
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[size_t(e)];
    if (!std::isfinite(s.Mises))
      Fail("The von Mises stress of " + ShellAt(e) + " is not a finite number");
    if (!std::isfinite(s.Ratio))
      Fail("The stress ratio of " + ShellAt(e) + " is not a finite number");
  }
  if (!std::isfinite(row.MaxStress)) Fail("The largest stress is not a finite number");
  if (std::isfinite(row.Compliance)) return;
  // Name the first shell whose share overflows; a sum can also overflow
  // from finite shares, which only the total shows.
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[size_t(e)];
    const double modulus = s.Alive ? model::StiffSection.Modulus : model::SoftSection.Modulus;
    if (!std::isfinite(optimization::ShellCompliance(grid, s, modulus)))
      Fail("The compliance is not a finite number: the stresses of " + ShellAt(e) + " are too large");
  }
  Fail("The compliance is not a finite number: the stresses are too large");
}

}  // namespace run
