/*
 * Exercises stress-based rejection: each alive shell gets its Mises stress divided by the largest
 * one as its ratio, and dies when that falls below RR, which arrives as text. The first tests set
 * stresses by hand on a one-row strip, so every ratio can be checked by eye; the last reads them
 * from stored results. The order is fixed: stresses first, then the largest of them, then the
 * rejection, which changes the grid in place and returns how many shells are left alive.
 */
#include "optimization/rejection.h"

#include <gtest/gtest.h>

#include "analysis/result_reader.h"
#include "commands/commands.h"
#include "model/convert.h"
#include "model/grid.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// A 1 x n strip whose shells have the given Mises values.
model::Grid StripWith(const std::vector<double>& mises) {
  model::Grid g = MakeGrid(int(mises.size()), 1);
  // Shell labels start at 1, so mises[0] goes to shell 1.
  for (size_t i = 0; i < mises.size(); ++i) g.Shells[i + 1].Mises = mises[i];
  return g;
}

std::vector<bool> AliveFlags(const model::Grid& g) {
  std::vector<bool> out;
  for (int e = 1; e <= g.ShellCount; ++e) out.push_back(g.Shells[e].Alive);
  return out;
}

}  // namespace

TEST(RejectShells, KeepsShellsAtOrAboveRRTimesTheLargestStress) {
  struct Case { const char* rr; std::vector<bool> alive; int count; };
  const Case cases[] = {
      {"0", {true, true, true, true}, 4},
      {"-1", {true, true, true, true}, 4},
      {"0.25", {false, true, true, true}, 3},   // ratio equal to RR survives
      {"0.2500001", {false, false, true, true}, 2},
      {"1", {false, false, false, true}, 1},    // the largest has ratio 1
      {"1.01", {false, false, false, false}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rr);
    // A fresh grid per case, since a rejection leaves shells dead. Powers of two make the ratios
    // exactly 0.125, 0.25, 0.5 and 1, so rounding cannot blur the case where RR equals a ratio.
    model::Grid g = StripWith({1, 2, 4, 8});
    EXPECT_EQ(optimization::FindStressRange(g), 8);
    EXPECT_EQ(optimization::RejectShells(g, 8, c.rr), c.count);
    EXPECT_EQ(AliveFlags(g), c.alive);
    EXPECT_DOUBLE_EQ(g.Shells[1].Ratio, 0.125);
  }
}

TEST(RejectShells, ShellsAlreadyRejectedKeepTheirRatio) {
  model::Grid g = StripWith({1, 2, 4, 8});
  g.Shells[2].Alive = false;
  // Unlike 2/8 = 0.25, so a recomputed ratio would show.
  g.Shells[2].Ratio = 0.9;
  EXPECT_EQ(optimization::RejectShells(g, 8, "0.1"), 3);
  EXPECT_EQ(g.Shells[2].Ratio, 0.9);
}

TEST(RejectShells, BadRRStopsAtTheFirstAliveShellWithoutRejecting) {
  model::Grid g = StripWith({1, 2, 4, 8});
  try {
    optimization::RejectShells(g, 8, "0,3");
    ADD_FAILURE() << "accepted";
  } catch (const esoplate::Error& e) {
    EXPECT_STREQ(e.what(), "'0,3' is not a valid floating point value");
  }
  EXPECT_EQ(AliveFlags(g), (std::vector<bool>{true, true, true, true}));
  // The ratio is stored before RR is parsed, so shell 1 has its 1/8 despite the error.
  EXPECT_DOUBLE_EQ(g.Shells[1].Ratio, 0.125);
  EXPECT_EQ(g.Shells[2].Ratio, 0);  // not reached
}

TEST(RejectShells, AllStressesZeroIsAnInvalidOperation) {
  model::Grid g = StripWith({0, 0, 0});
  try {
    // The largest stress is 0, which would make each ratio 0/0.
    optimization::RejectShells(g, optimization::FindStressRange(g), "x");  // refused before RR is read
    ADD_FAILURE() << "accepted";
  } catch (const esoplate::Error& e) {
    EXPECT_STREQ(e.what(), "Invalid floating point operation");
  }
}

TEST(RejectShells, ReferenceResultsGiveTheAliveCounts) {
  // Counts worked out independently from the stored result files.
  struct Case { const char* name; const char* rr; int alive; };
  const Case cases[] = {
      {"small", "0.1", 1},    {"mixed", "0.1", 5},     {"mixed", "0.5", 2},
      {"partial", "0.1", 527}, {"partial", "0.3", 121}, {"default", "0", 3200},
      {"default", "0.1", 2073}, {"default", "0.3", 231}, {"default", "0.5", 61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.rr);
    ScratchFolder dir;
    dir.CopyFixture(std::string("golden/") + c.name);
    model::Grid g = GridOf(GoldenFields(c.name));
    analysis::ReadStresses(g, dir.Path());
    EXPECT_EQ(optimization::RejectShells(g, optimization::FindStressRange(g), c.rr), c.alive);
  }
}
