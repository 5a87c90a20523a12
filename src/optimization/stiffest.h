// The stiffest design of several ways to the target, refined at the end.
//
// With the analysis in this process, which grades material (sections.h:
// DensityLevels), density cycles come first: every free shell starts at the
// target's density, the compliance sensitivities (p x^(p-1) times the energy
// the shell would hold solid, p = 3) are filtered over the density radius,
// weighted by density, and the optimality criteria move each density by at
// most MoveLimit with the target's volume kept; until no density moves by
// 0.01, the cycles hold still (SettleWindow) or DensityCycles (fewer on a
// large plate, DensityWork), fewer when the cycle limit leaves no room for
// the rest. At low fractions the late cycles still move members, slowly,
// so the budget is long. The second 0/1 design below thinned down to the
// target (Trim: its members thinned from their edges, where the densest
// shells of the target count would cut the members still grey) is the
// first, so the run has a sound design at the target early; where the
// thinning fails, the densest shells of the target count. The densest
// shells DensityMargin more than the target
// count, so members still grey stay whole (and more where a load would
// hang apart otherwise), are the second; bi-directional cycles
// (optimization/beso.h) take it down to the target, with as many cycles
// again as from the full plate when they first grow it to keep a thin
// load path. A bi-directional run from the full plate is the third.
// Where the density cycles settled, one of their designs is the stiffest
// so far and the cycle limit leaves room, a second pass goes on from their
// densities on a narrower filter (SecondRadius): the problem settles into
// another layout of members, whose design at the target, made the same
// way, is the fourth. Last, density cycles start from the stiffest sound
// design so far, its edges grey, on that narrower filter (WarmCycles): the
// members move as a whole where single shells could not, and their design
// at the target is the fifth; then once more from the stiffest, without a
// filter (WarmRadii). The later passes' designs at the target keep a
// member that their threshold joins to the rest at a corner only
// (JoinAtCorners).
//
// With an analysis program, which knows alive and soft shells only, the
// bi-directional run goes down to a branch count between the full plate
// and the target (Fork, geometrically) and from the design there several
// branches go on, each with its own evolution rate and filter radius
// around the given ones.
//
// Each way runs CyclesAtTarget cycles at the target. A design it ends on
// that is not sound is made so (Sound). The stiffest sound design at the
// target is then refined by the bi-directional method's swaps of shells,
// and after it each other way's stiffest design within RefineWithin of it
// (as symmetric as it): the stiffest of them is the run's final design,
// exactly the target count, every alive shell joined by edges to the
// supports, no corner-only contact. A way that starts from a design
// analysed before starts from that analysis.
//
// From a start design (a warm start) there is no full plate to explore
// from: the run goes on as the bi-directional method goes on from it.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "optimization/beso.h"
#include "optimization/method.h"
#include "optimization/ranking.h"

