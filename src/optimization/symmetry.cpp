/*
 * Shells and nodes are numbered from 1, row by row, so a mirror image is plain index arithmetic on
 * Nx and Ny. On that arithmetic rest two groups of functions: one compares, averages or groups the
 * shells of a design, the other asks whether the problem itself is symmetric and how many shells a
 * symmetric design must change at once. Arrays by shell are indexed by the label itself and need
 * ShellCount + 1 entries, with slot 0 not read; arrays by node are indexed by label - 1.
 */
#include "optimization/symmetry.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace optimization {

// Needs Nx above 0. On a 4 x 3 grid shell 6 has row 1 and col 1: left-right gives 1 * 4 + 2 + 1 =
// 7, top-bottom gives 6 again, as the middle row is its own image. Mirroring twice leads back to
// the label.
int MirrorOf(const model::Grid& grid, Mirror mirror, int label) {
  const int row = (label - 1) / grid.Nx, col = (label - 1) % grid.Nx;
  return mirror == Mirror::LeftRight ? row * grid.Nx + (grid.Nx - 1 - col) + 1
                                     : (grid.Ny - 1 - row) * grid.Nx + col + 1;
}

bool IsMirrorImage(const model::Grid& grid, Mirror mirror, std::span<const char> alive) {
  for (int e = 1; e <= grid.ShellCount; ++e)
    if (alive[size_t(e)] != alive[size_t(MirrorOf(grid, mirror, e))]) return false;
  return true;
}

bool IsSymmetric(const model::Grid& grid, Mirror mirror, std::span<const char> alive,
                 std::span<const double> values, double tolerance) {
  if (!IsMirrorImage(grid, mirror, alive)) return false;
  double largest = 0;
  // The scale is taken over all shells, dead ones included. If every value is 0 the bound is 0
  // too, and the strict comparison below still passes.
  for (int e = 1; e <= grid.ShellCount; ++e) largest = std::max(largest, std::abs(values[size_t(e)]));
  for (int e = 1; e <= grid.ShellCount; ++e)
    if (std::abs(values[size_t(e)] - values[size_t(MirrorOf(grid, mirror, e))]) > tolerance * largest) return false;
  return true;
}

void AverageMirror(const model::Grid& grid, Mirror mirror, std::span<double> values) {
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const int m = MirrorOf(grid, mirror, e);
    // Each pair is averaged once, from its lower label; a shell on the mirror line is its own
    // image and keeps its value.
    if (m <= e) continue;
    const double mean = (values[size_t(e)] + values[size_t(m)]) / 2;
    // Averaging about the second line afterwards keeps the first symmetry exact, since both sides
    // then form the same sums.
    values[size_t(e)] = values[size_t(m)] = mean;
  }
}

std::vector<Mirror> MirrorsOf(const model::Grid& grid, std::span<const char> alive, std::span<const double> values) {
  std::vector<Mirror> mirrors;
  // Tolerance 0 asks for exact equality, so values that differ by rounding alone do not count as
  // symmetric here.
  for (Mirror m : {Mirror::LeftRight, Mirror::TopBottom})
    if (IsSymmetric(grid, m, alive, values, 0)) mirrors.push_back(m);
  return mirrors;
}

std::vector<int> Orbit(const model::Grid& grid, std::span<const Mirror> mirrors, int label) {
  std::vector<int> orbit{label};
  for (Mirror m : mirrors) {
    // The size is fixed before the loop appends, so only shells found by earlier mirrors are
    // reflected. On a 4 x 4 grid with both mirrors, shell 1 grows to {1, 4}, then to {1, 4, 13,
    // 16}.
    const size_t size = orbit.size();
    for (size_t i = 0; i < size; ++i) {
      const int t = MirrorOf(grid, m, orbit[i]);
      // A shell on a mirror line is its own image and must not be listed twice, as SymmetricStep
      // counts the entries.
      if (std::find(orbit.begin(), orbit.end(), t) == orbit.end()) orbit.push_back(t);
    }
  }
  return orbit;
}

namespace {

// The grid's sizes alone, which MirrorOf needs.
model::Grid Sizes(const model::Problem& p) {
  model::Grid grid;
  grid.Nx = p.Nx, grid.Ny = p.Ny, grid.ShellCount = p.ShellCount();
  return grid;
}

// Label of the mirror image of node `label` on an nx x ny plate.
int MirrorNode(int nx, int ny, Mirror mirror, int label) {
  // A row has nx + 1 nodes, so the last column is nx, not nx - 1. With nx = 4, node 7 has row 1
  // and col 1 and goes left-right to 5 + 3 + 1 = 9.
  const int row = (label - 1) / (nx + 1), col = (label - 1) % (nx + 1);
  return mirror == Mirror::LeftRight ? row * (nx + 1) + (nx - col) + 1 : (ny - row) * (nx + 1) + col + 1;
}

// A case's summed nodal forces, mirrored (times `sign`) and in node order.
std::vector<model::NodalForce> Mirrored(const model::Problem& p, Mirror mirror,
                                        const std::vector<model::NodalForce>& forces, double sign) {
  std::vector<model::NodalForce> out;
  for (const model::NodalForce& f : forces) {
    const double fx = mirror == Mirror::LeftRight ? -f.Fx : f.Fx, fz = mirror == Mirror::TopBottom ? -f.Fz : f.Fz;
    out.push_back({MirrorNode(p.Nx, p.Ny, mirror, f.Node), sign * fx, sign * fz});
  }
  // Reflection changes the node order, and Alike compares the lists place by place.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.Node < b.Node; });
  return out;
}

bool Alike(const std::vector<model::NodalForce>& a, const std::vector<model::NodalForce>& b, double tolerance) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].Node != b[i].Node || std::abs(a[i].Fx - b[i].Fx) > tolerance || std::abs(a[i].Fz - b[i].Fz) > tolerance)
      return false;
  return true;
}

}  // namespace

