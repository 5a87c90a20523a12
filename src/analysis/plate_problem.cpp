/*
 * Turns the plate's problem and grid, whose nodes and shells are labelled from 1, into the
 * solver's input, whose lists count from 0. A caller holding only a marked grid goes through
 * ProblemOfGrid first, so both PlateProblemOf overloads share one conversion. The numbers
 * SectionsOf writes are positions in the section list built here, so its order must stay in step
 * with StiffIndex, SoftIndex and GradedIndex.
 */
#include "analysis/plate_problem.h"

#include "analysis/script_writer.h"

namespace analysis {

namespace {

// Node label 7 becomes index 6. The plate lies in the plane y = 0, so only the x and z forces are
// filled; the y force and the three moments stay 0.
std::vector<std::pair<int, std::array<double, 6>>> Forces(const std::vector<model::NodalForce>& forces) {
  std::vector<std::pair<int, std::array<double, 6>>> loads;
  loads.reserve(forces.size());
  for (const model::NodalForce& f : forces) loads.push_back({f.Node - 1, {f.Fx, 0, f.Fz, 0, 0, 0}});
  return loads;
}

}  // namespace

solver::PlateProblem PlateProblemOf(const model::Problem& problem, const model::Grid& grid) {
  solver::PlateProblem p;
  p.nodes.reserve(size_t(grid.NodeCount));
  for (int k = 1; k <= grid.NodeCount; ++k) p.nodes.push_back({grid.Nodes[size_t(k)].X, 0.0, grid.Nodes[size_t(k)].Z});
  p.fixed = model::FixedDofs(problem);
  const auto cases = model::NodalLoads(problem);
  for (size_t c = 0; c < cases.size(); ++c)
    (c == 0 ? p.loads : p.moreLoads.emplace_back()) = Forces(cases[c]);
  p.shells.reserve(size_t(grid.ShellCount));
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[size_t(e)];
    p.shells.push_back({s.N1 - 1, s.N2 - 1, s.N4 - 1, s.N3 - 1});
  }
  p.sections = {{problem.StiffModulus, problem.Poisson, problem.Thickness},
                {problem.SoftModulus, problem.Poisson, problem.Thickness}};
  // Level 1 lands at index 2, right after stiff and soft, which is SoftIndex + 1 as GradedIndex
  // computes it.
  for (int level = 1; level < model::DensityLevels; ++level)
    p.sections.push_back({model::LevelModulus(level, problem.StiffModulus, problem.SoftModulus), problem.Poisson,
                          problem.Thickness});
  return p;
}

model::Problem ProblemOfGrid(const model::Grid& grid, int direction) {
  model::Problem p;
  p.Nx = grid.Nx;
  p.Ny = grid.Ny;
  p.Width = grid.Width;
  p.Height = grid.Height;
  model::Support& support = p.Supports.emplace_back();
  model::LoadCase& c = p.Cases.emplace_back();
  c.Name = "fields";
  const model::NodalForce f = model::FieldsForce(direction);
  for (int k = 1; k <= grid.NodeCount; ++k) {
    const model::TNode& n = grid.Nodes[size_t(k)];
    if (n.Fixed) support.Nodes.push_back(k);
    // A direction without a load still leaves the one case in place, with an empty force list.
    if (n.Loaded && (f.Fx != 0 || f.Fz != 0)) c.Forces.push_back({k, f.Fx, f.Fz});
  }
  for (int e = 1; e <= grid.ShellCount; ++e) {
    if (grid.Shells[size_t(e)].Support) p.SupportShells.push_back(e);
    if (grid.Shells[size_t(e)].Load) p.LoadShells.push_back(e);
  }
  return p;
}

model::Design DesignOfGrid(const model::Grid& grid) {
  model::Design d(grid.ShellCount);
  // SectionsOf maps 1.0 and 0.0 to the same two sections the grid overload picks from Alive.
  for (int e = 1; e <= grid.ShellCount; ++e) d.Set(e, grid.Shells[size_t(e)].Alive ? 1.0 : 0.0);
  return d;
}

solver::PlateProblem PlateProblemOf(const model::Grid& grid, int direction) {
  return PlateProblemOf(ProblemOfGrid(grid, direction), grid);
}

void SectionsOf(const model::Design& design, std::vector<int>& sections) {
  sections.resize(size_t(design.ShellCount()));
  for (int e = 1; e <= design.ShellCount(); ++e) {
    const double x = design.Density(e);
    // Both ends are tested first, so the graded sections serve only what lies between them.
    sections[size_t(e - 1)] = x >= 1 ? StiffIndex : x <= 0 ? SoftIndex : GradedIndex(x);
  }
}

void SectionsOf(const model::Grid& grid, std::vector<int>& sections) {
  sections.resize(size_t(grid.ShellCount));
  for (int e = 1; e <= grid.ShellCount; ++e)
    sections[size_t(e - 1)] = grid.Shells[size_t(e)].Alive ? StiffIndex : SoftIndex;
}

}  // namespace analysis
