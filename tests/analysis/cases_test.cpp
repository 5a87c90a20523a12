// Several load cases through the analyzers: one factorization, each case's
// own results, their weighted sums; the program route's script per case;
// the reactions that balance each case's loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "analysis/in_memory.h"
#include "analysis/plate_problem.h"
#include "analysis/results_stamp.h"
#include "model/problem_file.h"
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
      if (c == 0) {
        EXPECT_EQ(g.Shells[size_t(e)].Mises, r.Cases[0].Mises[size_t(e)]) << e;
      }
    }
  }
  EXPECT_GT(r.Cases[1].Compliance, 0);
}

// The program route runs one script per case: each case's compliance,
// energies and stresses are those of the analysis in this process, on a
// plate held by a pin and a roller that holds z only.
TEST(LoadCases, TheProgramRouteGivesEachCaseWhatThisProcessGives) {
  ScratchFolder dir;
  model::Problem both = TwoCases(1, 0.5);
  both.Supports = {{{1, 2, 8, 9}, model::Hold::Clamped}, {{7}, model::Hold::Z}};
  model::Grid g, h;
  model::BuildGrid(both, g);
  model::BuildGrid(both, h);
  model::Design design(both);
  design.Set(9, 0);
  design.Set(16, 0);
  fs::create_directory("work");
  analysis::ExternalAnalyzer program("", (dir.Path() / "work").string());
  analysis::InMemoryAnalyzer memory;
  const analysis::Response p = program.Analyze(both, design, g);
  const analysis::Response& m = memory.Analyze(both, design, h);
  ASSERT_EQ(p.Cases.size(), 2u);
  EXPECT_NEAR(p.Compliance, m.Compliance, 1e-9 * m.Compliance);
  for (size_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(p.Cases[c].Name, both.Cases[c].Name);
    EXPECT_NEAR(p.Cases[c].Compliance, m.Cases[c].Compliance, 1e-9 * m.Cases[c].Compliance);
    ASSERT_EQ(p.Cases[c].Mises.size(), m.Cases[c].Mises.size());
    double largest = 0;
    for (double v : m.Cases[c].Mises) largest = std::max(largest, v);
    for (int e = 1; e <= g.ShellCount; ++e) {
      // The element recorder's six digits.
      EXPECT_NEAR(p.Cases[c].Mises[size_t(e)], m.Cases[c].Mises[size_t(e)], 1e-5 * largest) << e;
      EXPECT_NEAR(p.Cases[c].Energies[size_t(e)], m.Cases[c].Energies[size_t(e)], 1e-9 * m.Cases[c].Compliance) << e;
    }
  }
  // Each script holds its own case's loads only.
  const std::string second = ReadFile("work/good/case2/CO.TCL");
  EXPECT_NE(second.find("\r\nload 32 0.000E+000 0.000E+000 -5.000E+004 "), std::string::npos);
  EXPECT_EQ(second.find("\r\nload 35 "), std::string::npos);
  EXPECT_NE(ReadFile("work/good/CO.TCL").find("\r\nload 35 1.000E+005 "), std::string::npos);
  EXPECT_EQ(ReadFile("work/good/CO.TCL").find("\r\nload 32 "), std::string::npos);
  // Published as the analysis in this process publishes them.
  fs::create_directory("program");
  fs::create_directory("memory");
  program.SaveFiles((dir.Path() / "program").string());
  memory.SaveFiles((dir.Path() / "memory").string());
  for (const char* file : {"CO.TCL", "case2/CO.TCL", ".esoplate-results.json"})
    EXPECT_EQ(ReadFile(fs::path("program") / file), ReadFile(fs::path("memory") / file)) << file;
  EXPECT_TRUE(fs::exists("program/case2/ele0.out"));
  EXPECT_NO_THROW(analysis::CheckResultsOfScript("program"));
}

