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
#include "model/problem.h"

namespace optimization {

/// The grid's two mirror lines: the vertical and the horizontal centre line.
enum class Mirror { LeftRight, TopBottom };

/// Label of the mirror image of shell `label`.
int MirrorOf(const model::Grid& grid, Mirror mirror, int label);

/// True when the design (by label) is its own mirror image.
bool IsMirrorImage(const model::Grid& grid, Mirror mirror, std::span<const char> alive);

/// True when the design (by label) is its own mirror image and every value
/// is within `tolerance` times the largest magnitude of its mirror's.
bool IsSymmetric(const model::Grid& grid, Mirror mirror, std::span<const char> alive,
                 std::span<const double> values, double tolerance);

/// Replaces each value and its mirror's by their mean (bit for bit equal).
void AverageMirror(const model::Grid& grid, Mirror mirror, std::span<double> values);

/// The mirror lines about which the design and the values are their own
/// image exactly (values made equal by AverageMirror).
std::vector<Mirror> MirrorsOf(const model::Grid& grid, std::span<const char> alive, std::span<const double> values);

/// Shell `label` and its images under the mirrors: the shells a symmetric
/// design takes in or out together.
std::vector<int> Orbit(const model::Grid& grid, std::span<const Mirror> mirrors, int label);

/// True when the problem is its own mirror image: the held dofs, the shells'
/// roles, the named support and load shells, and the load cases, each case
/// onto one of the same weight (itself or another) with its forces mirrored,
/// or all of them reversed, which the compliance does not tell apart.
bool IsMirrorProblem(const model::Problem& problem, Mirror mirror);

/// The step the count of alive design shells of a symmetric design goes
/// in: the fewest design shells a mirror of the problem takes in and out
/// together (2 about a line no shell lies on, 4 about two such lines);
/// 1 for a problem that is not symmetric.
int SymmetricStep(const model::Problem& problem);

}  // namespace optimization
