// Load path, islands and corner-only contacts on small drawn designs.
#include "optimization/connectivity.h"

#include <gtest/gtest.h>

#include "model/problem.h"
#include "support/test_support.h"

// 4 x 3 shells, support shell 1 (bottom left), load shells 12 (top right) and 9 (top left).
TEST(Connectivity, LoadPathIslandsAndCornerContacts) {
  model::Grid g = testing_support::MakeGrid(4, 3);
  g.Shells[1].Support = true;
  g.Shells[9].Load = g.Shells[12].Load = true;
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::vector<int> cut;
    int islands, islandShells, corners;
  };
  const Case cases[] = {
      {"joined", {"####", "#...", "#..."}, {}, 0, 0, 0},
      {"a loose pair and a corner", {"####", "....", "#.##"}, {9, 12}, 2, 6, 0},
      {"a staircase touching at corners", {"#..#", ".##.", "#..."}, {9, 12}, 3, 4, 3},
      {"a soft load shell", {"###.", "#...", "#..."}, {12}, 0, 0, 0},
      {"an island beside a whole path", {"#..#", "#..#", "#..."}, {12}, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const optimization::Connectivity r = optimization::Inspect(g, testing_support::DrawDesign(g, c.rows));
    EXPECT_EQ(r.CutLoads, c.cut);
    EXPECT_EQ(r.Islands, c.islands);
    EXPECT_EQ(r.IslandShells, c.islandShells);
    EXPECT_EQ(r.CornerContacts, c.corners);
  }
}

// 4 x 3 shells held on the nodes of the left edge (no support shell);
// case "a" loads shell 12 (top right), case "b" the bare node 3, between
// shells 2 and 3 at the bottom.
TEST(Connectivity, EveryCasesLoadsMustReachTheSupports) {
  model::Problem p;
  p.Nx = 4;
  p.Ny = 3;
  p.Supports.push_back({{1, 6, 11, 16}, model::Hold::X});
  p.LoadShells = {12};
  p.Cases.push_back({"a", 1, {{14, 0, -1}, {15, 0, -1}, {19, 0, -1}, {20, 0, -1}}});
  p.Cases.push_back({"b", 1, {{3, 1, 0}}});
  model::Grid g;
  model::BuildGrid(p, g);
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::vector<int> cutShellsA, cutNodesB;
    int islands;
  };
  const Case cases[] = {
      {"all alive", {"####", "####", "####"}, {}, {}, 0},
      {"b's node beside a joined shell", {"####", "#...", "###."}, {}, {}, 0},
      {"b cut off, a joined", {"####", "#..#", "#..."}, {}, {3}, 0},
      {"b's shell on an island", {"####", "#...", "#.#."}, {}, {3}, 1},
      {"a on an island, b joined", {"...#", "#...", "###."}, {12}, {}, 1},
      {"both cut", {"#..#", "#...", "#..#"}, {12}, {3}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const optimization::Connectivity r = optimization::Inspect(g, testing_support::DrawDesign(g, c.rows));
    EXPECT_EQ(r.CutLoads, c.cutShellsA);
    std::vector<int> cutShellsA, cutNodesB;
    for (const optimization::Connectivity::CutCase& cut : r.CutCases) {
      EXPECT_EQ(cut.Case, cut.Shells.empty() ? 1 : 0);
      (cut.Case == 0 ? cutShellsA : cutNodesB) = cut.Case == 0 ? cut.Shells : cut.Nodes;
      EXPECT_TRUE(cut.Case == 0 ? cut.Nodes.empty() : cut.Shells.empty());
    }
    EXPECT_EQ(cutShellsA, c.cutShellsA);
    EXPECT_EQ(cutNodesB, c.cutNodesB);
    EXPECT_EQ(r.LoadPathCut(), !c.cutShellsA.empty() || !c.cutNodesB.empty());
    EXPECT_EQ(r.Islands, c.islands);
  }
  // The marks alone (the load shells of every case together, the support
  // shells) see no cut where case b is cut off.
  model::Grid marks = g;
  marks.Ends = {};
  marks.Shells[1].Support = true;
  EXPECT_FALSE(optimization::Inspect(marks, testing_support::DrawDesign(g, {"####", "#..#", "#..."})).LoadPathCut());
}

