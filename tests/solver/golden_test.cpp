// The analysis program against the reference results of the real program:
// every case script, run in an empty folder, must write the same files with
// the same layout and values within 1e-5 of the largest value of each
// resultant component over the case.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include <ostream>

#include "run_opensees.h"

namespace fs = std::filesystem;
using namespace solver_test;

namespace {

std::vector<std::vector<std::string>> Tokens(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    std::string t;
    while (words >> t) w.push_back(t);
    lines.push_back(w);
  }
  return lines;
}

struct GoldenCase {
  std::string folder, script;
};

// ctest lists the case by its name, not its bytes.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.folder; }

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, WritesTheReferenceFiles) {
  const fs::path dir = Golden() / GetParam().folder;
  std::map<std::string, std::string> expected;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".out") expected[e.path().filename().string()] = ReadText(e.path());
  ASSERT_FALSE(expected.empty());

  TempFolder work;
  RunResult r = RunOpenSees(work.path(), (dir / GetParam().script).string());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto actual = work.files();
  ASSERT_EQ(actual.size(), expected.size());

  // Component scale: position within the group of 8 after the time token.
  // Components that are zero in exact arithmetic (moments of in-plane cases)
  // are pure round-off in both programs and cannot agree digit for digit;
  // their scale has a floor of 1e-7 of the largest value of the case.
  double scale[8] = {}, largest = 0.0;
  for (const auto& [name, text] : expected)
    for (const auto& line : Tokens(text))
      for (size_t i = 1; i < line.size(); ++i) {
        const double v = std::fabs(std::stod(line[i]));
        scale[(i - 1) % 8] = std::max(scale[(i - 1) % 8], v);
        largest = std::max(largest, v);
      }
  for (double& s : scale) s = std::max(s, 1e-7 * largest);

  for (const auto& [name, text] : expected) {
    ASSERT_TRUE(actual.count(name)) << name << " missing";
    const std::string& got = actual.at(name);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), '\n') << name;
    EXPECT_EQ(got.find("  "), std::string::npos) << name << ": double blank";
    EXPECT_EQ(got.find(" \n"), std::string::npos) << name << ": trailing blank";
    const auto want = Tokens(text), have = Tokens(got);
    ASSERT_EQ(have.size(), want.size()) << name;
    for (size_t l = 0; l < want.size(); ++l) {
      ASSERT_EQ(have[l].size(), want[l].size()) << name << " line " << l + 1;
      EXPECT_EQ(have[l][0], want[l][0]) << name << ": time";
      for (size_t i = 1; i < want[l].size(); ++i) {
        const double tol = 1e-5 * scale[(i - 1) % 8];
        ASSERT_NEAR(std::stod(have[l][i]), std::stod(want[l][i]), tol)
            << name << " line " << l + 1 << " value " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenTest,
                         ::testing::Values(GoldenCase{"small", "CO.TCL"}, GoldenCase{"mixed", "CO.TCL"},
                                           GoldenCase{"partial", "CO.TCL"},
                                           GoldenCase{"default", "CO.TCL"},
                                           GoldenCase{"one-element", "one.tcl"}),
                         [](const auto& info) {
                           std::string n = info.param.folder;
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

// The soft shells of the mixed case (6 and 7) carry resultants some 1e7 times
// smaller than the stiff ones; the case-wide tolerance would hide any error
// in them, so they are checked on their own scale.
TEST(GoldenSoftShells, MatchOnTheirOwnScale) {
  const fs::path dir = Golden() / "mixed";
  TempFolder work;
  RunResult r = RunOpenSees(work.path(), (dir / "CO.TCL").string());
  ASSERT_EQ(r.status, 0) << r.err;
  const auto want = Tokens(ReadText(dir / "ele0.out"))[0];
  const auto have = Tokens(ReadText(work.path() / "ele0.out"))[0];
  ASSERT_EQ(have.size(), want.size());
  for (int element : {6, 7}) {
    const size_t first = 1 + 32 * size_t(element - 1);
    double scale = 0.0;
    for (size_t i = first; i < first + 32; ++i) scale = std::max(scale, std::fabs(std::stod(want[i])));
    ASSERT_GT(scale, 0.0);
    ASSERT_LT(scale, 1e-2);
    for (size_t i = first; i < first + 32; ++i)
      EXPECT_NEAR(std::stod(have[i]), std::stod(want[i]), 1e-5 * scale) << "element " << element;
  }
}

// Standard input instead of a file gives the same results.
TEST(GoldenStdin, ReadsTheScriptFromStandardInput) {
  const fs::path dir = Golden() / "one-element";
  TempFolder work;
  RunResult r = RunOpenSees(work.path(), "", ReadText(dir / "one.tcl"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadText(work.path() / "d.out"), ReadText(dir / "d.out"));
  const auto have = Tokens(ReadText(work.path() / "e.out")), want = Tokens(ReadText(dir / "e.out"));
  ASSERT_EQ(have.size(), 1u);
  ASSERT_EQ(have[0].size(), want[0].size());
  for (size_t i = 1; i < want[0].size(); ++i)
    EXPECT_NEAR(std::stod(have[0][i]), std::stod(want[0][i]), 1e-9 * 2309.4);
}

}  // namespace
