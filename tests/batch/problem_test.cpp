// optimize --problem and the problem command, from the command line.
#include <cstring>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "analysis/launch.h"
#include "batch/batch.h"
#include "commands/commands.h"
#include "model/problem_file.h"
#include "run/study.h"
#include "batch_support.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace testing_support;
using namespace batch_support;

namespace {

// history.csv's rows as cells.
std::vector<std::vector<std::string>> History(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::istringstream l(line);
    for (std::string c; std::getline(l, c, ',');) cells.push_back(c);
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace

// Every command line with a problem file either runs it, counting the
// design shells only, or is refused before the results folder exists.
TEST(BatchProblem, CommandLinesWithAProblemFileRunOrAreRefusedWithoutWriting) {
  EnsureGuiApplication();
  ScratchFolder dir;
  WriteFile("p.json", kCantilever);
  WriteFile("one-case.json", R"({"version": 1, "mesh": {"nx": 8, "ny": 4},
    "supports": [{"node_rows": [0, 4], "node_cols": [0, 0], "fix": "all"}],
    "load_cases": [{"loads": [{"nodes": [45], "force": [0, -1e5]}]}]})");
  WriteFile("all-solid.json", R"({"version": 1, "mesh": {"nx": 8, "ny": 4},
    "supports": [{"node_rows": [0, 4], "node_cols": [0, 0], "fix": "all"}],
    "load_cases": [{"loads": [{"nodes": [45], "force": [0, -1e5]}]}],
    "regions": [{"role": "solid", "rows": [0, 3], "cols": [0, 7]}]})");
  WriteFile("held.json", R"({"version": 1, "mesh": {"nx": 8, "ny": 4},
    "supports": [{"node_rows": [0, 4], "node_cols": [0, 0], "fix": "all"}],
    "load_cases": [{"loads": [{"nodes": [10], "force": [0, -1e5]}]}]})");
  WriteFile("bad.json", R"({"version": 1, "mesh": {"nx": 8, "ny": 4}, "colour": "red"})");
  // One roller cannot hold the plate: the analysis finds the mechanism.
  WriteFile("loose.json", R"({"version": 1, "mesh": {"nx": 8, "ny": 4}, "supports": [{"nodes": [1], "fix": "z"}],
    "load_cases": [{"loads": [{"nodes": [45], "force": [0, -1e5]}]}]})");
  // Node 23 (row 2, column 4) has only void shells around it.
  WriteFile("on-void.json", R"({"version": 1, "mesh": {"nx": 8, "ny": 4},
    "supports": [{"node_rows": [0, 4], "node_cols": [0, 0], "fix": "all"}],
    "load_cases": [{"name": "tip", "loads": [{"nodes": [45], "force": [0, -1e5]}]},
                   {"name": "push", "loads": [{"nodes": [23], "force": [1e5, 0]}]}],
    "regions": [{"role": "void", "rows": [1, 2], "cols": [3, 4]}]})");
  // An analysis program that only leaves a mark: a refused run never starts it.
  const fs::path program = dir.Path() / "mark.sh";
  WriteFile(program, "#!/bin/sh\ntouch " + (dir.Path() / "ran").string() + "\nexit 1\n");
  fs::permissions(program, fs::perms::owner_all);

  struct Case {
    std::vector<std::string> args;  // after "optimize --out out --pictures none --paraview none"
    std::string err;                // empty: runs; else the message's start
  };
  const Case cases[] = {
      {{"--problem", "p.json", "--method", "eso", "--max-cycles", "4"}, ""},
      {{"--problem", "p.json", "--target-shells", "13", "--max-cycles", "200"}, ""},
      // The last --problem counts, as for every option.
      {{"--problem", "bad.json", "--problem", "one-case.json", "--max-cycles", "1"}, ""},
      {{"--problem", "p.json", "--nx", "10"},
       "Option --nx cannot be given with --problem: the problem file says the mesh, the supports and the loads. "
       "Edit the file (esoplate-batch problem writes one from the field options)"},
      {{"--direction", "UZ", "--problem", "p.json"}, "Option --direction cannot be given with --problem"},
      {{"--problem", "p.json", "--supports", "1"}, "Option --supports cannot be given with --problem"},
      {{"--problem", ""}, "Option --problem needs a name, not an empty text"},
      {{"--problem", "missing.json"}, "Cannot open file \"missing.json\". No such file or directory"},
      {{"--problem", "bad.json"}, "The problem file \"bad.json\": colour: unknown key"},
      // Targets count the 27 design shells, not the 32 of the plate.
      {{"--problem", "p.json", "--target-shells", "27"}, "--target-shells must be below the plate's 27 design shells, not 27"},
      {{"--problem", "p.json", "--target-fraction", "0.035"},
       "--target-fraction 0.035 of the plate's 27 design shells is less than one shell; the smallest target is 0.037037"},
      {{"--problem", "all-solid.json"}, "Every shell of the problem is solid or void: there is no design shell to optimize"},
      {{"--problem", "held.json"}, "Every load acts on a node that a support holds in the load's direction"},
      {{"--problem", "loose.json"}, "Analysis failed: the stiffness matrix is singular at node"},
      {{"--problem", "on-void.json"},
       "Load case push: node 23 is loaded, but every shell at it is void: nothing stiff carries its force"},
      // Its two cases through the analysis program, one script each.
      {{"--problem", "p.json", "--analysis-program", analysis::OwnFolder() + "opensees", "--max-cycles", "4"}, ""},
      {{"--problem", "p.json", "--max-cycles", "-1", "--analysis-program", program.string()},
       "--max-cycles must be 0 or more"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"optimize", "--out", "out", "--pictures", "none", "--paraview", "none"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = RunBatch(args);
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : "") + ": " + r.err);
    if (c.err.empty()) {
      ASSERT_EQ(r.code, 0);
      const auto history = History("out/history.csv");
      ASSERT_GT(history.size(), 2u);
      const int solid = c.args[1] == "p.json" ? 1 : 0, design = c.args[1] == "p.json" ? 27 : 32;
      // The alive count holds the solid shells; the fraction is of the design shells.
      for (size_t i = 1; i < history.size(); ++i)
        EXPECT_NEAR(std::stod(history[i][3]), double(std::stoi(history[i][2]) - solid) / design, 1e-9) << i;
      EXPECT_EQ(std::stoi(history[1][2]), design + solid);  // cycle 0: all but the void shells
      if (c.args[2] == "--target-shells") {
        EXPECT_EQ(std::stoi(history.back()[2]), 13 + solid);
      }
      const model::Problem ran = *run::ReadStudy("out/study.json").Settings.Problem;
      EXPECT_EQ(ran, model::ReadProblemFile(c.args[1] == "p.json" ? "p.json" : "one-case.json"));
      fs::remove_all("out");
    } else {
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.err.find("esoplate-batch: " + c.err), std::string::npos);
      EXPECT_FALSE(fs::exists("out"));
      EXPECT_FALSE(fs::exists("ran"));
    }
  }
}

