// What the methods need from displacements an analysis recorded elsewhere
// (the analysis program route): the work of the loads and every shell's
// strain energy, the latter computed by the analysis library's own element
// code on the plate that PlateProblemOf describes.
#pragma once

#include <span>
#include <vector>

#include "model/design.h"
#include "model/grid.h"
#include "solver/plate_analysis.h"

namespace analysis {

/// Strain energy of every shell with the section it has, by label (slot 0
/// zero), from displacements laid out as Response::Displacements holds them.
/// Throws esoplate::Error when they do not fit the plate.
std::vector<double> ShellEnergies(const solver::PlateProblem& problem, const model::Grid& grid,
                                  std::span<const double> displacements);
/// The same with the sections of a design.
std::vector<double> ShellEnergies(const solver::PlateProblem& problem, const model::Design& design,
                                  std::span<const double> displacements);

/// Work of the loads of the problem's load case `loadCase` (0: `loads`,
/// c: `moreLoads[c - 1]`) on the displacements (Response layout): sum F.u.
double WorkOfLoads(const solver::PlateProblem& problem, std::span<const double> displacements, int loadCase = 0);

}  // namespace analysis
