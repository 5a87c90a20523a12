// The figures a cycle is judged by must be numbers: an infinite or NaN
// largest stress, ratio or compliance would keep or reject shells at random
// and still look like a result. And a run must be able to reach its target
// on a plate that carries its load, or it would spend its cycles on nothing.
#pragma once

#include "run/history.h"
#include "model/design.h"
#include "model/problem.h"
#include "model/grid.h"

namespace run {

/// Throws esoplate::Error when the row's largest stress or compliance, or a
/// shell's Mises or Ratio, is not finite; the message names the shell and,
/// when its stresses were read from result files, the file and line.
void CheckFinite(const model::Grid& grid, const model::Design& design, const HistoryRow& row,
                 bool resultFiles);

/// Throws esoplate::Error, naming --target-fraction and its range, unless
/// the fraction is 0 (no target) or above 0 and below 1.
void CheckTargetFraction(double fraction);

/// Throws esoplate::Error, naming --target-shells, for a negative count
/// (0 is no target).
void CheckTargetShells(int shells);

/// Throws esoplate::Error, naming --stress-limit, unless the limit is above 0 and finite.
void CheckStressLimit(double limit);

/// Throws esoplate::Error, in words the user can act on, when the targets
/// cannot be reached on the plate: no design shell at all, a count at or
/// above its design shells, a fraction of less than one design shell, or
/// (`keep`) a count below the designable support and load shells that stay
/// alive. Targets count the design shells only: solid and void shells are
/// neither in the fraction nor in the count.
void CheckTargetsOnPlate(double fraction, int shells, bool keep, const model::Grid& grid,
                         const model::Design& design);

/// Throws esoplate::Error when the plate carries no load: no load shell,
/// or every loaded node also fixed by a support shell. Such a plate has
/// no stress to optimize by.
void CheckPlateCarriesLoad(const model::Problem& problem);

}  // namespace run
