/*
 * Each check returns silently when its figures hold and throws esoplate::Error at the first that
 * does not. The checks of single options need no plate; CheckTargetsOnPlate repeats the two for
 * targets before it weighs them against the design shells. CheckFinite looks at the figures of an
 * analysis, and CheckPlateCarriesLoad at the problem's forces and held dofs.
 */
#include "run/checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/result_reader.h"
#include "base/error.h"
#include "model/sections.h"
#include "optimization/compliance.h"

namespace run {

// Shells are tested before the row's totals, so that the message can name the shell where a bad
// figure arose.
void CheckFinite(const model::Grid& grid, const model::Design& design, const HistoryRow& row,
                 bool resultFiles) {
  // A result file is numbered by hundreds of shells: 1 to 100 give 0, and shell 250 gives 249 /
  // 100 = 2.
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
    // A shell that is not alive is still part of the analysis with the soft modulus, so its share
    // can overflow too.
    const double modulus = design.Alive(e) ? model::StiffSection.Modulus : model::SoftSection.Modulus;
    if (!std::isfinite(optimization::ShellCompliance(grid, s, modulus)))
      fail("The compliance is not a finite number: the stresses of " + shell(e) + " are too large");
  }
  fail("The compliance is not a finite number: the stresses are too large");
}

namespace {

// Six significant digits keep small values readable: 1e-9 stays 1e-09, where std::to_string would
// print 0.000000.
std::string Shown(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string Shells(int n) { return std::to_string(n) + (n == 1 ? " shell" : " shells"); }

}  // namespace

void CheckTargetFraction(double fraction) {
  // Written as a negated range so that NaN, which fails every comparison, is refused as well.
  if (!(fraction >= 0 && fraction < 1))
    throw esoplate::Error("--target-fraction must be 0 (no target) or above 0 and below 1, not " + Shown(fraction));
}

void CheckTargetShells(int shells) {
  if (shells < 0)
    throw esoplate::Error("--target-shells must be 0 (no target) or more, not " + std::to_string(shells));
}

void CheckStressLimit(double limit) {
  // The negation catches NaN; infinity is above 0 and needs the second test.
  if (!(limit > 0) || !std::isfinite(limit))
    throw esoplate::Error("--stress-limit must be a stress above 0, not " + Shown(limit));
}

void CheckTargetsOnPlate(double fraction, int shells, bool keep, const model::Grid& grid,
                         const model::Design& design) {
  // The range comes first: the conversion to int further down relies on a finite fraction below 1.
  CheckTargetFraction(fraction);
  CheckTargetShells(shells);
  // Only the design shells count; a plate of nothing else is told as before.
  int n = 0, kept = 0;
  for (int e = 1; e <= grid.ShellCount; ++e) {
    if (design.RoleOf(e) != model::Role::Design) continue;
    ++n;
    // The || adds one for a shell that is both support and load, so it is not counted twice.
    kept += grid.Shells[size_t(e)].Support || grid.Shells[size_t(e)].Load;
  }
  // Must precede the messages below, which divide by n.
  if (n == 0)
    throw esoplate::Error("Every shell of the problem is solid or void: there is no design shell to optimize");
  // "40 shells" on a plate of design shells only, else "36 design shells".
  const bool every = n == grid.ShellCount;
  auto counted = [every](int k) {
    return every ? Shells(k) : std::to_string(k) + (k == 1 ? " design shell" : " design shells");
  };
  const std::string plate = "the plate's " + counted(n);
  if (shells >= n)
    throw esoplate::Error("--target-shells must be below " + plate + ", not " + std::to_string(shells));
  // As the run counts it (run::TargetCount): the larger of the two.
  const int byFraction = fraction > 0 ? int(std::floor(fraction * n + 1e-9)) : 0;
  // On 36 design shells 0.02 gives 0.72, which floors to 0, and the message offers 1 / 36 =
  // 0.0277778. The 1e-9 is for products that round just under a whole number: 0.29 * 100 comes out
  // slightly below 29 and still counts as 29. A shell count given beside the fraction sets the
  // target instead.
  if (fraction > 0 && byFraction == 0 && shells == 0)
    throw esoplate::Error("--target-fraction " + Shown(fraction) + " of " + plate +
                          " is less than one shell; the smallest target is " + Shown(1.0 / n) +
                          " (or give --target-shells)");
  const int target = std::max(byFraction, shells);
  // Without `keep` the support and load shells may go, so they set no lower bound; a target equal
  // to their count is still accepted.
  if (!keep || target == 0) return;
  if (target < kept)
    throw esoplate::Error("The target of " + counted(target) + " alive is below the " + std::to_string(kept) +
                          " support and load shells, which stay alive; aim at " + std::to_string(kept) +
                          " or more, or let them go with --no-keep");
}

void CheckPlateCarriesLoad(const model::Problem& problem) {
  const std::vector<std::array<bool, 6>> fixed = model::FixedDofs(problem);
  bool loaded = false;
  for (const std::vector<model::NodalForce>& forces : model::NodalLoads(problem))
    for (const model::NodalForce& f : forces) {
      const std::array<bool, 6>& held = fixed[size_t(f.Node - 1)];
      // Index 0 holds x and index 2 holds z. One force component in a direction its node is free
      // to move is enough, in any load case.
      if ((f.Fx != 0 && !held[0]) || (f.Fz != 0 && !held[2])) return;
      // Tells the two failures apart: a force of Fz = -10 on a node held in z sets `loaded` but
      // does not return, while forces of 0 leave it false.
      loaded = loaded || f.Fx != 0 || f.Fz != 0;
    }
  if (!loaded) throw esoplate::Error("The plate has no load: give at least one load shell with --loads");
  // The fields' words only where the loads came from load shells.
  if (!problem.IsFieldsForm() || problem.LoadShells.empty())
    throw esoplate::Error("Every load acts on a node that a support holds in the load's direction: the "
                          "loads go straight into the supports and the plate carries no stress to optimize by");
  throw esoplate::Error("Every corner of the load shells (--loads) is fixed by a support shell (--supports): "
                        "the loads go straight into the supports and the plate carries no stress to "
                        "optimize by. Put the loads on shells with a free corner");
}

}  // namespace run
