#include "display/picking.h"

namespace display {

int PickShell(const View& view, const model::Grid& grid, int x, int y) {
  const auto& Nodes = grid.Nodes;
  int found = 0;
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[e];
    QPoint tl = ToScreen(view, Nodes[s.N3].X, Nodes[s.N3].Z);
    QPoint br = ToScreen(view, Nodes[s.N2].X, Nodes[s.N2].Z);
    if (x >= tl.x() && x < br.x() && y >= tl.y() && y < br.y()) found = e;
  }
  return found;
}

}  // namespace display
