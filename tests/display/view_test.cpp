// The fit of the grid into the surface, the cleared surface, outlines and node markers.
#include <gtest/gtest.h>

#include "display/view.h"
#include "model/grid.h"
#include "support/test_support.h"

namespace {

// A grid and the designed surface fitted to it.
struct Drawn {
  model::Grid grid;
  display::View view;
  Drawn(int nx, int ny) : grid(testing_support::MakeGrid(nx, ny)) { display::FitView(view, grid); }
  QRgb At(int x, int y) const { return view.Surface.pixel(x, y) & 0xFFFFFFu; }
  QRgb At(QPoint p) const { return At(p.x(), p.y()); }
  QPoint Node(int k) const { return display::ToScreen(view, grid.Nodes[k].X, grid.Nodes[k].Z); }
};

constexpr QRgb Black = 0x000000, White = 0xFFFFFF;

struct ScreenCase {
  int nx, ny, node;
  QPoint expected;
};

// Worked out by hand: the tighter direction fills 80 % of the surface, the
// grid is centred, Z grows upward.
const ScreenCase screenCases[] = {
    {40, 80, 1, {205, 568}},     // default plate, bottom-left node
    {40, 80, 3321, {458, 63}},   // default plate, top-right node
    {40, 80, 1661, {332, 316}},  // default plate, centre node: 331.5 and 315.5 round to even
    {40, 80, 41, {458, 568}},    // bottom-right node
    {80, 10, 1, {66, 349}},      // wide plate: fitted across
    {80, 10, 891, {597, 282}},   // wide plate, top-right node
};

TEST(ToScreen, PlacesNodesOfFittedGrids) {
  for (const ScreenCase& c : screenCases) {
    Drawn d(c.nx, c.ny);
    EXPECT_EQ(d.Node(c.node), c.expected) << c.nx << " x " << c.ny << " node " << c.node;
  }
}

TEST(FitView, RefusesAGridWithoutExtent) {
  model::Grid g;
  g.NodeCount = 1;
  g.Nodes.assign(2, model::TNode{});
  display::View v;
  EXPECT_THROW(display::FitView(v, g), std::runtime_error);
}

TEST(ClearView, LeavesABlackFrameAroundWhite) {
  Drawn d(1, 1);
  d.view.Surface.fill(Qt::red);
  display::ClearView(d.view);
  auto At = [&d](int x, int y) { return d.At(x, y); };
  const int w = d.view.Surface.width(), h = d.view.Surface.height();
  for (int x = 0; x < w; ++x) {
    ASSERT_EQ(At(x, 0), Black) << x;
    ASSERT_EQ(At(x, h - 1), Black) << x;
    if (x > 0 && x < w - 1) {
      ASSERT_EQ(At(x, 1), White) << x;
    }
  }
  for (int y = 0; y < h; ++y) {
    ASSERT_EQ(At(0, y), Black) << y;
    ASSERT_EQ(At(w - 1, y), Black) << y;
    if (y > 0 && y < h - 1) {
      ASSERT_EQ(At(w - 2, y), White) << y;
    }
  }
  EXPECT_EQ(At(331, 315), White);
}

// 2 x 1 grid: corners at x 66, 332, 597 and y 448 (bottom), 183 (top).
TEST(DrawMesh, OutlinesEveryShellAliveOrNot) {
  Drawn d(2, 1);
  d.grid.Shells[2].Alive = false;
  display::ClearView(d.view);
  display::DrawMesh(d.view, d.grid);
  auto At = [&d](QPoint p) { return d.At(p); };
  for (QPoint p : {QPoint(66, 300), QPoint(332, 300), QPoint(597, 300), QPoint(200, 448), QPoint(200, 183),
                   QPoint(450, 448), QPoint(450, 183)})
    EXPECT_EQ(At(p), Black) << p.x() << "," << p.y();
  for (QPoint p : {QPoint(199, 315), QPoint(464, 315), QPoint(67, 184), QPoint(596, 447), QPoint(65, 300),
                   QPoint(598, 300), QPoint(200, 449), QPoint(200, 182)})
    EXPECT_EQ(At(p), White) << p.x() << "," << p.y();
}

TEST(DrawNodes, ColoursMarkersByTheirFlags) {
  Drawn d(2, 1);
  d.grid.Nodes[1].Fixed = true;
  d.grid.Nodes[2].Loaded = true;
  d.grid.Nodes[3].Fixed = d.grid.Nodes[3].Loaded = true;  // fixed wins
  display::ClearView(d.view);
  display::DrawNodes(d.view, d.grid);
  auto At = [&d](QPoint p) { return d.At(p); };
  const QRgb blue = 0x0000FF, red = 0xFF0000, grey = 0x808080;
  const QRgb expected[] = {0, blue, red, blue, grey, grey, grey};
  for (int k = 1; k <= 6; ++k) {
    QPoint p = d.Node(k);
    EXPECT_EQ(At(p), expected[k]) << "node " << k;
    // Small markers: nothing a few pixels away.
    EXPECT_EQ(At(p + QPoint(4, 0)), White) << "node " << k;
    EXPECT_EQ(At(p + QPoint(0, -4)), White) << "node " << k;
  }
}

struct OutlineCase {
  int nx, ny;
  bool wanted;    // the View menu's choice
  bool outlined;  // shells of at least 4 pixels: min(663 x 0.8 / nx, 631 x 0.8 / ny) >= 4
};

const OutlineCase outlineCases[] = {
    {40, 80, true, true},     // the designed default: 6.3 pixels
    {63, 126, true, true},    // 4.006 pixels
    {64, 128, true, false},   // 3.94 pixels
    {300, 600, true, false},  // under one pixel
    {40, 80, false, false},   // switched off
};

// Where shells are too small for outlines, the mesh is the plate's border
// and only fixed and loaded nodes are marked, so colours stay readable.
TEST(DrawMesh, OutlinesOnlyShellsWideEnoughForThem) {
  for (const OutlineCase& c : outlineCases) {
    SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny << (c.wanted ? "" : " switched off"));
    Drawn d(c.nx, c.ny);
    d.view.Outlines = c.wanted;
    EXPECT_EQ(display::ShowsOutlines(d.view, d.grid), c.outlined);
    d.grid.Nodes[1].Fixed = true;
    display::ClearView(d.view);
    display::DrawMesh(d.view, d.grid);
    const int across = c.nx + 1;
    // A vertical grid line in the middle of the plate.
    const QPoint lower = d.Node(c.ny / 2 * across + c.nx / 2 + 1), upper = d.Node((c.ny / 2 + 1) * across + c.nx / 2 + 1);
    EXPECT_EQ(d.At(lower.x(), (lower.y() + upper.y()) / 2), c.outlined ? Black : White);
    // The border always shows.
    const QPoint bottomLeft = d.Node(1), topRight = d.Node(across * (c.ny + 1));
    EXPECT_EQ(d.At((bottomLeft.x() + topRight.x()) / 2, bottomLeft.y()), Black);
    EXPECT_EQ(d.At(topRight.x(), (bottomLeft.y() + topRight.y()) / 2), Black);
    display::DrawNodes(d.view, d.grid);
    // A plain node in the middle: a grey marker only with the outlines; the fixed node always.
    const QPoint middle = d.Node((c.ny / 2) * across + c.nx / 2 + 1);
    EXPECT_EQ(d.At(middle), c.outlined ? 0x808080u : White);
    EXPECT_EQ(d.At(bottomLeft), 0x0000FFu);
  }
}

}  // namespace
