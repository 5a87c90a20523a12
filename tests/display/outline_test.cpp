#include "display/outline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/test_support.h"

using namespace testing_support;

namespace {

// A design drawn as on screen: the first line is the top row, '#' alive,
// '.' soft.
struct Design {
  model::Grid Grid;
  std::vector<char> Alive;
  double AliveArea = 0;
};

Design Draw(const std::vector<std::string>& rows) {
  Design d;
  const int ny = int(rows.size()), nx = int(rows[0].size());
  d.Grid = MakeGrid(nx, ny);
  d.Alive.assign(size_t(d.Grid.ShellCount) + 1, 0);
  for (int r = 0; r < ny; ++r)
    for (int c = 0; c < nx; ++c) {
      const char ch = rows[size_t(ny - 1 - r)][size_t(c)];
      const size_t label = size_t(r) * nx + c + 1;
      d.Alive[label] = ch == '#';
      d.AliveArea += d.Alive[label] ? 100.0 * 100.0 : 0;
    }
  return d;
}

// Cells whose centre lies in the ring between radii 400 and 800 around the
// middle of a 20 x 20 plate: a shape with a known smooth outline.
Design Annulus() {
  std::vector<std::string> rows(20, std::string(20, '.'));
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 20; ++c) {
      const double rho = std::hypot(100 * c + 50 - 1000, 100 * r + 50 - 1000);
      if (rho >= 400 && rho <= 800) rows[size_t(19 - r)][size_t(c)] = '#';
    }
  return Draw(rows);
}

struct Shape {
  int boundaries = 0, holes = 0;
  std::vector<size_t> points;  ///< points per loop, in order
};

Shape ShapeOf(const display::Outline& o) {
  Shape s;
  for (const auto& loop : o.Loops) {
    (display::LoopArea(loop) > 0 ? s.boundaries : s.holes) += 1;
    s.points.push_back(loop.size());
  }
  return s;
}

}  // namespace

TEST(SteppedOutline, FollowsTheShellSidesExactly) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int boundaries, holes;
    std::vector<size_t> points;
  };
  const Case cases[] = {
      {"block", {"###", "###"}, 1, 0, {4}},
      {"L", {"#..", "#..", "###"}, 1, 0, {6}},
      {"ring", {"###", "#.#", "###"}, 1, 1, {4, 4}},
      {"two blocks", {"##.##", "##.##"}, 2, 0, {4, 4}},
      // Two shells meeting at a corner stay two loops.
      {"corner contact", {".#", "#."}, 2, 0, {4, 4}},
      // Two holes meeting at a corner are one hole passing that corner twice.
      {"holes at a corner", {"####", "#.##", "##.#", "####"}, 1, 1, {4, 8}},
      {"nothing", {"...", "..."}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    const Design d = Draw(c.rows);
    const display::Outline o = display::SteppedOutline(d.Grid, d.Alive);
    const Shape s = ShapeOf(o);
    EXPECT_EQ(s.boundaries, c.boundaries) << c.name;
    EXPECT_EQ(s.holes, c.holes) << c.name;
    EXPECT_EQ(s.points, c.points) << c.name;
    EXPECT_DOUBLE_EQ(display::EnclosedArea(o), d.AliveArea) << c.name;
    for (const auto& loop : o.Loops)
      for (const auto& p : loop) {
        // Corners of shells only.
        EXPECT_EQ(std::fmod(p.X, 100.0), 0) << c.name;
        EXPECT_EQ(std::fmod(p.Z, 100.0), 0) << c.name;
      }
  }
  // Z up: the top row's shell lies at the top.
  const Design top = Draw({"#.", ".."});
  const display::Outline o = display::SteppedOutline(top.Grid, top.Alive);
  ASSERT_EQ(o.Loops.size(), 1u);
  for (const auto& p : o.Loops[0]) {
    EXPECT_GE(p.Z, 100);
    EXPECT_LE(p.X, 100);
  }
}