namespace optimization {

struct StiffestSettings {
  BesoSettings Base;  ///< the given evolution rate, filter radius, tolerance, ...
  /// Each branch's evolution rate and filter radius as multiples of the
  /// given ones; the first goes on from the run down to the branch count.
  std::vector<std::pair<double, double>> Branches = {{1, 1}, {0.7, 1.4}, {1.3, 0.8}};
  /// Where the branches start: the count target * (full / target)^Fork.
  double Fork = 0.5;
  /// Cycles each branch runs at the target.
  int CyclesAtTarget = 4;
  /// When the analysis grades material: density cycles at most before the
  /// design is made 0/1 (0: branches only); fewer when the cycle limit
  /// leaves no room for the ways after them.
  int DensityCycles = 300;
  /// Density cycles times shells at most, but DensityCyclesLeast cycles
  /// at least: a plate of more than 10,000 shells takes fewer cycles. On
  /// a plate that large the run from the full plate is the stiffest way
  /// more often, so a short density phase costs little design; the floor
  /// is what the settling check needs (twice SettleWindow).
  double DensityWork = 3e6;
  int DensityCyclesLeast = 20;
  /// The density cycles end when over this many cycles the compliance
  /// fell by at most SettleCompliance of itself and at most SettleMoved of
  /// the target count changed among the densest shells.
  int SettleWindow = 10;
  double SettleCompliance = 2e-4;
  double SettleMoved = 0.005;
  /// Largest change of a density in one cycle: 0.3 lets the late cycles
  /// move members sooner than the usual 0.2.
  double MoveLimit = 0.3;
  /// The densest shells of this part more than the target count make the
  /// first 0/1 design after the density cycles.
  double DensityMargin = 0.15;
  /// The density cycles' filter radius (0: Base.FilterRadius, which the
  /// bi-directional cycles use).
  double DensityRadius = 0;
  /// After the ways above, where the density cycles settled and the cycle
  /// limit leaves room: a second pass from their densities on a filter
  /// SecondRadius times as wide, of SecondCycles cycles at most, whose
  /// design at the target is one more candidate (0: none).
  double SecondRadius = 0.8;
  int SecondCycles = 60;
  /// Last, where the cycle limit leaves room: passes of density cycles,
  /// WarmCycles at most each, from the stiffest sound design at the
  /// target so far with its edges grey; each pass's design at the target
  /// is one more candidate (0 cycles: none).
  int WarmCycles = 20;
  /// Those passes' filter radii, one pass each, as multiples of the
  /// density radius: the second pass's filter, then none (a radius of one
  /// shell or less leaves each shell its own sensitivity), so members one
  /// shell apart from where the filter holds them may move there.
  std::vector<double> WarmRadii = {0.8, 0.0};
  /// After the refinement of the stiffest design, each other way's
  /// stiffest design within this part of its compliance is refined too;
  /// the run ends on the stiffest.
  double RefineWithin = 0.01;
  /// The refinement's single swaps of the next shells in rank when those
  /// of the least useful fail (BesoSettings::RefineAlternatives).
  int RefineAlternatives = 4;
  /// A later density pass's designs keep a member that the threshold
  /// leaves joined to the rest at a corner only: the corner is closed
  /// where the member would otherwise go as loose (Sound). Not the first
  /// pass's: its designs go on to bi-directional cycles, which grow back
  /// what they need, and there a long cantilever at 20 % ended 36 % more
  /// compliant with its members joined.
  bool JoinAtCorners = true;
};

class Stiffest final : public Method {
public:
  /// Throws esoplate::Error for settings out of range.
  explicit Stiffest(const StiffestSettings& settings);
  Decision Next(const Analysed& results) override;
  bool EndsAtTarget() const override { return false; }
  void StartsFromDesign() override;

  /// `alive` with the groups cut off from the supports taken out and as many
  /// shells of the highest `value` put back next to the supported structure,
  /// then every corner-only contact closed by its more useful shell, with
  /// the least useful shells whose loss keeps the topology taken away: the
  /// count stays. `frozen` shells are left as they are. With
  /// `joinAtCorners`, a group that meets the supported structure only at a
  /// corner is joined there first (the corner closed) instead of going.
  static std::vector<char> Sound(const model::Grid& grid, std::vector<char> alive, const std::vector<double>& value,
                                 const std::vector<char>& frozen, bool joinAtCorners = false);

