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

// An analysis program that copies the stored default-plate results into the
// working folder, and does `extra` on its n-th start (n counted in a file).
class FakeAnalysis {
public:
  FakeAnalysis(const fs::path& dir, const std::string& extra) {
    fs::path program = dir / "fake-opensees";
    WriteFile(program, "#!/bin/sh\n"
                       "n=$(cat " + (dir / "count").string() + " 2>/dev/null || echo 0)\n"
                       "n=$((n + 1)); echo $n > " + (dir / "count").string() + "\n" +
                           extra +
                           "cp " + (Fixtures() / "golden/default").string() + "/ele*.out .\n");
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
  EXPECT_EQ(history[0], (std::vector<std::string>{"cycle", "rr", "alive", "fraction", "max_stress",
                                                   "seconds", "compliance"}));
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

TEST(Optimize, RRRisesOnlyAfterASteadyCycle) {
  EnsureGuiApplication();
  ScratchFolder dir;
  // The same stresses every cycle: a cycle at a new RR rejects, the next one
  // at that RR rejects nothing more (steady), and only then RR rises by ER.
  FakeAnalysis fake(dir.Path(), "");
  run::OptimizeSettings s;
  s.Program = fake.Program;
  s.RR0 = 0.1;
  s.ER = 0.05;
  s.TargetFraction = 0;
  s.MaxCycles = 4;
  s.Keep = false;
  s.Out = "out";
  std::ostringstream out, progress;
  run::Optimize(s, out, progress);
  auto history = ReadCsv("out/history.csv");
  ASSERT_EQ(history.size(), 6u);
  std::vector<std::string> rr, alive;
  for (size_t i = 2; i < history.size(); ++i) {
    rr.push_back(history[i][1]);
    alive.push_back(history[i][2]);
  }
  // Cycles 1 and 3 reject, cycles 2 and 4 are steady.
  EXPECT_EQ(rr, (std::vector<std::string>{"0.1", "0.1", "0.15", "0.15"}));
  EXPECT_EQ(alive[0], "2073");
  EXPECT_EQ(alive[1], "2073");
  EXPECT_LT(std::stoi(alive[2]), 2073);
  EXPECT_EQ(alive[3], alive[2]);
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
      // The fake gives the same stresses every cycle: 0.95 rejects, the next
      // cycle is steady, and 1.05 would be next.
      {"RR above 1", [](auto& s) { s.RR0 = 0.95; s.ER = 0.1; },
       "Stopped after cycle 2: RR would exceed 1.", 4},
      {"target shells", [](auto& s) { s.RR0 = 0.1; s.TargetShells = 2100; },
       "Stopped after cycle 1: reached the target of 2100 alive shells. 2077 of 3200", 3},
      {"target fraction", [](auto& s) { s.RR0 = 0.3; s.TargetFraction = 0.5; },
       "Stopped after cycle 1: reached the target of 50 % alive.", 3},
      {"cycle limit", [](auto& s) { s.MaxCycles = 0; }, "Stopped after cycle 0: reached the cycle limit of 0.", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder dir;
    FakeAnalysis fake(dir.Path(), "");
    run::OptimizeSettings s;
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

TEST(Optimize, RefusesBadSettingsBeforeAnythingRuns) {
  const std::pair<std::function<void(run::OptimizeSettings&)>, const char*> cases[] = {
      {[](auto& s) { s.ER = 0; }, "The evolution rate --er must be above 0"},
      {[](auto& s) { s.ER = -0.01; }, "The evolution rate --er must be above 0"},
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
    run::OptimizeSettings s;
    s.Program = fake.Program;
    s.RR0 = 0.1;
    s.TargetFraction = 0;
    s.MaxCycles = 2;
    s.Out = "out";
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

TEST(Optimize, TheRunEndsWithTheOutlineAndSaysWhatItCannotCarry) {
  EnsureGuiApplication();
  ScratchFolder dir;
  FakeAnalysis fake(dir.Path(), "");
  run::OptimizeSettings s;
  s.Program = fake.Program;
  s.RR0 = 0.1;
  s.TargetFraction = 0;
  s.MaxCycles = 1;
  s.Out = "out";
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