// A piece held only along one direction, or only at one point about which
// it turns, is a mechanism: it holds no load and is loose. A half beam
// 6 x 3 held in X along its left edge and in Z at its bottom right
// corner, loaded at its top left shell (13); a strip 4 x 2 pinned at its
// bottom left corner and held in Z at its bottom right one, loaded at its
// top left shell (5).
TEST(Connectivity, APieceThatCanMoveAsAWholeHoldsNoLoad) {
  model::Problem beam;
  beam.Nx = 6;
  beam.Ny = 3;
  beam.Supports = {{{1, 8, 15, 22}, model::Hold::X}, {{7}, model::Hold::Z}};
  beam.LoadShells = {13};
  beam.Cases.push_back({"a", 1, {{22, 0, -1}}});
  model::Problem strip;
  strip.Nx = 4;
  strip.Ny = 2;
  strip.Supports = {{{1}, model::Hold::XZ}, {{5}, model::Hold::Z}};
  strip.LoadShells = {5};
  strip.Cases.push_back({"a", 1, {{11, 0, -1}}});
  struct Case {
    const char* what;
    const model::Problem* problem;
    std::vector<std::string> rows;
    bool cut;
    int islands;
  };
  const Case cases[] = {
      {"the whole beam", &beam, {"######", "######", "######"}, false, 0},
      {"a column held in X alone", &beam, {"#.....", "#.....", "#....."}, true, 1},
      {"the column and a chord to the roller", &beam, {"#.....", "#.....", "######"}, false, 0},
      {"the column beside a shell on the roller", &beam, {"#.....", "#.....", "#....#"}, true, 2},
      {"the whole strip", &strip, {"####", "####"}, false, 0},
      {"half the strip on its pin alone", &strip, {"##..", "##.."}, true, 1},
      {"the strip's bottom row and its load", &strip, {"#...", "####"}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model::Grid g;
    model::BuildGrid(*c.problem, g);
    const optimization::Connectivity r = optimization::Inspect(g, testing_support::DrawDesign(g, c.rows));
    EXPECT_EQ(r.LoadPathCut(), c.cut);
    EXPECT_EQ(r.Islands, c.islands);
  }
}

TEST(Connectivity, WithoutSupportsNothingIsJudged) {
  model::Grid g = testing_support::MakeGrid(3, 1);
  g.Shells[3].Load = true;
  const optimization::Connectivity r = optimization::Inspect(g, std::vector<char>{0, 1, 0, 1});
  EXPECT_TRUE(r.CutLoads.empty());
  EXPECT_EQ(r.Islands, 0);
  EXPECT_NE(r.Group[1], r.Group[3]);
}

// Drawn designs, 'o' the alive shell taken out; beyond the plate's edges
// is the outside, one soft region.
TEST(Connectivity, WhetherTakingAShellOutKeepsTheTopology) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    bool keeps;
  };
  const Case cases[] = {
      {"inside solid material: a new hole", {"#####", "##o##", "#####"}, true},
      {"on a straight edge", {"###", "#o#", "###"}, true},
      {"the end of a bar", {"...", "#o.", "..."}, true},
      {"a corner of a block", {"##.", "#o.", "..."}, true},
      {"beside a notch at its corner", {"##.", "#o#", "###"}, true},
      {"widening a hole", {"#####", "#.o##", "#####", "#####"}, true},
      {"a bar cut through", {"...", "#o#", "..."}, false},
      {"a wall between a hole and the outside", {".....", "##o##", "#...#", "#####"}, false},
      {"a wall between two holes", {"#####", "#.o.#", "#####", "#####"}, false},
      {"two holes meeting at a corner", {"#####", "#.###", "##o##", "###.#", "#####"}, false},
      {"the last shell of a piece", {"...", ".o.", "..."}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int nx = int(c.rows[0].size()), ny = int(c.rows.size());
    model::Grid g = testing_support::MakeGrid(nx, ny);
    std::vector<std::string> rows = c.rows;
    int label = 0;
    for (int r = 0; r < ny; ++r)
      if (const size_t col = rows[size_t(r)].find('o'); col != std::string::npos) {
        rows[size_t(r)][col] = '#';
        label = (ny - 1 - r) * nx + int(col) + 1;
      }
    EXPECT_EQ(optimization::KeepsTopology(g, testing_support::DrawDesign(g, rows), label), c.keeps);
  }
}
