#include "run/optimize.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "analysis/launch.h"
#include "model/convert.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

std::vector<std::vector<std::string>> ReadCsv(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream l(line);
    std::string cell;
    while (std::getline(l, cell, ',')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// An analysis program that runs ours (for the displacements), puts the
// stored element results of `results` in place of its own, and does `extra`
// on its n-th start (n counted in a file).
class FakeAnalysis {
public:
  FakeAnalysis(const fs::path& dir, const std::string& extra,
               const fs::path& results = Fixtures() / "golden/default") {
    fs::path program = dir / "fake-opensees";
    WriteFile(program, "#!/bin/sh\n"
                       "n=$(cat " + (dir / "count").string() + " 2>/dev/null || echo 0)\n"
                       "n=$((n + 1)); echo $n > " + (dir / "count").string() + "\n" +
                           extra + analysis::AnalysisProgramPath("") + " \"$1\" > /dev/null || exit 1\n" +
                           "cp " + results.string() + "/ele*.out .\n");
    fs::permissions(program, fs::perms::owner_all);
    Program = program.string();
  }
  std::string Program;  ///< for OptimizeSettings::Program
};

}  // namespace

TEST(Optimize, AFailedAnalysisStopsTheRunAndKeepsTheLastGoodCycle) {
  EnsureGuiApplication();
  ScratchFolder dir;
  FakeAnalysis fake(dir.Path(), "if [ $n -ge 3 ]; then echo broken > ele0.out; exit 4; fi\n");
  run::OptimizeSettings s;
  s.Method = "eso";
  s.Program = fake.Program;
  s.RR0 = 0.1;
  s.TargetFraction = 0;
  s.Out = "out";
  std::ostringstream out, progress;
  try {
    run::Optimize(s, out, progress);
    ADD_FAILURE() << "the failed analysis went unnoticed";
  } catch (const esoplate::Error& e) {
    EXPECT_EQ(std::string(e.what()), "Cycle 2 failed: Analysis failed (exit code 4). The results of cycle 1 are in " +
                                         (dir.Path() / "out").string());
  }
  // Cycles 0 and 1 were good; cycle 2's analysis failed.
  auto history = ReadCsv("out/history.csv");
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0], (std::vector<std::string>{"cycle", "rr", "alive", "fraction", "max_stress", "seconds",
                                                   "compliance", "corner_contacts", "islands", "island_shells"}));
  EXPECT_EQ(history[2][0], "1");
  EXPECT_EQ(history[2][1], "0.1");
  // With the stored results 2073 shells reach 0.1 of the largest; the four
  // support shells carry less but are kept (the two load shells reach it).
  const int alive = std::stoi(history[2][2]);
  EXPECT_EQ(alive, 2077);
  auto shells = ReadCsv("out/shells.csv");
  for (int label : {1, 2, 39, 40, 3199, 3200}) EXPECT_EQ(shells[size_t(label)][1], "1") << label;
  EXPECT_EQ(ReadFile("out/ele0.out"), ReadFile(Fixtures() / "golden/default/ele0.out"));
  // The published script is the one cycle 1 analysed: its soft shells match the count.
  std::string script = ReadFile("out/CO.TCL");
  size_t soft = 0;
  for (size_t pos = 0; (pos = script.find(" 702\r\n", pos)) != std::string::npos; ++pos) ++soft;
  EXPECT_EQ(soft, 3200u - alive);
  EXPECT_FALSE(fs::exists("out/cycle-002.png"));
  for (const char* f : {"cycle-000.png", "cycle-001.png", "final.png", "history.png"})
    EXPECT_FALSE(QImage(QString::fromStdString("out/" + std::string(f))).isNull()) << f;
  for (const auto& entry : fs::directory_iterator("out"))
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
  EXPECT_EQ(ReadCsv("out/shells.csv").size(), 3201u);
}

TEST(Optimize, AnInterruptStopsAfterTheRunningCycleIsWritten) {
  EnsureGuiApplication();
  ScratchFolder dir;
  // The second analysis interrupts us, as Ctrl+C would, and still finishes.
  FakeAnalysis fake(dir.Path(), "if [ $n -eq 2 ]; then kill -INT $PPID; sleep 0.2; fi\n");
  run::OptimizeSettings s;
  s.Method = "eso";
  s.Program = fake.Program;
  s.TargetFraction = 0;
  s.Out = "out";
  std::ostringstream out, progress;
  run::Optimize(s, out, progress);
  EXPECT_NE(out.str().find("Stopped after cycle 1: stopped by an interrupt."), std::string::npos)
      << out.str();
  EXPECT_EQ(ReadCsv("out/history.csv").size(), 3u);
  EXPECT_TRUE(fs::exists("out/cycle-001.png"));
  EXPECT_NE(progress.str().find("cycle   1  RR   0.01"), std::string::npos) << progress.str();
}

