// An optimization method: after each analysis it decides which shells are
// alive in the next design. The loop (cycles, stops, publishing, interrupts)
// is the same for every method; a method only turns analysed results into
// the next design, and may keep whatever history it needs.
#pragma once

#include <string>
#include <vector>

#include "analysis/response.h"
#include "model/design.h"
#include "model/grid.h"

namespace optimization {

/// What the loop hands a method after an analysis.
struct Analysed {
  const model::Grid& Grid;            ///< the plate's tables with the results (Mises, Ratio: with several cases the envelope)
  const model::Design& Design;        ///< the analysed design
  const analysis::Response& Response; ///< per case and weighted: displacements, shell energies, compliance
  double MisesMax;                    ///< largest Mises of the analysis
  int Cycle;                          ///< the analysed cycle; 0 is the full plate
  int Target;                         ///< alive count the run aims at; 0: none
  /// The analysis honours densities between 0 and 1 (model::DensityLevels);
  /// false: it knows only alive and soft shells.
  bool Graded = false;
  /// The last cycle the run may analyse (--max-cycles); 0: no limit.
  int LastCycle = 0;
};

/// Whether the method may not switch the shell: a support or load shell,
/// or one around a loaded node, that it keeps (`keep`), or a solid one. Void shells stay soft anyway.
bool Fixed(const Analysed& results, bool keep, int label);

/// The analysed design with the designable shells of `alive` (by label,
/// slot 0 unused) alive and the others soft.
model::Design NextDesign(const Analysed& results, const std::vector<char>& alive);

/// A method's answer.
struct Decision {
  /// The next design; solid and void shells keep their section whatever a
  /// method sets (the design's setter sees to it).
  model::Design Design;
  double Step = 0;          ///< the method's step parameter (RR for the classic rule), for the history
  /// The values the analysed design's shells were ranked by (slot 0 unused),
  /// for the exports; empty when the method has none.
  std::vector<double> Sensitivity;
  /// Non-empty: end the run for this reason, right away when Design is
  /// empty, else once that design is analysed and published.
  std::string Stop;
};

class Method {
public:
  virtual ~Method() = default;
  /// The next design from the analysed one.
  virtual Decision Next(const Analysed& results) = 0;
  /// True when the run ends as soon as a design is at or below the target
  /// count; false when the method works at the target and ends itself.
  virtual bool EndsAtTarget() const { return true; }
  /// Told before the first analysis when the run starts from a given
  /// design instead of the full plate.
  virtual void StartsFromDesign() {}
};

}  // namespace optimization
