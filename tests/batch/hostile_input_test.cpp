// Hostile input: options at the edge of their range or far past it, files
// longer than they should be, text that would drive a terminal, and a run
// that runs out of memory. Each must end in a clear message (or a bounded
// run), never a spin, a crash or a raw control character.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <sstream>

#include "analysis/in_memory.h"
#include "analysis/launch.h"
#include "analysis/result_reader.h"
#include "analysis/plate_problem.h"
#include "base/text.h"
#include "batch/batch.h"
#include "optimization/beso.h"
#include "optimization/connectivity.h"
#include "optimization/eso.h"
#include "optimization/filter.h"
#include "optimization/rejection.h"
#include "run/checks.h"
#include "run/optimize.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// True when `text` could drive a terminal: a control character other than
// a line end or a tab, DEL, or a C1 control in UTF-8.
bool DrivesATerminal(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if ((u < 0x20 && u != '\n' && u != '\t') || u == 0x7F) return true;
    if (u == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
  }
  return false;
}

// esoplate-batch's whole program on `args`: exit code, stdout and stderr.
struct Outcome {
  int Code = 0;
  std::string Out, Err;
};
Outcome RunBatch(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Outcome o;
  o.Code = batch::Main(args, out, err);
  o.Out = out.str();
  o.Err = err.str();
  return o;
}

// A small plate for whole runs in this process.
run::OptimizeSettings SmallRun(const std::string& method) {
  run::OptimizeSettings s;
  s.Method = method;
  s.Fields.Nx = "8";
  s.Fields.Ny = "4";
  s.Fields.Supports = {"1", "8", "0", "0"};
  s.Fields.Loads = {"29", "0", "0", "0"};
  s.Out = "out";
  s.Pictures = "none";
  s.ParaView = run::ParaViewSeries::None;
  return s;
}

}  // namespace

// Terminal escapes, C1 controls and broken UTF-8 are written out; text in
// any script stays; line ends stay in whole messages only.
TEST(HostileText, ControlsAreWrittenOutAndOtherTextStays) {
  struct Case {
    std::string text, printable, terminal;
  };
  const Case cases[] = {
      {"\x1b]0;owned\x07", "\\x1B]0;owned\\x07", "\\x1B]0;owned\\x07"},
      {"run\x1b[2J\r", "run\\x1B[2J\\x0D", "run\\x1B[2J\\x0D"},
      {"a\xc2\x9b" "2J", "a\\xC2\\x9B2J", "a\\xC2\\x9B2J"},           // U+009B, a one-byte ESC [
      {"\xff\xfe\xc0\xaf", "\\xFF\\xFE\\xC0\\xAF", "\\xFF\\xFE\\xC0\\xAF"},  // not UTF-8, overlong
      {"\xe2\x82", "\\xE2\\x82", "\\xE2\\x82"},                       // cut short
      {"Größe 5 €", "Größe 5 €", "Größe 5 €"},
      {"line 1\nline 2\tend", "line 1\\x0Aline 2\\x09end", "line 1\nline 2\tend"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printable);
    EXPECT_EQ(esoplate::Printable(c.text), c.printable);
    EXPECT_EQ(esoplate::TerminalSafe(c.text), c.terminal);
  }
}

TEST(HostileText, LongValuesAreCutAtACharacterWithTheirLength) {
  EXPECT_EQ(esoplate::Quoted(std::string(1000, 'a')), "'" + std::string(64, 'a') + "...' (1000 bytes)");
  // Not inside the two bytes of an "é".
  EXPECT_EQ(esoplate::Shortened(std::string(63, 'a') + "é" + std::string(100, 'b')),
            std::string(63, 'a') + "... (165 bytes)");
  EXPECT_EQ(esoplate::Quoted(std::string(64, 'a')), "'" + std::string(64, 'a') + "'");
}

TEST(HostileText, TheStreamBufferPassesWholeLinesAndFlushes) {
  std::ostringstream target;
  {
    esoplate::TerminalSafeBuffer buffer(target.rdbuf());
    std::ostream out(&buffer);
    out << "Results in run\x1b]0;x\x07" << '.' << '\n' << "half";
    EXPECT_EQ(target.str(), "Results in run\\x1B]0;x\\x07.\n");
    out << "\xc2" << std::flush;  // a flush passes all, even half a character
    EXPECT_EQ(target.str(), "Results in run\\x1B]0;x\\x07.\nhalf\\xC2");
    out << "tail";
  }
  EXPECT_EQ(target.str(), "Results in run\\x1B]0;x\\x07.\nhalf\\xC2tail");
}

