#include "analysis/plate_problem.h"

#include "analysis/script_writer.h"
#include "base/error.h"
#include "model/sections.h"
#include "solver/error.h"

namespace analysis {

solver::PlateProblem PlateProblemOf(const model::Grid& grid, int direction) {
  solver::PlateProblem p;
  p.nodes.reserve(size_t(grid.NodeCount));
  p.fixed.reserve(size_t(grid.NodeCount));
  const std::array<double, 6> force = NodalLoad(direction);
  const bool loads = force != std::array<double, 6>{};
  for (int k = 1; k <= grid.NodeCount; ++k) {
    const model::TNode& n = grid.Nodes[size_t(k)];
    p.nodes.push_back({n.X, 0.0, n.Z});
    p.fixed.push_back(n.Fixed ? std::array<bool, 6>{true, true, true, true, true, true}
                              : std::array<bool, 6>{false, true, false, true, false, true});
    if (loads && n.Loaded) p.loads.push_back({k - 1, force});
  }
  for (const model::PlateSectionSpec& s : {model::StiffSection, model::SoftSection})
    p.sections.push_back({s.Modulus, model::Poisson, model::Thickness});
  p.shells.reserve(size_t(grid.ShellCount));
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[size_t(e)];
    p.shells.push_back({s.N1 - 1, s.N2 - 1, s.N4 - 1, s.N3 - 1});
  }
  return p;
}

std::vector<int> SectionsOf(const model::Grid& grid) {
  std::vector<int> sections(size_t(grid.ShellCount));
  for (int e = 1; e <= grid.ShellCount; ++e)
    sections[size_t(e - 1)] = grid.Shells[size_t(e)].Alive ? StiffIndex : SoftIndex;
  return sections;
}

std::vector<double> ShellEnergies(const solver::PlateProblem& problem, const model::Grid& grid,
                                  std::span<const double> displacements) {
  if (displacements.size() < 6) throw esoplate::Error("No displacements to work out the shell energies from");
  std::vector<double> energies(1, 0.0);
  try {
    const std::vector<double> e =
        solver::ShellStrainEnergies(problem, SectionsOf(grid), displacements.subspan(6));
    energies.insert(energies.end(), e.begin(), e.end());
  } catch (const solver::ModelError& e) {
    throw esoplate::Error(std::string("Cannot work out the shell energies: ") + e.what());
  }
  return energies;
}

double WorkOfLoads(const solver::PlateProblem& problem, std::span<const double> displacements) {
  double work = 0;
  for (const auto& [node, force] : problem.loads)
    for (size_t d = 0; d < 6; ++d) work += force[d] * displacements[6 * size_t(node + 1) + d];
  return work;
}

}  // namespace analysis
