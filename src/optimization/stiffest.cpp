#include "optimization/stiffest.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "model/sections.h"
#include "optimization/connectivity.h"
#include "optimization/ranking.h"
#include "optimization/symmetry.h"

namespace optimization {

namespace {

// Values closer than this (relative) are alike: mirror pairs go together.
constexpr double kTieTolerance = 1e-9;

// Energies of a symmetric design that differ by less than this part of the
// largest count as mirror-equal.
constexpr double kMirrorTolerance = 1e-4;

int Count(const std::vector<char>& alive) { return int(std::count(alive.begin() + 1, alive.end(), 1)); }

bool Sound(const model::Grid& grid, const std::vector<char>& alive) {
  const Connectivity c = Inspect(grid, alive);
  return !c.LoadPathCut() && c.Islands == 0 && c.CornerContacts == 0;
}

// Whether one of the four corners of shell `label` is a corner-only contact.
bool CornerAt(const model::Grid& grid, const std::vector<char>& alive, int label) {
  const int nx = grid.Nx, row = (label - 1) / nx, col = (label - 1) % nx;
  auto on = [&](int r, int c) { return r >= 0 && r < grid.Ny && c >= 0 && c < nx && alive[size_t(r * nx + c + 1)]; };
  for (int dr : {-1, 0})
    for (int dc : {-1, 0}) {
      const int r = row + dr, c = col + dc;  // the window's bottom left
      const bool bl = on(r, c), br = on(r, c + 1), tl = on(r + 1, c), tr = on(r + 1, c + 1);
      if ((bl && tr && !br && !tl) || (br && tl && !bl && !tr)) return true;
    }
  return false;
}

// Whether taking the alive shell `label` out would open a corner-only contact.
bool OpensCorner(const model::Grid& grid, std::vector<char>& alive, int label) {
  alive[size_t(label)] = 0;
  const bool opens = CornerAt(grid, alive, label);
  alive[size_t(label)] = 1;
  return opens;
}

// The mean of `value` (by label) over the shells within `r` of shell e's
// centre, weight (r - distance).
template <class Value>
double NeighbourMean(const model::Grid& grid, int e, double r, Value value) {
  const int reach = int(std::ceil(r)) - 1, row = (e - 1) / grid.Nx, col = (e - 1) % grid.Nx;
  double sum = 0, weights = 0;
  for (int i = std::max(0, row - reach); i <= std::min(grid.Ny - 1, row + reach); ++i)
    for (int j = std::max(0, col - reach); j <= std::min(grid.Nx - 1, col + reach); ++j) {
      const double w = r - std::hypot(double(i - row), double(j - col));
      if (w <= 0) continue;
      sum += w * value(i * grid.Nx + j + 1);
      weights += w;
    }
  return sum / weights;
}

}  // namespace

Stiffest::Stiffest(const StiffestSettings& s) : s_(s) {
  if (s.Branches.empty()) throw esoplate::Error("The method needs at least one branch");
  if (s.CyclesAtTarget < 1) throw esoplate::Error("Each branch needs a cycle at the target");
  for (double r : s.WarmRadii)
    if (!(r >= 0)) throw esoplate::Error("The filter radius of a density pass from the stiffest design is below 0");
  Beso check(s.Base);  // throws for settings out of range
  for (size_t b = 0; b < s.Branches.size(); ++b) Beso branch(BranchSettings(b));
  branch_ = std::make_unique<Beso>(BranchSettings(0));
  branchCycles_ = 1 << 30;  // the first run from the full plate: its own pace
}

std::vector<char> Stiffest::Sound(const model::Grid& grid, std::vector<char> alive, const std::vector<double>& value,
                                  const std::vector<char>& frozen, bool joinAtCorners) {
  const int n = grid.ShellCount, nx = grid.Nx, count = Count(alive);
  auto free = [&](int e) { return !frozen[size_t(e)]; };
  // Mirror pairs whole where the count allows, as the design and values are symmetric.
  const bool whole = !MirrorsOf(grid, alive, value).empty();
  auto closeCorner = [&](int a, int b, std::vector<int>& added) {
    CloseCorner(a, b, value, frozen, kTieTolerance, added);
  };
  for (int round = 0; round < 16; ++round) {
    Connectivity c = Inspect(grid, alive);
    std::vector<int> added;
    // A member the supported structure meets only at a corner, as a
    // threshold leaves a thin diagonal, is joined there rather than lost.
    for (bool joined = joinAtCorners; joined && c.Islands > 0;) {
      const size_t before = added.size();
      ForEachCornerContact(grid, alive, [&](int p, int q, int a, int b) {
        if (c.Supported[size_t(c.Group[size_t(p)])] != c.Supported[size_t(c.Group[size_t(q)])]) closeCorner(a, b, added);
      });
      for (size_t i = before; i < added.size(); ++i) alive[size_t(added[i])] = 1;
      joined = added.size() > before;
      if (joined) c = Inspect(grid, alive);
    }
    // Islands go; the count is made up next to the structure, most useful first.
    if (c.Islands > 0)
      for (int e = 1; e <= n; ++e)
        if (alive[size_t(e)] && free(e) && !c.Supported[size_t(c.Group[size_t(e)])]) alive[size_t(e)] = 0;
    while (Count(alive) < count) {
      c = Inspect(grid, alive);
      std::vector<int> border;
      for (int e = 1; e <= n; ++e) {
        if (alive[size_t(e)] || !free(e)) continue;
        const int row = (e - 1) / nx, col = (e - 1) % nx;
        const int nb[4][2] = {{row - 1, col}, {row + 1, col}, {row, col - 1}, {row, col + 1}};
        for (const auto& rc : nb) {
          if (rc[0] < 0 || rc[0] >= grid.Ny || rc[1] < 0 || rc[1] >= nx) continue;
          const int t = rc[0] * nx + rc[1] + 1;
          if (alive[size_t(t)] && (c.Supported.size() <= 1 || c.Supported[size_t(c.Group[size_t(t)])])) {
            border.push_back(e);
            break;
          }
        }
      }
      const Ranking ranked = RankHighestFirst(value, border, kTieTolerance);
      const std::vector<int> fill =
          whole ? TakeFirstWhole(ranked, count - Count(alive)) : TakeFirst(ranked, count - Count(alive), true);
      if (fill.empty()) break;
      for (int e : fill) alive[size_t(e)] = 1;
    }
    // Corner-only contacts left.
    ForEachCornerContact(grid, alive, [&](int, int, int a, int b) { closeCorner(a, b, added); });
    for (int e : added) alive[size_t(e)] = 1;
    // Back to the count: the least useful shells whose loss keeps the
    // topology and opens no corner contact.
    std::vector<int> on;
    for (int e = 1; e <= n; ++e)
      if (alive[size_t(e)] && free(e) && std::find(added.begin(), added.end(), e) == added.end()) on.push_back(e);
    int excess = Count(alive) - count;
    for (int e : RankLowestFirst(value, on, 0).Labels) {
      if (excess <= 0) break;
      if (!KeepsTopology(grid, alive, e) || OpensCorner(grid, alive, e)) continue;
      alive[size_t(e)] = 0;
      --excess;
    }
    if (optimization::Sound(grid, alive) && Count(alive) == count) break;
  }
  return alive;
}

std::vector<char> Stiffest::Trim(const model::Grid& grid, std::vector<char> alive, const std::vector<double>& value,
                                 const std::vector<char>& frozen, int count, bool joinAtCorners) {
  const int n = grid.ShellCount;
  std::vector<int> on;
  for (int e = 1; e <= n; ++e)
    if (alive[size_t(e)] && !frozen[size_t(e)]) on.push_back(e);
  const std::vector<int> order = RankLowestFirst(value, on, 0).Labels;
  // The shells a load path ends in: losing one of those may cut it even
  // where the topology holds.
  std::vector<char> end(size_t(n) + 1, 0);
  for (int e = 1; e <= n; ++e) end[size_t(e)] = grid.Shells[size_t(e)].Support || grid.Shells[size_t(e)].Load;
  for (int e : grid.Ends.SupportShells) end[size_t(e)] = 1;
  for (const auto& c : grid.Ends.Cases)
    for (int e : c.Shells) end[size_t(e)] = 1;
  for (size_t e = 1; e < grid.Ends.AroundLoads.size() && e < end.size(); ++e)
    end[e] = end[e] || grid.Ends.AroundLoads[e];
  auto cuts = [&](int e) {
    if (!end[size_t(e)]) return false;
    alive[size_t(e)] = 0;
    const bool cut = Inspect(grid, alive).LoadPathCut();
    alive[size_t(e)] = 1;
    return cut;
  };
  // A symmetric design loses a shell and its mirror images together.
  const std::vector<Mirror> mirrors = MirrorsOf(grid, alive, value);
  int excess = Count(alive) - count;
  // Takes `orbit` out where `keeps` holds for each of its shells in turn;
  // otherwise leaves it whole.
  auto takeOut = [&](const std::vector<int>& orbit, auto&& keeps) {
    if (int(orbit.size()) > excess) return false;
    size_t taken = 0;
    for (; taken < orbit.size(); ++taken) {
      const int t = orbit[taken];
      if (!alive[size_t(t)] || frozen[size_t(t)] || !keeps(t)) break;
      alive[size_t(t)] = 0;
    }
    if (taken < orbit.size()) {
      for (size_t i = 0; i < taken; ++i) alive[size_t(orbit[i])] = 1;
      return false;
    }
    excess -= int(orbit.size());
    return true;
  };
  // First the least useful shells whose loss keeps the topology: members
  // thin from their edges, none is cut.
  for (bool progress = true; progress && excess > 0;) {
    progress = false;
    for (int e : order) {
      if (excess <= 0) break;
      if (!alive[size_t(e)]) continue;
      progress = takeOut(Orbit(grid, mirrors, e), [&](int t) {
                   return KeepsTopology(grid, alive, t) && !OpensCorner(grid, alive, t) && !cuts(t);
                 }) || progress;
    }
  }
  // Members one shell wide that the count still cannot keep: a member goes
  // where every load stays joined to the supports and nothing hangs loose.
  for (bool progress = true; progress && excess > 0;) {
    progress = false;
    for (int e : order) {
      if (!alive[size_t(e)]) continue;
      const std::vector<int> orbit = Orbit(grid, mirrors, e);
      if (!takeOut(orbit, [&](int t) { return !OpensCorner(grid, alive, t); })) continue;
      const Connectivity c = Inspect(grid, alive);
      if (c.LoadPathCut() || c.Islands > 0) {
        for (int t : orbit) alive[size_t(t)] = 1;
        excess += int(orbit.size());
        continue;
      }
      progress = true;
      break;
    }
  }
  return Sound(grid, alive, value, frozen, joinAtCorners);
}

void Stiffest::Record(const Analysed& results) {
  // A graded design's compliance is not that of its alive shells alone.
  if (results.Design.Graded()) return;
  const std::vector<char>& alive = results.Design.AliveView();
  if (Count(alive) != results.Target || !optimization::Sound(results.Grid, alive)) return;
  const bool refining = phase_ == Phase::Polish || phase_ == Phase::Polishing;
  if (!refining) {
    Stored& c = ways_[Way()];
    if (c.Alive.empty() || results.Response.Compliance < c.Compliance) c = Store(results);
  }
  if (best_.Alive.empty() || results.Response.Compliance < best_.Compliance) {
    best_ = Store(results);
    fullBest_ = lastBranch_ && !second_ && warmPasses_ == 0;
  }
}

int Stiffest::Way() const {
  if (warmPasses_ > 0) return -5;
  if (second_) return -1;
  if (lastBranch_) return -2;
  if (marginBranch_) return -3;
  if (afterDensity_) return -4;
  return int(branchIndex_);
}

BesoSettings Stiffest::BranchSettings(size_t branch) const {
  const auto& [rate, radius] = s_.Branches[branch];
  BesoSettings b = s_.Base;
  b.EvolutionRate = std::min(0.5, s_.Base.EvolutionRate * rate);
  b.FilterRadius = std::min(MaxFilterRadius, s_.Base.FilterRadius * radius);
  b.RefineSwaps = 0;
  return b;
}

Decision Stiffest::EndBranch(const Analysed& results) {
  Decision d;
  const std::vector<char>& alive = results.Design.AliveView();
  // A branch that ended on an unsound design at the target: its sound neighbour.
  if (phase_ == Phase::Branch && !branchSound_ && Count(alive) == results.Target) {
    phase_ = Phase::Cleaning;
    d.Design = NextDesign(results, Sound(results.Grid, alive, Values(results), frozen_));
    if (d.Design.AliveView() != alive) return d;
  }
  if (afterDensity_ && !margin_.empty()) {
    // The densest shells above the target, taken down to it by the
    // bi-directional cycles: another way down from them than the thinning.
    phase_ = Phase::Restart;
    marginBranch_ = true;
    d.Design = NextDesign(results, margin_);
    margin_.clear();
    return d;
  }
  if (afterDensity_) {
    // From the full plate, without branches: the density design is the other candidate.
    afterDensity_ = false;
    lastBranch_ = true;
    marginBranch_ = false;
    phase_ = Phase::Restart;
    return FromAnalysis(results, full_);
  }
  if (!lastBranch_ && ++branchIndex_ < s_.Branches.size() && !fork_.Alive.empty()) {
    phase_ = Phase::Restart;
    return FromAnalysis(results, fork_);
  }
  if (!second_ && warmPasses_ == 0 && results.Graded && firstSettled_ && !fullBest_ && s_.SecondCycles > 0) {
    // A second density pass from the first one's densities, on a narrower
    // filter: the same problem settles into another layout of members,
    // stiffer as often as not, whose design at the target (made as the
    // first pass's) is one more candidate.
    // Only where the first pass settled on its own (a large plate's short
    // pass has no cycles to spare), its layout beat the run from the full
    // plate (where that run is stiffer, another density layout is seldom
    // stiffer still) and the cycle limit leaves room for it and the
    // refinement after it.
    second_ = true;
    if (const int room = LaterPassRoom(results, s_.SecondCycles); room > 0)
      return StartLaterPass(results, room, s_.SecondRadius);
  }
  while (warmPasses_ < s_.WarmRadii.size() && results.Graded && s_.WarmCycles > 0 && !best_.Alive.empty()) {
    // Density cycles from the stiffest design so far, its edges grey: its
    // members may thicken, thin or move where the 0/1 steps could not
    // take them one shell at a time, and the design at the target they
    // settle on is one more candidate. Last, so that it starts from the
    // stiffest way's design whichever it is; each pass after the first
    // from the stiffest again, on its own filter. Their designs are one
    // way: only the stiffest of them is refined.
    ++warmPasses_;
    if (const int room = LaterPassRoom(results, s_.WarmCycles); room > 0) {
      density_ = Blurred(results.Grid, best_.Alive);
      return StartLaterPass(results, room, s_.WarmRadii[warmPasses_ - 1]);
    }
  }
  phase_ = Phase::Polish;
  // Nothing sound at the target yet: the design made so, not analysed, which
  // any analysed one at the target beats.
  if (best_.Alive.empty()) best_ = {AtTarget(results), {}, HUGE_VAL};
  // Each other way's stiffest design within RefineWithin of the stiffest
  // is refined after it: the swaps find a local optimum, and from a
  // design almost as stiff they often find a stiffer one.
  // Of a symmetric design, only designs as symmetric: the swaps keep a
  // design's symmetry, and a lopsided one may not end the run.
  std::vector<Mirror> mirrors;
  for (Mirror m : {Mirror::LeftRight, Mirror::TopBottom})
    if (IsMirrorImage(results.Grid, m, best_.Alive)) mirrors.push_back(m);
  for (auto& way : ways_) {
    Stored& c = way.second;
    if (c.Alive != best_.Alive && c.Compliance <= (1 + s_.RefineWithin) * best_.Compliance &&
        std::all_of(mirrors.begin(), mirrors.end(), [&](Mirror m) { return IsMirrorImage(results.Grid, m, c.Alive); }))
      runners_.push_back(std::move(c));
  }
  ways_.clear();
  std::sort(runners_.begin(), runners_.end(),
            [](const Stored& a, const Stored& b) { return a.Compliance < b.Compliance; });
  if (best_.Alive == alive && !results.Design.Graded()) return Decide(results);
  if (best_.Energies.empty()) {
    d.Design = NextDesign(results, best_.Alive);
    return d;
  }
  return FromAnalysis(results, best_);
}

int Stiffest::LaterPassRoom(const Analysed& results, int cycles) const {
  // The first pass's budget also kept room for the ways after it within
  // the cycle limit; those have run, and the limit is weighed below. A
  // first pass that took all of that budget leaves the later ones the
  // rest of the work budget.
  int room = std::min(cycles, DensityWorkCycles(results) - densityCycles_);
  if (results.LastCycle > 0) room = std::min(room, results.LastCycle - results.Cycle - s_.CyclesAtTarget - 40);
  return room >= 2 * s_.SettleWindow ? room : 0;
}

Decision Stiffest::StartLaterPass(const Analysed& results, int limit, double radius) {
  laterPass_ = true;
  laterLimit_ = limit;
  laterRadius_ = radius;
  densityCycles_ = 0;
  tops_.clear();
  phase_ = Phase::Density;
  Decision d;
  d.Design = WithDensities(results);
  return d;
}

model::Design Stiffest::WithDensities(const Analysed& results) const {
  model::Design design = results.Design;
  for (int e = 1; e <= results.Grid.ShellCount; ++e) design.Set(e, density_[size_t(e)]);
  return design;
}

std::vector<double> Stiffest::Blurred(const model::Grid& grid, const std::vector<char>& alive) const {
  // Each free shell the mean of its own and its neighbours' 0/1 within
  // 1.5 shells; a void shell far from the members keeps a little, as the
  // update multiplies densities and would leave a 0 at 0.
  constexpr double kRadius = 1.5, kLeast = 0.02;
  std::vector<double> x(alive.size(), 0.0);
  for (int e = 1; e <= grid.ShellCount; ++e)
    x[size_t(e)] = frozen_[size_t(e)]
                       ? density_[size_t(e)]
                       : std::max(kLeast, NeighbourMean(grid, e, kRadius, [&](int t) { return alive[size_t(t)]; }));
  // Mirror shells' sums run in mirrored order and may round a bit apart;
  // the density cycles keep a symmetric design symmetric only when its
  // densities are mirror-equal to the last bit.
  for (Mirror m : {Mirror::LeftRight, Mirror::TopBottom})
    if (IsMirrorImage(grid, m, alive)) AverageMirror(grid, m, x);
  return x;
}

Stiffest::Stored Stiffest::Store(const Analysed& results) {
  return {results.Design.AliveView(), results.Response.Energies, results.Response.Compliance};
}

Decision Stiffest::FromAnalysis(const Analysed& results, const Stored& earlier) {
  const model::Design design = NextDesign(results, earlier.Alive);
  analysis::Response response;
  response.Energies = earlier.Energies;
  response.Compliance = earlier.Compliance;
  Decision d = Decide({results.Grid, design, response, results.MisesMax, results.Cycle, results.Target,
                       results.Graded, results.LastCycle});
  d.Sensitivity.clear();  // the exports show the analysed design's values
  return d;
}

void Stiffest::StartsFromDesign() {
  warm_ = std::make_unique<Beso>(s_.Base);
  warm_->StartsFromDesign();
}

Decision Stiffest::Next(const Analysed& results) {
  if (warm_) return warm_->Next(results);
  Decision d = Decide(results);
  // A branch's step that would cut a load from the supports ends the
  // branch: the loop would refuse it and end the run.
  if (phase_ == Phase::Branch && !d.Design.Empty() && !d.Design.Graded() &&
      Inspect(results.Grid, d.Design.AliveView()).LoadPathCut())
    d = EndBranch(results);
  // Every analysed design's values go to the exports, also where a branch
  // ends and the next design is not the values' choice.
  if (d.Sensitivity.empty()) d.Sensitivity = Values(results);
  return d;
}

Decision Stiffest::Decide(const Analysed& results) {
  const model::Grid& grid = results.Grid;
  if (results.Target <= 0)
    throw esoplate::Error("The method needs a target (--target-fraction or --target-shells)");
  const std::vector<char>& alive = results.Design.AliveView();
  const int count = Count(alive);
  if (frozen_.empty()) {
    frozen_.assign(size_t(grid.ShellCount) + 1, 0);
    for (int e = 1; e <= grid.ShellCount; ++e) frozen_[size_t(e)] = Fixed(results, s_.Base.Keep, e);
    // Part of the way down, geometrically, from the full plate to the target.
    forkCount_ = std::max(results.Target,
                          int(std::lround(results.Target * std::pow(double(count) / results.Target, s_.Fork))));
  }
  Record(results);
  // The next design is the run's last: the stiffest one, whatever way is on.
  const bool last = results.LastCycle > 0 && results.Cycle + 1 >= results.LastCycle;
  if (last && best_.Alive.empty()) best_ = {AtTarget(results), {}, HUGE_VAL};
  if (last && !best_.Alive.empty()) {
    Decision d;
    d.Stop = "the cycle limit comes next: the stiffest design at the target";
    if (best_.Alive != alive || results.Design.Graded()) d.Design = NextDesign(results, best_.Alive);
    return d;
  }
  switch (phase_) {
    case Phase::Start:
      full_ = Store(results);
      if (results.Graded && s_.DensityCycles > 0) {
        phase_ = Phase::Density;
        return DensityStep(results);
      }
      phase_ = Phase::Branch;
      break;
    case Phase::Density:
      return DensityStep(results);
    case Phase::Restart: {
      const BesoSettings b = BranchSettings(branchIndex_);
      branch_ = std::make_unique<Beso>(b);
      atTarget_ = 0;
      branchSound_ = false;
      phase_ = Phase::Branch;
      // Twice the cycles the rate takes down to the target, and some: a
      // branch that cannot settle there does not hold up the others.
      const double steps = std::log(double(std::max(count, results.Target)) / results.Target) /
                           -std::log(1 - b.EvolutionRate);
      branchCycles_ = 2 * int(std::ceil(steps)) + s_.CyclesAtTarget + 10;
      break;
    }
    case Phase::Cleaning:
      return EndBranch(results);
    case Phase::Polish: {
      // The refinement of the stiffest design, which is the analysed one.
      BesoSettings b = s_.Base;
      b.RefineAfter = 1;
      b.RefineAlternatives = s_.RefineAlternatives;
      branch_ = std::make_unique<Beso>(b);
      phase_ = Phase::Polishing;
      return branch_->Next(results);
    }
    case Phase::Polishing: {
      Decision d = branch_->Next(results);
      if (d.Stop.empty()) return d;
      if (!runners_.empty()) {
        const Stored c = std::move(runners_.front());
        runners_.erase(runners_.begin());
        phase_ = Phase::Polish;
        return FromAnalysis(results, c);
      }
      // The stiffest of the refined designs.
      d.Design = best_.Alive != alive ? NextDesign(results, best_.Alive) : model::Design{};
      return d;
    }
    case Phase::Branch:
      break;
  }
  if (fork_.Alive.empty() && !afterDensity_ && branchIndex_ == 0 && count <= forkCount_) fork_ = Store(results);
  if (branchCycles_ <= 0 && marginBranch_ && atTarget_ == 0 && !extended_) {
    // The cycles from the density design grew it to keep a thin load path
    // and are not down yet: as many more as a run from the full plate takes.
    extended_ = true;
    branchCycles_ = 2 * int(std::ceil(std::log(double(Count(full_.Alive)) / results.Target) /
                                      -std::log(1 - BranchSettings(branchIndex_).EvolutionRate)));
  }
  if (branchCycles_-- <= 0) return EndBranch(results);
  if (count == results.Target) {
    ++atTarget_;
    branchSound_ = branchSound_ || optimization::Sound(grid, alive);
    if (atTarget_ >= s_.CyclesAtTarget) return EndBranch(results);
  }
  Decision d = branch_->Next(results);
  if (d.Stop.empty()) return d;
  return EndBranch(results);
}

bool Stiffest::Settling(const Analysed& results, const Ranking& ranking, int count) {
  // Late density cycles still move members at low fractions, slowly; they
  // end once the compliance and the densest shells of the target count
  // both hold still over a window of cycles.
  std::vector<char> top(size_t(results.Grid.ShellCount) + 1, 0);
  for (int e : TakeFirst(ranking, count, true)) top[size_t(e)] = 1;
  tops_.push_back({std::move(top), results.Response.Compliance});
  if (tops_.size() <= size_t(s_.SettleWindow)) return false;
  const auto& [old, oldCompliance] = tops_.front();
  const auto& [now, compliance] = tops_.back();
  int moved = 0;
  for (size_t e = 1; e < now.size(); ++e) moved += old[e] != now[e];
  const bool still = oldCompliance <= (1 + s_.SettleCompliance) * compliance;
  tops_.pop_front();  // `old` goes with it
  return densityCycles_ >= 2 * s_.SettleWindow && moved <= s_.SettleMoved * count && still;
}

int Stiffest::DensityWorkCycles(const Analysed& results) const {
  // On a large plate each cycle costs more and the run from the full plate
  // comes as close: fewer cycles there, never fewer than DensityCyclesLeast.
  return std::min(s_.DensityCycles,
                  std::max(s_.DensityCyclesLeast, int(s_.DensityWork / std::max(1, results.Grid.ShellCount))));
}

int Stiffest::DensityBudget(const Analysed& results) const {
  const int cycles = DensityWorkCycles(results);
  if (results.LastCycle <= 0) return cycles;
  // Room for the ways after the density cycles within the cycle limit:
  // the cycles from the density design (twice as many when they must grow
  // it first) and the run from the full plate, each some twice the steps
  // from the full plate to the target, then the cycles at the target and
  // the refinement's trials.
  const int down = int(std::ceil(std::log(double(std::max(1, Count(full_.Alive))) / std::max(1, results.Target)) /
                                 -std::log(1 - s_.Base.EvolutionRate)));
  const int rest = 4 * down + 60;
  return std::clamp(results.LastCycle - rest, std::min(cycles, 2 * s_.SettleWindow), cycles);
}

Decision Stiffest::DensityStep(const Analysed& results) {
  const model::Grid& grid = results.Grid;
  const int n = grid.ShellCount;
  int kept = 0, free = 0;
  for (int e = 1; e <= n; ++e) {
    if (frozen_[size_t(e)]) kept += results.Design.Alive(e);
    else ++free;
  }
  const double volume = std::max(0, results.Target - kept);
  Decision d;
  if (density_.empty()) {
    // Cycle 0 analysed the full plate: every free shell starts at the target's density.
    density_.assign(size_t(n) + 1, 0.0);
    for (int e = 1; e <= n; ++e)
      density_[size_t(e)] = frozen_[size_t(e)] ? results.Design.Density(e) : free > 0 ? volume / free : 0;
    d.Design = WithDensities(results);
    return d;
  }
  // Compliance sensitivity of each density: p x^(p-1) times the energy the
  // shell would hold solid, from the energy it holds on its section.
  const std::vector<double>& energy = results.Response.Energies;
  if (energy.size() != size_t(n) + 1)
    throw esoplate::Error("The analysis gave no shell energies, which the method needs");
  const double soft = s_.Base.SoftRatio;
  std::vector<double> dc(size_t(n) + 1, 0.0);
  for (int e = 1; e <= n; ++e) {
    const double x = results.Design.Density(e);
    const double xq = x >= 1 ? 1 : x <= 0 ? 0 : double(model::DensityLevel(x)) / model::DensityLevels;
    const double ratio = soft + xq * xq * xq * (1 - soft);
    dc[size_t(e)] = 3 * xq * xq * energy[size_t(e)] / ratio;
  }
  // A symmetric problem keeps its densities symmetric to the last bit: the
  // analysis rounds mirror shells' energies a little apart, and eighty
  // cycles would grow that into a lopsided layout.
  // The new densities are made mirror-equal too: the filter's sums run in
  // mirrored order for mirror shells and round a little apart.
  std::vector<Mirror> mirrored;
  for (Mirror m : {Mirror::LeftRight, Mirror::TopBottom}) {
    bool same = true;
    for (int e = 1; e <= n && same; ++e) same = density_[size_t(e)] == density_[size_t(MirrorOf(grid, m, e))];
    if (same && IsSymmetric(grid, m, results.Design.AliveView(), dc, kMirrorTolerance)) {
      AverageMirror(grid, m, dc);
      mirrored.push_back(m);
    }
  }
  // The sensitivity filter: each shell takes the density-weighted mean of
  // its neighbours' within the radius, weight (radius - distance).
  const double radius = s_.DensityRadius > 0 ? s_.DensityRadius : s_.Base.FilterRadius;
  const double r = std::max(1.0, laterPass_ ? laterRadius_ * radius : radius);
  std::vector<double> filtered(size_t(n) + 1, 0.0);
  for (int e = 1; e <= n; ++e)
    filtered[size_t(e)] =
        NeighbourMean(grid, e, r, [&](int t) { return density_[size_t(t)] * dc[size_t(t)]; }) /
        std::max(1e-3, density_[size_t(e)]);
  // Optimality criteria: the multiplier that keeps the target's volume.
  std::vector<double> next = density_;
  double low = 0, high = 0, change = 0;
  for (int e = 1; e <= n; ++e) high = std::max(high, filtered[size_t(e)]);
  high = high > 0 ? high * 1e3 : 1;
  const double m = s_.MoveLimit;
  // x sqrt(B / lambda) = (x sqrt B) / sqrt lambda: the square roots once.
  std::vector<double> rooted(size_t(n) + 1, 0.0);
  for (int e = 1; e <= n; ++e) rooted[size_t(e)] = density_[size_t(e)] * std::sqrt(std::max(0.0, filtered[size_t(e)]));
  for (int it = 0; it < 200 && high - low > 1e-12 * high; ++it) {
    const double lambda = (low + high) / 2, scale = 1 / std::sqrt(lambda);
    double sum = 0;
    for (int e = 1; e <= n; ++e) {
      if (frozen_[size_t(e)]) continue;
      const double x = density_[size_t(e)];
      next[size_t(e)] = std::clamp(rooted[size_t(e)] * scale, std::max(0.0, x - m), std::min(1.0, x + m));
      sum += next[size_t(e)];
    }
    (sum > volume ? low : high) = lambda;
  }
  for (Mirror m : mirrored) AverageMirror(grid, m, next);
  for (int e = 1; e <= n; ++e) change = std::max(change, std::abs(next[size_t(e)] - density_[size_t(e)]));
  density_ = std::move(next);
  ++densityCycles_;
  d.Step = std::round(1e4 * change) / 1e4;
  d.Sensitivity = filtered;
  std::vector<int> labels;
  for (int e = 1; e <= n; ++e)
    if (!frozen_[size_t(e)]) labels.push_back(e);
  const Ranking ranking = RankHighestFirst(density_, labels, kTieTolerance);
  const int limit = laterPass_ ? laterLimit_ : DensityBudget(results);
  const bool settled = Settling(results, ranking, int(std::lround(volume))) || change < 0.01;
  if (!settled && densityCycles_ < limit) {
    d.Design = WithDensities(results);
    return d;
  }
  // The densest shells of exactly the target count: the design at the
  // target where the thinning below fails.
  std::vector<char> alive(size_t(n) + 1, 0);
  for (int e = 1; e <= n; ++e)
    if (frozen_[size_t(e)]) alive[size_t(e)] = results.Design.Alive(e);
  std::vector<char> exact = alive;
  const bool whole = !MirrorsOf(grid, results.Design.AliveView(), density_).empty();
  const int target = int(std::lround(volume));
  for (int e : whole ? TakeFirstWhole(ranking, target) : TakeFirst(ranking, target, true)) exact[size_t(e)] = 1;
  // More than the target, so members still grey stay whole: the
  // bi-directional cycles take the design down to the target from there.
  const int count = std::min(int(labels.size()), int(std::lround(volume * (1 + s_.DensityMargin))));
  // Mirror pairs whole: the count need not be exact above the target.
  for (int e : TakeFirst(ranking, count, false)) alive[size_t(e)] = 1;
  // A grey path to a load that the count cuts would leave the load apart,
  // which no later step may take: the next densest shells join it first.
  const bool join = laterPass_ && s_.JoinAtCorners;
  std::vector<char> sound = Sound(grid, alive, density_, frozen_, join);
  const int step = std::max(1, int(labels.size()) / 100);
  for (int more = count + step; Inspect(grid, sound).LoadPathCut() && more - step < int(labels.size());
       more += step) {
    for (int e : TakeFirst(ranking, more, false)) alive[size_t(e)] = 1;
    sound = Sound(grid, alive, density_, frozen_, join);
  }
  // The sound design above thinned down to the target keeps its members,
  // thinned from their edges, where the densest shells of the target count
  // cut those still grey (at a low fraction a whole diagonal, or the path
  // to a load): those are the design only where the thinning fails.
  densityAtTarget_ = Trim(grid, sound, density_, frozen_, results.Target, join);
  if (Count(densityAtTarget_) != results.Target || !optimization::Sound(grid, densityAtTarget_)) {
    densityAtTarget_ = Sound(grid, exact, density_, frozen_, join);
    if (Inspect(grid, densityAtTarget_).LoadPathCut()) densityAtTarget_.clear();
  }
  firstSettled_ = firstSettled_ || (!laterPass_ && settled);
  if (laterPass_) {
    // A later pass's design at the target is its one candidate; the
    // refinement follows.
    laterPass_ = false;
    phase_ = Phase::Restart;
    if (densityAtTarget_.empty()) return EndBranch(results);
    d.Design = NextDesign(results, densityAtTarget_);
    densityAtTarget_.clear();
    return d;
  }
  // Bi-directional cycles at the target sharpen the design at the target
  // first (a sound design at the target at once, whatever comes later),
  // then the design above it, which they take down to the target
  // (as many cycles again as from the full plate when they first grow it
  // to keep a thin load path); a bi-directional run from the full plate
  // follows, and swaps refine the stiffest design.
  phase_ = Phase::Restart;
  afterDensity_ = true;
  if (densityAtTarget_.empty()) {
    marginBranch_ = true;
    d.Design = NextDesign(results, sound);
  } else {
    margin_ = std::move(sound);
    d.Design = NextDesign(results, densityAtTarget_);
    densityAtTarget_.clear();
  }
  return d;
}

std::vector<char> Stiffest::AtTarget(const Analysed& results) const {
  // A graded design, or one below the target, is no 0/1 design to start
  // from: the full plate is, thinned by the densities when there are some.
  const bool graded = results.Design.Graded();
  std::vector<char> alive = results.Design.AliveView();
  if ((graded || Count(alive) < results.Target) && !full_.Alive.empty()) alive = full_.Alive;
  const std::vector<double> value = !density_.empty() && graded ? density_ : Values(results);
  std::vector<char> sound = Sound(results.Grid, alive, value, frozen_);
  if (Count(sound) > results.Target) sound = Trim(results.Grid, sound, value, frozen_, results.Target);
  return sound;
}

std::vector<double> Stiffest::Values(const Analysed& results) const {
  // Energy as if solid: a soft shell's is its own over the soft ratio.
  const std::vector<double>& energy = results.Response.Energies;
  std::vector<double> value(size_t(results.Grid.ShellCount) + 1, 0.0);
  if (energy.size() != value.size()) return value;
  for (size_t e = 1; e < value.size(); ++e)
    value[e] = results.Design.Alive(int(e)) ? energy[e] : energy[e] / s_.Base.SoftRatio;
  return value;
}

}  // namespace optimization
