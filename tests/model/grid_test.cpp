/*
 * Checks how a grid is numbered, flagged and rebuilt. The size is set first, then the node and
 * shell tables are built from it, and only then can support and load labels be applied, because
 * they name shells and mark those shells' corner nodes. Both tables are indexed by label from 1,
 * so they hold one slot more than their count. The refusal tests also look at the state a failed
 * call leaves behind.
 */
#include "model/grid.h"

#include <gtest/gtest.h>

#include <set>

#include "model/convert.h"

using namespace model;

namespace {

// Sets the size and builds the tables again, keeping the slots that survive.
void Build(Grid& g, int nx, int ny) {
  g.Nx = nx;
  g.Ny = ny;
  BuildNodes(g);
  BuildShells(g);
}

// Taking the flag as a pointer to member lets one loop serve both Fixed and Loaded.
std::set<int> NodesWhere(const Grid& g, bool TNode::*flag) {
  std::set<int> out;
  for (int k = 1; k <= g.NodeCount; ++k)
    if (g.Nodes[k].*flag) out.insert(k);
  return out;
}

// Labels are text, as typed into the fields, and 0 means that the point is not used. On the 40 x
// 80 mesh these are the two shells at each bottom corner and the last two of the top row.
const std::array<std::string, 4> kDefaultSupports = {"1", "2", "40", "39"};
const std::array<std::string, 4> kDefaultLoads = {"3200", "3199", "0", "0"};

}  // namespace

TEST(Grid, DefaultMeshNumbersNodesAndShellsRowByRowFromTheBottomLeft) {
  Grid g;
  Build(g, 40, 80);
  EXPECT_EQ(g.NodeCount, 3321);
  EXPECT_EQ(g.ShellCount, 3200);
  ASSERT_EQ(g.Nodes.size(), 3322u);
  ASSERT_EQ(g.Shells.size(), 3201u);
  const TShell& first = g.Shells[1];
  // A row has 41 nodes, so the corners above 1 and 2 are 42 and 43. The order is bottom left,
  // bottom right, top left, top right, not a walk around the shell.
  EXPECT_EQ((std::array{first.N1, first.N2, first.N3, first.N4}), (std::array{1, 2, 42, 43}));
  const TShell& last = g.Shells[3200];
  EXPECT_EQ((std::array{last.N1, last.N2, last.N3, last.N4}), (std::array{3279, 3280, 3320, 3321}));
  EXPECT_EQ(g.Nodes[42].X, 0);
  EXPECT_EQ(g.Nodes[42].Z, 100);
  EXPECT_EQ(g.Nodes[3321].X, 4000);
  EXPECT_EQ(g.Nodes[3321].Z, 8000);
  for (int e = 1; e <= g.ShellCount; ++e) ASSERT_TRUE(g.Shells[e].Alive) << e;
}

TEST(Grid, DefaultPointsFixTwelveNodesAndLoadSix) {
  Grid g;
  Build(g, 40, 80);
  ApplySupportsAndLoads(g, kDefaultSupports, kDefaultLoads);
  // Shell 1 has corners 1, 2, 42, 43 and shell 2 has 2, 3, 43, 44: two neighbours share two nodes
  // and mark six. The pair 39 and 40 adds the other six.
  EXPECT_EQ(NodesWhere(g, &TNode::Fixed), (std::set<int>{1, 2, 3, 39, 40, 41, 42, 43, 44, 80, 81, 82}));
  EXPECT_EQ(NodesWhere(g, &TNode::Loaded), (std::set<int>{3278, 3279, 3280, 3319, 3320, 3321}));
}

TEST(Grid, LabelZeroAndRepeatedLabelsChangeNothingMore) {
  Grid g;
  Build(g, 4, 3);
  ApplySupportsAndLoads(g, {"1", "0", "0", "0"}, {"12", "0", "0", "0"});
  auto fixed = NodesWhere(g, &TNode::Fixed);
  auto loaded = NodesWhere(g, &TNode::Loaded);
  BuildNodes(g);
  ApplySupportsAndLoads(g, {"1", "1", "0", "1"}, {"12", "12", "0", "0"});
  EXPECT_EQ(NodesWhere(g, &TNode::Fixed), fixed);
  EXPECT_EQ(NodesWhere(g, &TNode::Loaded), loaded);
  // The comparisons above would also hold for empty sets; the count rules that out for the
  // supports.
  EXPECT_EQ(fixed.size(), 4u);
}

