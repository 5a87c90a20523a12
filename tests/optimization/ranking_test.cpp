// Ranking with ties, and mirror images: the means by which a symmetric
// plate keeps a symmetric design.
#include "optimization/ranking.h"

#include <gtest/gtest.h>

#include "model/problem_file.h"
#include "optimization/symmetry.h"
#include "support/test_support.h"

using optimization::Mirror;

TEST(Ranking, NearlyEqualValuesAreTakenOrLeftTogether) {
  // Shells 1 and 2 differ in the last digits only; 4 is a clear first.
  std::vector<double> value = {0, 2.0, 2.0 * (1 + 1e-13), 1.0, 3.0};
  const optimization::Ranking r = optimization::RankHighestFirst(value, {1, 2, 3, 4}, 1e-9);
  EXPECT_EQ(r.Labels, (std::vector<int>{4, 1, 2, 3}));
  EXPECT_EQ(r.Groups, (std::vector<int>{0, 1, 3, 4}));
  // Two asked for: the pair cut in half goes in whole (a tie of distances),
  // or its lower label alone when the count must be exact.
  EXPECT_EQ(optimization::TakeFirst(r, 2, false), (std::vector<int>{4, 1, 2}));
  EXPECT_EQ(optimization::TakeFirst(r, 2, true), (std::vector<int>{4, 1}));
  EXPECT_EQ(optimization::TakeFirst(r, 9, false).size(), 4u);
  EXPECT_TRUE(optimization::TakeFirst(r, 0, false).empty());
  // Groups whole: the pair gives way to the next label that fits, unless
  // there is none.
  EXPECT_EQ(optimization::TakeFirstWhole(r, 2), (std::vector<int>{4, 3}));
  EXPECT_EQ(optimization::TakeFirstWhole(r, 3), (std::vector<int>{4, 1, 2}));
  const optimization::Ranking pairLast = optimization::RankHighestFirst(value, {1, 2, 4}, 1e-9);
  EXPECT_EQ(optimization::TakeFirstWhole(pairLast, 2), (std::vector<int>{4, 1}));
  // Without a tolerance the last digits decide.
  const optimization::Ranking strict = optimization::RankHighestFirst(value, {1, 2, 3, 4}, 0);
  EXPECT_EQ(optimization::TakeFirst(strict, 2, false), (std::vector<int>{4, 2}));
}

TEST(Symmetry, MirrorImagesOfAFourByTwoGrid) {
  model::Grid g = testing_support::MakeGrid(4, 2);
  EXPECT_EQ(optimization::MirrorOf(g, Mirror::LeftRight, 1), 4);
  EXPECT_EQ(optimization::MirrorOf(g, Mirror::LeftRight, 6), 7);
  EXPECT_EQ(optimization::MirrorOf(g, Mirror::TopBottom, 2), 6);
  std::vector<char> alive = {0, 1, 0, 0, 1, 1, 1, 1, 1};
  std::vector<double> v = {0, 1, 2, 2 + 1e-9, 1, 5, 6, 6, 5};
  EXPECT_TRUE(optimization::IsSymmetric(g, Mirror::LeftRight, alive, v, 1e-6));
  EXPECT_FALSE(optimization::IsSymmetric(g, Mirror::LeftRight, alive, v, 1e-12));
  EXPECT_FALSE(optimization::IsSymmetric(g, Mirror::TopBottom, alive, v, 1e-6));
  alive[2] = 1;
  EXPECT_FALSE(optimization::IsSymmetric(g, Mirror::LeftRight, alive, v, 1e-6));
  optimization::AverageMirror(g, Mirror::LeftRight, v);
  EXPECT_EQ(v[2], v[3]);
  EXPECT_DOUBLE_EQ(v[2], 2 + 0.5e-9);
}

