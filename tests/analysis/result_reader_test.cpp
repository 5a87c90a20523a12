#include "analysis/result_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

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
      {true, "", "List index out of bounds (0): the result file \"" + full + "\" is empty"},
      {true, "1 abc" + zeros, "'abc' is not a valid floating point value (result file \"" + full + "\", line 1, value 2)"},
      {true, "1  0" + zeros, "'' is not a valid floating point value (result file \"" + full + "\", line 1, value 2)"},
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

TEST(ReadStresses, EveryValueAndEveryVonMisesStressIsFinite) {
  // Shell 2 of a 2 x 1 plate gets the values; shell 1 stays zero.
  struct Case {
    std::string s11;  // S11 at all four points of shell 2
    std::string message;
  } cases[] = {
      {"inf", "'inf' is not a valid floating point value (result file \"@\", line 1, value 34)"},
      {"-Infinity", "'-Infinity' is not a valid floating point value (result file \"@\", line 1, value 34)"},
      {"nan", "'nan' is not a valid floating point value (result file \"@\", line 1, value 34)"},
      {"1e400", "'1e400' is not a valid floating point value (result file \"@\", line 1, value 34)"},
      {"0x1p3", "'0x1p3' is not a valid floating point value (result file \"@\", line 1, value 34)"},
      // Finite values whose square, or whose sum over the four points, overflows.
      {"1e200", "The stresses of shell 2 in result file \"@\", line 1 are too large: their von Mises stress is not a finite number"},
      {"-1.7e308", "The stresses of shell 2 in result file \"@\", line 1 are too large: their von Mises stress is not a finite number"},
  };
  ScratchFolder dir;
  const std::string full = (dir.Path() / "ele0.out").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s11);
    std::string line = "1";
    for (int i = 0; i < 32; ++i) line += " 0";
    for (int p = 0; p < 4; ++p) line += " " + c.s11 + " 0 0 0 0 0 0 0";
    WriteFile("ele0.out", line + "\n");
    std::string expected = c.message;
    expected.replace(expected.find('@'), 1, full);
    EXPECT_EQ(ErrorOf([] { ReadGrid(2, 1); }), expected);
  }
  // Large but finite stresses are read as they are.
  WriteFile("ele0.out", UniformLine(2, 1e150, 0, 0));
  EXPECT_DOUBLE_EQ(ReadGrid(2, 1).Shells[2].Mises, 1e150);
}

TEST(ReadStresses, OnlyRegularFilesWithABoundedFirstLineAreRead) {
  // Each of these used to hang or grow without bound.
  ScratchFolder dir;
  const std::string full = (dir.Path() / "ele0.out").string();
  const std::string notRegular = "Result file \"" + full + "\" is not a regular file";
  const std::string tooLong = "The first line of result file \"" + full + "\" is longer than the " +
                              std::to_string(analysis::MaxResultLineBytes) + " bytes that 100 shells can need";
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[] { fs::create_symlink("/dev/zero", "ele0.out"); }, notRegular},
      {[] { ASSERT_EQ(mkfifo("ele0.out", 0600), 0); }, notRegular},  // no writer: would block
      {[] { fs::create_directory("ele0.out"); }, notRegular},
      {[] { WriteFile("ele0.out", std::string(analysis::MaxResultLineBytes + 1, '1')); }, tooLong},
      {[] { WriteFile("ele0.out", std::string(analysis::MaxResultLineBytes + 1, ' ') + "\n"); }, tooLong},
  };
  for (const auto& [make, message] : cases) {
    SCOPED_TRACE(message);
    fs::remove_all("ele0.out");
    make();
    const std::string error = ErrorOf([] { ReadGrid(2, 1); });
    EXPECT_EQ(error.substr(0, message.size()), message);
  }
  // A link to a regular file is fine, and so is a first line of the longest size.
  fs::remove_all("ele0.out");
  std::string line = UniformLine(2, 0, 0, 10);
  line.pop_back();
  line += std::string(analysis::MaxResultLineBytes - line.size(), ' ');
  WriteFile("target.out", line);
  fs::create_symlink("target.out", "ele0.out");
  EXPECT_NEAR(ReadGrid(2, 1).Shells[2].Mises, std::sqrt(300.0), 1e-9);
}
