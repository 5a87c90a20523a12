// optimize --stress-limit: the run ends with the last design within the
// limit, shells at supports and loads left out of the stress it compares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include "analysis/result_reader.h"
#include "batch/batch.h"
#include "commands/commands.h"
#include "model/problem.h"
#include "model/convert.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// 10 x 20 plate, support shells 1, 2, 9, 10, load shells 199, 200.
const std::vector<std::string> kPlate = {"--nx", "10", "--ny", "20", "--supports", "1,2,10,9", "--loads", "199,200",
                                         "--method", "eso", "--target-fraction", "0.3", "--pictures", "none"};

// The support and load shells and every shell sharing a corner node with them.
const std::set<int> kLeftOut = {1, 2, 3, 8, 9, 10, 11, 12, 13, 18, 19, 20, 188, 189, 190, 198, 199, 200};

// A run's ParaView file of cycle k.
std::string CycleFile(const std::string& run, size_t k) {
  std::string number = std::to_string(k);
  if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
  return run + "/paraview/cycle-" + number + ".vtu";
}

// The largest stress of the alive shells the limit looks at, from a design's
// alive flags and stresses by label.
double Largest(const std::vector<int>& alive, const std::vector<double>& mises) {
  double largest = 0;
  for (size_t e = 1; e < alive.size(); ++e)
    if (alive[e] && !kLeftOut.count(int(e))) largest = std::max(largest, mises[e]);
  return largest;
}

// The same of shells.csv.
double LargestOfShells(const fs::path& path) {
  std::istringstream in(ReadFile(path));
  std::string line;
  std::getline(in, line);
  std::vector<int> alive(1, 0);
  std::vector<double> mises(1, 0);
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream l(line);
    for (std::string c; std::getline(l, c, ',');) cells.push_back(c);
    alive.push_back(cells[1] == "1");
    mises.push_back(esoplate::StrToFloat(cells[2]));
  }
  return Largest(alive, mises);
}

// The numbers of an ASCII DataArray of a .vtu file.
std::vector<double> VtuValues(const std::string& vtu, const std::string& name) {
  const std::string open = "Name=\"" + name + "\" format=\"ascii\">\n";
  const size_t from = vtu.find(open) + open.size();
  std::istringstream in(vtu.substr(from, vtu.find("</DataArray>", from) - from));
  std::vector<double> values(1, 0);
  for (double v; in >> v;) values.push_back(v);
  return values;
}

std::vector<std::string> Args(const std::string& out, std::vector<std::string> more) {
  std::vector<std::string> args = {"optimize", "--out", out};
  args.insert(args.end(), kPlate.begin(), kPlate.end());
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

size_t Rows(const fs::path& history) {
  const std::string text = ReadFile(history);
  return size_t(std::count(text.begin(), text.end(), '\n')) - 1;
}

}  // namespace