TEST(SmoothOutline, KeepsTheAliveAreaAndRoundsTheSteps) {
  const Design annulus = Annulus();
  const display::Outline smooth = display::SmoothOutline(annulus.Grid, annulus.Alive);
  const Shape s = ShapeOf(smooth);
  EXPECT_EQ(s.boundaries, 1);
  EXPECT_EQ(s.holes, 1);
  EXPECT_NEAR(display::EnclosedArea(smooth), annulus.AliveArea, 0.02 * annulus.AliveArea);
  // Every point nearer the true circles than the stepped outline's corners
  // are (up to 0.7 of a shell away).
  double worstSmooth = 0, worstStepped = 0;
  auto worst = [](const display::Outline& o, double& w) {
    for (const auto& loop : o.Loops) {
      const double radius = display::LoopArea(loop) > 0 ? 800 : 400;
      for (const auto& p : loop) w = std::max(w, std::abs(std::hypot(p.X - 1000, p.Z - 1000) - radius));
    }
  };
  worst(smooth, worstSmooth);
  worst(display::SteppedOutline(annulus.Grid, annulus.Alive), worstStepped);
  EXPECT_LT(worstSmooth, 0.5 * worstStepped) << worstSmooth << " vs " << worstStepped;
}

TEST(SmoothOutline, StaysOnThePlateAndDropsWhatTheContourLevelCannotReach) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int boundaries, holes;
  };
  const Case cases[] = {
      {"full plate", {"####", "####", "####"}, 1, 0},
      {"block on the edge", {"##..", "##..", "##.."}, 1, 0},
      {"block with a hole", {"######", "######", "##..##", "##..##", "######", "######"}, 1, 1},
      {"lone shell", {"...", ".#.", "..."}, 0, 0},
      {"lone hole", {"###", "#.#", "###"}, 1, 0},
      {"corner chain", {".....", "...#.", "..#..", ".#...", "....."}, 0, 0},
  };
  for (const Case& c : cases) {
    const Design d = Draw(c.rows);
    const display::Outline o = display::SmoothOutline(d.Grid, d.Alive);
    const Shape s = ShapeOf(o);
    EXPECT_EQ(s.boundaries, c.boundaries) << c.name;
    EXPECT_EQ(s.holes, c.holes) << c.name;
    const double w = 100.0 * d.Grid.Nx, h = 100.0 * d.Grid.Ny;
    for (const auto& loop : o.Loops)
      for (const auto& p : loop) {
        EXPECT_GE(p.X, 0) << c.name;
        EXPECT_LE(p.X, w) << c.name;
        EXPECT_GE(p.Z, 0) << c.name;
        EXPECT_LE(p.Z, h) << c.name;
      }
  }
  // The full plate is the plate: its area is exact.
  const Design full = Draw({"####", "####", "####"});
  EXPECT_NEAR(display::EnclosedArea(display::SmoothOutline(full.Grid, full.Alive)), full.AliveArea,
              1e-6 * full.AliveArea);
}

TEST(SteppedOutline, ADesignOfTheWrongSizeIsRefused) {
  const model::Grid grid = MakeGrid(3, 2);
  std::vector<char> alive(5, 1);
  EXPECT_EQ(ErrorOf([&] { display::SteppedOutline(grid, alive); }),
            "The design has 5 entries; the plate needs 7");
}

// The contour at half the nodal alive fraction closes a gap one shell wide
// and a corner-only contact between two blocks: the smoothed outline then
// joins parts that the stepped one keeps apart, and says how many.
TEST(SmoothOutline, CountsThePartsItJoins) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int stepped, joined;  // the stepped outline's boundaries; parts the smoothed one joins
  };
  const Case cases[] = {
      {"cut by one row", {"######", "######", "......", "######", "######"}, 2, 2},
      {"cut by one column", {"##.##", "##.##", "##.##", "##.##"}, 2, 2},
      {"cut by two rows", {"######", "######", "......", "......", "######", "######"}, 2, 0},
      {"three blocks, two gaps", {"##.##.##", "##.##.##", "##.##.##"}, 3, 3},
      {"blocks meeting at a corner", {"...###", "...###", "...###", "###...", "###...", "###..."}, 2, 2},
      {"one part with a notch", {"######", "######", "##.###", "######"}, 1, 0},
      {"corner chain", {".....", "...#.", "..#..", ".#...", "....."}, 3, 0},
      {"lone shells two apart", {".....", ".#.#.", "....."}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Design d = Draw(c.rows);
    EXPECT_EQ(ShapeOf(display::SteppedOutline(d.Grid, d.Alive)).boundaries, c.stepped);
    const display::Outline smooth = display::SmoothOutline(d.Grid, d.Alive);
    EXPECT_EQ(smooth.JoinedParts, c.joined);
    if (c.joined > 0) {
      EXPECT_LT(ShapeOf(smooth).boundaries, c.stepped);
    }
  }
}
