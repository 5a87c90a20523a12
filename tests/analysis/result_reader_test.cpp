#include "analysis/result_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "commands/commands.h"
#include "model/convert.h"
#include "model/grid.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// An nx x ny grid with the results of the working folder read into it.
model::Grid ReadGrid(int nx, int ny) {
  model::Grid g = MakeGrid(nx, ny);
  analysis::ReadStresses(g, fs::current_path().string());
  return g;
}

// A result line for `shells` shells whose four points all hold (s11, s22, s12).
std::string UniformLine(int shells, double s11, double s22, double s12) {
  std::string line = "1";
  for (int h = 0; h < shells; ++h)
    for (int p = 0; p < 4; ++p)
      line += " " + std::to_string(s11) + " " + std::to_string(s22) + " " + std::to_string(s12) +
              " 0 0 0 0 0";
  return line + "\n";
}

}  // namespace

TEST(SplitLine, SplitsAtEveryBlank) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"1 2.5 -3", {"1", "2.5", "-3"}},
      {"1 2 ", {"1", "2", ""}},       // trailing blank: empty last token
      {"1  2", {"1", "", "2"}},       // two blanks: empty token
      {"1\t 2\r", {"1", "2"}},        // control characters are trimmed
      {"", {""}},
  };
  for (const auto& [line, tokens] : cases) {
    std::vector<std::string_view> split;
    analysis::SplitLine(line, split);
    EXPECT_EQ(std::vector<std::string>(split.begin(), split.end()), tokens) << '"' << line << '"';
  }
}

TEST(MisesOf, PlaneStressEquivalent) {
  EXPECT_DOUBLE_EQ(analysis::MisesOf(100, 0, 0), 100);
  EXPECT_DOUBLE_EQ(analysis::MisesOf(100, 100, 0), 100);
  EXPECT_DOUBLE_EQ(analysis::MisesOf(0, 0, 10), std::sqrt(300.0));
  EXPECT_DOUBLE_EQ(analysis::MisesOf(-100, 100, 0), std::sqrt(30000.0));
}

TEST(ReadStresses, ReferenceResultsGiveTheMeansAndMises) {
  ScratchFolder dir;
  dir.CopyFixture("golden/small");
  model::Grid g = GridOf(GoldenFields("small"));
  analysis::ReadStresses(g, dir.Path().string());
  // Shell 2's points hold S11 = -2309.4, -2309.4, 2309.4, 2309.4 and
  // S12 = -2608.29, -991.71, -991.71, -2608.29: pure shear of 1800 on average.
  const model::TShell& s = g.Shells[2];
  EXPECT_DOUBLE_EQ(s.PointStress[0][0], -2309.4);
  EXPECT_DOUBLE_EQ(s.PointStress[3][2], -2608.29);
  EXPECT_NEAR(s.MeanS11, 0, 1e-9);
  EXPECT_NEAR(s.MeanS22, 0, 1e-9);
  EXPECT_NEAR(s.MeanS12, -1800, 1e-9);
  EXPECT_NEAR(s.Mises, 1800 * std::sqrt(3.0), 1e-9);
  EXPECT_EQ(g.Shells[1].Mises, 0);  // the fully fixed support shell
}

TEST(ReadStresses, ReadsOneFilePerHundredShellsAndOnlyTheShellsThatExist) {
  ScratchFolder dir;
  dir.CopyFixture("golden/partial");  // 1250 shells: ele0 .. ele12, the last with 50 shells
  EXPECT_GT(ReadGrid(25, 50).Shells[1250].Mises, 0);
  // An extra, older file beyond the model is not read, and a result from an
  // older, larger model is read as far as the current shells reach.
  EXPECT_NEAR(ReadGrid(5, 5).Shells[2].Mises, 672.928592253536, 1e-9);
}

TEST(ReadStresses, FailuresNameTheFileOrValue) {
  ScratchFolder dir;
  const std::string full = (dir.Path() / "ele0.out").string();
  std::string zeros;
  for (int i = 0; i < 63; ++i) zeros += " 0";
  struct Case {
    bool exists;
    std::string content;
    std::string message;
  };
  const Case cases[] = {
      {false, "", "Cannot open file \"" + full + "\". No such file or directory"},
      {true, "", "List index out of bounds (0)"},
      {true, "1 abc" + zeros, "'abc' is not a valid floating point value"},
      {true, "1  0" + zeros, "'' is not a valid floating point value"},
      {true, "1  0", "Result file \"" + full + "\" holds 3 values on its first line, but shells 1 .. 2 need 65"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    fs::remove("ele0.out");
    if (c.exists) WriteFile("ele0.out", c.content);
    std::string message = ErrorOf([] { ReadGrid(2, 1); });
    EXPECT_EQ(message.substr(0, c.message.size()), c.message);
  }
}

TEST(ReadStresses, AShortLineIsAnErrorNotAReuseOfOldValues) {
  ScratchFolder dir;
  WriteFile("ele0.out", UniformLine(100, 5, 0, 0));
  WriteFile("ele1.out", UniformLine(10, 7, 0, 0));  // 20 shells expected
  std::string message = ErrorOf([] { ReadGrid(10, 12); });
  EXPECT_NE(message.find("ele1.out\" holds 321 values on its first line, but shells 101 .. 120 need 641"),
            std::string::npos)
      << message;
}

TEST(ReadStresses, LinesEndAtCarriageReturnOrLineFeedAndOnlyTheFirstCounts) {
  for (const char* end : {"\n", "\r\n", "\r", ""}) {
    ScratchFolder dir;
    std::string line = UniformLine(1, 0, 0, 10);
    line.pop_back();
    WriteFile("ele0.out", line + end + "garbage\n");
    if (std::string(end).empty()) WriteFile("ele0.out", line);
    EXPECT_NEAR(ReadGrid(1, 1).Shells[1].Mises, std::sqrt(300.0), 1e-9) << "line end " << int(end[0]);
  }
}
