// Recorder output: the number format against printf, and the layout of the
// element and node recorders (ranges, lists, missing tags, -time, steps).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sys/stat.h>
#include <map>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "run_opensees.h"
#include "solver/recorder.h"

using namespace solver_test;

namespace {

std::string Printf(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string Formatted(double v) {
  std::string s;
  solver::AppendNumber(s, v);
  return s;
}

TEST(RecorderNumberFormat, MatchesPrintfG6) {
  for (double v : {0.0, -0.0, 1.0, -2608.29, 1e6, 999999.4, 999999.5, 123456.5, 1e-5, 9.999995e-5,
                   0.0001, 2.27374e-13, -1.81899e-12, 692.820323, 1e300, -4.9e-324})
    EXPECT_EQ(Formatted(v), Printf(v)) << v;
  EXPECT_EQ(Formatted(-0.0), "-0");
  EXPECT_EQ(Formatted(1e6), "1e+06");
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mant(-10.0, 10.0);
  std::uniform_int_distribution<int> exp(-30, 30);
  for (int i = 0; i < 100000; ++i) {
    const double v = std::ldexp(mant(rng), exp(rng));
    ASSERT_EQ(Formatted(v), Printf(v)) << v;
  }
  // Halfway between two six-digit values (as near as a double gets), and
  // rounding up to the next power of ten.
  std::uniform_int_distribution<int> digits(100000, 999999), exp10(-16, 16);
  for (int i = 0; i < 100000; ++i) {
    const double scale = std::pow(10.0, exp10(rng) - 5);
    for (double t : {(digits(rng) + 0.5) * scale, 999999.5 * scale})
      for (double v : {t, std::nextafter(t, 0.0), std::nextafter(t, 1e300)})
        ASSERT_EQ(Formatted(v), Printf(v)) << v;
  }
}

TEST(RecorderLayout, RangesListsMissingTagsAndSteps) {
  const std::string script = std::string(R"(model basic -ndm 3 -ndf 6
node 1 0 0 0; node 2 100 0 0; node 3 100 0 100; node 4 0 0 100
fix 1 1 1 1 1 1 1; fix 2 1 1 1 1 1 1; fix 3 0 1 0 1 0 1; fix 4 0 1 0 1 0 1
nDMaterial ElasticIsotropic 2 24820 0.3; nDMaterial PlateFiber 601 2
section PlateFiber 701 601 100
element ShellMITC4 5 1 2 3 4 701
recorder Element -file range.out -eleRange 9 0 stresses
recorder Element -file none.out -ele 7 8 stresses
recorder Element -file nonetime.out -time -ele 7 stresses
recorder Node -file nrange.out -time -nodeRange 2 4 -dof 1 disp
recorder Node -file nlist.out -node 4 3 -dof 3 1 disp
recorder Node -file nexact.out -precision 17 -node 3 -dof 1 disp
recorder Element -file short.out -precision 3 -ele 5 stresses
pattern Plain 1 Linear { load 3 1e5 0 0 0 0 0; load 4 1e5 0 0 0 0 0 }
constraints Plain; numberer Plain; system BandGeneral; test EnergyIncr 1e-6 200
algorithm Newton; integrator LoadControl 0.5; analysis Static
analyze 2
)");
  TempFolder scripts, work;
  WriteText(scripts.path() / "r.tcl", script);
  RunResult r = RunOpenSees(work.path(), (scripts.path() / "r.tcl").string());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto f = work.files();
  ASSERT_EQ(f.size(), 7u);
  // Reversed range, no -time: element 5 only, 32 values, one line per step.
  const std::string range = f.at("range.out");
  const size_t firstEnd = range.find('\n');
  ASSERT_NE(firstEnd, std::string::npos);
  EXPECT_EQ(std::count(range.begin(), range.begin() + firstEnd, ' '), 31);
  EXPECT_EQ(range.substr(0, 7), "346.41 ");  // 692.82 at half the load
  EXPECT_EQ(std::count(range.begin(), range.end(), '\n'), 2);
  // Nothing exists and no -time: nothing at all; with -time: the time only.
  EXPECT_EQ(f.at("none.out"), "");
  EXPECT_EQ(f.at("nonetime.out"), "0.5\n1\n");
  // Nodes of a range in tag order; a list in its own order, dofs as given.
  EXPECT_EQ(f.at("nrange.out"), "0.5 0 0.167607 0.167607\n1 0 0.335214 0.335214\n");
  EXPECT_EQ(f.at("nlist.out"),
            "0.073328 0.167607 -0.073328 0.167607\n0.146656 0.335214 -0.146656 0.335214\n");
  // -precision: 17 significant digits (the double itself), or 3.
  std::istringstream exact(f.at("nexact.out"));
  for (const char* six : {"0.167607", "0.335214"}) {
    std::string word;
    ASSERT_TRUE(exact >> word);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", std::strtod(word.c_str(), nullptr));
    EXPECT_EQ(word, buf);
    EXPECT_EQ(Printf(std::strtod(word.c_str(), nullptr)), six);
  }
  EXPECT_EQ(f.at("short.out").substr(0, 4), "346 ");
}

TEST(RecorderLayout, APrecisionOutOfRangeIsRefused) {
  for (const char* digits : {"0", "18", "x"}) {
    SCOPED_TRACE(digits);
    TempFolder scripts, work;
    WriteText(scripts.path() / "r.tcl", std::string("model basic -ndm 3 -ndf 6\nnode 1 0 0 0\n"
                                                    "recorder Node -file n.out -precision ") +
                                            digits + " -node 1 -dof 1 disp\n");
    RunResult r = RunOpenSees(work.path(), (scripts.path() / "r.tcl").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("-precision"), std::string::npos) << r.err;
  }
}

// A new file, and one replacing an existing file (also a read-only one):
// the new text with the ordinary permissions, and no temporary file left.
TEST(RecorderFiles, WriteNewAndReplaceExisting) {
  namespace fs = std::filesystem;
  TempFolder work;
  const fs::path a = work.path() / "a.out", b = work.path() / "b.out";
  solver::WriteFileReplacing(a.string(), "new\n");
  WriteText(b, "old results, longer than the new ones\n");
  fs::permissions(b, fs::perms::owner_read);
  solver::WriteFileReplacing(b.string(), "1 2\n");
  solver::WriteFileReplacing(b.string(), "3 4\n");
  const auto f = work.files();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f.at("a.out"), "new\n");
  EXPECT_EQ(f.at("b.out"), "3 4\n");
  EXPECT_EQ(fs::status(a).permissions(), fs::status(b).permissions());
  EXPECT_NE(fs::status(b).permissions() & fs::perms::owner_write, fs::perms::none);
}


// A run replaces its result files together or not at all: whichever
// recorder's file cannot be written (a missing folder, a FIFO or device
// in its place, a file past the size limit as on a full disk), every
// earlier result file is left as it was, with no temporary beside it.
TEST(RecorderFiles, AllOrNoneAreReplaced) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    int recorders, failing;  // the failing one, counted from 0
    const char* failingFile;
    bool fifo;
    long sizeLimit;
  } cases[] = {
      {"second into a missing folder", 2, 1, "missing/f.out", false, -1},
      {"30th of 40 into a missing folder", 40, 29, "missing/f.out", false, -1},
      {"a FIFO in place of the 3rd", 5, 2, "r2.out", true, -1},
      {"the 30th of 40 past the size limit", 40, 29, "r29.out", false, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder work;
    const bool missingFolder = std::string(c.failingFile).find('/') != std::string::npos;
    std::string recorders;
    for (int i = 0; i < c.recorders; ++i) {
      const std::string file = i == c.failing ? c.failingFile : "r" + std::to_string(i) + ".out";
      if (i != c.failing || (!c.fifo && !missingFolder)) WriteText(work.path() / file, "old\n");
      std::string tags = " -ele 1";
      // The failing one writes much more than the others: only it passes the size limit.
      if (i == c.failing && c.sizeLimit > 0)
        for (int k = 0; k < 40; ++k) tags += " 1";
      recorders += "recorder Element -file " + file + " -time" + tags + " stresses\n";
    }
    if (c.fifo) {
      ASSERT_EQ(::mkfifo((work.path() / c.failingFile).c_str(), 0600), 0);
    }
    WriteText(work.path() / "r.out", "old\n");  // the script's own recorder
    std::string script = kOneShellScript;
    script.insert(script.find("pattern Plain"), recorders);
    const RunResult r = RunOpenSees(work.path(), "", script, c.sizeLimit);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(missingFolder ? "missing/f.out" : c.failingFile), std::string::npos) << r.err;
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(work.path())) {
      const std::string name = entry.path().filename().string();
      if (c.fifo && name == c.failingFile) {
        EXPECT_TRUE(entry.is_fifo()) << name;  // not replaced by a regular file
        continue;
      }
      ++files;
      EXPECT_EQ(ReadText(entry.path()), "old\n") << name;  // a temporary would hold new results
    }
    EXPECT_EQ(files, size_t(c.recorders + 1 - (c.fifo || missingFolder ? 1 : 0)));
  }
}

}  // namespace