  /// `alive` down to `count` shells, the least `value` first: shells whose
  /// loss keeps the topology, then members whose loss keeps every load
  /// joined to the supports, mirror images together where the design and
  /// values are symmetric; then made sound. Above `count` only when no
  /// such shell is left. `joinAtCorners` as for Sound.
  static std::vector<char> Trim(const model::Grid& grid, std::vector<char> alive, const std::vector<double>& value,
                                const std::vector<char>& frozen, int count, bool joinAtCorners = false);

private:
  /// The analysed design made sound and, when above the target, trimmed
  /// down to it: the run's design when no way gave a sound one at the target.
  std::vector<char> AtTarget(const Analysed& results) const;
  /// Next's design, step and stop, with the values when the branch gives them.
  Decision Decide(const Analysed& results);
  enum class Phase { Start, Density, Branch, Cleaning, Restart, Polish, Polishing };
  /// A density cycle: the next densities, or their 0/1 design at the target.
  Decision DensityStep(const Analysed& results);
  /// Whether the density cycles hold still (see SettleWindow), given the
  /// new densities' ranking and the target count of the design shells.
  bool Settling(const Analysed& results, const Ranking& ranking, int count);
  /// The density cycles the plate's size allows a pass (DensityWork).
  int DensityWorkCycles(const Analysed& results) const;
  /// The density cycles the first pass may take: DensityWorkCycles, fewer
  /// where the cycle limit leaves too little room for the ways after it.
  int DensityBudget(const Analysed& results) const;
  /// The cycles a density pass after the first may take, `cycles` at
  /// most; 0 where DensityWorkCycles less the last pass's cycles or the
  /// cycle limit leave too few.
  int LaterPassRoom(const Analysed& results, int cycles) const;
  /// A density pass after the first, from density_, of `limit` cycles at
  /// most, on a filter `radius` times the density radius.
  Decision StartLaterPass(const Analysed& results, int limit, double radius);
  /// The analysed design with density_ as its densities.
  model::Design WithDensities(const Analysed& results) const;
  /// `alive` as densities with grey edges, for density cycles from it.
  std::vector<double> Blurred(const model::Grid& grid, const std::vector<char>& alive) const;
  /// Keeps the analysed design when it is the stiffest sound one at the target.
  void Record(const Analysed& results);
  /// A branch's bi-directional settings.
  BesoSettings BranchSettings(size_t branch) const;
  /// After a branch: its design made sound, the next branch, or the
  /// refinement of the stiffest design.
  Decision EndBranch(const Analysed& results);
  /// A design and what its analysis gave the method.
  struct Stored {
    std::vector<char> Alive;
    std::vector<double> Energies;  // empty: not analysed
    double Compliance = 0;
  };
  static Stored Store(const Analysed& results);
  /// The decision on a design analysed earlier instead of on the analysed
  /// one: a way that starts from a design analysed before goes on without
  /// a second analysis of it.
  Decision FromAnalysis(const Analysed& results, const Stored& earlier);
  /// The way on (each branch, or the ways after the density cycles), for
  /// the stiffest design of each.
  int Way() const;
  /// Each shell's strain energy as if it were solid.
  std::vector<double> Values(const Analysed& results) const;

  StiffestSettings s_;
  std::unique_ptr<Beso> branch_;
  std::unique_ptr<Beso> warm_;  // from a start design: the whole run
  size_t branchIndex_ = 0;
  Phase phase_ = Phase::Start;
  std::vector<double> density_;  // the density cycles' design variables, by label
  int densityCycles_ = 0;
  // The last SettleWindow + 1 density cycles' densest shells of the target count, and compliances.
  std::deque<std::pair<std::vector<char>, double>> tops_;
  std::vector<char> densityAtTarget_;  // the density cycles' sound design at the target
  std::vector<char> margin_;           // the densest shells above the target, made sound
  bool marginBranch_ = false;          // the branch from margin_ is on
  bool firstSettled_ = false;          // the first density pass settled before its cycle budget
  bool second_ = false;                // the second density pass was weighed
  size_t warmPasses_ = 0;              // the density passes from the stiffest design weighed so far
  bool fullBest_ = false;              // the stiffest design so far came from the full plate
  bool laterPass_ = false;             // a density pass after the first is on
  int laterLimit_ = 0;                 // its cycles at most
  double laterRadius_ = 0;             // its filter radius over the density radius
  Stored full_;                // the full plate
  bool afterDensity_ = false;  // the branch at the target after the density cycles
  bool lastBranch_ = false;    // the run from the full plate after them: no more branches
  bool extended_ = false;      // the branch after the density cycles was given more cycles
  std::vector<char> frozen_;
  Stored fork_;             // the design at the branch count
  int forkCount_ = 0;
  int branchCycles_ = 0;      // cycles the branch may still take
  int atTarget_ = 0;         // the branch's cycles at the target
  bool branchSound_ = false; // the branch analysed a sound design at the target
  Stored best_;                  // stiffest sound design at the target
  std::map<int, Stored> ways_;   // each way's stiffest sound design at the target, by Way()
  std::vector<Stored> runners_;  // those still to refine, stiffest first
};

}  // namespace optimization
