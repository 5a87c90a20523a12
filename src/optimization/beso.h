// Bi-directional evolution on the soft-kill scheme, for the stiffest design
// at a given alive count (Huang and Xie 2007, 2009, 2010).
//
// Each cycle:
//  - sensitivity of a shell = its strain energy as if it were solid, times
//    x^(p-1) for a soft shell (x = soft / stiff modulus, p the penalty);
//  - the filter (optimization/filter.h) spreads them over the radius, so
//    soft shells next to working ones get a value and can come back; on a
//    design whose energies are their own mirror image the values of mirror
//    shells are made equal (optimization/symmetry.h), so pairs go together;
//  - the mean with the previous cycle's values damps the oscillation;
//  - the alive count shrinks by ER of itself down to the target; the
//    highest values are alive next, but at most MaxAdd of all shells come
//    back in one cycle (then the lowest alive ones go to hit the count);
//  - groups cut off from the supports (islands) go and the count is filled
//    again next to the structure; a load shell is never cut from them; two
//    shells that would meet only at a corner get the more useful of the two
//    others between them.
// A way down that stalls above the target (over StallCycles cycles the
// alive count stays within a band well short of the fall the rate asks:
// each step would cut a load's thin path, which comes back) goes on as
// from a start design: as many other shells go, where that keeps the
// topology. Where even that brings the count no lower for as many cycles
// again, the run ends there.
// A step that cuts a member shows as a jump in compliance times alive count;
// it is taken again from the design before it through shells whose loss
// keeps the topology, so a load path is not lost to one coarse step. The cut
// design's values leave the history, and later steps go around that member.
// At the target the filter shrinks to the shell's own corners. Once the
// compliance of the last five cycles there differs from that of the five
// before by less than the tolerance, or after RefineAfter cycles there
// (ReopenedRefineAfter from a start design), a
// refinement swaps the least useful alive shells of the stiffest design for
// the most useful soft ones, one analysed trial at a time: a trial that
// lowers the compliance becomes the design to refine (two in a row double
// the swap again), one that does not halves the swap. The run ends when a
// single swap fails, on the stiffest design it analysed at the target.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "optimization/filter.h"
#include "optimization/method.h"

