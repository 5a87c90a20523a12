#include "run/optimize.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <unistd.h>
#include <sstream>

#include "analysis/results_stamp.h"
#include "analysis/in_memory.h"
#include "analysis/launch.h"
#include "analysis/result_reader.h"
#include "base/lock.h"
#include "display/export.h"
#include "model/convert.h"
#include "run/run_folder.h"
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
  /// The classic rule through this program, results in "out".
  run::OptimizeSettings EsoSettings() const {
    run::OptimizeSettings s;
    s.Method = "eso";
    s.Program = Program;
    s.Out = "out";
    return s;
  }
  std::string Program;  ///< for OptimizeSettings::Program
};

}  // namespace

TEST(Optimize, AFailedAnalysisStopsTheRunAndKeepsTheLastGoodCycle) {
  EnsureGuiApplication();
  ScratchFolder dir;
  FakeAnalysis fake(dir.Path(), "if [ $n -ge 3 ]; then echo broken > ele0.out; exit 4; fi\n");
  run::OptimizeSettings s = fake.EsoSettings();
  s.Options["rr"] = 0.1;
  s.TargetFraction = 0;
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
  // The second analysis interrupts us, as Ctrl+C would, and still finishes:
  // the signal is handled before the wait for the analysis returns.
  FakeAnalysis fake(dir.Path(), "if [ $n -eq 2 ]; then kill -INT $PPID; fi\n");
  run::OptimizeSettings s = fake.EsoSettings();
  s.TargetFraction = 0;
  std::ostringstream out, progress;
  run::StopToken stop;
  {
    run::InterruptGuard interrupts(stop);
    EXPECT_EQ(run::Optimize(s, out, progress, {.Stop = &stop}), SIGINT);
  }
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
  run::OptimizeSettings s = fake.EsoSettings();
  s.Options["rr"] = 0.1;
  s.Options["er"] = 0.01;
  s.TargetFraction = 0;
  s.MaxCycles = 4;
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

TEST(Optimize, ASecondRunInTheSameFolderStopsAtOnceAndTouchesNothing) {
  EnsureGuiApplication();
  ScratchFolder dir;
  FakeAnalysis fake(dir.Path(), "");
  fs::create_directories("out/.work");
  WriteFile("out/.work/ele0.out", "the other run's results");
  WriteFile("out/cycle-005.png", "the other run's picture");
  esoplate::FolderLock other((dir.Path() / "out").string());  // the other run
  run::OptimizeSettings s = fake.EsoSettings();
  std::ostringstream out, progress;
  EXPECT_EQ(ErrorOf([&] { run::Optimize(s, out, progress); }),
            "The folder \"" + (dir.Path() / "out").string() + "\" is in use by another run (process " +
                std::to_string(getpid()) + "); wait until it ends or use another folder");
  EXPECT_FALSE(fs::exists("count")) << "no analysis ran";
  EXPECT_EQ(ReadFile("out/.work/ele0.out"), "the other run's results");
  EXPECT_EQ(ReadFile("out/cycle-005.png"), "the other run's picture");
  EXPECT_FALSE(fs::exists("out/history.csv"));
}

TEST(Optimize, NothingOfAnEarlierRunPassesForThisRunsOwn) {
  EnsureGuiApplication();
  ScratchFolder dir;
  // Cycle 1's analysis lists the results folder as it is then.
  FakeAnalysis fake(dir.Path(), "if [ $n -eq 2 ]; then ls .. > " + (dir.Path() / "during-cycle-1").string() + "; fi\n");
  fs::create_directories("out/cycle-050.png");  // a folder: not ours to remove
  for (const char* name : {"cycle-007.png", "cycle-123.png", "cycle-1234.vtu", "cycle-01.png", "my-cycle-007.png",
                           "CO.TCL", "ele0.out", "ele40.out"})
    WriteFile(fs::path("out") / name, "old");
  run::OptimizeSettings s = fake.EsoSettings();
  s.MaxCycles = 1;
  s.TargetFraction = 0;
  std::ostringstream out, progress;
  run::Optimize(s, out, progress);
  std::istringstream listing(ReadFile("during-cycle-1"));
  std::set<std::string> during;
  for (std::string name; std::getline(listing, name);) during.insert(name);
  // Cycle 0's pictures, series and history.csv (which follows them) are
  // written beside the loop and may still be on their way; what the loop
  // writes itself is there.
  for (const char* name : {"cycle-01.png", "cycle-050.png", "my-cycle-007.png", "history.png", "study.json"})
    EXPECT_TRUE(during.count(name)) << name;
  for (const std::string& name : during) {
    EXPECT_TRUE(!run::IsCycleFileName(name) || name.starts_with("cycle-000.") || name == "cycle-050.png") << name;
    EXPECT_TRUE(name != "CO.TCL" && !name.starts_with("ele")) << name << ": an earlier run's result file";
  }
  std::set<std::string> after;
  for (const auto& entry : fs::directory_iterator("out")) after.insert(entry.path().filename().string());
  EXPECT_TRUE(after.count("cycle-001.png") && after.count("ele31.out"));
  EXPECT_FALSE(after.count("cycle-007.png") || after.count("cycle-123.png") || after.count("cycle-1234.vtu") ||
               after.count("ele40.out"));
  EXPECT_NE(ReadFile("out/CO.TCL"), "old");
}

TEST(RunFolder, CycleFileNames) {
  const std::pair<const char*, bool> cases[] = {
      {"cycle-000.png", true}, {"cycle-1234.vtu", true}, {"cycle-01.png", false}, {"cycle-abc.png", false},
      {"cycle-000.", false},   {"cycle-000png", false},  {"Cycle-000.png", false}, {"xcycle-000.png", false},
  };
  for (const auto& [name, matches] : cases) EXPECT_EQ(run::IsCycleFileName(name), matches) << name;
}

TEST(Optimize, TheFirstFailureIsReportedAndHistoryPngIsCurrentAfterEveryCycle) {
  EnsureGuiApplication();
  ScratchFolder dir;
  fs::create_directories("out");
  QImage stale(10, 10, QImage::Format_RGB32);
  stale.fill(Qt::red);
  ASSERT_TRUE(stale.save("out/history.png"));  // an earlier run's plot
  // Cycle 2's analysis keeps a copy of the plot as it is then, fails, and
  // leaves CO.TCL unwritable (a folder in its place, as a full disk would):
  // the analysis failure is what the message must say first. The plot is
  // drawn after every cycle.
  FakeAnalysis fake(dir.Path(), "if [ $n -eq 3 ]; then cp ../history.png " +
                                    (dir.Path() / "plot-at-cycle-2.png").string() + "; mkdir ../CO.TCL; exit 5; fi\n");
  run::OptimizeSettings s = fake.EsoSettings();
  s.Options["rr"] = 0.1;
  s.TargetFraction = 0;
  std::ostringstream out, progress;
  EXPECT_EQ(ErrorOf([&] { run::Optimize(s, out, progress, {.Plots = &run::EveryCyclePlots()}); }),
            "Cycle 2 failed: Analysis failed (exit code 5). Writing the results of cycle 1 to " +
                (dir.Path() / "out").string() + " failed too: \"" + (dir.Path() / "out/CO.TCL").string() +
                "\" is a folder, not a file");
  // The plot was that of cycles 0 and 1, not the earlier run's.
  const QImage plot("plot-at-cycle-2.png");
  EXPECT_EQ(plot.size(), run::PlotHistory({}).size());
  std::vector<run::HistoryRow> rows(2);
  for (int i = 0; i < 2; ++i) {
    auto csv = ReadCsv("out/history.csv")[size_t(i + 1)];
    rows[size_t(i)].Cycle = std::stoi(csv[0]);
    rows[size_t(i)].Fraction = std::stod(csv[3]);
    rows[size_t(i)].MaxStress = std::stod(csv[4]);
    rows[size_t(i)].Compliance = std::stod(csv[6]);
  }
  EXPECT_EQ(plot.convertToFormat(QImage::Format_RGB32),
            run::PlotHistory(rows).convertToFormat(QImage::Format_RGB32));
}

TEST(Optimize, ResultsThatOverflowStopTheRunWithTheFileAndLine) {
  EnsureGuiApplication();
  struct Case {
    const char* stress1;  // S11 at every point of shell 1 of a 2 x 1 plate
    const char* stress2;  // and of shell 2
    std::string message;
  } cases[] = {
      {"1e200", "1e200", "The stresses of shell 1 in result file \"@/.work/ele0.out\", line 1 are too large: "
                         "their von Mises stress is not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stress1);
    ScratchFolder dir;
    fs::create_directory("results");
    std::string line = "1";
    for (int i = 0; i < 8; ++i) line += std::string(" ") + (i < 4 ? c.stress1 : c.stress2) + " 0 0 0 0 0 0 0";
    WriteFile("results/ele0.out", line + "\n");
    FakeAnalysis fake(dir.Path(), "", dir.Path() / "results");
    run::OptimizeSettings s = fake.EsoSettings();
    s.Fields.Nx = "2";
    s.Fields.Ny = "1";
    s.Fields.Supports = {"1", "0", "0", "0"};
    s.Fields.Loads = {"2", "0", "0", "0"};
    s.Options["rr"] = 0.5;
    s.Keep = false;
    s.TargetFraction = 0;
    std::ostringstream out, progress;
    std::string expected = c.message;
    expected.replace(expected.find('@'), 1, (dir.Path() / "out").string());
    EXPECT_EQ(ErrorOf([&] { run::Optimize(s, out, progress); }), expected);
    // Nothing of the failed cycle is published.
    const size_t rows = fs::exists("out/history.csv") ? ReadCsv("out/history.csv").size() : 0;
    EXPECT_EQ(rows, c.stress1 == c.stress2 ? 0u : 2u);  // none, or the header and cycle 0
  }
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
      {"RR above 1", [](auto& s) { s.Options["rr"] = 0.1; s.Options["er"] = 1; },
       "Stopped after cycle 1: RR would exceed 1.", 3},
      {"target fraction", [](auto& s) { s.Options["rr"] = 0.3; s.TargetFraction = 0.5; },
       "Stopped after cycle 1: reached the target of 50 % alive.", 3},
      {"cycle limit", [](auto& s) { s.MaxCycles = 0; }, "Stopped after cycle 0: reached the cycle limit of 0.", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    FakeAnalysis fake(dir.Path(), "");
    run::OptimizeSettings s = fake.EsoSettings();
    s.TargetFraction = 0;
    c.set(s);
    std::ostringstream out, progress;
    run::Optimize(s, out, progress);
    EXPECT_EQ(out.str().rfind(c.closing, 0), 0u) << out.str();
    EXPECT_EQ(ReadCsv("out/history.csv").size(), c.rows);
  }
}

// The cycle that passes the target rejects down to it and no further. Both
// targets hold and the first reached ends the run: where the fraction
// comes before the shells asked for, the run says so and how to aim at the
// shells alone.
TEST(Optimize, TheLastCycleEndsExactlyAtTheTarget) {
  struct Case {
    double fraction;
    int alive;
    const char* stop;
    const char* note;  // null: none
  };
  const Case cases[] = {
      {0, 2100, "reached the target of 2100 alive shells", nullptr},
      {0.7, 2240, "reached the target of 70 % alive",
       "The target is 2240 design shells: --target-fraction 0.7 comes before --target-shells 2100 "
       "(give --target-fraction 0 to aim at 2100)\n"},
  };
  EnsureGuiApplication();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    ScratchFolder dir;
    FakeAnalysis fake(dir.Path(), "");
    run::OptimizeSettings s = fake.EsoSettings();
    s.Options["rr"] = 0.1;
    s.TargetFraction = c.fraction;
    s.TargetShells = 2100;  // RR 0.1 alone would leave 2077
    std::ostringstream out, progress;
    run::Optimize(s, out, progress);
    const std::string stopped =
        "Stopped after cycle 1: " + std::string(c.stop) + ". " + std::to_string(c.alive) + " of 3200";
    EXPECT_EQ(out.str().rfind(stopped, 0), 0u) << out.str();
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
    EXPECT_EQ(alive, c.alive);
    EXPECT_LE(highestGone, lowestKept);
    if (c.note) {
      EXPECT_NE(progress.str().find(c.note), std::string::npos) << progress.str();
    } else {
      EXPECT_EQ(progress.str().find("The target is"), std::string::npos) << progress.str();
    }
  }
}

// A fraction's count goes down to the step a symmetric design's count goes
// in; a count given outright is kept, and so is a fraction's single shell.
TEST(Optimize, AFractionsTargetIsACountASymmetricDesignCanHave) {
  struct Case {
    double fraction;
    int shells, designShells, step, count;
  };
  for (const Case& c : {Case{0.3, 0, 3200, 1, 960}, Case{0.3, 0, 512, 1, 153}, Case{0.3, 0, 512, 2, 152},
                        Case{0.31, 0, 512, 4, 156}, Case{0, 153, 512, 2, 153}, Case{0.3, 155, 512, 2, 155},
                        Case{0.002, 0, 512, 2, 1}}) {
    SCOPED_TRACE(testing::Message() << c.fraction << " " << c.shells << " step " << c.step);
    run::OptimizeSettings s;
    s.TargetFraction = c.fraction;
    s.TargetShells = c.shells;
    EXPECT_EQ(run::TargetCount(s, c.designShells, c.step), c.count);
  }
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
  run::OptimizeSettings s = fake.EsoSettings();
  s.Options["rr"] = 0.1;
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
      {[](auto& s) { s.Method = "simp"; }, "Unknown method 'simp'; use eso, beso or stiffest"},
      {[](auto& s) { s.Method = "beso"; s.TargetFraction = 0; }, "--method beso needs a target: --target-fraction or --target-shells"},
      {[](auto& s) { s.Method = "beso"; s.Options["filter-radius"] = -1; }, "The filter radius must be 0 or more"},
      {[](auto& s) { s.Method = "eso"; s.Options["er"] = 0; }, "The evolution rate --er must be above 0"},
      {[](auto& s) { s.Method = "eso"; s.Options["er"] = -0.01; }, "The evolution rate --er must be above 0"},
      {[](auto& s) { s.MaxCycles = -1; }, "--max-cycles must be 0 or more"},
  };
  for (const auto& [set, message] : cases) {
    ScratchFolder dir;
    FakeAnalysis fake(dir.Path(), "");
    run::OptimizeSettings s = fake.EsoSettings();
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
  run::OptimizeSettings s = fake.EsoSettings();
  s.MaxCycles = 0;
  std::ostringstream out, progress;
  run::Optimize(s, out, progress);
  EXPECT_TRUE(fs::exists("out/ele31.out"));
  EXPECT_FALSE(fs::exists("out/ele32.out"));
  EXPECT_FALSE(fs::exists("out/ele33.out"));
}

TEST(Optimize, TheParaViewSeriesHoldsTheCyclesAskedFor) {
  EnsureGuiApplication();
  ScratchFolder dir;
  FakeAnalysis fake(dir.Path(), "");
  struct Case {
    run::ParaViewSeries series;
    std::vector<std::string> files;  ///< in paraview/, as the .pvd lists them
  };
  const Case cases[] = {
      {run::ParaViewSeries::Every, {"cycle-000.vtu", "cycle-001.vtu", "cycle-002.vtu"}},
      {run::ParaViewSeries::Last, {"cycle-002.vtu"}},
      {run::ParaViewSeries::None, {}},
  };
  // A longer earlier run in the same folder leaves files the series must not keep.
  fs::create_directories("out/paraview");
  WriteFile("out/paraview/cycle-007.vtu", "old");
  for (const Case& c : cases) {
    run::OptimizeSettings s = fake.EsoSettings();
    s.Options["rr"] = 0.1;
    s.TargetFraction = 0;
    s.MaxCycles = 2;
    s.ParaView = c.series;
    std::ostringstream out, progress;
    run::Optimize(s, out, progress);
    const std::string name = run::ParaViewSeriesText(c.series);
    std::vector<std::string> onDisk;
    if (fs::exists("out/paraview"))
      for (const auto& entry : fs::directory_iterator("out/paraview")) onDisk.push_back(entry.path().filename());
    std::sort(onDisk.begin(), onDisk.end());
    EXPECT_EQ(onDisk, c.files) << name;
    if (c.files.empty()) {
      EXPECT_FALSE(fs::exists("out/history.pvd")) << name;
      continue;
    }
    const std::string pvd = ReadFile("out/history.pvd");
    size_t listed = 0;
    for (size_t pos = 0; (pos = pvd.find("<DataSet ", pos)) != std::string::npos; ++pos) ++listed;
    EXPECT_EQ(listed, c.files.size()) << name;
    for (const auto& f : c.files) {
      const std::string cycle = std::to_string(std::stoi(f.substr(6, 3)));
      EXPECT_NE(pvd.find("timestep=\"" + cycle + "\" part=\"0\" file=\"paraview/" + f + "\""), std::string::npos)
          << name << "\n" << pvd;
    }
  }
}

// Above 100,000 shells a run keeps a picture and a series file of its last
// cycle only, unless asked for more: one per cycle would take gigabytes.
TEST(Optimize, ALargePlateKeepsTheLastCyclesPictureAndSeriesByDefault) {
  EnsureGuiApplication();
  ScratchFolder dir;
  run::OptimizeSettings s;
  s.Method = "beso";
  s.Fields.Nx = "11";
  s.Fields.Ny = "9100";  // a strip: quick to analyse
  s.Fields.Supports = {"1", "11", "0", "0"};
  s.Fields.Loads = {"100100", "100090", "0", "0"};
  s.TargetFraction = 0.5;
  s.MaxCycles = 1;
  s.Out = "out";
  std::ostringstream out, progress;
  run::Optimize(s, out, progress);
  std::vector<std::string> series, pictures;
  for (const auto& entry : fs::directory_iterator("out/paraview")) series.push_back(entry.path().filename());
  for (const auto& entry : fs::directory_iterator("out"))
    if (entry.path().extension() == ".png" && entry.path().filename() != "history.png")
      pictures.push_back(entry.path().filename());
  EXPECT_EQ(series, std::vector<std::string>{"cycle-001.vtu"});
  EXPECT_EQ(pictures, std::vector<std::string>{"final.png"});
  const std::string study = ReadFile("out/study.json");
  EXPECT_NE(study.find("\"paraview\": \"last\""), std::string::npos) << study;
  EXPECT_NE(study.find("\"pictures\": \"last\""), std::string::npos) << study;
  // beso's step is its threshold, and the progress line calls it so.
  EXPECT_NE(progress.str().find("cycle   1  Threshold "), std::string::npos) << progress.str();
}

TEST(Optimize, TheRunEndsWithTheOutlineAndSaysWhatItCannotCarry) {
  EnsureGuiApplication();
  ScratchFolder dir;
  FakeAnalysis fake(dir.Path(), "");
  run::OptimizeSettings s = fake.EsoSettings();
  s.Options["rr"] = 0.1;
  s.TargetFraction = 0;
  s.MaxCycles = 1;
  std::ostringstream out, progress;
  run::Optimize(s, out, progress);
  for (const char* f : {"outline.dxf", "outline.svg", "outline-stepped.dxf", "outline-stepped.svg"})
    EXPECT_GT(fs::file_size(fs::path("out") / f), 100u) << f;
  // The last line counts what the stepped outline of the last design holds.
  const std::string line = out.str();
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  EXPECT_NE(line.find(". The outline has "), std::string::npos) << line;
  // The pictures carry their scale in a margin beside the 663 x 631 drawing.
  const QImage picture("out/final.png");
  EXPECT_GT(picture.width(), 663);
  EXPECT_EQ(picture.height(), 631);
}

namespace {

// Asks for a stop, as Ctrl+C would, when the method is asked for cycle `stopAt`.
class StopAt final : public optimization::Method {
public:
  StopAt(optimization::Method& inner, int stopAt, run::StopToken& stop) : inner_(inner), stopAt_(stopAt), stop_(stop) {}
  optimization::Decision Next(const optimization::Analysed& results) override {
    if (results.Cycle + 1 == stopAt_) stop_.RequestStop(SIGINT);
    return inner_.Next(results);
  }
  bool EndsAtTarget() const override { return inner_.EndsAtTarget(); }

private:
  optimization::Method& inner_;
  int stopAt_;
  run::StopToken& stop_;
};

// A 10 x 20 plate analysed in this process: cycles far quicker than their
// pictures and series files, which are written beside the loop.
run::OptimizeSettings SmallPlate(const std::string& method) {
  run::OptimizeSettings s;
  s.Method = method;
  s.Fields.Nx = "10";
  s.Fields.Ny = "20";
  s.Fields.Supports = {"1", "2", "10", "9"};
  s.Fields.Loads = {"200", "199", "0", "0"};
  s.Options["rr"] = 0.05;
  s.TargetFraction = 0.3;
  s.Out = "out";
  return s;
}

// The text of an ASCII DataArray of a .vtu file.
std::string VtuArray(const std::string& vtu, const std::string& name) {
  const std::string open = "Name=\"" + name + "\" format=\"ascii\">\n";
  const size_t from = vtu.find(open);
  if (from == std::string::npos) return "";
  const size_t begin = from + open.size();
  return vtu.substr(begin, vtu.find("</DataArray>", begin) - begin);
}

}  // namespace

// Copies history.png as it is when each analysed cycle reaches the method.
class PlotAtEachCycle final : public optimization::Method {
public:
  explicit PlotAtEachCycle(optimization::Method& inner) : inner_(inner) {}
  optimization::Decision Next(const optimization::Analysed& results) override {
    fs::copy_file("out/history.png", "plot-" + std::to_string(results.Cycle) + ".png",
                  fs::copy_options::overwrite_existing);
    return inner_.Next(results);
  }
  bool EndsAtTarget() const override { return inner_.EndsAtTarget(); }

private:
  optimization::Method& inner_;
};

// Each reading one second after the one before: a plot costs a third of the run.
class TickingClock final : public run::Clock {
public:
  double Now() const override { return ticks_++; }

private:
  mutable double ticks_ = 0;
};

class NeverPlots final : public run::PlotCadence {
public:
  bool Due(double, double) const override { return false; }
};

// history.png during a run is redrawn as the cadence says on the clock it
// is given, and is current once the run has ended.
TEST(Optimize, TheHistoryPlotFollowsItsCadenceAndClock) {
  EnsureGuiApplication();
  run::ManualClock still;
  TickingClock ticking;
  NeverPlots never;
  struct Case {
    const char* what;
    const run::Clock& clock;
    const run::PlotCadence& plots;
    bool current;  // redrawn after every cycle
  } cases[] = {
      {"every cycle", still, run::EveryCyclePlots(), true},
      {"thrifty, plots cost nothing", still, run::ThriftyPlots(), true},
      {"thrifty, plots cost a third of the run", ticking, run::ThriftyPlots(), false},
      {"never between the first and the end", still, never, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    run::OptimizeSettings s = SmallPlate("eso");
    s.MaxCycles = 3;
    s.TargetFraction = 0;
    const std::unique_ptr<optimization::Method> method = run::MakeMethod(s);
    PlotAtEachCycle watching(*method);
    analysis::InMemoryAnalyzer analyzer;
    std::ostringstream out, progress;
    EXPECT_EQ(run::RunLoop(s, watching, analyzer, out, progress, {.Time = &c.clock, .Plots = &c.plots}), 0);
    std::vector<run::HistoryRow> rows;
    const auto csv = ReadCsv("out/history.csv");
    for (size_t i = 1; i < csv.size(); ++i) {
      run::HistoryRow row;
      row.Cycle = std::stoi(csv[i][0]);
      row.Fraction = std::stod(csv[i][3]);
      row.MaxStress = std::stod(csv[i][4]);
      row.Compliance = std::stod(csv[i][6]);
      rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 4u);
    auto plotOf = [&](size_t count) {
      return run::PlotHistory({rows.begin(), rows.begin() + std::ptrdiff_t(count)})
          .convertToFormat(QImage::Format_RGB32);
    };
    for (int cycle = 0; cycle < 3; ++cycle) {
      SCOPED_TRACE(cycle);
      const QImage seen = QImage(QString::fromStdString("plot-" + std::to_string(cycle) + ".png"))
                              .convertToFormat(QImage::Format_RGB32);
      EXPECT_EQ(seen, plotOf(c.current ? size_t(cycle) + 1 : 1));
    }
    EXPECT_EQ(QImage("out/history.png").convertToFormat(QImage::Format_RGB32), plotOf(4));
  }
}

// However far the files written beside the loop lag behind it, a stop leaves
// every file at the same, last published cycle, and no half-written file.
TEST(Optimize, AStopLeavesEveryFileAtTheLastPublishedCycle) {
  EnsureGuiApplication();
  for (const char* name : {"eso", "beso"}) {
    SCOPED_TRACE(name);
    ScratchFolder dir;
    const run::OptimizeSettings s = SmallPlate(name);
    const std::unique_ptr<optimization::Method> method = run::MakeMethod(s);
    run::StopToken stop;
    StopAt stopping(*method, 4, stop);
    analysis::InMemoryAnalyzer analyzer;
    std::ostringstream out, progress;
    EXPECT_EQ(run::RunLoop(s, stopping, analyzer, out, progress, {.Stop = &stop}), SIGINT);

    const auto history = ReadCsv("out/history.csv");
    ASSERT_EQ(history.size(), 6u);  // header, cycles 0 .. 4
    EXPECT_EQ(history.back()[0], "4");
    const int alive = std::stoi(history.back()[2]);
    const auto shells = ReadCsv("out/shells.csv");
    ASSERT_EQ(shells.size(), 201u);
    EXPECT_EQ(std::count_if(shells.begin() + 1, shells.end(), [](const auto& r) { return r[1] == "1"; }), alive);
    const std::string layout = ReadFile("out/layout.svg");
    size_t rects = 0;
    for (size_t pos = 0; (pos = layout.find("<rect x=", pos)) != std::string::npos; ++pos) ++rects;
    EXPECT_EQ(rects, size_t(alive));

    const QImage last("out/cycle-004.png");
    ASSERT_FALSE(last.isNull());
    EXPECT_EQ(QImage("out/final.png").convertToFormat(QImage::Format_RGB32), last.convertToFormat(QImage::Format_RGB32));
    EXPECT_FALSE(fs::exists("out/cycle-005.png"));

    const std::string pvd = ReadFile("out/history.pvd");
    EXPECT_NE(pvd.find("timestep=\"4\" part=\"0\" file=\"paraview/cycle-004.vtu\""), std::string::npos) << pvd;
    EXPECT_EQ(pvd.find("timestep=\"5\""), std::string::npos) << pvd;
    const std::string vtu = ReadFile("out/paraview/cycle-004.vtu");
    const std::string flags = VtuArray(vtu, "alive");
    EXPECT_EQ(std::count(flags.begin(), flags.end(), '1'), alive);
    EXPECT_EQ(std::count(flags.begin(), flags.end(), '\n'), 200);

    // Only whole files: no temporary name beside them.
    const std::set<std::string> kinds = {".png", ".csv", ".svg", ".pvd", ".json", ".dxf", ".out", ".TCL", ".vtu", ".lock"};
    for (const auto& entry : fs::recursive_directory_iterator("out")) {
      if (entry.is_regular_file()) {
        EXPECT_TRUE(kinds.count(entry.path().extension().string())) << entry.path();
      }
    }
  }
}

// A file written beside the loop that cannot be written ends the run with
// its name, and the files written beside it still go out.
TEST(Optimize, AFileThatCannotBeWrittenBesideTheLoopEndsTheRun) {
  EnsureGuiApplication();
  ScratchFolder dir;
  fs::create_directories("out/final.png");  // a folder where the picture goes
  run::OptimizeSettings s = SmallPlate("eso");
  const std::unique_ptr<optimization::Method> method = run::MakeMethod(s);
  analysis::InMemoryAnalyzer analyzer;
  std::ostringstream out, progress;
  const std::string error = ErrorOf([&] { run::RunLoop(s, *method, analyzer, out, progress); });
  EXPECT_NE(error.find("\"" + (dir.Path() / "out/final.png").string() + "\" is a folder, not a file"),
            std::string::npos)
      << error;
  EXPECT_TRUE(fs::is_directory("out/final.png"));
  // The cycle's other files were written all the same.
  const auto history = ReadCsv("out/history.csv");
  ASSERT_GE(history.size(), 2u);
  EXPECT_TRUE(fs::exists("out/cycle-000.png"));
  EXPECT_EQ(ReadCsv("out/shells.csv").size(), 201u);
  EXPECT_TRUE(fs::exists("out/paraview/cycle-000.vtu"));
}

// A problem the fields cannot give: two load cases and shells of fixed
// role. Both methods run it to the target; the solid shells are alive and
// the void ones soft in every published cycle, and the history's compliance
// is the weighted one of the cases.
TEST(Optimize, AProblemOfSeveralCasesAndFixedShellsRunsToItsTarget) {
  EnsureGuiApplication();
  for (const char* name : {"eso", "beso", "stiffest"}) {
    SCOPED_TRACE(name);
    ScratchFolder dir;
    run::OptimizeSettings s = SmallPlate(name);
    s.Pictures = "none";
    s.ParaView = run::ParaViewSeries::None;
    model::Problem p = commands::ProblemOf(s.Fields);  // 10 x 20, UX at the top right
    p.Cases[0].Weight = 0.5;
    p.Cases.push_back({"down", 2, {}});
    for (const model::NodalForce& f : p.Cases[0].Forces) p.Cases[1].Forces.push_back({f.Node, 0, -1e5});
    p.Roles.assign(201, model::Role::Design);
    const std::vector<int> solid = {95, 96}, hollow = {104, 105};
    for (int e : solid) p.Roles[size_t(e)] = model::Role::Solid;
    for (int e : hollow) p.Roles[size_t(e)] = model::Role::Void;
    const std::unique_ptr<optimization::Method> method = run::MakeMethod(s);
    analysis::InMemoryAnalyzer analyzer;
    std::ostringstream out, progress;
    ASSERT_EQ(run::RunLoop(s, p, *method, analyzer, out, progress), 0) << progress.str();
    const auto history = ReadCsv("out/history.csv");
    ASSERT_GT(history.size(), 3u);
    EXPECT_EQ(std::stoi(history.back()[2]), 60) << out.str();  // 30 % of 200
    EXPECT_EQ(std::stoi(history[1][2]), 198);  // cycle 0: every shell but the void ones
    const auto shells = ReadCsv("out/shells.csv");
    ASSERT_EQ(shells.size(), 201u);
    for (int e : solid) EXPECT_EQ(shells[size_t(e)][1], "1") << e;
    for (int e : hollow) EXPECT_EQ(shells[size_t(e)][1], "0") << e;
    // The last cycle analysed again alone per case: the weighted sum.
    model::Grid g;
    model::BuildGrid(p, g);
    model::Design last(p);
    for (int e = 1; e <= 200; ++e) last.Set(e, shells[size_t(e)][1] == "1" ? 1 : 0);
    analysis::InMemoryAnalyzer check;
    const double c = check.Analyze(p, last, g).Compliance;
    EXPECT_NEAR(esoplate::StrToFloat(history.back()[6]), c, 1e-6 * c);
  }
}

// A method that builds its design from nothing, every shell designable,
// still cannot switch a solid or void shell: the loop takes its design
// through the analysed one.
TEST(Optimize, TheLoopKeepsFixedShellsWhateverDesignAMethodBuilds) {
  struct Rogue final : optimization::Method {
    optimization::Decision Next(const optimization::Analysed& results) override {
      optimization::Decision d;
      d.Design = model::Design(results.Grid.ShellCount);  // all alive
      for (int e = 1; e <= results.Grid.ShellCount; ++e) d.Design.Set(e, e >= 3);
      d.Stop = "one step";
      return d;
    }
  };
  EnsureGuiApplication();
  ScratchFolder dir;
  run::OptimizeSettings s = SmallPlate("eso");
  s.Fields.Nx = "2";
  s.Fields.Ny = "2";
  s.Fields.Supports = {"1", "2", "0", "0"};
  s.Fields.Loads = {"4", "0", "0", "0"};
  s.Pictures = "none";
  s.ParaView = run::ParaViewSeries::None;
  s.Keep = false;  // the target check would count the support and load shells kept
  s.TargetFraction = 0.5;  // of the two design shells: one
  model::Problem p = commands::ProblemOf(s.Fields);
  p.Roles = {model::Role::Design, model::Role::Design, model::Role::Solid, model::Role::Void, model::Role::Design};
  Rogue rogue;
  analysis::InMemoryAnalyzer analyzer;
  std::ostringstream out, progress;
  ASSERT_EQ(run::RunLoop(s, p, rogue, analyzer, out, progress), 0) << progress.str();
  const auto shells = ReadCsv("out/shells.csv");
  ASSERT_EQ(shells.size(), 5u);
  std::vector<std::string> alive;
  for (size_t e = 1; e < shells.size(); ++e) alive.push_back(shells[e][1]);
  EXPECT_EQ(alive, (std::vector<std::string>{"0", "1", "0", "1"}));  // asked: 0 0 1 1
}

// With several load cases the files give each case beside the envelope;
// with one they keep their columns. The run's result files hold each
// shell's governing case, so reading them back gives the envelope too.
TEST(Optimize, SeveralLoadCasesGiveEachCaseAndTheEnvelope) {
  EnsureGuiApplication();
  for (const int cases : {1, 2}) {
    SCOPED_TRACE(std::to_string(cases) + " case(s)");
    ScratchFolder dir;
    run::OptimizeSettings s = SmallPlate("eso");
    s.MaxCycles = 4;
    s.Pictures = "none";
    s.ParaView = run::ParaViewSeries::Every;
    model::Problem p = commands::ProblemOf(s.Fields);  // 10 x 20, UX at the top right
    if (cases == 2) {
      p.Cases[0].Weight = 0.5;
      p.Cases.push_back({"down", 2, {}});
      for (const model::NodalForce& f : p.Cases[0].Forces) p.Cases[1].Forces.push_back({f.Node, 0, -1e5});
    }
    const std::unique_ptr<optimization::Method> method = run::MakeMethod(s);
    analysis::InMemoryAnalyzer analyzer;
    std::ostringstream out, progress;
    ASSERT_EQ(run::RunLoop(s, p, *method, analyzer, out, progress), 0) << progress.str();

    const auto history = ReadCsv("out/history.csv");
    const auto shells = ReadCsv("out/shells.csv");
    ASSERT_EQ(history.size(), 6u);
    ASSERT_EQ(shells.size(), 201u);
    const std::string historyHeader =
        "cycle,rr,alive,fraction,max_stress,seconds,compliance,corner_contacts,islands,island_shells";
    const std::string shellsHeader = "label,alive,mises,ratio";
    const std::string text = ReadFile("out/history.csv"), table = ReadFile("out/shells.csv");
    EXPECT_EQ(text.substr(0, text.find('\n')), historyHeader + (cases == 2 ? ",compliance_1,compliance_2" : ""));
    EXPECT_EQ(table.substr(0, table.find('\n')), shellsHeader + (cases == 2 ? ",mises_1,mises_2" : ""));
    for (const auto& row : history) EXPECT_EQ(row.size(), cases == 2 ? 12u : 10u);

    // The last design analysed again: each case's compliance and stresses.
    model::Grid g;
    model::BuildGrid(p, g);
    model::Design last(p);
    for (int e = 1; e <= 200; ++e) last.Set(e, shells[size_t(e)][1] == "1" ? 1 : 0);
    analysis::InMemoryAnalyzer check;
    const analysis::Response& r = check.Analyze(p, last, g);
    double largest = 0;
    for (int e = 1; e <= 200; ++e) largest = std::max(largest, esoplate::StrToFloat(shells[size_t(e)][2]));
    EXPECT_NEAR(esoplate::StrToFloat(history.back()[4]), largest, 1e-9 * largest);
    int secondGoverns = 0;
    for (int e = 1; e <= 200; ++e) {
      const auto& row = shells[size_t(e)];
      const double mises = esoplate::StrToFloat(row[2]);
      EXPECT_NEAR(esoplate::StrToFloat(row[3]), mises / largest, 1e-9) << e;
      if (cases == 1) continue;
      const double m1 = esoplate::StrToFloat(row[4]), m2 = esoplate::StrToFloat(row[5]);
      EXPECT_EQ(mises, std::max(m1, m2)) << e;
      EXPECT_NEAR(m1, r.Cases[0].Mises[size_t(e)], 1e-7 * largest) << e;
      EXPECT_NEAR(m2, r.Cases[1].Mises[size_t(e)], 1e-7 * largest) << e;
      secondGoverns += m2 > m1;
    }
    if (cases == 2) {
      EXPECT_GT(secondGoverns, 10);  // the envelope is not the first case's
      for (size_t k = 0; k < 2; ++k)
        EXPECT_NEAR(esoplate::StrToFloat(history.back()[10 + k]), r.Cases[k].Compliance, 1e-6 * r.Cases[k].Compliance);
      EXPECT_NEAR(esoplate::StrToFloat(history.back()[6]), 0.5 * r.Cases[0].Compliance + 2 * r.Cases[1].Compliance,
                  1e-6 * r.Compliance);
    }

    // Read Stress of the run's result files: each case's own, the first in
    // the folder and the others in their case folders, as shells.csv shows
    // them (the files print six digits or so).
    for (int k = 0; k < cases; ++k) {
      model::Grid read;
      model::BuildGrid(p, read);
      analysis::ReadStresses(read, k == 0 ? "out" : "out/" + analysis::CaseFolderName(k));
      const size_t column = cases == 1 ? 2 : 4 + size_t(k);
      for (int e = 1; e <= 200; ++e)
        EXPECT_NEAR(read.Shells[size_t(e)].Mises, esoplate::StrToFloat(shells[size_t(e)][column]), 2e-6 * largest)
            << "case " << k + 1 << ", shell " << e;
    }

    // The series: the envelope as von_mises, each case beside it.
    const std::string vtu = ReadFile("out/paraview/cycle-004.vtu");
    std::istringstream envelope(VtuArray(vtu, "von_mises"));
    double v = 0;
    for (int e = 1; e <= 200 && envelope >> v; ++e)
      EXPECT_NEAR(v, esoplate::StrToFloat(shells[size_t(e)][2]), 1e-9 * largest) << e;
    for (int k = 1; k <= 2; ++k) {
      const std::string own = VtuArray(vtu, "von_mises_" + std::to_string(k));
      if (cases == 1) {
        EXPECT_EQ(own, "");
        continue;
      }
      std::istringstream values(own);
      for (int e = 1; e <= 200; ++e) {
        ASSERT_TRUE(values >> v) << e;
        EXPECT_NEAR(v, esoplate::StrToFloat(shells[size_t(e)][size_t(3 + k)]), 1e-9 * largest) << e;
      }
    }
  }
}

// A design that cuts one case's load off, while the other case's load
// shell stays joined, is refused with the case and its loaded node named.
TEST(Optimize, RefusesACycleThatCutsOneCasesLoadPath) {
  struct Cutter final : optimization::Method {
    optimization::Decision Next(const optimization::Analysed& results) override {
      optimization::Decision d;
      d.Design = model::Design(results.Grid.ShellCount);
      // Top row and left column alive: shell 12 joined, node 3 cut off.
      for (int e = 1; e <= results.Grid.ShellCount; ++e) d.Design.Set(e, e >= 9 || e % 4 == 1 || e == 8 ? 1 : 0);
      return d;
    }
  };
  EnsureGuiApplication();
  ScratchFolder dir;
  run::OptimizeSettings s = SmallPlate("eso");
  s.Pictures = "none";
  s.ParaView = run::ParaViewSeries::None;
  s.Keep = false;
  s.TargetFraction = 0;
  model::Problem p;
  p.Nx = 4;
  p.Ny = 3;
  p.Supports.push_back({{1, 6, 11, 16}, model::Hold::Clamped});
  p.LoadShells = {12};
  p.Cases.push_back({"a", 1, {{14, 0, -1e5}, {15, 0, -1e5}, {19, 0, -1e5}, {20, 0, -1e5}}});
  p.Cases.push_back({"b", 1, {{3, 1e5, 0}}});
  Cutter cutter;
  analysis::InMemoryAnalyzer analyzer;
  std::ostringstream out, progress;
  EXPECT_EQ(ErrorOf([&] { run::RunLoop(s, p, cutter, analyzer, out, progress); }),
            "Cycle 1 would cut the load path between loaded node 3 of case 'b' and the supports; the last good "
            "design, cycle 0, is in " + (dir.Path() / "out").string());
  EXPECT_EQ(ReadCsv("out/history.csv").size(), 2u);
}

// With several load cases the run ends with a picture of each case's own
// stresses beside final.png (the envelope); a run of one case has none,
// and an earlier run's case pictures do not stay beside this run's.
TEST(Optimize, SeveralLoadCasesEndWithAPictureOfEachCase) {
  EnsureGuiApplication();
  for (const int cases : {2, 1}) {
    SCOPED_TRACE(std::to_string(cases) + " case(s)");
    ScratchFolder dir;
    fs::create_directories("out");
    WriteFile("out/final-case3.png", "an earlier run's");
    WriteFile("out/final-case3.png.txt", "the user's");
    run::OptimizeSettings s = SmallPlate("beso");
    s.MaxCycles = 3;
    s.Pictures = "last";
    s.ParaView = run::ParaViewSeries::None;
    model::Problem p = commands::ProblemOf(s.Fields);
    if (cases == 2) {
      p.Cases.push_back({"down", 1, {}});
      for (const model::NodalForce& f : p.Cases[0].Forces) p.Cases[1].Forces.push_back({f.Node, 0, -1e5});
    }
    const std::unique_ptr<optimization::Method> method = run::MakeMethod(s);
    analysis::InMemoryAnalyzer analyzer;
    std::ostringstream out, progress;
    ASSERT_EQ(run::RunLoop(s, p, *method, analyzer, out, progress), 0) << progress.str();
    EXPECT_TRUE(fs::exists("out/final.png"));
    EXPECT_FALSE(fs::exists("out/final-case3.png"));
    EXPECT_TRUE(fs::exists("out/final-case3.png.txt"));
    EXPECT_EQ(fs::exists("out/final-case1.png"), cases == 2);
    EXPECT_EQ(fs::exists("out/final-case2.png"), cases == 2);
    if (cases == 2) {
      const QImage one("out/final-case1.png"), two("out/final-case2.png"), all("out/final.png");
      ASSERT_FALSE(one.isNull());
      EXPECT_EQ(one.size(), all.size());
      EXPECT_NE(one, two);  // UX and UZ stress the plate differently
    }
  }
}
