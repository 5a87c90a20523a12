// Mirror symmetry of a design. A plate whose supports, loads and design are
// their own mirror image has mirror-equal shell energies, but the analysis
// rounds them a little differently, and a ranking that follows that
// rounding keeps one shell of a pair and drops the other. Where the values
// are equal to within a tolerance on a symmetric design, they are made
// exactly equal, so mirror pairs are taken or left together.
#pragma once

#include <span>
#include <vector>

#include "model/grid.h"

namespace optimization {

/// The grid's two mirror lines: the vertical and the horizontal centre line.
enum class Mirror { LeftRight, TopBottom };

/// Label of the mirror image of shell `label`.
int MirrorOf(const model::Grid& grid, Mirror mirror, int label);

/// True when the design (by label) is its own mirror image and every value
/// is within `tolerance` times the largest magnitude of its mirror's.
bool IsSymmetric(const model::Grid& grid, Mirror mirror, std::span<const char> alive,
                 std::span<const double> values, double tolerance);

/// Replaces each value and its mirror's by their mean (bit for bit equal).
void AverageMirror(const model::Grid& grid, Mirror mirror, std::span<double> values);

}  // namespace optimization
