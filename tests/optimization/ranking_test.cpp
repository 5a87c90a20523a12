// Ranking with ties, and mirror images: the means by which a symmetric
// plate keeps a symmetric design.
#include "optimization/ranking.h"

#include <gtest/gtest.h>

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
