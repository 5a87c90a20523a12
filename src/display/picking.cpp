/*
 * Turns a pixel back into a shell or node label by sending grid points through ToScreen and
 * comparing in pixels. Shells are tested one by one, while a node is found as the nearest column
 * and the nearest row, which relies on nodes being numbered row by row from 1. The view must have
 * been fitted to the same grid first.
 */
#include "display/picking.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace display {

int PickShell(const View& view, const model::Grid& grid, int x, int y) {
  const auto& Nodes = grid.Nodes;
  int found = 0;
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[e];
    QPoint tl = ToScreen(view, Nodes[s.N3].X, Nodes[s.N3].Z);
    QPoint br = ToScreen(view, Nodes[s.N2].X, Nodes[s.N2].Z);
    // The open right and bottom edges keep a pixel on a shared edge from counting for both
    // neighbours.
    if (x >= tl.x() && x < br.x() && y >= tl.y() && y < br.y()) found = e;
  }
  return found;
}

}  // namespace display

namespace display {

namespace {

// Nearest of count + 1 evenly spaced screen positions; its index.
int Nearest(int count, const std::function<int(int)>& position, int at) {
  // The strict comparison keeps the lower index on a tie: positions 10 and 20 with at = 15 give
  // index 0.
  int best = 0;
  for (int k = 1; k <= count; ++k)
    if (std::abs(position(k) - at) < std::abs(position(best) - at)) best = k;
  return best;
}

}  // namespace

int NearestNode(const View& view, const model::Grid& grid, int x, int y) {
  if (grid.Nx < 1 || grid.Ny < 1) return 0;
  const int col = Nearest(grid.Nx, [&](int j) { return ToScreen(view, grid.Nodes[size_t(j + 1)].X, 0).x(); }, x);
  const int row = Nearest(grid.Ny, [&](int i) { return ToScreen(view, 0, grid.Nodes[size_t(i * (grid.Nx + 1) + 1)].Z).y(); }, y);
  // With Nx = 4 a row holds 5 nodes, so row 2 and column 3 give 2 * 5 + 3 + 1 = 14.
  return row * (grid.Nx + 1) + col + 1;
}

int PickNode(const View& view, const model::Grid& grid, int x, int y) {
  const int node = NearestNode(view, grid, x, y);
  if (node == 0) return 0;
  const QPoint at = ToScreen(view, grid.Nodes[size_t(node)].X, grid.Nodes[size_t(node)].Z);
  // Shells 10 pixels wide and high give a reach of 5; at 4 pixels the half would be 2, so the
  // floor of 3 applies.
  const double reach = std::max(3.0, 0.5 * std::min(grid.Width, grid.Height) * view.Scale);
  return std::abs(at.x() - x) <= reach && std::abs(at.y() - y) <= reach ? node : 0;
}

}  // namespace display
