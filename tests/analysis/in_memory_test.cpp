// The analysis in this process against the analysis program on the same
// plates: the same stresses, the same designs, the same failures.
#include "analysis/in_memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "analysis/result_reader.h"
#include "run/optimize.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// The shells' stresses of one analysis of the fields' plate, by either route.
model::Grid Analysed(analysis::Analyzer& analyzer, const commands::Fields& f, const std::vector<int>& soft = {}) {
  model::Grid g = GridOf(f);
  for (int e : soft) g.Shells[size_t(e)].Alive = false;
  analyzer.Analyze(g, f.Direction);
  return g;
}

}  // namespace

// The reference cases, analysed here and by the program: every shell's
// stresses agree to the six digits the program prints.
TEST(InMemoryAnalyzer, GivesTheProgramsStressesOnTheReferencePlates) {
  const std::pair<const char*, std::vector<int>> cases[] = {
      {"small", {}}, {"mixed", {6, 7}}, {"partial", {}}, {"default", {}}};
  for (const auto& [name, soft] : cases) {
    SCOPED_TRACE(name);
    ScratchFolder dir;
    analysis::ExternalAnalyzer program("", dir.Path().string());
    analysis::InMemoryAnalyzer memory;
    const model::Grid a = Analysed(program, GoldenFields(name), soft);
    const model::Grid b = Analysed(memory, GoldenFields(name), soft);
    double largest = 0;
    for (int e = 1; e <= a.ShellCount; ++e) largest = std::max(largest, a.Shells[size_t(e)].Mises);
    for (int e = 1; e <= a.ShellCount; ++e)
      for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 3; ++c)
          ASSERT_NEAR(a.Shells[size_t(e)].PointStress[p][c], b.Shells[size_t(e)].PointStress[p][c], 1e-5 * largest)
              << "shell " << e << " point " << p << " component " << c;
  }
}

// The files written for the last good analysis are the ones the program
// route leaves for the same design: the script to the byte, the results to
// the printed digit.
TEST(InMemoryAnalyzer, SavesTheScriptAndResultFilesTheProgramWould) {
  ScratchFolder dir;
  for (const char* sub : {"work", "program", "memory"}) fs::create_directories(sub);
  const commands::Fields f = GoldenFields("mixed");
  analysis::ExternalAnalyzer program("", (dir.Path() / "work").string());
  analysis::InMemoryAnalyzer memory;
  model::Grid g = GridOf(f);
  g.Shells[6].Alive = g.Shells[7].Alive = false;
  program.Analyze(g, f.Direction);
  memory.Analyze(g, f.Direction);
  g.Shells[1].Alive = false;  // moved on after the analysis: the files keep the analysed design
  program.SaveFiles((dir.Path() / "program").string());
  memory.SaveFiles((dir.Path() / "memory").string());
  EXPECT_EQ(ReadFile("memory/CO.TCL"), ReadFile("program/CO.TCL"));
  for (const char* name : {"ele0.out", "disp.out"}) {
    SCOPED_TRACE(name);
    std::istringstream ours(ReadFile(fs::path("memory") / name)), theirs(ReadFile(fs::path("program") / name));
    std::vector<double> a, b;
    for (double v; theirs >> v;) a.push_back(v);
    for (double v; ours >> v;) b.push_back(v);
    ASSERT_EQ(a.size(), b.size());
    double largest = 0;
    for (double v : a) largest = std::max(largest, std::abs(v));
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-5 * largest) << "value " << i;
  }
}

TEST(InMemoryAnalyzer, ALooseModelIsRefusedAsTheProgramRefusesIt) {
  commands::Fields f = GoldenFields("mixed");
  f.Supports = {"0", "0", "0", "0"};
  ScratchFolder dir;
  analysis::ExternalAnalyzer program("", dir.Path().string());
  analysis::InMemoryAnalyzer memory;
  const std::string theirs = ErrorOf([&] { Analysed(program, f); });
  const std::string ours = ErrorOf([&] { Analysed(memory, f); });
  EXPECT_EQ(theirs, "Analysis failed (exit code 1)");
  EXPECT_EQ(ours,
            "Analysis failed: the stiffness matrix is singular at node 18 dof 1 (ux): the model is a mechanism "
            "there (missing supports or a loose part)");
}

// The whole evolution of the default plate, through the program and in this
// process: the same shells alive in every cycle.
TEST(InMemoryAnalyzer, GivesTheSameDesignsAsTheProgram) {
  EnsureGuiApplication();
  ScratchFolder dir;
  auto run = [&](const std::string& program, const std::string& out) {
    run::OptimizeSettings s;
    s.Method = "eso";
    s.Program = program;
    s.TargetFraction = 0;
    s.MaxCycles = 30;
    s.Pictures = "none";
    s.Out = out;
    std::ostringstream o, progress;
    run::Optimize(s, o, progress);
    return o.str().substr(0, o.str().find(" Results in"));
  };
  const std::string opensees = analysis::OwnFolder() + "opensees";
  EXPECT_EQ(run(opensees, "program"), run("", "memory"));
  auto column = [](const std::string& csv, int col) {
    std::istringstream in(csv);
    std::string line, out;
    while (std::getline(in, line)) {
      std::istringstream cells(line);
      std::string cell;
      for (int c = 0; c <= col && std::getline(cells, cell, ','); ++c) {}
      out += cell + "\n";
    }
    return out;
  };
  const std::string a = ReadFile("program/history.csv"), b = ReadFile("memory/history.csv");
  EXPECT_EQ(column(a, 2), column(b, 2)) << "alive counts per cycle";
  EXPECT_EQ(column(a, 1), column(b, 1)) << "RR per cycle";
  EXPECT_EQ(column(ReadFile("program/shells.csv"), 1), column(ReadFile("memory/shells.csv"), 1));
  EXPECT_FALSE(fs::exists("memory/cycle-000.png"));
  EXPECT_TRUE(fs::exists("memory/ele31.out"));
  EXPECT_EQ(ReadFile("program/CO.TCL"), ReadFile("memory/CO.TCL"));
}

// A density between 0 and 1 is analysed on its level's penalised modulus:
// a plate at one density throughout is that much softer than solid, whole
// shells stay on the two sections, and two densities on one level analyse
// alike.
TEST(InMemoryAnalyzer, AnalysesGradedDensitiesOnTheirLevelsModulus) {
  model::Problem p = commands::ProblemOf(GoldenFields("small"));
  model::Grid g;
  model::BuildGrid(p, g);
  analysis::InMemoryAnalyzer analyzer;
  model::Design design(p);
  const double solid = analyzer.Analyze(p, design, g).Compliance;
  struct Case {
    double density;
    int level;
  };
  for (const Case& c : {Case{0.5, 32}, Case{0.25, 16}, Case{0.26, 17}, Case{0.004, 1}}) {
    SCOPED_TRACE(c.density);
    for (int e = 1; e <= p.ShellCount(); ++e) design.Set(e, c.density);
    const double modulus = model::LevelModulus(c.level, p.StiffModulus, p.SoftModulus);
    EXPECT_NEAR(analyzer.Analyze(p, design, g).Compliance, solid * p.StiffModulus / modulus, 1e-6 * solid * p.StiffModulus / modulus);
  }
  for (int e = 1; e <= p.ShellCount(); ++e) design.Set(e, 1);
  EXPECT_NEAR(analyzer.Analyze(p, design, g).Compliance, solid, 1e-9 * solid);
}
