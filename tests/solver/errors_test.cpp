// Bad scripts: each must stop with a message naming the problem and the
// script line, exit non-zero, and leave the previous result file as it was.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <ostream>

#include "run_opensees.h"

namespace fs = std::filesystem;
using namespace solver_test;

namespace {

const std::string kBase = kOneShellScript;

const char* kPrevious = "previous results\n";

struct BadScript {
  const char* name;
  const char* find;     // text of the base script to replace
  const char* replace;  // its replacement
  const char* message;  // expected in the error output
};

// ctest lists the case by its name, not its bytes.
void PrintTo(const BadScript& c, std::ostream* os) { *os << c.name; }

std::string Edit(const BadScript& c) {
  std::string s = kBase;
  const size_t at = s.find(c.find);
  if (at == std::string::npos) throw std::runtime_error(std::string("bad case: ") + c.name);
  return s.replace(at, std::string(c.find).size(), c.replace);
}

class BadScriptTest : public ::testing::TestWithParam<BadScript> {};

TEST_P(BadScriptTest, FailsClearlyAndKeepsOldResults) {
  TempFolder scripts, work;
  WriteText(scripts.path() / "bad.tcl", Edit(GetParam()));
  WriteText(work.path() / "r.out", kPrevious);
  RunResult r = RunOpenSees(work.path(), (scripts.path() / "bad.tcl").string());
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("bad.tcl\" line"), std::string::npos) << r.err;
  const auto files = work.files();
  EXPECT_EQ(files.size(), 1u) << "stray files in the working folder";
  EXPECT_EQ(ReadText(work.path() / "r.out"), kPrevious);
}

const BadScript kBadScripts[] = {
    {"UnknownCommand", "numberer Plain", "numberer Plain\nfrobnicate 1 2",
     "invalid command name \"frobnicate\""},
    {"WrongArgumentCount", "node 4 0 0 100", "node 4 0 0", "wrong number of arguments"},
    {"WrongFixCount", "fix 3 0 1 0 1 0 1", "fix 3 0 1 0 1 0", "wrong number of arguments"},
    {"MissingNode", "ShellMITC4 1 1 2 3 4 701", "ShellMITC4 1 1 2 3 9 701",
     "node 9 does not exist (element 1)"},
    {"MissingSection", "ShellMITC4 1 1 2 3 4 701", "ShellMITC4 1 1 2 3 4 799",
     "section 799 does not exist (element 1)"},
    {"MissingMaterial", "section PlateFiber 701 601 100", "section PlateFiber 701 609 100",
     "nDMaterial 609 does not exist"},
    {"DuplicateNode", "node 4 0 0 100", "node 4 0 0 100\nnode 4 5 5 5", "node 4 already exists"},
    {"DuplicateElement", "ShellMITC4 1 1 2 3 4 701",
     "ShellMITC4 1 1 2 3 4 701\nelement ShellMITC4 1 1 2 3 4 701", "element 1 already exists"},
    {"NonNumeric", "node 2 100 0 0", "node 2 1OO 0 0", "x must be a number, got \"1OO\""},
    {"UnsupportedAlgorithm", "algorithm Newton", "algorithm KrylovNewton",
     "algorithm \"KrylovNewton\" is not supported"},
    {"UnsupportedResponse", "stresses", "forces", "element response \"forces\" is not supported"},
    {"UnsupportedElementOption", "ShellMITC4 1 1 2 3 4 701", "ShellMITC4 1 1 2 3 4 701 -updateBasis",
     "element option \"-updateBasis\" is not supported"},
    {"UnsupportedSectionOption", "section PlateFiber 701 601 100", "section PlateFiber 701 601 100 Gauss",
     "section PlateFiber option \"Gauss\" is not supported"},
    {"LoadOnMissingNode", "load 4 1e5", "load 8 1e5", "node 8 does not exist"},
    {"NoSupports", "fix 1 1 1 1 1 1 1\nfix 2 1 1 1 1 1 1", "fix 1 0 1 0 1 0 1\nfix 2 0 1 0 1 0 1",
     "the model is a mechanism"},
    {"LooseNode", "node 4 0 0 100", "node 4 0 0 100\nnode 5 500 0 0",
     "singular at node 5 dof 1 (ux): no element gives this dof stiffness"},
    {"ErrorAfterAnalysis", "analyze 1\n", "analyze 1\nfrobnicate\n",
     "invalid command name \"frobnicate\""},
    {"NoSteps", "analyze 1", "analyze 0", "analyze: the number of steps must be at least 1, got 0"},
    {"NegativeSteps", "analyze 1", "analyze -2", "analyze: the number of steps must be at least 1, got -2"},
    // Numbers must be finite; a value too large for a double is out of range
    // (Tcl would read it as infinite), in the plain form or through Tcl.
    {"InfiniteCoordinate", "node 2 100 0 0", "node 2 Inf 0 0", "node: x must be a finite number, got \"Inf\""},
    {"NaNCoordinate", "node 3 100 0 100", "node 3 100 NaN 100", "node: y must be a finite number, got \"NaN\""},
    {"OverflowingCoordinate", "node 4 0 0 100", "node 4 0 0 1e999", "node: z is out of range, got \"1e999\""},
    {"OverflowingThroughTcl", "node 4 0 0 100", "node 4 0 0 [set z 1e400]", "node: z is out of range, got \"1e400\""},
    {"InfiniteE", "ElasticIsotropic 2 24820", "ElasticIsotropic 2 -inf",
     "nDMaterial: E must be a finite number, got \"-inf\""},
    {"NaNNu", "24820 0.3", "24820 nan", "nDMaterial: nu must be a finite number, got \"nan\""},
    {"OverflowingThickness", "section PlateFiber 701 601 100", "section PlateFiber 701 601 1e309",
     "section: thickness is out of range, got \"1e309\""},
    {"InfiniteLoad", "load 3 1e5", "load 3 Infinity", "load: load value must be a finite number, got \"Infinity\""},
    {"OverflowingLoad", "load 4 1e5 0 0", "load 4 1e5 0 -2e308", "load: load value is out of range, got \"-2e308\""},
    // Tags beyond the int range are refused, not wrapped (Tcl wraps 2^32 - 1 to -1).
    {"NodeTagBeyond32Bits", "node 4 0 0 100", "node 4 0 0 100\nnode 4294967295 5 5 5",
     "node: node tag is out of range, got \"4294967295\""},
    {"ElementTagBeyondInt", "ShellMITC4 1 1 2 3 4 701", "ShellMITC4 2147483648 1 2 3 4 701",
     "element: element tag is out of range, got \"2147483648\""},
    {"FixTagBeyond64Bits", "fix 4 0 1 0 1 0 1", "fix 4 0 1 0 1 0 1\nfix 18446744073709551616 0 1 0 1 0 1",
     "fix: node tag is out of range, got \"18446744073709551616\""},
    {"NegativeTagBeyond64Bits", "load 4 1e5", "load -9223372036854775809 1e5",
     "load: node tag is out of range, got \"-9223372036854775809\""},
};

