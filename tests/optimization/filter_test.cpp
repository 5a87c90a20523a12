// The mesh-independent filter against values worked out by hand.
#include "optimization/filter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/error.h"
#include "support/test_support.h"

using testing_support::MakeGrid;

// 2 x 2 shells, a value of 1 on shell 1 (bottom left). Points take the mean
// of their shells (all at the same distance): the corner point 1, the two
// edge points beside shell 1 1/2, the centre 1/4. A radius of one width
// reaches a shell's own four corners only, each weighted alike.
TEST(GridFilter, TwoByTwoAgainstHandWorkedValues) {
  model::Grid g = MakeGrid(2, 2);
  optimization::GridFilter f(g, 1.0);
  const std::vector<double> out = f.Apply(std::vector<double>{0, 1, 0, 0, 0});
  EXPECT_DOUBLE_EQ(out[1], (1 + 0.5 + 0.5 + 0.25) / 4);
  EXPECT_DOUBLE_EQ(out[2], (0.5 + 0.25) / 4);
  EXPECT_DOUBLE_EQ(out[3], (0.5 + 0.25) / 4);
  EXPECT_DOUBLE_EQ(out[4], 0.25 / 4);
}

// 3 x 1 shells, 1 on the middle one. Points: 0 at the two ends, 1/2 on the
// two inner columns. A radius of 1.6 widths (160) also reaches the points
// one column further out, at sqrt(150^2 + 50^2) from a centre, with the
// weight 160 - that distance; the near corners weigh 160 - 50 sqrt(2).
TEST(GridFilter, ThreeByOneWithAWiderRadius) {
  model::Grid g = MakeGrid(3, 1);
  optimization::GridFilter f(g, 1.6);
  const std::vector<double> out = f.Apply(std::vector<double>{0, 0, 1, 0});
  const double near = 160 - 50 * std::sqrt(2.0), far = 160 - 50 * std::sqrt(10.0);
  EXPECT_NEAR(out[2], 0.5 * 4 * near / (4 * near + 4 * far), 1e-12);
  // Shell 1: its own corners (0 and 1/2) and the two inner points of column 2 (1/2).
  EXPECT_NEAR(out[1], (2 * near * 0.5 + 2 * far * 0.5) / (4 * near + 2 * far), 1e-12);
  EXPECT_NEAR(out[3], out[1], 1e-12);
}

TEST(GridFilter, KeepsAUniformFieldAndLeavesValuesAloneBelowHalfADiagonal) {
  model::Grid g = MakeGrid(5, 4);
  std::vector<double> uniform(21, 3.5);
  for (double radius : {1.0, 2.5, 6.0}) {
    SCOPED_TRACE(radius);
    const std::vector<double> out = optimization::GridFilter(g, radius).Apply(uniform);
    for (int e = 1; e <= 20; ++e) EXPECT_NEAR(out[size_t(e)], 3.5, 1e-12) << e;
  }
  std::vector<double> v(21);
  for (int e = 1; e <= 20; ++e) v[size_t(e)] = e * e;
  optimization::GridFilter none(g, 0.7);
  EXPECT_FALSE(none.Active());
  EXPECT_EQ(none.Apply(v), v);
  EXPECT_THROW(optimization::GridFilter(g, -1), esoplate::Error);
  EXPECT_THROW(optimization::GridFilter(g, 1).Apply(std::vector<double>(5)), esoplate::Error);
}