// The problem command prints the fields' problem as a problem file: it
// reads back equal, and solving it is the fields' run.
TEST(BatchProblem, TheProblemCommandWritesTheFieldsProblemAsAFile) {
  EnsureGuiApplication();
  ScratchFolder dir;
  const std::vector<std::string> fieldCases[] = {
      {},
      {"--nx", "6", "--ny", "4", "--supports", "1,6", "--loads", "24,23", "--direction", "UX+UZ"},
      {"--nx", "5", "--ny", "7", "--supports", "1,2,3,0", "--loads", "35", "--direction", "UZ"},
  };
  for (const auto& fields : fieldCases) {
    std::vector<std::string> args = {"problem"};
    args.insert(args.end(), fields.begin(), fields.end());
    const Result r = RunBatch(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const batch::Invocation inv = batch::Parse(args);
    EXPECT_EQ(model::ParseProblem(r.out, "part.json", ""), commands::ProblemOf(inv.Fields)) << r.out;
  }

  // The second plate, by its fields and by its file: the same history.
  WriteFile("part.json", RunBatch({"problem", "--nx", "6", "--ny", "4", "--supports", "1,6", "--loads", "24,23",
                                   "--direction", "UX+UZ"}).out);
  const std::vector<std::string> common = {"optimize", "--method", "eso", "--max-cycles", "3", "--pictures", "none",
                                           "--paraview", "none", "--target-fraction", "0.4"};
  std::vector<std::string> byFields = common, byFile = common;
  byFields.insert(byFields.end(), {"--out", "fields", "--nx", "6", "--ny", "4", "--supports", "1,6", "--loads",
                                   "24,23", "--direction", "UX+UZ"});
  byFile.insert(byFile.end(), {"--out", "file", "--problem", "part.json"});
  ASSERT_EQ(RunBatch(byFields).code, 0);
  const Result r = RunBatch(byFile);
  ASSERT_EQ(r.code, 0) << r.err;
  auto withoutSeconds = [](std::vector<std::vector<std::string>> rows) {
    for (auto& row : rows) row.erase(row.begin() + 5);
    return rows;
  };
  const auto fieldsHistory = withoutSeconds(History("fields/history.csv"));
  EXPECT_GT(fieldsHistory.size(), 2u);
  EXPECT_EQ(withoutSeconds(History("file/history.csv")), fieldsHistory);

  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"problem", "--rr", "0.2"}, "Unknown option --rr; see --help"},
      {{"problem", "--nx", "4", "--supports", "999"}, "Support point 1: shell label 999 is outside 0 .. 320"},
      {{"problem", "--out", "x"}, "Unknown option --out; see --help"},
  };
  for (const auto& [args, message] : refused) {
    const Result e = RunBatch(args);
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(e.err, "esoplate-batch: " + message + "\n");
  }
}

