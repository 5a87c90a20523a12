#include "display/picking.h"

#include "display/view.h"
#include "model/grid.h"

namespace display {

int PickShell(int x, int y) {
  using model::Nodes;
  int found = 0;
  for (int e = 1; e <= model::ShellCount; ++e) {
    const model::TShell& s = model::Shells[e];
    QPoint tl = ToScreen(Nodes[s.N3].X, Nodes[s.N3].Z);
    QPoint br = ToScreen(Nodes[s.N2].X, Nodes[s.N2].Z);
    if (x >= tl.x() && x < br.x() && y >= tl.y() && y < br.y()) found = e;
  }
  return found;
}

}  // namespace display