INSTANTIATE_TEST_SUITE_P(Table, BadScriptTest, ::testing::ValuesIn(kBadScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// Failures when the run ends: nothing to publish, or a result file that
// cannot be written. Each exits 1 with the message and leaves the previous
// result file (or the folder in its place) and no temporary file behind.
struct EndFailure {
  const char* name;
  const char* find;
  const char* replace;
  bool folder;           // a folder (with a file in it) stands where r.out goes
  long fileSizeLimit;    // bytes, or -1
  const char* message;
};

// ctest lists the case by its name, not its bytes.
void PrintTo(const EndFailure& c, std::ostream* os) { *os << c.name; }

class EndFailureTest : public ::testing::TestWithParam<EndFailure> {};

TEST_P(EndFailureTest, LeavesTheOldResults) {
  const EndFailure& c = GetParam();
  TempFolder scripts, work;
  std::string script = kBase;
  const size_t at = script.find(c.find);
  ASSERT_NE(at, std::string::npos);
  WriteText(scripts.path() / "end.tcl", script.replace(at, std::string(c.find).size(), c.replace));
  if (c.folder) {
    fs::create_directory(work.path() / "r.out");
    WriteText(work.path() / "r.out" / "inside", kPrevious);
  } else {
    WriteText(work.path() / "r.out", kPrevious);
  }
  const RunResult r = RunOpenSees(work.path(), (scripts.path() / "end.tcl").string(), "", c.fileSizeLimit);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(work.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"r.out"}) << "stray files in the working folder";
  if (c.folder) {
    ASSERT_TRUE(fs::is_directory(work.path() / "r.out"));
    EXPECT_EQ(ReadText(work.path() / "r.out" / "inside"), kPrevious);
  } else {
    EXPECT_EQ(ReadText(work.path() / "r.out"), kPrevious);
  }
}

const EndFailure kEndFailures[] = {
    {"NoAnalysisStep", "analyze 1\n", "", false, -1, "no analysis step ran"},
    {"ExitBeforeAnalysis", "analyze 1\n", "exit\nanalyze 1\n", false, -1, "no analysis step ran"},
    {"FolderInPlace", "analyze 1\n", "analyze 1\n", true, -1, "cannot write \"r.out\": \"r.out\" is a folder, not a file"},
    // Over the limit the write fails (the signal is ignored) and says so.
    {"FileTooLarge", "analyze 1\n", "analyze 1\n", false, 150, "cannot write \"r.out\": File too large"},
};

INSTANTIATE_TEST_SUITE_P(Table, EndFailureTest, ::testing::ValuesIn(kEndFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The base script itself succeeds and replaces the old file, so the checks
// above see the failure, not a script that never writes.
TEST(GoodScript, ReplacesTheOldResults) {
  TempFolder scripts, work;
  WriteText(scripts.path() / "good.tcl", kBase);
  WriteText(work.path() / "r.out", kPrevious);
  RunResult r = RunOpenSees(work.path(), (scripts.path() / "good.tcl").string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(work.path() / "r.out").substr(0, 9), "1 692.82 ");
  EXPECT_EQ(work.files().size(), 1u);
}

}  // namespace