// The stamp covers every case: a case folder whose script changed, or is
// gone, is refused; a set of fewer cases takes the folders of the others
// with it and leaves the user's files.
TEST(LoadCases, TheStampCoversEveryCasesFolder) {
  ScratchFolder dir;
  model::Problem three = TwoCases(1, 1);
  three.Cases.push_back({"pull", 1, {{35, 5e4, 0}}});
  model::Grid g;
  model::BuildGrid(three, g);
  analysis::InMemoryAnalyzer analyzer;
  analyzer.Analyze(three, model::Design(three), g);
  analyzer.SaveFiles(dir.Path().string());
  EXPECT_NO_THROW(analysis::CheckResultsOfScript("."));
  const std::string script = ReadFile("case3/CO.TCL");
  WriteFile("case3/CO.TCL", script + "puts changed\r\n");
  EXPECT_NE(ErrorOf([] { analysis::CheckResultsOfScript("."); }).find("the results of load case 3 in case3"),
            std::string::npos);
  fs::remove("case3/CO.TCL");
  EXPECT_NE(ErrorOf([] { analysis::CheckResultsOfScript("."); }).find("load case 3"), std::string::npos);
  WriteFile("case3/CO.TCL", script);
  EXPECT_NO_THROW(analysis::CheckResultsOfScript("."));

  WriteFile("case2/notes.txt", "mine");
  const model::Problem one = TwoCases(1, 1);
  model::Problem first = one;
  first.Cases.resize(1);
  analysis::InMemoryAnalyzer single;
  model::Grid h;
  model::BuildGrid(first, h);
  single.Analyze(first, model::Design(first), h);
  single.SaveFiles(dir.Path().string());
  EXPECT_FALSE(fs::exists("case3"));
  EXPECT_FALSE(fs::exists("case2/CO.TCL"));
  EXPECT_FALSE(fs::exists("case2/ele0.out"));
  EXPECT_EQ(ReadFile("case2/notes.txt"), "mine");
  EXPECT_EQ(ReadFile(".esoplate-results.json").find("cases"), std::string::npos);
  EXPECT_NO_THROW(analysis::CheckResultsOfScript("."));

  // A case folder that is a link is never written through.
  fs::remove_all("case2");
  fs::create_directory("elsewhere");
  fs::create_directory_symlink(dir.Path() / "elsewhere", "case2");
  EXPECT_NE(ErrorOf([&] { analyzer.SaveFiles(dir.Path().string()); }).find("case2\" is a link"), std::string::npos);
  EXPECT_TRUE(fs::is_empty("elsewhere"));
}

// Whatever the supports hold, the reactions of every case balance its
// loads: forces along x and z and the moment about y, on the full design
// and with soft holes in it (every fourth shell of every fourth row), for
// every example problem.
TEST(LoadCases, ReactionsBalanceTheLoadsOfEveryExample) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::directory_iterator(Fixtures() / ".." / ".." / "examples" / "problems"))
    if (e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 5u);
  for (const fs::path& file : files) {
    const model::Problem p = model::ReadProblemFile(file.string());
    model::Grid grid;
    model::BuildGrid(p, grid);
    for (bool soft : {false, true}) {
      SCOPED_TRACE(file.filename().string() + (soft ? " with soft shells" : ""));
      model::Design design(p);
      if (soft)
        for (int e = 1; e <= grid.ShellCount; ++e)
          if ((e - 1) % grid.Nx % 4 == 1 && (e - 1) / grid.Nx % 4 == 1) design.Set(e, 0);
      analysis::InMemoryAnalyzer analyzer;
      analyzer.Analyze(p, design, grid);
      const auto loads = model::NodalLoads(p);
      for (size_t c = 0; c < p.Cases.size(); ++c) {
        SCOPED_TRACE(p.Cases[c].Name);
        const std::vector<double> r = analyzer.Reactions(int(c));
        ASSERT_EQ(r.size(), 6 * (size_t(grid.NodeCount) + 1));
        // Sums of loads and reactions, and their moments about the y axis
        // through the origin: r x F has y component z Fx - x Fz.
        double fx = 0, fz = 0, my = 0, scale = 0, size = 0;
        for (int k = 1; k <= grid.NodeCount; ++k)
          size = std::max({size, std::abs(grid.Nodes[size_t(k)].X), std::abs(grid.Nodes[size_t(k)].Z)});
        for (const model::NodalForce& f : loads[c]) {
          const model::TNode& n = grid.Nodes[size_t(f.Node)];
          fx += f.Fx;
          fz += f.Fz;
          my += n.Z * f.Fx - n.X * f.Fz;
          scale += std::abs(f.Fx) + std::abs(f.Fz);
        }
        ASSERT_GT(scale, 0);
        for (int k = 1; k <= grid.NodeCount; ++k) {
          const model::TNode& n = grid.Nodes[size_t(k)];
          const double* rk = &r[6 * size_t(k)];
          fx += rk[0];
          fz += rk[2];
          my += n.Z * rk[0] - n.X * rk[2] + rk[4];
        }
        EXPECT_NEAR(fx, 0, 1e-9 * scale);
        EXPECT_NEAR(fz, 0, 1e-9 * scale);
        EXPECT_NEAR(my, 0, 1e-9 * scale * size);
      }
    }
  }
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