// Whether a problem is its own mirror image, from its data alone, and the
// step a symmetric design's count goes in. On a 4 x 2 grid unless said.
TEST(Symmetry, ProblemsTheirOwnMirrorImage) {
  struct Case {
    const char* what;
    const char* body;  // the problem file's fields after the mesh
    bool leftRight, topBottom;
    int step;
  };
  const Case cases[] = {
      {"a beam on a pin node and a roller node, loaded at its top middle",
       R"("supports": [{"nodes": [1], "fix": "xz"}, {"nodes": [5], "fix": "z"}],
          "load_cases": [{"name": "a", "loads": [{"nodes": [13], "force": [0, -1]}]}])",
       true, false, 2},
      {"the same beam pushed along x too: the pin holds a force",
       R"("supports": [{"nodes": [1], "fix": "xz"}, {"nodes": [5], "fix": "z"}],
          "load_cases": [{"name": "a", "loads": [{"nodes": [13], "force": [1, -1]}]}])",
       false, false, 1},
      {"a pin holding a whole shell's nodes, which a roller shell does not",
       R"("supports": [{"shells": [1], "fix": "xz"}, {"shells": [4], "fix": "z"}],
          "load_cases": [{"name": "a", "loads": [{"nodes": [13], "force": [0, -1]}]}])",
       false, false, 1},
      {"a cantilever loaded at the middle of its free edge: the mirror reverses the load",
       R"("supports": [{"nodes": [1, 6, 11], "fix": "all"}],
          "load_cases": [{"name": "a", "loads": [{"nodes": [10], "force": [0, -1]}]}])",
       false, true, 2},
      {"two cases, each the other's mirror image",
       R"("supports": [{"nodes": [1, 5], "fix": "xz"}],
          "load_cases": [{"name": "a", "loads": [{"nodes": [12], "force": [0, -1]}]},
                         {"name": "b", "loads": [{"nodes": [14], "force": [0, -1]}]}])",
       true, false, 2},
      {"the same two cases weighted unlike",
       R"("supports": [{"nodes": [1, 5], "fix": "xz"}],
          "load_cases": [{"name": "a", "loads": [{"nodes": [12], "force": [0, -1]}]},
                         {"name": "b", "weight": 2, "loads": [{"nodes": [14], "force": [0, -1]}]}])",
       false, false, 1},
      {"a void shell on one side only",
       R"("supports": [{"nodes": [1, 5], "fix": "xz"}],
          "load_cases": [{"name": "a", "loads": [{"nodes": [13], "force": [0, -1]}]}],
          "regions": [{"role": "void", "shells": [2]}])",
       false, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const model::Problem p = model::ParseProblem(
        std::string(R"({"version": 1, "mesh": {"nx": 4, "ny": 2}, )") + c.body + "}", "p.json", ".");
    EXPECT_EQ(optimization::IsMirrorProblem(p, Mirror::LeftRight), c.leftRight);
    EXPECT_EQ(optimization::IsMirrorProblem(p, Mirror::TopBottom), c.topBottom);
    EXPECT_EQ(optimization::SymmetricStep(p), c.step);
  }
  // A centre column of shells is its own mirror image: any count; a plate
  // mirrored both ways with no centre line takes four shells at a time.
  const model::Problem centre = model::ParseProblem(
      R"({"version": 1, "mesh": {"nx": 5, "ny": 2}, "supports": [{"nodes": [1, 6], "fix": "xz"}],
          "load_cases": [{"name": "a", "loads": [{"nodes": [15, 16], "force": [0, -1]}]}]})", "p.json", ".");
  EXPECT_TRUE(optimization::IsMirrorProblem(centre, Mirror::LeftRight));
  EXPECT_EQ(optimization::SymmetricStep(centre), 1);
  const model::Problem square = model::ParseProblem(
      R"({"version": 1, "mesh": {"nx": 4, "ny": 4}, "supports": [{"nodes": [1, 5, 21, 25], "fix": "xz"}],
          "load_cases": [{"name": "a", "loads": [{"nodes": [13], "force": [0, -1]}]}]})", "p.json", ".");
  EXPECT_EQ(optimization::SymmetricStep(square), 4);
}