namespace optimization {

struct BesoSettings {
  double EvolutionRate = 0.023; ///< --er: the alive count shrinks by this part of itself per cycle
  double MaxAdd = 0.02;         ///< --max-add: at most this part of all shells comes back per cycle
  double FilterRadius = 1.8;    ///< --filter-radius: in shell widths
  double Tolerance = 0.001;     ///< --tolerance: relative compliance change that counts as converged
  double Penalty = 3;           ///< p of the soft shells' sensitivity
  double SoftRatio = 1e-6;      ///< x: soft over stiff modulus
  bool Keep = true;             ///< support and load shells stay alive
  /// Filter radius at the target when below FilterRadius: 1.5 reaches the
  /// shell's own corners only, so the members sharpen there.
  double TargetRadius = 1.5;
  /// A step whose compliance times alive count rises by more than this part
  /// cut a member: it is taken again from the design before it, keeping
  /// its topology (0: never).
  double CutJump = 0.05;
  /// The way down has stalled when over this many cycles above the target
  /// the alive count stayed within StallBand of the fall the evolution
  /// rate asks over as many cycles (a tenth of the count at the default
  /// rate), relative to its lowest (0: never).
  int StallCycles = 15;
  double StallBand = 0.34;
  /// Shells the refinement's first trial swaps (0: no refinement).
  int RefineSwaps = 8;
  /// When no swap of the least useful shells lowers the compliance, single
  /// swaps of the next ones in rank, this many, before the refinement ends.
  int RefineAlternatives = 0;
  /// Cycles at the target before the refinement, unless converged sooner.
  int RefineAfter = 2;
  /// From a start design: cycles at the target before the refinement when
  /// the compliance does not settle sooner.
  int ReopenedRefineAfter = 30;
};

class Beso final : public Method {
public:
  /// Throws esoplate::Error for settings out of range.
  explicit Beso(const BesoSettings& settings);
  Decision Next(const Analysed& results) override;
  bool EndsAtTarget() const override { return false; }
  void StartsFromDesign() override { reopened_ = true; }

private:
  /// A decision on alive flags, before it becomes the next design.
  struct Choice {
    std::vector<char> Alive;
    double Step = 0;
    std::vector<double> Sensitivity;
    std::string Stop;
  };
  /// The next alive set from the analysed design.
  Choice Choose(const Analysed& results);
  /// Sensitivities before any filter: energy as if solid, times x^(p-1) when soft.
  std::vector<double> Raw(const Analysed& results) const;
  /// Filtered, history-averaged sensitivities of the analysed design.
  std::vector<double> Sensitivities(const Analysed& results, bool atTarget);
  /// Ends the run on the stiffest design at the target.
  Choice Finish(const std::vector<char>& alive, const std::string& why) const;
  /// The design of `count` alive shells that the values ask for.
  std::vector<char> Select(const model::Grid& grid, const std::vector<char>& alive,
                           const std::vector<double>& value, int count, bool exact, int addCap) const;
  /// `alive` less its least valued shells down to `count`, passing over
  /// those whose loss would change the topology.
  std::vector<char> KeepTopology(const model::Grid& grid, const std::vector<char>& alive,
                                 const std::vector<double>& value, int count) const;
  /// Closes corner-only contacts in `next` with the more useful soft shell
  /// of each, taking the least useful alive shells away to keep `count`.
  void CloseCorners(const model::Grid& grid, std::vector<char>& next, const std::vector<double>& value,
                    int count) const;
  bool Converged() const;
  /// Soft shells among the `count` that the target filter's values rank
  /// highest: how far the analysed design is from one its values keep.
  int Misplaced(const Analysed& results, int count);
  /// The refinement's values: unfiltered energies (mirror pairs made equal).
  std::vector<double> RefineValues(const Analysed& results) const;
  /// The refinement's trial from the best design: up to `swaps` of its
  /// least useful alive shells out, as many of the most useful soft ones
  /// in, mirror images alike, no island, cut or corner-only contact;
  /// the first `skip` that could go and come passed over.
  /// Empty when no such swap exists.
  std::vector<char> Swap(const model::Grid& grid, int swaps, int skip) const;
  /// The refinement's next trial, or the end on the best design.
  Choice Refine(const model::Grid& grid, const std::vector<char>& alive, bool improved);

  BesoSettings s_;
  // Shells the method does not switch (kept support and load shells,
  // solid and void ones), and of those the alive ones, by label.
  std::vector<char> frozen_, kept_;
  std::unique_ptr<GridFilter> filter_, targetFilter_;
  std::vector<double> previous_;     // last cycle's averaged sensitivities
  std::vector<double> compliances_;  // per analysed cycle
  std::vector<char> best_;           // stiffest design at the target so far
  double bestCompliance_ = 0;
  std::vector<double> bestValue_;    // the refinement's values of best_
  int atTarget_ = 0;                 // cycles analysed at the target
  // The design before the last step, its compliance times alive count and
  // the values that step was taken by; whether that step was a retry.
  std::vector<char> before_;
  double beforeMeasure_ = 0;
  std::vector<double> beforeValue_;
  bool retried_ = false;
  std::vector<char> guarded_;        // shells whose loss cut a member on the way down

  // Started from a given design: at the target it evolves with the whole
  // filter until the compliance settles, and only then refines.
  bool reopened_ = false;
  std::vector<int> counts_;          // alive counts of the cycles above the target, until it stalled
  bool stalled_ = false;             // the way down stalled: it keeps the topology
  int stuckLow_ = 0, stuckFor_ = 0;  // since then its lowest count, and the cycles since it fell
  bool refining_ = false;
  std::set<std::vector<char>> tried_;  // designs analysed at the target: no trial twice
  int swaps_ = 0;                    // the refinement's trial size
  int skip_ = 0;                     // and the shells of each side its trial passes over
  int accepted_ = 0;                 // trials taken in a row
};

}  // namespace optimization