// Whatever the user typed or a study held, the terminal gets no control
// character, and a long value is cut.
TEST(HostileText, EsoplateBatchMessagesNeverDriveTheTerminal) {
  EnsureGuiApplication();
  ScratchFolder dir;
  // JSON writes the escape as \u001b; the key and value read hold it raw.
  WriteFile("study.json", "{\"options\": {\"\\u001b[2J\": 1}}");
  WriteFile("study2.json", "{\"options\": {\"method\": \"\\u001b]0;owned\\u0007\"}}");
  struct Case {
    std::vector<std::string> args;
    std::string message;  // a part of stderr
  };
  const Case cases[] = {
      {{"optimize", "--method", "\x1b]0;owned\x07"}, "Unknown method '\\x1B]0;owned\\x07'"},
      {{"optimize", "--method", std::string(5000, 'x')}, "...' (5000 bytes)"},
      {{"optimize", "--paraview", "\x1b[2J"}, "--paraview takes every, last or none, not '\\x1B[2J'"},
      {{"optimize", "--study", "study.json"}, "unknown option '\\x1B[2J'"},
      {{"optimize", "--study", "study2.json"}, "nknown method '\\x1B]0;owned\\x07'"},
      {{"optimize", "--pictures", "\xc2\x9b" "2J"}, "not '\\xC2\\x9B2J'"},
      {{"optimize", "--out", "out\x1b[2J", "--analysis-program", "missing\x1b[2J"}, "missing\\x1B[2J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome o = RunBatch(c.args);
    EXPECT_EQ(o.Code, 1);
    EXPECT_NE(o.Err.find(c.message), std::string::npos) << o.Err;
    EXPECT_FALSE(DrivesATerminal(o.Err)) << o.Err;
    EXPECT_LT(o.Err.size(), 1000u);
  }
  // A run into a folder whose name would clear the screen: the last line names it escaped.
  const Outcome o = RunBatch({"optimize", "--nx", "4", "--ny", "2", "--supports", "1,4", "--loads", "6",
                              "--method", "eso", "--max-cycles", "0", "--pictures", "none", "--paraview", "none",
                              "--out", "run\x1b[2J"});
  ASSERT_EQ(o.Code, 0) << o.Err;
  EXPECT_NE(o.Out.find("Results in " + (dir.Path() / "run").string() + "\\x1B[2J."), std::string::npos) << o.Out;
  EXPECT_FALSE(DrivesATerminal(o.Out + o.Err)) << o.Out << o.Err;
}

// The node recorder's file of a large plate is longer than a result file
// may be: its limit comes from the node count.
TEST(HostileFiles, TheDisplacementFileHasItsOwnLimitFromTheNodeCount) {
  ScratchFolder dir;
  const int nodes = 61 * 121;  // a 60 x 120 plate
  std::string line = "1";
  for (int i = 0; i < 6 * nodes; ++i) line += " -1.234567e-03";
  ASSERT_GT(line.size(), analysis::MaxResultLineBytes);
  WriteFile("disp.out", line + "\n");
  const std::vector<double> u = analysis::ReadDisplacements(".", nodes);
  ASSERT_EQ(u.size(), 6 * size_t(nodes + 1));
  EXPECT_EQ(u[6], -1.234567e-03);
  EXPECT_EQ(u.back(), -1.234567e-03);

  struct Case {
    std::string content, message;
  };
  const Case cases[] = {
      {std::string(analysis::MaxDisplacementLineBytes(4) + 1, '1'),
       "The first line of displacement file \"./disp.out\" is longer than the 1600 bytes that 4 nodes can need"},
      {"0 1 2 3 4 5 6 1 2 3 4 5 nan 1 2 3 4 5 6 1 2 3 4 5 6\n",
       "'nan' is not a valid floating point value (displacement file \"./disp.out\", line 1, value 13)"},
      {"0 1 2 3\n", "Displacement file \"./disp.out\" holds 4 values on its first line, but nodes 1 .. 4 need 25"},
      {"", "List index out of bounds (0): the displacement file \"./disp.out\" is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    WriteFile("disp.out", c.content);
    const std::string message = ErrorOf([] { analysis::ReadDisplacements(".", 4); });
    EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
  }
}

// A relative analysis program is taken from the working folder, though it
// is started in the plate's folder.
TEST(HostileFiles, ARelativeAnalysisProgramIsStartedFromTheWorkingFolder) {
  ScratchFolder dir;
  fs::create_directories("bin");
  fs::create_directories("plate/.work");
  WriteFile("bin/analyse", "#!/bin/sh\npwd > ran.txt\n");
  fs::permissions("bin/analyse", fs::perms::owner_all);
  EXPECT_EQ(analysis::CheckAnalysisProgram("bin/analyse"), (dir.Path() / "bin/analyse").string());
  EXPECT_EQ(analysis::AnalysisProgramPath("bin/analyse"), (dir.Path() / "bin/analyse").string());
  analysis::WaitForAnalysis(analysis::RunAnalysis("bin/analyse", "plate/.work"));
  EXPECT_EQ(ReadFile("plate/.work/ran.txt"), (dir.Path() / "plate/.work").string() + "\n");
}

TEST(HostileOptions, MethodSettingsOutOfRangeAreRefusedWithTheirRange) {
  using optimization::BesoSettings;
  struct Case {
    std::function<void()> make;
    std::string message;
  };
  const Case cases[] = {
      {[] { optimization::ClassicEso(0.01, 1e-300, true); },
       "The evolution rate --er must be between 1e-06 and 1, not 1e-300: RR is kept to twelve decimals, and a "
       "smaller ER would not move it"},
      {[] { optimization::ClassicEso(0.01, 2, true); }, "The evolution rate --er must be between 1e-06 and 1, not 2"},
      {[] { optimization::ClassicEso(1.5, 0.01, true); }, "The first reject ratio --rr must be between 0 and 1, not 1.5"},
      {[] { optimization::ClassicEso(-0.1, 0.01, true); }, "The first reject ratio --rr must be between 0 and 1, not -0.1"},
      {[] { optimization::ClassicEso(0.01, 0.01, true, 1e9); },
       "The filter radius --filter-radius must be between 0 and 25 shell widths, not 1e+09"},
      {[] {
         BesoSettings s;
         s.FilterRadius = 1e300;
         optimization::Beso b(s);
       },
       "The filter radius --filter-radius must be between 0 and 25 shell widths, not 1e+300"},
      {[] { optimization::GridFilter(MakeGrid(2, 2), 25.5); },
       "The filter radius --filter-radius must be between 0 and 25 shell widths, not 25.5"},
      {[] { run::CheckTargetFraction(1.5); }, "--target-fraction must be 0 (no target) or above 0 and below 1, not 1.5"},
      {[] { run::CheckTargetFraction(1); }, "--target-fraction must be 0 (no target) or above 0 and below 1, not 1"},
      {[] { run::CheckTargetFraction(-0.5); }, "--target-fraction must be 0 (no target) or above 0 and below 1, not -0.5"},
      {[] { run::CheckTargetShells(-3); }, "--target-shells must be 0 (no target) or more, not -3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ErrorOf(c.make), c.message);
  }
  // The edges themselves are taken.
  for (const auto& ok : std::vector<std::function<void()>>{
           [] { optimization::ClassicEso(0, optimization::MinEsoEvolutionRate, true, optimization::MaxFilterRadius); },
           [] { optimization::ClassicEso(1, 1, true); },
           [] { run::CheckTargetFraction(0); },
           [] { run::CheckTargetShells(0); },
       })
    EXPECT_EQ(ErrorOf(ok), "");
}

// The smallest ER still finds the next RR that rejects a shell in one call
// (the steps that change nothing are skipped), and RR passing 1 ends it.
TEST(HostileOptions, TheSmallestEvolutionRateStillEndsEachDecision) {
  model::Grid g = MakeGrid(4, 1);
  for (int e = 1; e <= 4; ++e) g.Shells[size_t(e)].Mises = e;  // ratios 0.25 .. 1
  const analysis::Response none;
  optimization::ClassicEso eso(0.01, 1e-6, false);
  optimization::Decision d = eso.Next({g, analysis::DesignOfGrid(g), none, 4, 0, 0});
  EXPECT_DOUBLE_EQ(d.Step, 0.250001);
  EXPECT_EQ(d.Design.AliveView(), (std::vector<char>{0, 0, 1, 1, 1}));
  for (int e = 1; e <= 3; ++e) g.Shells[size_t(e)].Alive = false;
  d = eso.Next({g, analysis::DesignOfGrid(g), none, 4, 1, 0});
  EXPECT_TRUE(d.Design.Empty());
  EXPECT_EQ(d.Stop, "RR would exceed 1");
  // A dead shell that must be kept comes back at once, whatever the ratios.
  g.Shells[1].Support = true;
  optimization::ClassicEso keep(0.01, 1e-6, true);
  d = keep.Next({g, analysis::DesignOfGrid(g), none, 4, 0, 0});
  EXPECT_DOUBLE_EQ(d.Step, 0.01);
  EXPECT_EQ(d.Design.AliveView(), (std::vector<char>{0, 1, 0, 0, 1}));
}

// A filter far wider than the plate reaches every point and no further:
// a uniform field stays uniform, and the plate's own size bounds the work.
TEST(HostileOptions, TheWidestFilterOnASmallPlate) {
  model::Grid g = MakeGrid(3, 2);
  std::vector<double> v(7, 2.0);
  v[0] = 0;
  const std::vector<double> out = optimization::GridFilter(g, optimization::MaxFilterRadius).Apply(v);
  for (int e = 1; e <= 6; ++e) EXPECT_NEAR(out[size_t(e)], 2.0, 1e-12) << e;
}

// Targets the plate cannot reach and plates that carry no load are refused
// before anything is analysed, in words the user can act on.
TEST(HostileOptions, UnreachableTargetsAndDegeneratePlatesAreRefusedUpFront) {
  EnsureGuiApplication();
  struct Case {
    std::function<void(run::OptimizeSettings&)> set;
    std::string message;
  };
  const Case cases[] = {
      {[](auto& s) { s.TargetFraction = 1.5; }, "--target-fraction must be 0 (no target) or above 0 and below 1, not 1.5"},
      {[](auto& s) { s.TargetShells = 32; }, "--target-shells must be below the plate's 32 shells, not 32"},
      {[](auto& s) { s.TargetFraction = 0.01; },
       "--target-fraction 0.01 of the plate's 32 shells is less than one shell; the smallest target is 0.03125 "
       "(or give --target-shells)"},
      {[](auto& s) { s.TargetFraction = 0.05; },
       "The target of 1 shell alive is below the 3 support and load shells, which stay alive; aim at 3 or more, "
       "or let them go with --no-keep"},
      {[](auto& s) { s.Fields.Loads = {"1", "0", "0", "0"}; },
       "Every corner of the load shells (--loads) is fixed by a support shell (--supports): the loads go straight "
       "into the supports and the plate carries no stress to optimize by. Put the loads on shells with a free corner"},
      {[](auto& s) { s.Fields.Loads = {"0", "0", "0", "0"}; },
       "The plate has no load: give at least one load shell with --loads"},
      {[](auto& s) {
         s.Fields.Nx = s.Fields.Ny = "1";
         s.Fields.Supports = s.Fields.Loads = {"1", "0", "0", "0"};
         s.TargetFraction = 0;
         s.TargetShells = 0;
       },
       "Every corner of the load shells (--loads)"},
  };
  for (const char* method : {"eso", "beso"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(method) + ": " + c.message);
      ScratchFolder dir;
      run::OptimizeSettings s = SmallRun(method);
      c.set(s);
      std::ostringstream out, progress;
      const std::string message = ErrorOf([&] { run::Optimize(s, out, progress); });
      if (std::string(method) == "beso" && s.TargetFraction <= 0 && s.TargetShells <= 0) {
        EXPECT_EQ(message, "--method beso needs a target: --target-fraction or --target-shells");
        continue;
      }
      EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
      EXPECT_FALSE(fs::exists("out/history.csv"));
    }
}

namespace {

// A method that takes one shell away, then runs out of memory.
class RunsOutOfMemory final : public optimization::Method {
public:
  optimization::Decision Next(const optimization::Analysed& results) override {
    if (results.Cycle > 0) throw std::bad_alloc();
    optimization::Decision d;
    std::vector<char> alive = results.Design.AliveView();
    alive[16] = 0;
    d.Design = optimization::NextDesign(results, alive);
    return d;
  }
};

}  // namespace

// Out of memory is told as such, and the last good cycle's end files are
// written as after any other failure.
TEST(HostileMemory, OutOfMemoryIsToldAndTheLastGoodCycleIsWritten) {
  EnsureGuiApplication();
  ScratchFolder dir;
  const run::OptimizeSettings s = SmallRun("eso");
  RunsOutOfMemory method;
  analysis::InMemoryAnalyzer analyzer;
  std::ostringstream out, progress;
  EXPECT_EQ(ErrorOf([&] { run::RunLoop(s, method, analyzer, out, progress); }),
            "Cycle 2 failed: Out of memory while working on the 8 x 4 plate (a smaller mesh size needs less). "
            "The results of cycle 1 are in " + (dir.Path() / "out").string());
  for (const char* file : {"CO.TCL", "ele0.out", "outline.dxf", "outline-stepped.svg", "history.csv"})
    EXPECT_TRUE(fs::exists(fs::path("out") / file)) << file;
}
