#include "optimization/eso.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/error.h"
#include "optimization/connectivity.h"
#include "optimization/rejection.h"

namespace optimization {

namespace {

std::string ShownNumber(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

void CheckEsoSettings(double rr0, double er, double filterRadius) {
  if (!(rr0 >= 0 && rr0 <= 1))
    throw esoplate::Error("The first reject ratio --rr must be between 0 and 1, not " + ShownNumber(rr0));
  if (!(er > 0)) throw esoplate::Error("The evolution rate --er must be above 0");
  if (!(er >= MinEsoEvolutionRate && er <= 1))
    throw esoplate::Error("The evolution rate --er must be between " + ShownNumber(MinEsoEvolutionRate) +
                          " and 1, not " + ShownNumber(er) +
                          (er < 1 ? ": RR is kept to twelve decimals, and a smaller ER would not move it" : ""));
  CheckFilterRadius(filterRadius);
}

ClassicEso::ClassicEso(double rr0, double er, bool keep, double filterRadius)
    : rr0_(rr0), er_(er), keep_(keep), filterRadius_(filterRadius) {
  CheckEsoSettings(rr0, er, filterRadius);
}

Decision ClassicEso::Next(const Analysed& results) {
  const model::Grid& grid = results.Grid;
  const int n = grid.ShellCount;
  if (!(results.MisesMax > 0)) throw esoplate::Error("Invalid floating point operation");
  std::vector<double> ratio(size_t(n) + 1, 0.0);
  for (int e = 1; e <= n; ++e) ratio[size_t(e)] = grid.Shells[size_t(e)].Mises / results.MisesMax;
  if (filterRadius_ > 0) {
    if (!filter_) filter_ = std::make_unique<GridFilter>(grid, filterRadius_);
    ratio = filter_->Apply(ratio);
  }
  // With several load cases a shell goes only when it is below RR in
  // every case: each case's stresses against that case's largest.
  const auto& cases = results.Response.Cases;
  std::vector<std::vector<double>> caseRatios;
  if (cases.size() > 1)
    for (const analysis::CaseResponse& c : cases) {
      if (c.Mises.size() != size_t(n) + 1) throw esoplate::Error("The analysis gave no stresses of load case " + c.Name);
      const double largest = *std::max_element(c.Mises.begin() + 1, c.Mises.end());
      std::vector<double>& r = caseRatios.emplace_back(size_t(n) + 1, 0.0);
      for (int e = 1; e <= n; ++e) r[size_t(e)] = largest > 0 ? c.Mises[size_t(e)] / largest : 0;
      if (filter_) r = filter_->Apply(r);
    }
  // The ratio RR is compared with: with several cases the largest of them.
  auto judged = [&](int e) {
    if (caseRatios.empty()) return ratio[size_t(e)];
    double v = 0;
    for (const auto& r : caseRatios) v = std::max(v, r[size_t(e)]);
    return v;
  };
  auto below = [&](int e, double rr) { return judged(e) < rr; };
  const std::vector<char>& alive = results.Design.AliveView();
  // Kept shells stay (and come back) whatever their stress; a void one never lives.
  auto kept = [&](int e) { return results.Design.RoleOf(e) != model::Role::Void && Fixed(results, keep_, e); };
  std::vector<char> next;

  Decision d;
  // Steps that cannot change the design are skipped: RR goes straight to
  // just below the lowest ratio that may go (or below 1), so a small ER
  // costs no more than a large one. A dead shell that must be kept changes
  // the design at any RR. The loop ends once RR passes 1, within a few
  // steps after the skip and at most (1 - RR0) / ER + 2 steps in all.
  bool anyDeadKept = false;
  double lowest = 1;
  for (int e = 1; e <= n; ++e) {
    if (kept(e)) anyDeadKept = anyDeadKept || !alive[size_t(e)];
    else if (alive[size_t(e)]) lowest = std::min(lowest, judged(e));
  }
  if (!anyDeadKept && lowest > rr0_) steps_ = std::max(steps_, int(std::floor((lowest - rr0_) / er_)) - 1);
  const int lastStep = int(std::ceil((1 - rr0_) / er_)) + 2;
  // Raise RR on these results until the rule rejects a further shell: a
  // steady state needs no second analysis of the same design.
  for (;; ++steps_) {
    d.Step = std::round((rr0_ + steps_ * er_) * 1e12) / 1e12;
    if (d.Step > 1 || steps_ > lastStep) {
      d.Stop = "RR would exceed 1";
      return d;
    }
    // Every alive shell is judged again, as "Testing" does; a rejected
    // shell stays rejected.
    next.assign(size_t(n) + 1, 0);
    for (int e = 1; e <= n; ++e) next[size_t(e)] = (alive[size_t(e)] && !below(e, d.Step)) || kept(e);
    if (next != alive) break;
  }

  // The cycle that would pass the target rejects only down to it.
  int count = 0;
  for (int e = 1; e <= n; ++e) count += next[size_t(e)];
  if (results.Target > 0 && count < results.Target) {
    std::vector<int> rejected;
    for (int e = 1; e <= n; ++e)
      if (alive[size_t(e)] && !next[size_t(e)]) rejected.push_back(e);
    // Lowest ratios (those RR was compared with) go first, equal ones by
    // ascending label; the rest stay.
    std::sort(rejected.begin(), rejected.end(), [&](int a, int b) {
      const double ra = judged(a), rb = judged(b);
      return ra != rb ? ra < rb : a < b;
    });
    const size_t back = std::min(rejected.size(), size_t(results.Target - count));
    const size_t go = rejected.size() - back;
    for (size_t i = go; i < rejected.size(); ++i) next[size_t(rejected[i])] = 1;
  }
  d.Design = NextDesign(results, next);
  return d;
}

}  // namespace optimization
