// Several load cases through the analyzers: one factorization, each case's
// own results, their weighted sums; the program route refuses them.
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/in_memory.h"
#include "analysis/plate_problem.h"
#include "model/design.h"
#include "model/problem.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// 6 x 4 shells on two bottom corners; case "push" along X at the top
// right, case "press" down at the top middle.
model::Problem TwoCases(double pushWeight, double pressWeight) {
  model::Problem p = model::ProblemOf(6, 4, {"1", "6", "0", "0"}, {"24", "0", "0", "0"}, 0);
  p.Cases[0].Name = "push";
  p.Cases[0].Weight = pushWeight;
  p.Cases.push_back({"press", pressWeight, {{32, 0, -5e4}, {31, 0, -5e4}}});
  return p;
}

}  // namespace

TEST(LoadCases, TheWeightedSumsOfEachCasesOwnAnalysis) {
  const model::Problem both = TwoCases(2, 0.5);
  model::Grid g;
  model::BuildGrid(both, g);
  model::Design design(both);
  design.Set(9, 0);
  design.Set(10, 0);
  analysis::InMemoryAnalyzer analyzer;
  const analysis::Response r = analyzer.Analyze(both, design, g);
  EXPECT_EQ(analyzer.Factorizations(), 1);
  ASSERT_EQ(r.Cases.size(), 2u);
  EXPECT_EQ(r.Cases[1].Name, "press");
  EXPECT_EQ(r.Compliance, 2 * r.Cases[0].Compliance + 0.5 * r.Cases[1].Compliance);
  for (int e = 1; e <= g.ShellCount; ++e)
    EXPECT_EQ(r.Energies[size_t(e)], 2 * r.Cases[0].Energies[size_t(e)] + 0.5 * r.Cases[1].Energies[size_t(e)]);
  EXPECT_EQ(r.Displacements, r.Cases[0].Displacements);

  // Each case alone, in a plate of its own: the same results to round-off;
  // the grid holds the first case's stresses.
  for (size_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    model::Problem alone = both;
    alone.Cases = {both.Cases[c]};
    model::Grid h;
    model::BuildGrid(alone, h);
    analysis::InMemoryAnalyzer single;
    const analysis::Response& s = single.Analyze(alone, design, h);
    EXPECT_NEAR(r.Cases[c].Compliance, s.Compliance / both.Cases[c].Weight, 1e-9 * std::abs(r.Cases[c].Compliance));
    ASSERT_EQ(r.Cases[c].Mises.size(), size_t(g.ShellCount) + 1);
    double largest = 0;
    for (int e = 1; e <= h.ShellCount; ++e) largest = std::max(largest, h.Shells[size_t(e)].Mises);
    for (int e = 1; e <= h.ShellCount; ++e) {
      EXPECT_NEAR(r.Cases[c].Mises[size_t(e)], h.Shells[size_t(e)].Mises, 1e-9 * largest) << e;
      if (c == 0) EXPECT_EQ(g.Shells[size_t(e)].Mises, r.Cases[0].Mises[size_t(e)]) << e;
    }
  }
  EXPECT_GT(r.Cases[1].Compliance, 0);
}

TEST(LoadCases, TheProgramRouteRefusesSeveralBeforeItRuns) {
  ScratchFolder dir;
  const model::Problem both = TwoCases(1, 1);
  model::Grid g;
  model::BuildGrid(both, g);
  analysis::ExternalAnalyzer program("", dir.Path().string());
  EXPECT_EQ(ErrorOf([&] { program.Analyze(both, model::Design(both), g); }),
            "The analysis program takes one load case per script; this problem has 2. Analyse it in this process "
            "instead");
  EXPECT_FALSE(fs::exists(dir.Path() / "CO.TCL"));
}

// The analyzer keeps nothing of the caller's grid: the files of the last
// good analysis come out whole after that grid is gone.
TEST(LoadCases, SavedFilesNeedNotTheCallersGrid) {
  ScratchFolder dir;
  const model::Problem both = TwoCases(1, 3);
  model::Design design(both);
  design.Set(20, 0);
  analysis::InMemoryAnalyzer analyzer;
  analysis::LineList expected;
  {
    auto g = std::make_unique<model::Grid>();
    model::BuildGrid(both, *g);
    analyzer.Analyze(both, design, *g);
    analysis::ScriptOptions options;
    options.RecordDisplacements = true;
    analysis::BuildModelScript(both, design, *g, expected, options);
    std::fill(g->Shells.begin(), g->Shells.end(), model::TShell{});  // whatever the caller does to it
  }
  analyzer.SaveFiles(dir.Path().string());
  EXPECT_EQ(ReadFile("CO.TCL"), expected.Text());
  EXPECT_NE(expected.Text().find("element ShellMITC4 20 23 24 31 30 702\r\n"), std::string::npos);
  EXPECT_TRUE(fs::exists("ele0.out"));
}