// A bridge on a pin and a roller (z only) under two weighted cases, run
// through our analysis program and in this process: the same design every
// cycle, the same compliance to round-off, and each case's script and
// results in the same place in both results folders.
TEST(BatchProblem, SeveralCasesThroughTheAnalysisProgramGiveTheDesignOfThisProcess) {
  EnsureGuiApplication();
  ScratchFolder dir;
  WriteFile("roller.json", R"({"version": 1, "mesh": {"nx": 12, "ny": 6},
    "supports": [{"nodes": [1], "fix": "all"}, {"nodes": [13], "fix": "z"}],
    "load_cases": [{"name": "down", "loads": [{"nodes": [85], "force": [0, -1e5]}]},
                   {"name": "side", "weight": 0.5, "loads": [{"nodes": [91], "force": [5e4, 0]}]}]})");
  for (const char* method : {"beso", "eso"}) {
    SCOPED_TRACE(method);
    const std::vector<std::string> common = {"optimize", "--problem", "roller.json", "--method", method,
                                             "--target-fraction", "0.6", "--max-cycles", "12",
                                             "--pictures", "none", "--paraview", "none", "--out"};
    std::vector<std::string> memory = common, program = common;
    memory.push_back("memory");
    program.insert(program.end(), {"program", "--analysis-program", analysis::OwnFolder() + "opensees"});
    const Result m = RunBatch(memory), p = RunBatch(program);
    ASSERT_EQ(m.code, 0) << m.err;
    ASSERT_EQ(p.code, 0) << p.err;
    const auto hm = History("memory/history.csv"), hp = History("program/history.csv");
    ASSERT_EQ(hm.size(), hp.size());
    ASSERT_GT(hm.size(), 4u);
    const size_t compliance = 6;
    ASSERT_EQ(hm[0][compliance], "compliance");
    for (size_t i = 1; i < hm.size(); ++i) {
      EXPECT_EQ(hm[i][2], hp[i][2]) << "cycle " << i - 1;  // alive
      const double cm = std::stod(hm[i][compliance]), cp = std::stod(hp[i][compliance]);
      EXPECT_NEAR(cp, cm, 1e-9 * cm) << "cycle " << i - 1;
    }
    // The last design shell by shell: the alive column of shells.csv.
    auto alive = [](const std::string& text) {
      std::string column;
      std::istringstream in(text);
      for (std::string line; std::getline(in, line);) column += line.substr(line.find(',') + 1, 1);
      return column;
    };
    EXPECT_EQ(alive(ReadFile("program/shells.csv")), alive(ReadFile("memory/shells.csv")));
    for (const char* file : {"CO.TCL", "case2/CO.TCL"})
      EXPECT_EQ(ReadFile(fs::path("program") / file), ReadFile(fs::path("memory") / file)) << file;
    const std::string stamp = ReadFile("program/.esoplate-results.json");
    EXPECT_NE(stamp.find("\"cases\": [{\"folder\": \"case2\", \"name\": \"side\""), std::string::npos) << stamp;
    EXPECT_EQ(stamp, ReadFile("memory/.esoplate-results.json"));
  }
}

