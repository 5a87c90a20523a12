// The figures a cycle is judged by must be numbers: an infinite or NaN
// largest stress, ratio or compliance would keep or reject shells at random
// and still look like a result.
#pragma once

#include "display/export.h"
#include "model/design.h"
#include "model/grid.h"

namespace run {

/// Throws esoplate::Error when the row's largest stress or compliance, or a
/// shell's Mises or Ratio, is not finite; the message names the shell and,
/// when its stresses were read from result files, the file and line.
void CheckFinite(const model::Grid& grid, const model::Design& design, const display::HistoryRow& row,
                 bool resultFiles);

}  // namespace run
