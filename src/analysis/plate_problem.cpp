#include "analysis/plate_problem.h"

#include "analysis/script_writer.h"
#include "model/sections.h"

namespace analysis {

solver::PlateProblem PlateProblemOf(const model::Grid& grid, int direction) {
  solver::PlateProblem p;
  p.nodes.reserve(size_t(grid.NodeCount));
  p.fixed.reserve(size_t(grid.NodeCount));
  // The load of one loaded node, as the script's load lines give it.
  std::array<double, 6> force{};
  bool loads = true;
  switch (direction) {
    case UX: force = {1e5, 0, 0, 0, 0, 0}; break;
    case UZ: force = {0, 0, -1e5, 0, 0, 0}; break;
    case UXUZ: force = {1e5, 0, -1e5, 0, 0, 0}; break;
    default: loads = false; break;
  }
  for (int k = 1; k <= grid.NodeCount; ++k) {
    const model::TNode& n = grid.Nodes[size_t(k)];
    p.nodes.push_back({n.X, 0.0, n.Z});
    p.fixed.push_back(n.Fixed ? std::array<bool, 6>{true, true, true, true, true, true}
                              : std::array<bool, 6>{false, true, false, true, false, true});
    if (loads && n.Loaded) p.loads.push_back({k - 1, force});
  }
  p.shells.reserve(size_t(grid.ShellCount));
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[size_t(e)];
    p.shells.push_back({s.N1 - 1, s.N2 - 1, s.N4 - 1, s.N3 - 1});
  }
  p.sections = {{model::StiffSection.Modulus, model::Poisson, model::Thickness},
                {model::SoftSection.Modulus, model::Poisson, model::Thickness}};
  return p;
}

void SectionsOf(const model::Grid& grid, std::vector<int>& sections) {
  sections.resize(size_t(grid.ShellCount));
  for (int e = 1; e <= grid.ShellCount; ++e)
    sections[size_t(e - 1)] = grid.Shells[size_t(e)].Alive ? StiffIndex : SoftIndex;
}

}  // namespace analysis