TEST(Grid, ANodeSharedBySupportAndLoadCarriesBothFlags) {
  Grid g;
  Build(g, 2, 1);
  // With three nodes to a row, shell 1 has corners 1, 2, 4, 5 and shell 2 has 2, 3, 5, 6, so they
  // share nodes 2 and 5.
  ApplySupportsAndLoads(g, {"1", "0", "0", "0"}, {"2", "0", "0", "0"});
  EXPECT_TRUE(g.Nodes[2].Fixed && g.Nodes[2].Loaded);
  EXPECT_TRUE(g.Nodes[5].Fixed && g.Nodes[5].Loaded);
  EXPECT_TRUE(!g.Nodes[3].Fixed && g.Nodes[3].Loaded);
}

TEST(Grid, RebuildKeepsSurvivingSlotsAndZeroesNewOnes) {
  Grid g;
  Build(g, 3, 3);
  g.Shells[4].Mises = 12.5;
  g.Shells[4].Support = true;
  g.Shells[4].Alive = false;
  // Slots survive by label, not by place: shell 4 began the second row of the 3 x 3 mesh and is
  // now the last shell of the 2 x 2 one.
  Build(g, 2, 2);  // shells 1..4 survive
  EXPECT_EQ(g.Shells[4].Mises, 12.5);
  EXPECT_TRUE(g.Shells[4].Support);
  EXPECT_TRUE(g.Shells[4].Alive);  // BuildShells makes every shell alive
  g.Shells[4].Mises = 0;
  Build(g, 1, 1);
  g.Shells[1].Mises = 7;
  // Shells 2 to 9 were dropped by the 1 x 1 mesh, so they come back as new slots with zero stress.
  Build(g, 3, 3);
  EXPECT_EQ(g.Shells[1].Mises, 7);
  for (int e = 2; e <= 9; ++e) EXPECT_EQ(g.Shells[e].Mises, 0) << e;
}

TEST(Grid, BadPointLabelsAreRefusedAfterClearingShellFlags) {
  Grid g;
  struct Case {
    std::array<std::string, 4> supports, loads;
    const char* message;
  };
  const Case cases[] = {
      {{"1", "x", "0", "0"}, {"12", "0", "0", "0"}, "'x' is not a valid integer value"},
      {{"1", "0", "0", "0"}, {"12", "", "0", "0"}, "'' is not a valid integer value"},
      {{"1", "13", "0", "0"}, {"12", "0", "0", "0"}, "Support point 2: shell label 13 is outside 0 .. 12"},
      {{"1", "0", "0", "0"}, {"12", "0", "0", "-1"}, "Load point 4: shell label -1 is outside 0 .. 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Build(g, 4, 3);
    // A valid call first, so that the failing one has flags on shells 5 and 6 to clear.
    ApplySupportsAndLoads(g, {"5", "0", "0", "0"}, {"6", "0", "0", "0"});
    try {
      ApplySupportsAndLoads(g, c.supports, c.loads);
      ADD_FAILURE() << "accepted";
    } catch (const esoplate::Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_FALSE(g.Shells[5].Support);
    EXPECT_FALSE(g.Shells[6].Load);
    // Label 1 is valid in every case, yet it must not stay flagged when a later label is refused.
    EXPECT_FALSE(g.Shells[1].Support);
    // Node flags are left as they were.
    EXPECT_TRUE(g.Nodes[g.Shells[5].N1].Fixed);
    // Shell 5 has corners 6, 7, 11 and 12 here, so node 1 could only have been fixed by the
    // refused call.
    EXPECT_FALSE(g.Nodes[g.Shells[1].N1].Fixed);
  }
}

TEST(Grid, MeshSizesOutsideOneTo9999AreRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"0", "Mesh size Nx = 0 is outside 1 .. 9999"},
      {"-4", "Mesh size Nx = -4 is outside 1 .. 9999"},
      {"10000", "Mesh size Nx = 10000 is outside 1 .. 9999"},
      {"4x", "'4x' is not a valid integer value"},
  };
  // The name passed in appears in the range messages, but not where the text is no integer at all.
  for (auto [text, message] : cases) {
    try {
      ReadMeshSize(text, "Nx");
      ADD_FAILURE() << text;
    } catch (const esoplate::Error& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
  EXPECT_EQ(ReadMeshSize("1", "Ny"), 1);
  EXPECT_EQ(ReadMeshSize("9999", "Ny"), 9999);
}

TEST(Grid, AGridTooLargeForMemoryFailsWithAMessage) {
  Grid g;
  // 9999 x 9999 shells need far more than a test machine has free.
  g.Nx = 9999;
  g.Ny = 9999;
  try {
    BuildNodes(g);
    BuildShells(g);
    // Reached only when both builds succeed, which depends on the machine, so the test is skipped
    // rather than failed. An exception of another type, such as a bare std::bad_alloc, would still
    // fail it.
    GTEST_SKIP() << "this machine had room for a 9999 x 9999 grid";
  } catch (const esoplate::Error& e) {
    EXPECT_NE(std::string(e.what()).find("Not enough memory"), std::string::npos) << e.what();
  }
}