// The problem command with a problem file prints it as the tool reads it:
// a mask and blocks become lists of shells and nodes, left-out keys their
// defaults, and the printed file reads back to the same problem.
TEST(BatchProblem, TheProblemCommandPrintsAProblemFileAsItIsRead) {
  ScratchFolder dir;
  WriteFile("p.json", kCantilever);
  const fs::path bolted = Fixtures() / ".." / ".." / "examples" / "problems" / "bolted-plate.json";
  for (const std::string& file : {std::string("p.json"), bolted.string()}) {
    SCOPED_TRACE(file);
    const Result r = RunBatch({"problem", "--problem", file});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(model::ParseProblem(r.out, "printed.json", ""), model::ReadProblemFile(file));
    for (const char* form : {"node_rows", "\"rows\"", "\"mask\"", "\"force\""})
      EXPECT_EQ(r.out.find(form), std::string::npos) << form << " in " << r.out;
  }
  const Result e = RunBatch({"problem", "--problem", "p.json", "--ny", "3"});
  EXPECT_EQ(e.code, 1);
  EXPECT_NE(e.err.find("Option --ny cannot be given with --problem"), std::string::npos) << e.err;
}

// A load on a node that is no load shell's corner, at the middle of a free
// edge: every method keeps the material around it and reaches its target
// without a cycle that would cut the load from the supports.
TEST(BatchProblem, APointLoadOnANodeKeepsItsMaterialInEveryMethod) {
  EnsureGuiApplication();
  ScratchFolder dir;
  WriteFile("tip.json", R"({"version": 1, "mesh": {"nx": 32, "ny": 16},
    "supports": [{"node_rows": [0, 16], "node_cols": [0, 0], "fix": "all"}],
    "load_cases": [{"name": "tip", "loads": [{"nodes": [297], "force": [0, -1e5]}]}]})");
  for (const char* method : {"eso", "beso", "stiffest"}) {
    SCOPED_TRACE(method);
    const std::string out = std::string("out-") + method;
    const Result r = RunBatch({"optimize", "--problem", "tip.json", "--method", method, "--target-fraction", "0.3",
                               "--pictures", "none", "--paraview", "none", "--out", out});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto history = History(fs::path(out) / "history.csv");
    ASSERT_GT(history.size(), 2u);
    // 30 % of 512 is 153, odd: the plate is its own mirror image top to
    // bottom, and the run aims at the next count a symmetric design can have.
    EXPECT_EQ(history.back()[2], "152");
    // Node 297 (row 8, column 32) is the corner of shells 256 and 288.
    const auto shells = History(fs::path(out) / "shells.csv");
    for (size_t label : {256u, 288u}) EXPECT_EQ(shells[label][1], "1") << "shell " << label;
  }
}

// The default plate's two loads as two cases and as their sum in one: the
// two designs differ, the history gives each case's compliance, and both
// designs carry both loads (each case's compliance on either design is of
// the order of the full plate's, not of a load hanging on soft shells).
TEST(BatchProblem, TwoCasesGiveAnotherDesignThanTheirSumAndBothHoldBothLoads) {
  EnsureGuiApplication();
  ScratchFolder dir;
  const std::string head = R"({"version": 1, "supports": [{"shells": [1, 2, 40, 39], "fix": "all"}], "load_cases": [)";
  WriteFile("two.json", head + R"({"name": "ux", "loads": [{"shells": [3200, 3199], "force_per_node": [1e5, 0]}]},
    {"name": "uz", "loads": [{"shells": [3200, 3199], "force_per_node": [0, -1e5]}]}]})");
  WriteFile("sum.json", head + R"({"name": "both", "loads": [{"shells": [3200, 3199], "force_per_node": [1e5, -1e5]}]}]})");
  for (const char* p : {"two", "sum"}) {
    const Result r = RunBatch({"optimize", "--problem", std::string(p) + ".json", "--target-fraction", "0.3",
                               "--pictures", "none", "--paraview", "none", "--out", p});
    ASSERT_EQ(r.code, 0) << r.err;
  }
  const auto history = History("two/history.csv");
  ASSERT_EQ(history[0].back(), "compliance_2");
  const double c1 = std::stod(history.back().end()[-2]), c2 = std::stod(history.back().back());
  EXPECT_NEAR(std::stod(history.back()[6]), c1 + c2, 1e-8 * (c1 + c2));
  auto alive = [](const std::string& file) {
    std::string column;
    for (const auto& row : History(file)) column += row[1];
    return column;
  };
  EXPECT_NE(alive("two/shells.csv"), alive("sum/shells.csv"));
  // Each case's compliance on a design, by the compliance command.
  auto cases = [](const std::string& design) {
    const Result r = RunBatch({"compliance", "--problem", "two.json", "--design", design});
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<double> c;
    for (const char* name : {"Case 'ux' (weight 1): ", "Case 'uz' (weight 1): "}) {
      const size_t at = r.out.find(name);
      EXPECT_NE(at, std::string::npos) << r.out;
      c.push_back(at == std::string::npos ? 0 : std::stod(r.out.substr(at + std::strlen(name))));
    }
    return c;
  };
  const std::vector<double> full = {std::stod(History("two/history.csv")[1].end()[-2]),
                                    std::stod(History("two/history.csv")[1].back())};
  for (const char* design : {"two/shells.csv", "sum/shells.csv"}) {
    SCOPED_TRACE(design);
    const std::vector<double> c = cases(design);
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_GT(c[k], full[k]);
      EXPECT_LT(c[k], 10 * full[k]) << "case " << k + 1;
    }
  }
}

