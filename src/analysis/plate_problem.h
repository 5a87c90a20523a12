// The plate as the analysis library takes it: the same nodes, supports,
// shells, sections and loads that the script "CO.TCL" gives the analysis
// program, without the text.
#pragma once

#include <vector>

#include "model/design.h"
#include "model/grid.h"
#include "model/problem.h"
#include "solver/plate_analysis.h"

namespace analysis {

/// Section index of an alive shell and of a rejected one in PlateProblemOf's sections.
inline constexpr int StiffIndex = 0;
inline constexpr int SoftIndex = 1;
/// Section index of a density strictly between 0 and 1: its level's
/// (model::DensityLevel), after the stiff and the soft section.
inline int GradedIndex(double density) { return SoftIndex + model::DensityLevel(density); }

/// Nodes at (X, 0, Z) of the grid; each node's dofs held as the supports
/// hold them; shells in the script's corner order N1 N2 N4 N3; the stiff
/// and soft sections, then one per density level (model::DensityLevels);
/// the first load case's forces as `loads`, the others
/// as `moreLoads`.
solver::PlateProblem PlateProblemOf(const model::Problem& problem, const model::Grid& grid);

/// The fields' problem the grid's marks describe: its fixed nodes clamped,
/// the nodal load of the direction list's item index on every loaded node
/// (none for another index), the support and load shells as marked.
model::Problem ProblemOfGrid(const model::Grid& grid, int direction);

/// The design of the grid's Alive flags (every shell designable).
model::Design DesignOfGrid(const model::Grid& grid);

/// PlateProblemOf the grid's own problem.
solver::PlateProblem PlateProblemOf(const model::Grid& grid, int direction);

/// Every shell's section index from the design (index = label - 1): a
/// density of 1 stiff, 0 soft, any between on its level.
void SectionsOf(const model::Design& design, std::vector<int>& sections);
/// Every shell's section index from its Alive flag (index = label - 1).
void SectionsOf(const model::Grid& grid, std::vector<int>& sections);

}  // namespace analysis