TEST(StressLimit, TheRunEndsWithTheLastDesignWithinTheLimit) {
  EnsureGuiApplication();
  ScratchFolder dir;
  std::ostringstream out, err;
  // Without a limit: each cycle's stress from its series file.
  ASSERT_EQ(batch::Main(Args("free", {"--paraview", "every"}), out, err), 0) << err.str();
  const size_t cycles = Rows("free/history.csv");
  ASSERT_GT(cycles, 10u);
  std::vector<double> largest;
  for (size_t k = 0; k < cycles; ++k) {
    const std::string vtu = ReadFile(CycleFile("free", k));
    const std::vector<double> alive = VtuValues(vtu, "alive");
    largest.push_back(Largest(std::vector<int>(alive.begin(), alive.end()), VtuValues(vtu, "von_mises")));
  }
  // The first cycle from the third on whose successor passes all before it;
  // the limit is exactly the largest so far ("at or below" it is within).
  size_t last = 2;
  double limit = *std::max_element(largest.begin(), largest.begin() + 3);
  for (; last + 1 < cycles && largest[last + 1] <= limit; ++last) limit = std::max(limit, largest[last + 1]);
  ASSERT_LT(last + 1, cycles) << "the stresses never rise past their earlier largest";

  std::ostringstream shown;
  shown.precision(17);
  shown << limit;
  out.str("");
  ASSERT_EQ(batch::Main(Args("limited", {"--paraview", "last", "--stress-limit", shown.str()}), out, err), 0)
      << err.str();
  EXPECT_EQ(Rows("limited/history.csv"), last + 1);
  const std::string vtu = ReadFile(CycleFile("limited", last));
  const std::vector<double> alive = VtuValues(vtu, "alive");
  const double final = Largest(std::vector<int>(alive.begin(), alive.end()), VtuValues(vtu, "von_mises"));
  EXPECT_LE(final, limit);
  EXPECT_EQ(final, largest[last]);
  EXPECT_NEAR(LargestOfShells("limited/shells.csv"), final, 1e-9 * final);
  // The end files are that design's, not the one past the limit: its result
  // files read back to its stresses.
  commands::Fields fields;
  fields.Nx = "10";
  fields.Ny = "20";
  fields.Supports = {"1", "2", "10", "9"};
  fields.Loads = {"199", "200", "0", "0"};
  model::Grid read;
  model::BuildGrid(commands::ProblemOf(fields), read);
  analysis::ReadStresses(read, "limited");
  const std::vector<double> mises = VtuValues(vtu, "von_mises");
  for (int e = 1; e <= 200; ++e) EXPECT_NEAR(read.Shells[size_t(e)].Mises, mises[size_t(e)], 2e-6 * final) << e;
  const std::string closing = out.str();
  EXPECT_EQ(closing.rfind("Stopped after cycle " + std::to_string(last) + ": cycle " + std::to_string(last + 1) +
                              "'s largest design-shell stress, ",
                          0),
            0u)
      << closing;
  EXPECT_NE(closing.find("would pass the stress limit of "), std::string::npos) << closing;
  // The next cycle, as the free run had it, was above.
  EXPECT_GT(largest[last + 1], limit);
  EXPECT_NE(ReadFile("limited/study.json").find("\"stress-limit\": "), std::string::npos);

  // A replay of the study ends where the run ended.
  ASSERT_EQ(batch::Main({"optimize", "--study", "limited/study.json", "--out", "replay"}, out, err), 0) << err.str();
  EXPECT_EQ(Rows("replay/history.csv"), last + 1);

  // Below the full plate's own stress: the full plate is kept, and the line says so.
  out.str("");
  const std::string low = std::to_string(largest[0] / 2);
  ASSERT_EQ(batch::Main(Args("low", {"--paraview", "none", "--stress-limit", low}), out, err), 0) << err.str();
  EXPECT_EQ(Rows("low/history.csv"), 1u);
  EXPECT_EQ(out.str().rfind("Stopped after cycle 0: the full plate's largest design-shell stress, ", 0), 0u)
      << out.str();
  EXPECT_NE(out.str().find("is above the stress limit of"), std::string::npos) << out.str();
}

TEST(StressLimit, ValuesThatAreNoStressAboveZeroAreRefusedBeforeAnythingRuns) {
  ScratchFolder dir;
  WriteFile("negative.json", R"({"options": {"stress-limit": -5}})");
  WriteFile("text.json", R"({"options": {"stress-limit": "high"}})");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--stress-limit", "0"}, "--stress-limit must be a stress above 0, not 0"},
      {{"--stress-limit", "-1"}, "--stress-limit must be a stress above 0, not -1"},
      {{"--stress-limit", "nan"}, "--stress-limit must be a stress above 0, not 'nan'"},
      {{"--stress-limit", "inf"}, "--stress-limit must be a stress above 0, not 'inf'"},
      {{"--stress-limit", "1e999"}, "--stress-limit must be a stress above 0, not '1e999'"},
      {{"--stress-limit", "200 MPa"}, "--stress-limit must be a stress above 0, not '200 MPa'"},
      {{"--stress-limit"}, "Option --stress-limit needs a value"},
      {{"--study", "negative.json"}, "--stress-limit must be a stress above 0, not -5"},
      {{"--study", "text.json"}, "'stress-limit' must be a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"optimize", "--out", "out", "--nx", "4", "--ny", "4", "--supports", "1",
                                     "--loads", "16"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    EXPECT_EQ(batch::Main(args, out, err), 1);
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_FALSE(fs::exists("out"));
  }
}
