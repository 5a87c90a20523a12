// Which shell a pixel of the drawing belongs to.
#include <gtest/gtest.h>

#include "display/picking.h"
#include "display/view.h"
#include "model/grid.h"
#include "support/test_support.h"

namespace {

// A plate drawn to the designed surface.
struct Drawn {
  model::Grid grid;
  display::View view;
  // The view is fitted here once, so Pick can rely on a scale that belongs to this grid.
  Drawn(int nx, int ny) : grid(testing_support::MakeGrid(nx, ny)) { display::FitView(view, grid); }
  int Pick(int x, int y) const { return display::PickShell(view, grid, x, y); }
};

// An expected 0 means that no shell is there, which works because shells count from 1.
struct PickCase {
  int x, y, expected;
  const char* what;
};

// Default 40 x 80 plate: node 1 at (205, 568), columns 205, 212, ...,
// rows 568, 562, ...; top-right corner at (458, 63).
const PickCase defaultGridCases[] = {
    {205, 567, 1, "bottom-left pixel of shell 1"},
    {211, 563, 1, "last pixel inside shell 1"},
    {5, 5, 0, "margin"},
    {204, 567, 0, "just left of the plate"},
    {205, 568, 0, "bottom edge of the plate"},
    {212, 565, 2, "vertical edge between 1 and 2: the right one"},
    {208, 562, 1, "horizontal edge between 1 and 41: the one below"},
    {208, 561, 41, "just above that edge"},
    {212, 562, 2, "corner shared by 1, 2, 41, 42: right and below"},
    {457, 63, 3200, "top-right shell"},
    {458, 63, 0, "right edge of the plate"},
    {457, 62, 0, "just above the plate"},
    {451, 69, 3160, "edge below the top-right shell"},
};

// A shell owns its left and top edge pixels but not its right and bottom ones, so each pixel has
// at most one shell. Column 212 therefore belongs to shell 2, and row 568, the plate's bottom
// edge, to none. Shell 41 lies above shell 1 because a row holds 40.
TEST(PickShell, DefaultGrid) {
  Drawn d(40, 80);
  for (const PickCase& c : defaultGridCases)
    EXPECT_EQ(d.Pick(c.x, c.y), c.expected) << c.what << " (" << c.x << ", " << c.y << ")";
}

// A single column, a square and a wide plate would reveal rows and columns being swapped.
TEST(PickShell, CentreOfEveryShellPicksThatShell) {
  for (auto [nx, ny] : {std::pair{3, 2}, std::pair{1, 5}, std::pair{7, 7}}) {
    Drawn d(nx, ny);
    const auto& nodes = d.grid.Nodes;
    for (int e = 1; e <= d.grid.ShellCount; ++e) {
      const model::TShell& s = d.grid.Shells[e];
      QPoint a = display::ToScreen(d.view, nodes[s.N1].X, nodes[s.N1].Z);
      QPoint b = display::ToScreen(d.view, nodes[s.N4].X, nodes[s.N4].Z);
      EXPECT_EQ(d.Pick((a.x() + b.x()) / 2, (a.y() + b.y()) / 2), e) << nx << " x " << ny;
    }
  }
}

// nearest names a node however far away the pixel is; picked is 0 once it is too far.
struct NodeCase {
  int x, y, nearest, picked;
  const char* what;
};

// Default 40 x 80 plate: shells 6.3 pixels wide, so a node is picked within
// 3.2 pixels of it; node 2 at (212, 568), node 42 at (205, 562).
const NodeCase defaultNodeCases[] = {
    {205, 568, 1, 1, "on node 1"},
    {207, 570, 1, 1, "two pixels off node 1"},
    {209, 568, 2, 2, "nearer node 2 than node 1"},
    {205, 564, 42, 42, "nearer the row above"},
    {100, 568, 1, 0, "left of the plate: its edge node, not picked"},
    {600, 5, 3321, 0, "beyond the top-right corner"},
};

// A row has 41 nodes, so node 42 lies above node 1 and the top-right one is 41 * 81 = 3321. Pixel
// (207, 570) is 2.8 from node 1, inside the 3.2 limit; (209, 568) is 4 from node 1 but 3 from node
// 2.
TEST(PickNode, NearestNodeAndWithinHalfAShell) {
  Drawn d(40, 80);
  for (const NodeCase& c : defaultNodeCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(display::NearestNode(d.view, d.grid, c.x, c.y), c.nearest);
    EXPECT_EQ(display::PickNode(d.view, d.grid, c.x, c.y), c.picked);
  }
  // Every node's own pixel picks it, on a coarse plate too.
  Drawn coarse(3, 2);
  // The 3 x 2 plate has 4 * 3 = 12 nodes, including those on the right and bottom edges, where
  // PickShell finds no shell.
  for (int n = 1; n <= coarse.grid.NodeCount; ++n) {
    const QPoint at = display::ToScreen(coarse.view, coarse.grid.Nodes[n].X, coarse.grid.Nodes[n].Z);
    EXPECT_EQ(display::PickNode(coarse.view, coarse.grid, at.x(), at.y()), n);
  }
}

}  // namespace
