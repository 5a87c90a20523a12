/*
 * Checks a problem, builds one from eight labels and a direction, and derives from it the fixed
 * dofs, the summed nodal forces and a marked grid. BuildGrid runs CheckProblem first, because the
 * later steps index tables by node and shell label without checking them again. It then fills the
 * tables, sets the marks and calls SetLoadPathEnds, which draws on FixedDofs and NodalLoads. The
 * functions share no state beyond the Problem and Grid passed to them.
 */
#include "model/problem.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/error.h"
#include "model/convert.h"

namespace model {

bool Problem::IsFieldsForm() const {
  for (const Support& s : Supports)
    if (s.Holds != Hold::Clamped) return false;
  // The doubles are compared exactly: values left at their defaults match, and the slightest
  // change makes the answer false.
  return Cases.size() == 1 && Cases[0].Weight == 1 && Width == 100 && Height == 100 &&
         Thickness == model::Thickness && Poisson == model::Poisson && StiffModulus == StiffSection.Modulus &&
         SoftModulus == SoftSection.Modulus;
}

std::vector<std::array<bool, 6>> FixedDofs(const Problem& p) {
  // ux uy uz rx ry rz: a plate in the X-Z plane moves in ux, uz and ry.
  std::vector<std::array<bool, 6>> fixed(size_t(p.NodeCount()), {false, true, false, true, false, true});
  // Supports only add restraints, so their order does not matter: a node listed once under Hold::X
  // and once under Hold::Z ends up held as under Hold::XZ.
  for (const Support& s : p.Supports)
    for (int n : s.Nodes) {
      auto& f = fixed[size_t(n - 1)];
      if (s.Holds == Hold::X || s.Holds == Hold::XZ || s.Holds == Hold::Clamped) f[0] = true;
      if (s.Holds == Hold::Z || s.Holds == Hold::XZ || s.Holds == Hold::Clamped) f[2] = true;
      if (s.Holds == Hold::Clamped) f[4] = true;
    }
  return fixed;
}

std::vector<std::vector<NodalForce>> NodalLoads(const Problem& p) {
  std::vector<std::vector<NodalForce>> cases;
  for (const LoadCase& c : p.Cases) {
    // The map both merges repeated nodes and yields them in ascending order. Forces of 5 and -5 on
    // node 3 leave an entry for node 3 with force 0; it is not dropped.
    std::map<int, NodalForce> byNode;
    for (const NodalForce& f : c.Forces) {
      NodalForce& sum = byNode.try_emplace(f.Node, NodalForce{f.Node, 0, 0}).first->second;
      sum.Fx += f.Fx;
      sum.Fz += f.Fz;
    }
    // A case without forces still gets its empty list, so index k here matches Cases[k], which
    // SetLoadPathEnds relies on.
    std::vector<NodalForce>& forces = cases.emplace_back();
    for (const auto& [node, f] : byNode) forces.push_back(f);
  }
  return cases;
}

void CheckProblem(const Problem& p) {
  auto fail = [](const std::string& what) { throw esoplate::Error(what); };
  // This comes first because the counts used below are int products: at the limit, NodeCount is
  // 10000 * 10000, which still fits.
  if (p.Nx < 1 || p.Ny < 1 || p.Nx > MaxMeshSize || p.Ny > MaxMeshSize)
    fail("The plate must have 1 .. " + std::to_string(MaxMeshSize) + " shells each way");
  // The conditions are written as a negated "all good" because NaN fails every comparison and is
  // refused that way; a plain "<= 0" would let it through. The product catches infinite sizes.
  if (!(p.Width > 0 && p.Height > 0 && p.Thickness > 0) || !std::isfinite(p.Width * p.Height * p.Thickness))
    fail("The shells' width, height and thickness must be above 0");
  // The soft modulus needs no finiteness test of its own, being at most the stiff one.
  if (!(p.StiffModulus > 0 && p.SoftModulus > 0 && p.SoftModulus <= p.StiffModulus) ||
      !std::isfinite(p.StiffModulus))
    fail("The moduli must be above 0, the soft one at most the stiff one");
  if (!(p.Poisson > -1 && p.Poisson < 0.5)) fail("Poisson's ratio must be above -1 and below 0.5");
  auto node = [&](int n, const std::string& where) {
    if (n < 1 || n > p.NodeCount())
      fail(where + ": node " + std::to_string(n) + " is outside 1 .. " + std::to_string(p.NodeCount()));
  };
  for (const Support& s : p.Supports)
    for (int n : s.Nodes) node(n, "Support");
  if (p.Cases.empty()) fail("The problem has no load case");
  for (const LoadCase& c : p.Cases) {
    if (!(c.Weight >= 0) || !std::isfinite(c.Weight)) fail("Load case " + c.Name + ": the weight must be 0 or more");
    for (const NodalForce& f : c.Forces) {
      node(f.Node, "Load case " + c.Name);
      if (!std::isfinite(f.Fx) || !std::isfinite(f.Fz)) fail("Load case " + c.Name + ": a force is not a number");
    }
  }
  // The size includes the unused slot 0. An empty list passes, since it means that all shells are
  // designable.
  if (!p.Roles.empty() && p.Roles.size() != size_t(p.ShellCount()) + 1)
    fail("Roles for " + std::to_string(p.Roles.size() - 1) + " shells, but the plate has " +
         std::to_string(p.ShellCount()));
  for (const std::vector<int>* labels : {&p.SupportShells, &p.LoadShells})
    for (int e : *labels)
      if (e < 1 || e > p.ShellCount())
        fail("Shell " + std::to_string(e) + " is outside 1 .. " + std::to_string(p.ShellCount()));
}

void CheckLoadsOnStiffShells(const Problem& p) {
  CheckProblem(p);
  auto fail = [](const std::string& what) { throw esoplate::Error(what); };
  // A force on a node with only void shells around it would push on nothing stiff.
  if (p.Roles.empty()) return;
  for (const LoadCase& c : p.Cases)
    for (const NodalForce& f : c.Forces) {
      const int row = (f.Node - 1) / (p.Nx + 1), col = (f.Node - 1) % (p.Nx + 1);
      bool stiff = false;
      // The limits clip the up to four shells around the node to the plate. With Nx = 4 and at
      // least two rows, node 7 is at row 1, column 1 and touches shells 1, 2, 5 and 6; node 5, the
      // bottom right corner, touches only shell 4.
      for (int r = std::max(row - 1, 0); r <= std::min(row, p.Ny - 1); ++r)
        for (int k = std::max(col - 1, 0); k <= std::min(col, p.Nx - 1); ++k)
          if (p.Roles[size_t(r * p.Nx + k + 1)] != Role::Void) stiff = true;
      if (!stiff)
        fail("Load case " + c.Name + ": node " + std::to_string(f.Node) +
             " is loaded, but every shell at it is void");
    }
}

namespace {

// The corner nodes of the shells, ascending, each once.
std::vector<int> CornerNodes(int nx, const std::vector<int>& shells) {
  std::vector<int> nodes;
  for (int e : shells) {
    const int row = (e - 1) / nx, col = (e - 1) % nx;
    // This must give the same corners as BuildShells, as the grid's marks and the load path are
    // matched by node label. Shells 1 and 2 with nx = 3 give 1, 2, 5, 6 and 2, 3, 6, 7, which
    // merge to 1, 2, 3, 5, 6, 7.
    const int n1 = row * (nx + 1) + col + 1, n3 = n1 + nx + 1;
    nodes.insert(nodes.end(), {n1, n1 + 1, n3, n3 + 1});
  }
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

}  // namespace

NodalForce FieldsForce(int direction) {
  switch (direction) {
    // Node stays 0 here; ProblemOf takes only the two components and supplies the labels itself.
    case 0: return {0, 1e5, 0};
    case 1: return {0, 0, -1e5};
    case 2: return {0, 1e5, -1e5};
    default: return {};
  }
}

Problem ProblemOf(int nx, int ny, const std::array<std::string, 4>& supports,
                  const std::array<std::string, 4>& loads, int direction) {
  Problem p;
  p.Nx = nx;
  p.Ny = ny;
  const int shells = p.ShellCount();
  std::array<int, 4> sup{}, lod{};
  // The order decides which error is reported first: unreadable text before a label out of range,
  // and supports before loads, as in ApplySupportsAndLoads.
  for (int i = 0; i < 4; ++i) sup[size_t(i)] = esoplate::StrToInt(supports[size_t(i)]);
  for (int i = 0; i < 4; ++i) lod[size_t(i)] = esoplate::StrToInt(loads[size_t(i)]);
  auto check = [shells](int label, const char* kind, int point) {
    if (label < 0 || label > shells)
      throw esoplate::Error(std::string(kind) + " point " + std::to_string(point) + ": shell label " +
                            std::to_string(label) + " is outside 0 .. " + std::to_string(shells));
  };
  for (int i = 0; i < 4; ++i) check(sup[size_t(i)], "Support", i + 1);
  for (int i = 0; i < 4; ++i) check(lod[size_t(i)], "Load", i + 1);
  // Label 0 names no shell.
  for (int e : sup)
    if (e > 0) p.SupportShells.push_back(e);
  for (int e : lod)
    if (e > 0) p.LoadShells.push_back(e);
  // Labels 7, 3, 7 and 0 end up as 3, 7, giving the ascending order the Problem promises.
  for (std::vector<int>* v : {&p.SupportShells, &p.LoadShells}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  p.Supports.push_back({CornerNodes(nx, p.SupportShells), Hold::Clamped});
  LoadCase& c = p.Cases.emplace_back();
  c.Name = "fields";
  const NodalForce f = FieldsForce(direction);
  // Each corner node gets the full force, not a share of it: one load shell in direction 0 carries
  // 4e5 in total, two side by side 6e5 over their six nodes.
  if (f.Fx != 0 || f.Fz != 0)
    for (int n : CornerNodes(nx, p.LoadShells)) c.Forces.push_back({n, f.Fx, f.Fz});
  return p;
}

void BuildGrid(const Problem& p, Grid& grid) {
  CheckProblem(p);
  grid.Nx = p.Nx;
  grid.Ny = p.Ny;
  grid.Width = p.Width;
  grid.Height = p.Height;
  BuildNodes(grid);
  BuildShells(grid);
  // BuildShells leaves the marks of surviving slots alone, so those of an earlier problem must be
  // cleared here. Nodes need no such step, as BuildNodes has just rewritten them.
  for (int e = 1; e <= grid.ShellCount; ++e) grid.Shells[size_t(e)].Support = grid.Shells[size_t(e)].Load = false;
  for (int e : p.SupportShells) grid.Shells[size_t(e)].Support = true;
  for (int e : p.LoadShells) grid.Shells[size_t(e)].Load = true;
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const TShell& s = grid.Shells[size_t(e)];
    for (int n : {s.N1, s.N2, s.N3, s.N4}) {
      if (s.Support) grid.Nodes[size_t(n)].Fixed = true;
      if (s.Load) grid.Nodes[size_t(n)].Loaded = true;
    }
  }
  for (const Support& s : p.Supports)
    for (int n : s.Nodes) grid.Nodes[size_t(n)].Fixed = true;
  // A node listed with zero force is marked too, whereas SetLoadPathEnds counts only nodes whose
  // summed force is not zero.
  for (const LoadCase& c : p.Cases)
    for (const NodalForce& f : c.Forces) grid.Nodes[size_t(f.Node)].Loaded = true;
  SetLoadPathEnds(p, grid);
}

void SetLoadPathEnds(const Problem& p, Grid& grid) {
  LoadPathEnds& ends = grid.Ends;
  ends = {};
  // The shells around a node (1 to 4), by label.
  auto around = [&](int node, auto&& each) {
    const int row = (node - 1) / (p.Nx + 1), col = (node - 1) % (p.Nx + 1);
    for (int r = row - 1; r <= row; ++r)
      for (int c = col - 1; c <= col; ++c)
        if (r >= 0 && r < p.Ny && c >= 0 && c < p.Nx) each(r * p.Nx + c + 1);
  };
  auto cornerOf = [&](const std::vector<int>& shells) {
    std::vector<char> corner(size_t(p.NodeCount()) + 1, 0);
    for (int n : CornerNodes(p.Nx, shells)) corner[size_t(n)] = 1;
    return corner;
  };
  const std::vector<char> supportCorner = cornerOf(p.SupportShells);
  for (const Support& s : p.Supports)
    for (int n : s.Nodes)
      if (!supportCorner[size_t(n)]) around(n, [&](int e) { ends.SupportShells.push_back(e); });
  std::sort(ends.SupportShells.begin(), ends.SupportShells.end());
  ends.SupportShells.erase(std::unique(ends.SupportShells.begin(), ends.SupportShells.end()), ends.SupportShells.end());

  const std::vector<std::array<bool, 6>> fixed = FixedDofs(p);
  for (int n = 1; n <= p.NodeCount(); ++n) {
    const std::array<bool, 6>& f = fixed[size_t(n - 1)];
    // Only the in-plane dofs are tested; the other three are held everywhere and would put every
    // node on the list.
    if (f[0] || f[2] || f[4]) ends.Restraints.push_back({n, f[0], f[2], f[4]});
  }

  const std::vector<std::vector<NodalForce>> loads = NodalLoads(p);
  // Records across all cases which load shells some case loads. One shell may belong to several
  // cases.
  std::vector<char> claimed(p.LoadShells.size(), 0);
  for (size_t k = 0; k < p.Cases.size(); ++k) {
    LoadPathEnds::Case& c = ends.Cases.emplace_back();
    c.Name = p.Cases[k].Name;
    std::vector<char> loaded(size_t(p.NodeCount()) + 1, 0);
    // The summed forces are used, so forces that cancel on a node leave it unloaded in this case.
    for (const NodalForce& f : loads[k])
      if (f.Fx != 0 || f.Fz != 0) loaded[size_t(f.Node)] = 1;
    for (size_t i = 0; i < p.LoadShells.size(); ++i)
      for (int n : CornerNodes(p.Nx, {p.LoadShells[i]}))
        if (loaded[size_t(n)]) {
          c.Shells.push_back(p.LoadShells[i]);
          claimed[i] = 1;
          // One loaded corner is enough, and stopping there lists the shell once per case.
          break;
        }
    // Only this case's own load shells count. With Nx = 3 and load shell 1 (corners 1, 2, 5, 6),
    // forces on nodes 2 and 12 put shell 1 in Shells and node 12 in Nodes.
    const std::vector<char> corner = cornerOf(c.Shells);
    for (int n = 1; n <= p.NodeCount(); ++n)
      if (loaded[size_t(n)] && !corner[size_t(n)]) c.Nodes.push_back(n);
  }
  for (const LoadPathEnds::Case& c : ends.Cases)
    for (int n : c.Nodes) {
      // Allocated on first need, so the table stays empty when no case loads a node outside its
      // load shells.
      if (ends.AroundLoads.empty()) ends.AroundLoads.assign(size_t(p.ShellCount()) + 1, 0);
      around(n, [&](int e) { ends.AroundLoads[size_t(e)] = 1; });
    }
  // Without this return, front() below would be called on an empty vector, which is undefined.
  if (ends.Cases.empty()) return;
  // A load shell no case loads is an end all the same, of the first case.
  std::vector<int>& first = ends.Cases.front().Shells;
  for (size_t i = 0; i < p.LoadShells.size(); ++i)
    if (!claimed[i]) first.push_back(p.LoadShells[i]);
  // The unclaimed shells were appended behind the others, so the first case has to be put back in
  // ascending order. The other cases already follow the order of LoadShells.
  std::sort(first.begin(), first.end());
}

}  // namespace model
