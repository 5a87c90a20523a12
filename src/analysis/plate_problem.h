// The plate as the analysis library takes it: the same nodes, supports,
// shells, sections and loads that the script "CO.TCL" gives the analysis
// program, without the text.
#pragma once

#include <vector>

#include "model/grid.h"
#include "solver/plate_analysis.h"

namespace analysis {

/// Section index of an alive shell and of a rejected one in PlateProblemOf's sections.
inline constexpr int StiffIndex = 0;
inline constexpr int SoftIndex = 1;

/// Nodes at (X, 0, Z); fixed nodes held in all six dofs, the others in the
/// out-of-plane ones as the script writes them; shells in the script's
/// corner order N1 N2 N4 N3; the stiff and soft sections; the nodal load of
/// the direction list's item index on every loaded node (none for another index).
solver::PlateProblem PlateProblemOf(const model::Grid& grid, int direction);

/// Every shell's section index from its Alive flag (index = label - 1).
void SectionsOf(const model::Grid& grid, std::vector<int>& sections);

}  // namespace analysis
