// Bad scripts: each must stop with a message naming the problem and the
// script line, exit non-zero, and leave the previous result file as it was.
#include <gtest/gtest.h>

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
};

INSTANTIATE_TEST_SUITE_P(Table, BadScriptTest, ::testing::ValuesIn(kBadScripts),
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