// The same stresses every cycle: RR 0.1 rejects at cycle 1; on cycle 1's
// results 0.1 rejects nothing further, so RR rises to 0.11 at once, without
// analysing the unchanged design again. Every analysis is a history row.
TEST(Optimize, NoAnalysisOfAnUnchangedDesign) {
  EnsureGuiApplication();
  ScratchFolder dir;
  FakeAnalysis fake(dir.Path(), "");
  run::OptimizeSettings s;
  s.Method = "eso";
  s.Program = fake.Program;
  s.RR0 = 0.1;
  s.ER = 0.01;
  s.TargetFraction = 0;
  s.MaxCycles = 4;
  s.Out = "out";
  std::ostringstream out, progress;
  run::Optimize(s, out, progress);
  auto history = ReadCsv("out/history.csv");
  ASSERT_EQ(history.size(), 6u);
  EXPECT_EQ(std::stoi(ReadFile(dir.Path() / "count")), 5);
  std::vector<std::string> rr;
  for (size_t i = 2; i < history.size(); ++i) {
    rr.push_back(history[i][1]);
    EXPECT_LT(std::stoi(history[i][2]), std::stoi(history[i - 1][2])) << "cycle " << history[i][0];
  }
  EXPECT_EQ(rr, (std::vector<std::string>{"0.1", "0.11", "0.12", "0.13"}));
  EXPECT_EQ(history[2][2], "2077");  // 2073 and the four support shells, which are kept
  EXPECT_NE(out.str().find("reached the cycle limit of 4"), std::string::npos) << out.str();
}

