// The plate as the analysis library takes it, made the way the script
// describes it to the analysis program: nodes at (X, 0, Z); fixed nodes held
// in all six dofs, the others in uy, rx and rz (the script's "0 1 0 1 0 1");
// the stiff and the soft section (indices 0 and 1); shells in the element's
// own order N1 N2 N4 N3; the direction's nodal force at every loaded node.
// Every route to an analysis, in memory or through the script, starts here
// or from the script, so both see the same plate.
#pragma once

#include <span>
#include <vector>

#include "model/grid.h"
#include "solver/plate_analysis.h"

namespace analysis {

/// Section index of the stiff and the soft section in the problem.
inline constexpr int StiffIndex = 0, SoftIndex = 1;

/// The grid's plate for the direction list's item index (any other index
/// loads nothing). Node and shell label k are index k - 1.
solver::PlateProblem PlateProblemOf(const model::Grid& grid, int direction);

/// Section index of every shell, index k - 1 for label k: stiff when alive.
std::vector<int> SectionsOf(const model::Grid& grid);

/// Strain energy of every shell with the section it has, by label (slot 0
/// zero), from displacements laid out as Response::Displacements holds them;
/// computed by the analysis library's own element code.
std::vector<double> ShellEnergies(const solver::PlateProblem& problem, const model::Grid& grid,
                                  std::span<const double> displacements);

/// Work of the problem's loads on the displacements (Response layout): sum F.u.
double WorkOfLoads(const solver::PlateProblem& problem, std::span<const double> displacements);

}  // namespace analysis
