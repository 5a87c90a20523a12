#include "optimization/beso.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/error.h"
#include "optimization/connectivity.h"
#include "optimization/ranking.h"
#include "optimization/symmetry.h"

namespace optimization {

namespace {

// Sensitivities closer than this (relative) are treated alike.
constexpr double kTieTolerance = 1e-9;

// Energies of a symmetric design that differ by less than this part of the
// largest count as mirror-equal: the analysis program prints six digits.
constexpr double kMirrorTolerance = 1e-4;


int Count(const std::vector<char>& alive) { return int(std::count(alive.begin() + 1, alive.end(), 1)); }

}  // namespace

Beso::Beso(const BesoSettings& s) : s_(s) {
  if (!(s.EvolutionRate > 0 && s.EvolutionRate < 1))
    throw esoplate::Error("The evolution rate --er must be above 0 and below 1");
  if (!(s.MaxAdd >= 0 && s.MaxAdd <= 1)) throw esoplate::Error("--max-add must be between 0 and 1");
  if (!(s.FilterRadius >= 0)) throw esoplate::Error("The filter radius must be 0 or more");
  CheckFilterRadius(s.FilterRadius);
  if (!(s.Tolerance >= 0)) throw esoplate::Error("--tolerance must be 0 or more");
  if (!(s.SoftRatio > 0 && s.SoftRatio <= 1)) throw esoplate::Error("The soft section must be softer than the stiff one");
  if (!(s.TargetRadius >= 0 && s.CutJump >= 0 && s.RefineSwaps >= 0 && s.RefineAfter >= 1 &&
        s.ReopenedRefineAfter >= 1))
    throw esoplate::Error("The settings of the refinement at the target are out of range");
  if (!(s.StallCycles >= 0 && s.StallBand >= 0)) throw esoplate::Error("The stall settings are out of range");
}

std::vector<double> Beso::Raw(const Analysed& results) const {
  const model::Grid& grid = results.Grid;
  const std::vector<double>& energy = results.Response.Energies;
  if (energy.size() != size_t(grid.ShellCount) + 1)
    throw esoplate::Error("The analysis gave no shell energies, which the bi-directional method needs");
  // A soft shell's energy is x times what it would be solid; its
  // sensitivity is x^(p-1) times that solid energy.
  const double softFactor = std::pow(s_.SoftRatio, s_.Penalty - 2);
  std::vector<double> raw(energy.size(), 0.0);
  for (int e = 1; e <= grid.ShellCount; ++e)
    raw[size_t(e)] = results.Design.Alive(e) ? energy[size_t(e)] : energy[size_t(e)] * softFactor;
  return raw;
}

std::vector<double> Beso::Sensitivities(const Analysed& results, bool atTarget) {
  const model::Grid& grid = results.Grid;
  if (!filter_) filter_ = std::make_unique<GridFilter>(grid, s_.FilterRadius);
  if (!targetFilter_) targetFilter_ = std::make_unique<GridFilter>(grid, std::min(s_.FilterRadius, s_.TargetRadius));
  const std::vector<double> raw = Raw(results);
  std::vector<double> value = (atTarget ? targetFilter_ : filter_)->Apply(raw);
  const std::vector<char>& alive = results.Design.AliveView();
  for (Mirror m : {Mirror::LeftRight, Mirror::TopBottom})
    if (IsSymmetric(grid, m, alive, raw, kMirrorTolerance)) AverageMirror(grid, m, value);
  if (!previous_.empty())
    for (size_t e = 1; e < value.size(); ++e) value[e] = (value[e] + previous_[e]) / 2;
  previous_ = value;
  return value;
}

Beso::Choice Beso::Finish(const std::vector<char>& alive, const std::string& why) const {
  Choice d;
  d.Stop = why;
  if (!best_.empty() && best_ != alive) d.Alive = best_;
  return d;
}

std::vector<char> Beso::Select(const model::Grid& grid, const std::vector<char>& alive,
                               const std::vector<double>& value, int count, bool exact, int addCap) const {
  const int n = grid.ShellCount;
  std::vector<int> all, on, off;
  std::vector<char> next(size_t(n) + 1, 0);
  int forced = 0;
  for (int e = 1; e <= n; ++e) {
    if (frozen_[size_t(e)]) {
      next[size_t(e)] = kept_[size_t(e)];
      forced += kept_[size_t(e)];
      continue;
    }
    all.push_back(e);
    (alive[size_t(e)] ? on : off).push_back(e);
  }
  const int free = std::max(0, count - forced);
  // An exact count of a symmetric design keeps mirror pairs whole where
  // shells on the mirror line can make it up.
  const bool whole = exact && !MirrorsOf(grid, alive, value).empty();
  auto take = [&](const Ranking& r, int k) { return whole ? TakeFirstWhole(r, k) : TakeFirst(r, k, exact); };
  int adds = 0;
  const std::vector<int> top = take(RankHighestFirst(value, all, kTieTolerance), free);
  for (int e : top) adds += !alive[size_t(e)];
  if (whole && adds <= addCap) {
    for (int e : top) next[size_t(e)] = 1;
  } else {
    adds = std::min(adds, addCap);
    const std::vector<int> added = TakeFirst(RankHighestFirst(value, off, kTieTolerance), adds, false);
    for (int e : added) next[size_t(e)] = 1;
    for (int e : take(RankHighestFirst(value, on, kTieTolerance), free - int(added.size()))) next[size_t(e)] = 1;
  }

  // A load shell cut from the supports: bring back what this cycle removed,
  // most useful first, until the path is whole again.
  Connectivity c = Inspect(grid, next);
  if (c.LoadPathCut()) {
    std::vector<int> removed;
    for (int e = 1; e <= n; ++e)
      if (alive[size_t(e)] && !next[size_t(e)]) removed.push_back(e);
    const Ranking r = RankHighestFirst(value, removed, kTieTolerance);
    for (size_t g = 0; g + 1 < r.Groups.size() && c.LoadPathCut(); ++g) {
      for (int i = r.Groups[g]; i < r.Groups[g + 1]; ++i) next[size_t(r.Labels[size_t(i)])] = 1;
      c = Inspect(grid, next);
    }
  }
  // Islands carry nothing: they go, and the count is made up next to the
  // structure.
  if (c.Islands > 0) {
    for (int e = 1; e <= n; ++e)
      if (next[size_t(e)] && !c.Supported[size_t(c.Group[size_t(e)])] && !frozen_[size_t(e)])
        next[size_t(e)] = 0;
    for (int round = 0; round < n && Count(next) < count; ++round) {
      c = Inspect(grid, next);
      std::vector<int> border;
      for (int e = 1; e <= n; ++e) {
        if (next[size_t(e)]) continue;
        const int row = (e - 1) / grid.Nx, col = (e - 1) % grid.Nx;
        const int nb[4][2] = {{row - 1, col}, {row + 1, col}, {row, col - 1}, {row, col + 1}};
        for (const auto& rc : nb) {
          if (rc[0] < 0 || rc[0] >= grid.Ny || rc[1] < 0 || rc[1] >= grid.Nx) continue;
          const int t = rc[0] * grid.Nx + rc[1] + 1;
          if (next[size_t(t)] && c.Supported[size_t(c.Group[size_t(t)])]) {
            border.push_back(e);
            break;
          }
        }
      }
      if (border.empty()) break;
      const std::vector<int> fill = take(RankHighestFirst(value, border, kTieTolerance), count - Count(next));
      if (fill.empty()) break;
      for (int e : fill) next[size_t(e)] = 1;
    }
  }
  // A start design may hang a load on a thin path of its least useful
  // shells, which the step above brings back every time: as many others go
  // instead, where that keeps the topology, or the count never falls. A
  // way down from the full plate can end up so too (stalled_).
  if ((reopened_ || stalled_) && Count(next) > count) return KeepTopology(grid, next, value, count);
  CloseCorners(grid, next, value, count);
  return next;
}

void Beso::CloseCorners(const model::Grid& grid, std::vector<char>& next, const std::vector<double>& value,
                        int count) const {
  // Each round closes every corner-only contact; what it takes away to keep
  // the count can open new ones, so a few rounds.
  for (int round = 0; round < 8; ++round) {
    // A fixed shell (a void one) cannot close a contact: the other one does, if it may.
    std::vector<int> added;
    ForEachCornerContact(grid, next, [&](int, int, int a, int b) {
      CloseCorner(a, b, value, frozen_, kTieTolerance, added);
    });
    if (added.empty()) return;
    for (int e : added) next[size_t(e)] = 1;
    const int excess = Count(next) - count;
    if (excess <= 0) continue;
    std::vector<int> candidates;
    for (int e = 1; e <= grid.ShellCount; ++e) {
      if (next[size_t(e)] && !frozen_[size_t(e)] &&
          std::find(added.begin(), added.end(), e) == added.end())
        candidates.push_back(e);
    }
    const std::vector<int> out = TakeFirst(RankLowestFirst(value, candidates, kTieTolerance), excess, false);
    for (int e : out) next[size_t(e)] = 0;
    const Connectivity c = Inspect(grid, next);
    if (c.LoadPathCut() || c.Islands > 0) {
      // Better a few shells over the count than a broken structure.
      for (int e : out) next[size_t(e)] = 1;
      return;
    }
  }
}

std::vector<char> Beso::KeepTopology(const model::Grid& grid, const std::vector<char>& alive,
                                     const std::vector<double>& value, int count) const {
  std::vector<int> on;
  for (int e = 1; e <= grid.ShellCount; ++e)
    if (alive[size_t(e)] && !frozen_[size_t(e)]) on.push_back(e);
  std::vector<char> next = alive;
  int excess = Count(alive) - count;
  // A symmetric design loses a shell and its mirror images together, each
  // keeping the topology, so the retaken step stays symmetric.
  const std::vector<Mirror> mirrors = MirrorsOf(grid, alive, value);
  std::vector<char> seen(alive.size(), 0);
  for (int e : RankLowestFirst(value, on, 0).Labels) {
    if (excess <= 0) break;
    if (seen[size_t(e)]) continue;
    const std::vector<int> orbit = Orbit(grid, mirrors, e);
    for (int t : orbit) seen[size_t(t)] = 1;
    if (int(orbit.size()) > excess) continue;
    size_t taken = 0;
    for (; taken < orbit.size() && !frozen_[size_t(orbit[taken])] && KeepsTopology(grid, next, orbit[taken]); ++taken)
      next[size_t(orbit[taken])] = 0;
    if (taken < orbit.size()) {
      for (size_t i = 0; i < taken; ++i) next[size_t(orbit[i])] = 1;
      continue;
    }
    excess -= int(orbit.size());
  }
  CloseCorners(grid, next, value, count);
  return next;
}

int Beso::Misplaced(const Analysed& results, int count) {
  if (!targetFilter_)
    targetFilter_ = std::make_unique<GridFilter>(results.Grid, std::min(s_.FilterRadius, s_.TargetRadius));
  const std::vector<double> value = targetFilter_->Apply(Raw(results));
  std::vector<int> all;
  for (int e = 1; e <= results.Grid.ShellCount; ++e) all.push_back(e);
  int misplaced = 0;
  for (int e : TakeFirst(RankHighestFirst(value, all, kTieTolerance), count, false))
    misplaced += !results.Design.Alive(e);
  return misplaced;
}

bool Beso::Converged() const {
  const size_t k = compliances_.size();
  if (k < 10) return false;
  double recent = 0, before = 0;
  for (size_t i = 0; i < 5; ++i) {
    recent += compliances_[k - 1 - i];
    before += compliances_[k - 6 - i];
  }
  return std::abs(recent - before) <= s_.Tolerance * recent;
}

std::vector<double> Beso::RefineValues(const Analysed& results) const {
  // Unfiltered: a swap is judged by the analysis, and the shells at the
  // edge of a member differ from their neighbours just there.
  std::vector<double> value = Raw(results);
  const std::vector<char>& alive = results.Design.AliveView();
  for (Mirror m : {Mirror::LeftRight, Mirror::TopBottom})
    if (IsSymmetric(results.Grid, m, alive, value, kMirrorTolerance)) AverageMirror(results.Grid, m, value);
  return value;
}

std::vector<char> Beso::Swap(const model::Grid& grid, int swaps, int skip) const {
  const int n = grid.ShellCount;
  const std::vector<double>& value = bestValue_;
  // Shells that go and come together: a shell and its mirror images when
  // the best design and its values are symmetric.
  const std::vector<Mirror> mirrors = MirrorsOf(grid, best_, value);
  auto orbit = [&](int e) { return Orbit(grid, mirrors, e); };
  auto sound = [&](const std::vector<char>& design) {
    const Connectivity c = Inspect(grid, design);
    return !c.LoadPathCut() && c.Islands == 0 && c.CornerContacts == 0;
  };
  std::vector<int> on, off;
  for (int e = 1; e <= n; ++e) {
    if (frozen_[size_t(e)]) continue;
    (best_[size_t(e)] ? on : off).push_back(e);
  }
  std::vector<char> trial = best_;
  std::vector<char> seen(size_t(n) + 1, 0);
  int skippedOut = 0, skippedIn = 0;
  int removed = 0;
  for (int e : RankLowestFirst(value, on, 0).Labels) {
    if (removed >= swaps) break;
    if (seen[size_t(e)]) continue;
    const std::vector<int> o = orbit(e);
    for (int t : o) seen[size_t(t)] = 1;
    if (removed + int(o.size()) > swaps && removed > 0) continue;
    for (int t : o) trial[size_t(t)] = 0;
    // Unsound, or one of the first `skip` that could: passed over.
    if (!sound(trial) || skippedOut++ < skip) {
      for (int t : o) trial[size_t(t)] = 1;
      continue;
    }
    removed += int(o.size());
  }
  if (removed == 0) return {};
  int added = 0;
  std::fill(seen.begin(), seen.end(), 0);
  for (int e : RankHighestFirst(value, off, 0).Labels) {
    if (added >= removed) break;
    if (seen[size_t(e)]) continue;
    const std::vector<int> o = orbit(e);
    for (int t : o) seen[size_t(t)] = 1;
    if (added + int(o.size()) > removed) continue;
    for (int t : o) trial[size_t(t)] = 1;
    if (!sound(trial) || skippedIn++ < skip) {
      for (int t : o) trial[size_t(t)] = 0;
      continue;
    }
    added += int(o.size());
  }
  if (added != removed || !sound(trial)) return {};
  return trial;
}

Beso::Choice Beso::Refine(const model::Grid& grid, const std::vector<char>& alive, bool improved) {
  if (refining_ && !improved) {
    swaps_ /= 2;
    accepted_ = 0;
  } else if (refining_ && ++accepted_ == 2) {
    // Two trials taken in a row: larger swaps may pay again.
    swaps_ = std::min(2 * swaps_, s_.RefineSwaps);
    accepted_ = 0;
  }
  refining_ = true;
  if (improved) skip_ = 0;
  for (;;) {
    for (; swaps_ > 0; swaps_ /= 2) {
      Choice d;
      d.Alive = Swap(grid, swaps_, skip_);
      // A smaller swap may come out as a design already analysed (the one
      // just refused, or an earlier best): its compliance is known.
      if (d.Alive.empty() || tried_.count(d.Alive) > 0) continue;
      return d;
    }
    // The least useful shells' swaps fail: the next ones in rank, singly.
    if (skip_ >= s_.RefineAlternatives) break;
    ++skip_;
    swaps_ = 1;
  }
  return Finish(alive, "converged at the target; no swap of shells lowers the compliance");
}

Decision Beso::Next(const Analysed& results) {
  const model::Grid& grid = results.Grid;
  if (results.Target <= 0)
    throw esoplate::Error("The bi-directional method needs a target (--target-fraction or --target-shells)");
  frozen_.assign(size_t(grid.ShellCount) + 1, 0);
  kept_.assign(frozen_.size(), 0);
  for (int e = 1; e <= grid.ShellCount; ++e) {
    frozen_[size_t(e)] = Fixed(results, s_.Keep, e);
    kept_[size_t(e)] = frozen_[size_t(e)] && results.Design.Alive(e);
  }
  Choice c = Choose(results);
  Decision d;
  if (!c.Alive.empty()) d.Design = NextDesign(results, c.Alive);
  d.Step = c.Step;
  d.Sensitivity = std::move(c.Sensitivity);
  d.Stop = std::move(c.Stop);
  return d;
}

Beso::Choice Beso::Choose(const Analysed& results) {
  const model::Grid& grid = results.Grid;
  const std::vector<char>& alive = results.Design.AliveView();
  const int count = Count(alive);
  const double compliance = results.Response.Compliance;
  const bool atTarget = count == results.Target;
  const bool improved = atTarget && (best_.empty() || compliance < bestCompliance_);
  if (atTarget && s_.RefineSwaps > 0) tried_.insert(alive);
  if (improved) {
    best_ = alive;
    bestCompliance_ = compliance;
    if (s_.RefineSwaps > 0) bestValue_ = RefineValues(results);
  }
  if (refining_) {
    Choice d = Refine(grid, alive, improved);
    d.Sensitivity = improved ? bestValue_ : RefineValues(results);
    return d;
  }

  const int fullCap = int(std::floor(s_.MaxAdd * grid.ShellCount + 1e-9));
  compliances_.push_back(compliance);
  atTarget_ += atTarget;
  // A start design at the target that its own values would keep but for a
  // cycle's additions is refined at once; one further off evolves first.
  if (reopened_ && atTarget && compliances_.size() == 1 && Misplaced(results, count) <= fullCap)
    reopened_ = false, atTarget_ = s_.RefineAfter, swaps_ = 1;
  // From a start design the whole filter evolves until the compliance
  // settles; one that keeps swinging between two layouts is refined after
  // ReopenedRefineAfter cycles at the target all the same.
  const bool settled = Converged() || atTarget_ >= (reopened_ ? s_.ReopenedRefineAfter : s_.RefineAfter);
  const std::vector<double> value = Sensitivities(results, atTarget && !(reopened_ && !settled));
  if (atTarget && s_.RefineSwaps > 0 && settled) {
    // A start design that needs no evolution is refined from single swaps
    // (set above); otherwise the first trial is the full swap.
    if (swaps_ == 0) swaps_ = s_.RefineSwaps;
    Choice d = Refine(grid, alive, true);
    d.Sensitivity = value;
    return d;
  }
  if (atTarget && Converged()) {
    Choice last = Finish(alive, "converged at the target");
    last.Sensitivity = value;
    return last;
  }

  if (!atTarget && s_.StallCycles > 0) {
    if (stalled_) {
      // Not even shells whose loss keeps the topology bring the count
      // down: every member left is one shell wide.
      if (count < stuckLow_) stuckLow_ = count, stuckFor_ = 0;
      else if (++stuckFor_ >= s_.StallCycles) {
        Choice last = Finish(alive, "the alive count cannot come down to the target: each shell that could go "
                                    "would cut a member or a load from the supports");
        last.Sensitivity = value;
        return last;
      }
    } else {
      counts_.push_back(count);
      if (counts_.size() >= size_t(s_.StallCycles)) {
        const auto [low, high] = std::minmax_element(counts_.end() - s_.StallCycles, counts_.end());
        const double fall = 1 - std::pow(1 - s_.EvolutionRate, s_.StallCycles);
        stalled_ = *high - *low <= s_.StallBand * fall * *low;
        if (stalled_) stuckLow_ = count, counts_.clear();
      }
    }
  }
  Choice d;
  // Compliance times alive count stays about level while the count falls;
  // a jump is a member cut. It is taken again when the design before it can
  // lose as many shells without a change of topology.
  const double measure = compliance * count;
  if (s_.CutJump > 0 && !retried_ && !before_.empty() && count < Count(before_) &&
      measure > (1 + s_.CutJump) * beforeMeasure_)
    d.Alive = KeepTopology(grid, before_, beforeValue_, count);
  if (!d.Alive.empty() && Count(d.Alive) == count) {
    retried_ = true;
    // The cut design's values leave the history, and the shells whose loss
    // cut the member are guarded for the rest of the way down.
    previous_ = beforeValue_;
    if (guarded_.empty()) guarded_.assign(alive.size(), 0);
    for (int e = 1; e <= grid.ShellCount; ++e)
      if (before_[size_t(e)] && !alive[size_t(e)] && d.Alive[size_t(e)] && !KeepsTopology(grid, before_, e))
        guarded_[size_t(e)] = 1;
  } else {
    retried_ = false;
    before_ = alive;
    beforeMeasure_ = measure;
    beforeValue_ = value;
    // Two shells at least, so a step on mirror pairs does not round to none.
    const int next = std::max(results.Target, std::min(count - 2, int(std::lround(count * (1 - s_.EvolutionRate)))));
    d.Alive = Select(grid, alive, value, next, next == results.Target, fullCap);
    // A step that would take a guarded shell goes around the member instead.
    bool cuts = false;
    for (size_t e = 1; e < guarded_.size(); ++e) cuts = cuts || (guarded_[e] && alive[e] && !d.Alive[e]);
    if (cuts && !atTarget) {
      std::vector<char> around = KeepTopology(grid, alive, value, next);
      if (Count(around) == Count(d.Alive)) d.Alive = std::move(around);
    }
  }
  // For the history: the lowest value kept, relative to the largest.
  double lowest = HUGE_VAL, highest = 0;
  for (int e = 1; e <= grid.ShellCount; ++e) {
    highest = std::max(highest, value[size_t(e)]);
    if (d.Alive[size_t(e)] && !frozen_[size_t(e)]) lowest = std::min(lowest, value[size_t(e)]);
  }
  d.Step = highest > 0 && lowest < HUGE_VAL ? std::round(1e4 * lowest / highest) / 1e4 : 0;
  d.Sensitivity = value;
  return d;
}

}  // namespace optimization