TEST(Optimize, StopsAtEachOfItsLimits) {
  EnsureGuiApplication();
  struct Case {
    const char* what;
    std::function<void(run::OptimizeSettings&)> set;
    const char* closing;
    size_t rows;  // history rows with the header
  };
  const Case cases[] = {
      // The fake gives the same stresses every cycle: 0.1 rejects, nothing
      // more goes at 0.1 on the same results, and 1.1 would be next.
      {"RR above 1", [](auto& s) { s.RR0 = 0.1; s.ER = 1; },
       "Stopped after cycle 1: RR would exceed 1.", 3},
      {"target fraction", [](auto& s) { s.RR0 = 0.3; s.TargetFraction = 0.5; },
       "Stopped after cycle 1: reached the target of 50 % alive.", 3},
      {"cycle limit", [](auto& s) { s.MaxCycles = 0; }, "Stopped after cycle 0: reached the cycle limit of 0.", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    FakeAnalysis fake(dir.Path(), "");
    run::OptimizeSettings s;
    s.Method = "eso";
    s.Program = fake.Program;
    s.TargetFraction = 0;
    s.Out = "out";
    c.set(s);
    std::ostringstream out, progress;
    run::Optimize(s, out, progress);
    EXPECT_EQ(out.str().rfind(c.closing, 0), 0u) << out.str();
    EXPECT_EQ(ReadCsv("out/history.csv").size(), c.rows);
  }
}

// The cycle that passes the target rejects down to it and no further.
TEST(Optimize, TheLastCycleEndsExactlyAtTheTarget) {
  EnsureGuiApplication();
  ScratchFolder dir;
  FakeAnalysis fake(dir.Path(), "");
  run::OptimizeSettings s;
  s.Method = "eso";
  s.Program = fake.Program;
  s.RR0 = 0.1;
  s.TargetFraction = 0;
  s.TargetShells = 2100;  // RR 0.1 alone would leave 2077
  s.Out = "out";
  std::ostringstream out, progress;
  run::Optimize(s, out, progress);
  EXPECT_EQ(out.str().rfind("Stopped after cycle 1: reached the target of 2100 alive shells. 2100 of 3200", 0), 0u)
      << out.str();
  auto shells = ReadCsv("out/shells.csv");
  int alive = 0;
  double lowestKept = 1, highestGone = 0;
  for (size_t i = 1; i < shells.size(); ++i) {
    const bool on = shells[i][1] == "1";
    alive += on;
    const double ratio = std::stod(shells[i][3]);
    if (on && i > 40 && i < 3199) lowestKept = std::min(lowestKept, ratio);  // besides the kept shells
    if (!on) highestGone = std::max(highestGone, ratio);
  }
  EXPECT_EQ(alive, 2100);
  EXPECT_LE(highestGone, lowestKept);
}

namespace {

// Element results of the default plate with every shell at a Mises stress
// of 100, but 1 across row `row` (0 .. 79): the classic rule cuts it.
void WriteCutResults(const fs::path& folder, int row) {
  fs::create_directories(folder);
  for (int k = 0; k < 32; ++k) {
    std::string line = "1";
    for (int h = 1; h <= 100; ++h) {
      const int e = 100 * k + h, r = (e - 1) / 40;
      for (int p = 0; p < 4; ++p) line += r == row ? " 1 0 0 0 0 0 0 0" : " 100 0 0 0 0 0 0 0";
    }
    WriteFile(folder / ("ele" + std::to_string(k) + ".out"), line + "\n");
  }
}

}  // namespace

// A cycle whose design would cut the loads off the supports is refused
// before its analysis; the results of the cycle before stay published.
TEST(Optimize, RefusesACycleThatCutsTheLoadPath) {
  EnsureGuiApplication();
  ScratchFolder dir;
  WriteCutResults(dir.Path() / "cut", 40);
  FakeAnalysis fake(dir.Path(), "", dir.Path() / "cut");
  run::OptimizeSettings s;
  s.Method = "eso";
  s.Program = fake.Program;
  s.RR0 = 0.1;
  s.Out = "out";
  std::ostringstream out, progress;
  EXPECT_EQ(ErrorOf([&] { run::Optimize(s, out, progress); }),
            "Cycle 1 would cut the load path between load points 3199 and 3200 and the supports; the last good "
            "design, cycle 0, is in " + (dir.Path() / "out").string());
  EXPECT_EQ(std::stoi(ReadFile(dir.Path() / "count")), 1);
  EXPECT_EQ(ReadCsv("out/history.csv").size(), 2u);
  EXPECT_TRUE(fs::exists("out/history.png"));
  EXPECT_EQ(ReadFile("out/ele0.out"), ReadFile(dir.Path() / "cut/ele0.out"));
}

TEST(Optimize, MethodsAndTheirSettingsAreCheckedBeforeAnythingRuns) {
  const std::pair<std::function<void(run::OptimizeSettings&)>, const char*> cases[] = {
      {[](auto& s) { s.Method = "simp"; }, "Unknown method 'simp'; use eso or beso"},
      {[](auto& s) { s.Method = "beso"; s.TargetFraction = 0; }, "--method beso needs a target: --target-fraction or --target-shells"},
      {[](auto& s) { s.Method = "beso"; s.FilterRadius = -1; }, "The filter radius must be 0 or more"},
      {[](auto& s) { s.Method = "eso"; s.ER = 0; }, "The evolution rate --er must be above 0"},
      {[](auto& s) { s.Method = "eso"; s.ER = -0.01; }, "The evolution rate --er must be above 0"},
      {[](auto& s) { s.MaxCycles = -1; }, "--max-cycles must be 0 or more"},
  };
  for (const auto& [set, message] : cases) {
    ScratchFolder dir;
    FakeAnalysis fake(dir.Path(), "");
    run::OptimizeSettings s;
    s.Program = fake.Program;
    s.Out = "out";
    set(s);
    std::ostringstream out, progress;
    EXPECT_EQ(ErrorOf([&] { run::Optimize(s, out, progress); }), message);
    EXPECT_FALSE(fs::exists(dir.Path() / "count")) << message << ": an analysis ran";
  }
}

TEST(Optimize, ResultFilesOfAnEarlierLargerPlateAreRemoved) {
  EnsureGuiApplication();
  ScratchFolder dir;
  FakeAnalysis fake(dir.Path(), "");
  fs::create_directory("out");
  for (const char* old : {"ele32.out", "ele33.out"}) WriteFile(fs::path("out") / old, "old\n");
  run::OptimizeSettings s;
  s.Program = fake.Program;
  s.MaxCycles = 0;
  s.Out = "out";
  std::ostringstream out, progress;
  run::Optimize(s, out, progress);
  EXPECT_TRUE(fs::exists("out/ele31.out"));
  EXPECT_FALSE(fs::exists("out/ele32.out"));
  EXPECT_FALSE(fs::exists("out/ele33.out"));
}