// The window's commands on a problem file: its plate's script, analysed and
// read back as one cycle, exactly what the same plate's fields give where
// the fields can say it; a problem one script cannot carry is refused
// before anything is written.
TEST(BatchProblem, TheWindowsCommandsTakeAProblemFileTheirScriptCanCarry) {
  EnsureGuiApplication();
  ScratchFolder dir;
  WriteFile("part.json", RunBatch({"problem", "--nx", "8", "--ny", "6", "--supports", "1,8", "--loads", "48,0,0,0",
                                   "--direction", "UZ"}).out);
  const std::vector<std::string> fields = {"--nx", "8", "--ny", "6", "--supports", "1,8", "--loads", "48,0,0,0",
                                           "--direction", "UZ"};
  std::string fieldsScripts, problemScripts, fieldsOut, problemOut;
  for (const bool byProblem : {false, true}) {
    std::string scripts, printed;
    for (const char* command : {"gen-model", "read-stress", "testing"}) {
      std::vector<std::string> args = {command};
      if (byProblem) args.insert(args.end(), {"--problem", "part.json"});
      else args.insert(args.end(), fields.begin(), fields.end());
      if (std::string(command) != "gen-model") args.insert(args.end(), {"--rr", "0.2"});
      const Result r = RunBatch(args);
      ASSERT_EQ(r.code, 0) << command << ": " << r.err;
      scripts += ReadFile("CO.TCL");
      printed += r.out;
    }
    (byProblem ? problemScripts : fieldsScripts) = scripts;
    (byProblem ? problemOut : fieldsOut) = printed;
  }
  EXPECT_EQ(problemScripts, fieldsScripts);
  EXPECT_EQ(problemOut, fieldsOut);

  // A roller problem's script holds its fix lines; a problem of two cases or
  // with void shells is refused, the folder's script left as it was.
  WriteFile("roller.json", R"({"version": 1, "mesh": {"nx": 6, "ny": 3},
    "supports": [{"nodes": [1], "fix": "xz"}, {"nodes": [7], "fix": "z"}],
    "load_cases": [{"name": "down", "loads": [{"nodes": [25], "force": [0, -1e5]}]}]})");
  const Result roller = RunBatch({"gen-model", "--problem", "roller.json"});
  ASSERT_EQ(roller.code, 0) << roller.err;
  const std::string script = ReadFile("CO.TCL");
  EXPECT_NE(script.find("fix 7 "), std::string::npos) << script;
  const std::pair<const char*, const char*> refused[] = {
      {R"({"version": 1, "mesh": {"nx": 6, "ny": 3}, "supports": [{"nodes": [1, 7], "fix": "all"}], "load_cases": [{"name": "a", "loads": [{"nodes": [25], "force": [0, -1]}]},
          {"name": "b", "loads": [{"nodes": [26], "force": [1, 0]}]}]})", "this problem has 2 load cases"},
      {R"({"version": 1, "mesh": {"nx": 6, "ny": 3}, "supports": [{"nodes": [1, 7], "fix": "all"}],
          "load_cases": [{"name": "a", "loads": [{"nodes": [25], "force": [0, -1]}]}], "regions": [{"role": "void", "shells": [9, 10]}]})",
       "this problem has 2 void shells"},
  };
  for (const auto& [text, why] : refused) {
    WriteFile("bad.json", text);
    for (const char* command : {"gen-model", "testing"}) {
      const Result r = RunBatch({command, "--problem", "bad.json"});
      EXPECT_EQ(r.code, 1) << command;
      EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("Use optimize --problem"), std::string::npos) << r.err;
      EXPECT_EQ(ReadFile("CO.TCL"), script) << command;
    }
  }
  const Result both = RunBatch({"gen-model", "--problem", "roller.json", "--nx", "4"});
  EXPECT_EQ(both.code, 1);
  EXPECT_NE(both.err.find("--nx cannot be given with --problem"), std::string::npos) << both.err;
}
