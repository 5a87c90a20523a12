/*
 * Turns recorded displacements into strain energies per shell and the work of the loads. The two
 * ShellEnergies overloads differ only in where the section list comes from, and both end in
 * EnergiesOf; WorkOfLoads needs no sections.
 */
#include "analysis/energies.h"

#include "analysis/plate_problem.h"
#include "base/error.h"
#include "solver/error.h"

namespace analysis {

namespace {

std::vector<double> EnergiesOf(const solver::PlateProblem& problem, const std::vector<int>& sections,
                               std::span<const double> displacements) {
  // The first six values are the unused slot of node 0. The library gets what follows them, and
  // subspan(6) on fewer than six would be undefined.
  if (displacements.size() < 6) throw esoplate::Error("No displacements to work out the shell energies from");
  std::vector<double> energies(1, 0.0);
  try {
    const std::vector<double> e = solver::ShellStrainEnergies(problem, sections, displacements.subspan(6));
    energies.insert(energies.end(), e.begin(), e.end());
  } catch (const solver::ModelError& e) {
    throw esoplate::Error(std::string("Cannot work out the shell energies: ") + e.what());
  }
  return energies;
}

}  // namespace

std::vector<double> ShellEnergies(const solver::PlateProblem& problem, const model::Grid& grid,
                                  std::span<const double> displacements) {
  std::vector<int> sections;
  SectionsOf(grid, sections);
  return EnergiesOf(problem, sections, displacements);
}

std::vector<double> ShellEnergies(const solver::PlateProblem& problem, const model::Design& design,
                                  std::span<const double> displacements) {
  std::vector<int> sections;
  SectionsOf(design, sections);
  return EnergiesOf(problem, sections, displacements);
}

double WorkOfLoads(const solver::PlateProblem& problem, std::span<const double> displacements, int loadCase) {
  // Case 0 is `loads`, so with two entries in moreLoads the cases 0 to 2 pass; the message counts
  // from 1.
  if (loadCase < 0 || size_t(loadCase) > problem.moreLoads.size())
    throw esoplate::Error("The problem has no load case " + std::to_string(loadCase + 1));
  double work = 0;
  // Loads number nodes from 0 and displacements from 1: node 0 starts at index 6. Displacements
  // must reach the highest loaded node.
  for (const auto& [node, force] : loadCase == 0 ? problem.loads : problem.moreLoads[size_t(loadCase - 1)])
    for (size_t d = 0; d < 6; ++d) work += force[d] * displacements[6 * size_t(node + 1) + d];
  return work;
}

}  // namespace analysis
