// The compliance command: one analysis of a design read from a shells
// table gives the compliance the run that ended on that design recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "batch/batch.h"
#include "batch_support.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;
using namespace batch_support;

namespace {

// The number after `key` on its line of the command's output.
double Figure(const std::string& out, const std::string& key) {
  const size_t at = out.find(key);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << key << " in " << out;
    return NAN;
  }
  return std::stod(out.substr(at + key.size()));
}

// The compliance column of history.csv's rows, first and last.
std::pair<double, double> HistoryCompliances(const fs::path& path) {
  std::istringstream in(ReadFile(path));
  std::string line;
  std::getline(in, line);
  size_t column = 0;
  {
    std::istringstream h(line);
    std::string c;
    while (std::getline(h, c, ',') && c != "compliance") ++column;
  }
  std::vector<double> values;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string c;
    for (size_t k = 0; k <= column; ++k) std::getline(l, c, ',');
    values.push_back(std::stod(c));
  }
  EXPECT_GE(values.size(), 2u);
  return {values.front(), values.back()};
}

std::string AllAlive(int shells) {
  std::string t = "label,alive\n";
  for (int e = 1; e <= shells; ++e) t += std::to_string(e) + ",1\n";
  return t;
}

}  // namespace

// The last design of a run, and the full plate it started from (void
// shells listed alive stay soft), give back the history's compliances;
// the cases' figures add up to the weighted one.
TEST(BatchCompliance, ADesignsComplianceIsTheOneItsRunRecorded) {
  EnsureGuiApplication();
  ScratchFolder dir;
  WriteFile("p.json", kCantilever);
  struct Case {
    const char* what;
    std::vector<std::string> problem;  // the problem's options, for both commands
    int shells;
    std::vector<double> weights;  // of the cases, in the printed order
  };
  const Case cases[] = {
      {"a problem file of two cases", {"--problem", "p.json"}, 32, {1.0, 0.5}},
      {"the fields", {"--nx", "10", "--ny", "20", "--supports", "1,10,0,0", "--loads", "195,196,0,0",
                      "--direction", "UZ"}, 200, {1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> run = {"optimize", "--out", "out", "--pictures", "none", "--paraview", "none",
                                    "--target-fraction", "0.5"};
    run.insert(run.end(), c.problem.begin(), c.problem.end());
    const Result optimized = RunBatch(run);
    ASSERT_EQ(optimized.code, 0) << optimized.err;
    const auto [first, last] = HistoryCompliances("out/history.csv");
    WriteFile("full.csv", AllAlive(c.shells));
    for (const auto& [design, expected] : {std::pair{"out/shells.csv", last}, std::pair{"full.csv", first}}) {
      SCOPED_TRACE(design);
      std::vector<std::string> args = {"compliance", "--design", design};
      args.insert(args.end(), c.problem.begin(), c.problem.end());
      const Result r = RunBatch(args);
      ASSERT_EQ(r.code, 0) << r.err;
      const double total = Figure(r.out, "Compliance: ");
      EXPECT_NEAR(total, expected, 1e-9 * expected) << r.out;
      double weighted = 0;
      size_t at = 0;
      for (double w : c.weights) {
        at = r.out.find("Case ", at);
        ASSERT_NE(at, std::string::npos) << r.out;
        at = r.out.find("): ", at);
        weighted += w * std::stod(r.out.substr(at + 3));
      }
      EXPECT_EQ(r.out.find("Case ", at), std::string::npos) << "a case too many: " << r.out;
      EXPECT_NEAR(weighted, total, 1e-9 * total) << r.out;
    }
    fs::remove_all("out");
  }
}

TEST(BatchCompliance, RefusesWhatIsNotOneDesignOfOneProblem) {
  ScratchFolder dir;
  WriteFile("p.json", kCantilever);
  WriteFile("short.csv", "label,alive\n1,1\n2,1\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"compliance", "--problem", "p.json"}, "needs a design: --design"},
      {{"compliance", "--problem", "p.json", "--design", "short.csv", "--nx", "8"},
       "Option --nx cannot be given with --problem"},
      {{"compliance", "--problem", "p.json", "--design", "short.csv"},
       "The design file \"short.csv\": holds 2 shells, the plate 8 x 4 = 32"},
      {{"compliance", "--problem", "p.json", "--design", "missing.csv"}, "missing.csv"},
      {{"compliance", "--problem", "p.json", "--design", ""}, "Option --design needs a name"},
      {{"compliance", "--problem", "p.json", "--design", "short.csv", "--target-fraction", "0.3"},
       "Unknown option --target-fraction"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Result r = RunBatch(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
}
