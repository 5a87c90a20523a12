// optimize --start-design: a run that starts from a given design, from the
// command line and replayed from its study.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "batch/batch.h"
#include "run/study.h"
#include "batch_support.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;
using namespace batch_support;

namespace {

// A run without pictures and series.
Result RunQuiet(std::vector<std::string> args) {
  for (const char* quiet : {"--pictures", "none", "--paraview", "none"}) args.push_back(quiet);
  return RunBatch(args);
}

// The alive labels of a shells.csv.
std::set<int> Alive(const fs::path& shells) {
  std::set<int> alive;
  std::istringstream in(ReadFile(shells));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const size_t comma = line.find(',');
    if (line.substr(comma + 1, 1) == "1") alive.insert(std::stoi(line.substr(0, comma)));
  }
  return alive;
}

int Rows(const fs::path& history) {
  std::istringstream in(ReadFile(history));
  int rows = -1;
  for (std::string line; std::getline(in, line);) ++rows;
  return rows;
}

// The compliance of history.csv's last row.
double LastCompliance(const fs::path& history) {
  std::istringstream in(ReadFile(history));
  std::string line, last;
  while (std::getline(in, line)) last = line;
  std::vector<std::string> cells;
  std::istringstream l(last);
  for (std::string c; std::getline(l, c, ',');) cells.push_back(c);
  return std::stod(cells.at(6));
}

}  // namespace

// The default plate's final design is where a warm start of the same
// problem ends: beso after one refused single swap, eso at once.
TEST(StartDesign, AFinalDesignOfTheSameProblemEndsTheRunOnItself) {
  EnsureGuiApplication();
  ScratchFolder dir;
  const std::pair<const char*, int> methods[] = {{"beso", 3}, {"stiffest", 3}, {"eso", 1}};
  for (const auto& [method, rows] : methods) {
    SCOPED_TRACE(method);
    Result first = RunQuiet({"optimize", "--method", method, "--out", "first"});
    ASSERT_EQ(first.code, 0) << first.err;
    Result warm = RunQuiet({"optimize", "--method", method, "--out", "warm", "--start-design", "first/shells.csv"});
    ASSERT_EQ(warm.code, 0) << warm.err;
    EXPECT_EQ(Alive("warm/shells.csv"), Alive("first/shells.csv"));
    EXPECT_EQ(Rows("warm/history.csv"), rows) << ReadFile("warm/history.csv");
    // Its study replays it from the design it holds, not from the file.
    fs::remove("first/shells.csv");
    Result replay = RunQuiet({"optimize", "--study", "warm/study.json", "--out", "replay"});
    ASSERT_EQ(replay.code, 0) << replay.err;
    EXPECT_EQ(Alive("replay/shells.csv"), Alive("warm/shells.csv"));
    EXPECT_EQ(Rows("replay/history.csv"), rows);
  }
}

// A moved load reshapes the design reached for the old one: beso evolves it
// at the target and ends converged, on a design about as stiff as a run
// from the full plate finds (within 2 %), the new load shells joined to it.
TEST(StartDesign, AMovedLoadSettlesOnADifferentDesign) {
  EnsureGuiApplication();
  ScratchFolder dir;
  ASSERT_EQ(RunQuiet({"optimize", "--out", "first"}).code, 0);
  for (const char* loads : {"3180,3181", "1640,1600", "3170"}) {
    SCOPED_TRACE(loads);
    Result warm = RunQuiet({"optimize", "--loads", loads, "--out", "warm", "--start-design", "first/shells.csv"});
    ASSERT_EQ(warm.code, 0) << warm.err;
    EXPECT_NE(warm.out.find("converged at the target"), std::string::npos) << warm.out;
    const std::set<int> design = Alive("warm/shells.csv");
    EXPECT_EQ(design.size(), 1600u);
    EXPECT_GT(Rows("warm/history.csv"), 3);
    std::vector<int> changed;
    const std::set<int> before = Alive("first/shells.csv");
    for (int e = 1; e <= 3200; ++e)
      if (design.count(e) != before.count(e)) changed.push_back(e);
    EXPECT_GT(changed.size(), 50u);
    EXPECT_EQ(design.count(std::stoi(loads)), 1u) << "the first load shell is alive";
    Result fresh = RunQuiet({"optimize", "--loads", loads, "--out", "fresh"});
    ASSERT_EQ(fresh.code, 0) << fresh.err;
    EXPECT_LT(LastCompliance("warm/history.csv"), 1.02 * LastCompliance("fresh/history.csv"));
  }
}

// A design that does not fit the problem is refused naming the file, before
// the results folder is made.
TEST(StartDesign, ADesignThatDoesNotFitIsRefusedNamingTheFile) {
  ScratchFolder dir;
  std::string small = "label,alive,mises,ratio\n";
  for (int e = 1; e <= 8; ++e) small += std::to_string(e) + ",1,0,0\n";
  WriteFile("small.csv", small);
  WriteFile("voids.json", R"({"version": 1, "mesh": {"nx": 4, "ny": 2},
    "supports": [{"node_rows": [0, 2], "node_cols": [0, 0], "fix": "all"}],
    "load_cases": [{"name": "down", "loads": [{"nodes": [15], "force": [0, -1e5]}]}],
    "regions": [{"role": "void", "shells": [6]}]})");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--start-design", "small.csv"}, "small.csv"},
      {{"--start-design", "missing.csv"}, "missing.csv"},
      {{"--problem", "voids.json", "--start-design", "small.csv", "--target-fraction", "0.5"},
       "The start design \"small.csv\" has the void shell 6 alive"},
  };
  for (const auto& [args, what] : cases) {
    std::vector<std::string> line{"optimize", "--out", "refused"};
    line.insert(line.end(), args.begin(), args.end());
    const Result r = RunQuiet(line);
    EXPECT_EQ(r.code, 1) << args[1];
    EXPECT_NE(r.err.find(what), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists("refused")) << args[1];
  }
}

// A point load on a node (no load shell) moved to where the start design
// has no material: the run starts from the design with a path of shells
// joined to the new node, instead of refusing its first cycle.
TEST(StartDesign, AMovedPointLoadOnANodeIsJoinedToTheDesign) {
  EnsureGuiApplication();
  ScratchFolder dir;
  const std::string head = R"({"version": 1, "mesh": {"nx": 32, "ny": 16},
    "supports": [{"node_rows": [0, 16], "node_cols": [0, 0], "fix": "all"}],
    "load_cases": [{"name": "tip", "loads": [{"nodes": [)";
  WriteFile("middle.json", head + R"(297], "force": [0, -1e5]}]}]})");
  WriteFile("corner.json", head + R"(33], "force": [0, -1e5]}]}]})");
  const std::vector<std::string> common = {"--method", "beso", "--target-fraction", "0.3", "--pictures", "none", "--paraview", "none"};
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "optimize");
    args.insert(args.end(), common.begin(), common.end());
    return RunQuiet(args);
  };
  const Result first = run({"--problem", "middle.json", "--out", "first"});
  ASSERT_EQ(first.code, 0) << first.err;
  ASSERT_EQ(Alive("first/shells.csv").count(32), 0u) << "the corner shell is soft in the start design";
  const Result warm =
      run({"--problem", "corner.json", "--out", "warm", "--start-design", "first/shells.csv", "--max-cycles", "20"});
  ASSERT_EQ(warm.code, 0) << warm.err;
  EXPECT_EQ(Alive("warm/shells.csv").count(32), 1u) << "shell 32 at node 33 carries the load";
}
