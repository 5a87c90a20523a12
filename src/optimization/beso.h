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
// At the target the run has converged when the compliance of the last five
// cycles differs from that of the five before by less than the tolerance;
// it ends on the stiffest design it analysed at the target.
#pragma once

#include <memory>
#include <vector>

#include "optimization/filter.h"
#include "optimization/method.h"

namespace optimization {

struct BesoSettings {
  double EvolutionRate = 0.02;  ///< --er: the alive count shrinks by this part of itself per cycle
  double MaxAdd = 0.02;         ///< --max-add: at most this part of all shells comes back per cycle
  double FilterRadius = 1.8;    ///< --filter-radius: in shell widths
  double Tolerance = 0.001;     ///< --tolerance: relative compliance change that counts as converged
  double Penalty = 3;           ///< p of the soft shells' sensitivity
  double SoftRatio = 1e-6;      ///< x: soft over stiff modulus
  bool Keep = true;             ///< support and load shells stay alive
};

class Beso final : public Method {
public:
  /// Throws esoplate::Error for settings out of range.
  explicit Beso(const BesoSettings& settings);
  Decision Next(const Analysed& results) override;
  bool EndsAtTarget() const override { return false; }

private:
  /// Sensitivities before any filter: energy as if solid, times x^(p-1) when soft.
  std::vector<double> Raw(const Analysed& results) const;
  /// Filtered, history-averaged sensitivities of the analysed design.
  std::vector<double> Sensitivities(const Analysed& results);
  /// Ends the run on the stiffest design at the target.
  Decision Finish(const std::vector<char>& alive, const std::string& why) const;
  /// The design of `count` alive shells that the values ask for.
  std::vector<char> Select(const model::Grid& grid, const std::vector<char>& alive,
                           const std::vector<double>& value, int count, bool exact, int addCap) const;
  /// Closes corner-only contacts in `next` with the more useful soft shell
  /// of each, taking the least useful alive shells away to keep `count`.
  void CloseCorners(const model::Grid& grid, std::vector<char>& next, const std::vector<double>& value,
                    int count) const;
  bool Converged() const;

  BesoSettings s_;
  std::unique_ptr<GridFilter> filter_;
  std::vector<double> previous_;     // last cycle's averaged sensitivities
  std::vector<double> compliances_;  // per analysed cycle
  std::vector<char> best_;           // stiffest design at the target so far
  double bestCompliance_ = 0;
};

}  // namespace optimization
