#include "optimization/connectivity.h"

#include <algorithm>
#include <cmath>

namespace optimization {

namespace {

// What a set of held nodes holds of a piece's motion in the plate's plane.
struct Held {
  bool X = false, Z = false, Turn = false;
  double XLow = 0, XHigh = 0;  // the heights of the nodes held in X
  double ZLow = 0, ZHigh = 0;  // the places along X of the nodes held in Z
  void Add(const model::LoadPathEnds::Restraint& r, const model::TNode& at) {
    if (r.X) {
      XLow = X ? std::min(XLow, at.Z) : at.Z, XHigh = X ? std::max(XHigh, at.Z) : at.Z;
      X = true;
    }
    if (r.Z) {
      ZLow = Z ? std::min(ZLow, at.X) : at.X, ZHigh = Z ? std::max(ZHigh, at.X) : at.X;
      Z = true;
    }
    Turn = Turn || r.Turn;
  }
  // Held in both directions and against turning: the nodes held in X are
  // not all at one height, or those held in Z not all at one place, else
  // the piece turns about the point where their lines of action meet.
  bool Rigid() const { return X && Z && (Turn || XHigh > XLow || ZHigh > ZLow); }
};

}  // namespace

std::vector<char> AliveOf(const model::Grid& grid) {
  std::vector<char> alive(size_t(grid.ShellCount) + 1, 0);
  for (int e = 1; e <= grid.ShellCount; ++e) alive[size_t(e)] = grid.Shells[size_t(e)].Alive;
  return alive;
}

Connectivity Inspect(const model::Grid& grid, std::span<const char> alive) {
  const int nx = grid.Nx, ny = grid.Ny, n = grid.ShellCount;
  auto on = [&](int row, int col) {
    return row >= 0 && row < ny && col >= 0 && col < nx && alive[size_t(row * nx + col + 1)];
  };
  Connectivity c;
  c.Group.assign(size_t(n) + 1, 0);
  c.Supported.assign(1, 0);
  std::vector<char> support(size_t(n) + 1, 0);
  for (int e = 1; e <= n; ++e) support[size_t(e)] = grid.Shells[size_t(e)].Support;
  for (int e : grid.Ends.SupportShells) support[size_t(e)] = 1;
  bool anySupport = false;
  std::vector<int> stack, sizes(1, 0);
  int groups = 0;
  for (int e = 1; e <= n; ++e) {
    anySupport = anySupport || support[size_t(e)];
    if (!alive[size_t(e)] || c.Group[size_t(e)]) continue;
    ++groups;
    bool supported = false;
    int size = 0;
    stack.assign(1, e);
    c.Group[size_t(e)] = groups;
    while (!stack.empty()) {
      const int s = stack.back();
      stack.pop_back();
      ++size;
      supported = supported || support[size_t(s)];
      const int row = (s - 1) / nx, col = (s - 1) % nx;
      const int next[4][2] = {{row - 1, col}, {row + 1, col}, {row, col - 1}, {row, col + 1}};
      for (const auto& rc : next) {
        if (!on(rc[0], rc[1])) continue;
        const int t = rc[0] * nx + rc[1] + 1;
        if (c.Group[size_t(t)]) continue;
        c.Group[size_t(t)] = groups;
        stack.push_back(t);
      }
    }
    c.Supported.push_back(supported);
    sizes.push_back(size);
  }
  // A piece held only along one direction, or only at points about which it
  // can turn, is a mechanism that the soft section alone holds: it carries
  // no load. Where the plate's own supports hold it so, the rule is off.
  const std::vector<model::LoadPathEnds::Restraint>& restraints = grid.Ends.Restraints;
  Held whole;
  for (const auto& r : restraints) whole.Add(r, grid.Nodes[size_t(r.Node)]);
  if (whole.Rigid()) {
    std::vector<Held> held(size_t(groups) + 1);
    for (const auto& r : restraints) {
      const int row = (r.Node - 1) / (nx + 1), col = (r.Node - 1) % (nx + 1);
      int seen[4] = {0, 0, 0, 0}, k = 0;
      for (int rr = row - 1; rr <= row; ++rr)
        for (int cc = col - 1; cc <= col; ++cc) {
          if (!on(rr, cc)) continue;
          const int g = c.Group[size_t(rr * nx + cc + 1)];
          if (std::find(seen, seen + k, g) != seen + k) continue;
          seen[k++] = g;
          held[size_t(g)].Add(r, grid.Nodes[size_t(r.Node)]);
        }
    }
    for (int g = 1; g <= groups; ++g) c.Supported[size_t(g)] = c.Supported[size_t(g)] && held[size_t(g)].Rigid();
  }
  for (int g = 1; g <= groups; ++g)
    if (!c.Supported[size_t(g)]) {
      ++c.Islands;
      c.IslandShells += sizes[size_t(g)];
    }
  if (!anySupport) {
    c.Islands = c.IslandShells = 0;
  } else if (grid.Ends.Cases.empty()) {
    for (int e = 1; e <= n; ++e)
      if (grid.Shells[size_t(e)].Load && !(c.Group[size_t(e)] && c.Supported[size_t(c.Group[size_t(e)])]))
        c.CutLoads.push_back(e);
  } else {
    auto reaches = [&](int e) { return c.Group[size_t(e)] && c.Supported[size_t(c.Group[size_t(e)])]; };
    for (size_t k = 0; k < grid.Ends.Cases.size(); ++k) {
      const model::LoadPathEnds::Case& ends = grid.Ends.Cases[k];
      Connectivity::CutCase cut;
      cut.Case = int(k);
      for (int e : ends.Shells)
        if (!reaches(e)) cut.Shells.push_back(e);
      for (int node : ends.Nodes) {
        const int row = (node - 1) / (nx + 1), col = (node - 1) % (nx + 1);
        bool held = false;
        for (int r = row - 1; r <= row && !held; ++r)
          for (int cc = col - 1; cc <= col && !held; ++cc)
            held = on(r, cc) && reaches(r * nx + cc + 1);
        if (!held) cut.Nodes.push_back(node);
      }
      if (cut.Shells.empty() && cut.Nodes.empty()) continue;
      c.CutLoads.insert(c.CutLoads.end(), cut.Shells.begin(), cut.Shells.end());
      c.CutCases.push_back(std::move(cut));
    }
    std::sort(c.CutLoads.begin(), c.CutLoads.end());
    c.CutLoads.erase(std::unique(c.CutLoads.begin(), c.CutLoads.end()), c.CutLoads.end());
  }
  ForEachCornerContact(grid, alive, [&](int, int, int, int) { ++c.CornerContacts; });
  return c;
}

void CloseCorner(int a, int b, const std::vector<double>& value, const std::vector<char>& frozen, double tolerance,
                 std::vector<int>& added) {
  if (frozen[size_t(a)]) std::swap(a, b);
  if (frozen[size_t(a)]) return;
  if (frozen[size_t(b)]) {
    added.push_back(a);
    return;
  }
  const double va = value[size_t(a)], vb = value[size_t(b)];
  if (std::abs(va - vb) <= tolerance * std::max(std::abs(va), std::abs(vb))) added.push_back(b);
  added.push_back(va >= vb ? a : b);
}

bool KeepsTopology(const model::Grid& grid, std::span<const char> alive, int label) {
  const int row = (label - 1) / grid.Nx, col = (label - 1) % grid.Nx;
  // The ring of eight neighbours, counter-clockwise from the right: even
  // places share an edge with the shell, odd ones a corner, and each place
  // shares an edge with the next.
  const int dr[8] = {0, 1, 1, 1, 0, -1, -1, -1}, dc[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  bool on[8];
  for (int k = 0; k < 8; ++k) {
    const int r = row + dr[k], c = col + dc[k];
    on[k] = r >= 0 && r < grid.Ny && c >= 0 && c < grid.Nx && alive[size_t(r * grid.Nx + c + 1)];
  }
  // Runs of consecutive places that `in` takes, around the ring; with
  // `edgeOnly` only the runs that hold an edge place count.
  auto runs = [](auto in, bool edgeOnly) {
    int gap = -1;
    for (int k = 0; k < 8; ++k)
      if (!in(k)) gap = k;
    if (gap < 0) return 1;
    int n = 0;
    for (int i = 1; i <= 8; ++i) {
      const int k = (gap + i) % 8;
      if (!in(k) || in((k + 7) % 8)) continue;  // only the first place of a run
      bool edge = !edgeOnly;
      for (int j = k; j < k + 8 && in(j % 8); ++j) edge = edge || j % 2 == 0;
      n += edge;
    }
    return n;
  };
  const int alivePieces = runs([&](int k) { return on[k]; }, true);
  // Soft edge places on either side of an alive corner place meet at a corner.
  const int softRegions =
      runs([&](int k) { return !on[k] || (k % 2 == 1 && !on[k - 1] && !on[(k + 1) % 8]); }, false);
  return alivePieces == 1 && softRegions <= 1;
}

}  // namespace optimization