bool IsMirrorProblem(const model::Problem& p, Mirror mirror) {
  // The index arithmetic below needs both sizes above 0.
  if (p.Nx <= 0 || p.Ny <= 0) return false;
  const model::Grid grid = Sizes(p);
  const std::vector<std::array<bool, 6>> fixed = model::FixedDofs(p);
  const std::vector<std::vector<model::NodalForce>> loads = model::NodalLoads(p);
  double largest = 0;
  for (const auto& forces : loads)
    for (const model::NodalForce& f : forces) largest = std::max({largest, std::abs(f.Fx), std::abs(f.Fz)});
  const double tolerance = 1e-9 * largest;
  // The translation across the mirror line (x for left-right) held at a
  // single node, with every case's forces along it summing to nothing,
  // holds no force: the plate deforms as with that node held anywhere, so
  // a pin and a roller make a symmetric beam.
  const size_t across = mirror == Mirror::LeftRight ? 0 : 2;
  int holding = 0;
  for (const std::array<bool, 6>& held : fixed) holding += held[across];
  bool free = holding == 1;
  for (const auto& forces : loads) {
    // Each case must balance by itself: +5 in one case and -5 in another do not cancel.
    double sum = 0;
    for (const model::NodalForce& f : forces) sum += mirror == Mirror::LeftRight ? f.Fx : f.Fz;
    free = free && std::abs(sum) <= tolerance;
  }
  for (int n = 1; n <= p.NodeCount(); ++n) {
    std::array<bool, 6> own = fixed[size_t(n - 1)], image = fixed[size_t(MirrorNode(p.Nx, p.Ny, mirror, n) - 1)];
    // Both arrays are copies, so the dof is ignored in this comparison only.
    if (free) own[across] = image[across] = false;
    if (own != image) return false;
  }
  for (int e = 1; e <= p.ShellCount(); ++e)
    if (p.RoleOf(e) != p.RoleOf(MirrorOf(grid, mirror, e))) return false;
  for (const std::vector<int>* shells : {&p.SupportShells, &p.LoadShells}) {
    // The set drops repeated labels. Looking for each image in it is enough, since mirroring twice
    // leads back.
    const std::set<int> own(shells->begin(), shells->end());
    for (int e : own)
      if (!own.count(MirrorOf(grid, mirror, e))) return false;
  }
  // Each case onto an unmatched one of the same weight.
  std::vector<char> matched(loads.size(), 0);
  for (size_t c = 0; c < loads.size(); ++c) {
    bool found = false;
    for (size_t d = 0; d < loads.size() && !found; ++d) {
      // A case taken once is not offered again, so two equal cases need two partners; d may be c
      // itself.
      if (matched[d] || p.Cases[d].Weight != p.Cases[c].Weight) continue;
      // A sideways force of 5 on the middle node mirrors left-right to -5 and matches itself only
      // with the sign reversed.
      for (double sign : {1.0, -1.0})
        if (!found && Alike(Mirrored(p, mirror, loads[c], sign), loads[d], tolerance)) found = true;
      if (found) matched[d] = 1;
    }
    if (!found) return false;
  }
  return true;
}

int SymmetricStep(const model::Problem& p) {
  const model::Grid grid = Sizes(p);
  std::vector<Mirror> mirrors;
  for (Mirror m : {Mirror::LeftRight, Mirror::TopBottom})
    if (IsMirrorProblem(p, m)) mirrors.push_back(m);
  if (mirrors.empty()) return 1;
  // Four is the largest orbit two mirrors can give; with one mirror the orbits hold at most 2 and
  // bring it down.
  int step = 4;
  for (int e = 1; e <= p.ShellCount(); ++e) {
    if (p.RoleOf(e) != model::Role::Design) continue;
    // With both mirrors and design shells throughout, a 4 x 4 plate gives 4, a 5 x 4 plate 2 for
    // its middle column, and a 5 x 5 plate 1 for its centre shell.
    step = std::min(step, int(Orbit(grid, mirrors, e).size()));
  }
  return step;
}

}  // namespace optimization
