// The problem as data and the design over it: what the fields build, what
// supports hold, what scripts say of them, and the shells no method switches.
#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/plate_problem.h"
#include "analysis/script_writer.h"
#include "commands/commands.h"
#include "model/design.h"
#include "model/problem.h"
#include "support/test_support.h"

using namespace testing_support;

namespace {

// The script's "fix" line of a node.
std::string FixLine(const analysis::LineList& script, int node) {
  const std::string head = "fix " + std::to_string(node) + " ";
  for (size_t i = 0; i < script.Count(); ++i)
    if (script[i].substr(0, head.size()) == head) return std::string(script[i]);
  return "";
}

std::vector<std::string> LoadLines(const analysis::LineList& script) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < script.Count(); ++i)
    if (script[i].substr(0, 5) == "load ") lines.emplace_back(script[i]);
  return lines;
}

}  // namespace

// A 3 x 2 plate: shell 1's corners are nodes 1 2 5 6, shell 6's 6 7 10 11
// (node 6 is shared with shell 1 only diagonally: it is shell 1's top right).
TEST(Problem, TheFieldsBuildClampedCornersAndOneCaseOfTheDirection) {
  struct Case {
    int direction;
    double fx, fz;
  };
  for (const Case c : {Case{0, 1e5, 0}, Case{1, 0, -1e5}, Case{2, 1e5, -1e5}}) {
    SCOPED_TRACE(c.direction);
    const model::Problem p = model::ProblemOf(3, 2, {"1", "0", "1", "0"}, {"6", "0", "0", "0"}, c.direction);
    ASSERT_EQ(p.Supports.size(), 1u);
    EXPECT_EQ(p.Supports[0].Nodes, (std::vector<int>{1, 2, 5, 6}));  // label 0 and the repeat name nothing more
    EXPECT_EQ(p.Supports[0].Holds, model::Hold::Clamped);
    EXPECT_EQ(p.SupportShells, std::vector<int>{1});
    EXPECT_EQ(p.LoadShells, std::vector<int>{6});
    ASSERT_EQ(p.Cases.size(), 1u);
    EXPECT_EQ(p.Cases[0].Weight, 1);
    std::vector<int> loaded;
    for (const model::NodalForce& f : p.Cases[0].Forces) {
      loaded.push_back(f.Node);
      EXPECT_EQ(f.Fx, c.fx);
      EXPECT_EQ(f.Fz, c.fz);
    }
    EXPECT_EQ(loaded, (std::vector<int>{7, 8, 11, 12}));
    EXPECT_TRUE(p.IsFieldsForm());
  }
  // The commands read the fields in their own order and with their messages.
  commands::Fields f;
  f.Ny = "0";
  f.Nx = "x";
  EXPECT_EQ(ErrorOf([&] { commands::ProblemOf(f); }), "Mesh size Ny = 0 is outside 1 .. 9999");
  f = commands::Fields{};
  f.Loads[1] = "3201";
  EXPECT_EQ(ErrorOf([&] { commands::ProblemOf(f); }), "Load point 2: shell label 3201 is outside 0 .. 3200");
}

// The window's commands read the problem off the grid's marks; the loop
// builds it from the fields: the two are one problem.
TEST(Problem, TheFieldsAndTheGridsMarksGiveTheSameProblem) {
  for (const char* name : {"small", "mixed", "partial", "default"}) {
    SCOPED_TRACE(name);
    const commands::Fields f = GoldenFields(name);
    EXPECT_TRUE(analysis::ProblemOfGrid(GridOf(f), f.Direction) == commands::ProblemOf(f));
  }
}

// Every node keeps its out-of-plane dofs held; a support adds what it holds.
TEST(Problem, SupportsHoldTheirDirectionsInTheScriptAndTheAnalysis) {
  struct Case {
    model::Hold hold;
    std::array<bool, 6> fixed;
    const char* line;
  };
  const Case cases[] = {
      {model::Hold::X, {true, true, false, true, false, true}, "fix 1 1 1 0 1 0 1;"},
      {model::Hold::Z, {false, true, true, true, false, true}, "fix 1 0 1 1 1 0 1;"},
      {model::Hold::XZ, {true, true, true, true, false, true}, "fix 1 1 1 1 1 0 1;"},
      {model::Hold::Clamped, {true, true, true, true, true, true}, "fix 1 1 1 1 1 1 1;"},
  };
  for (const Case& c : cases) {
    model::Problem p = model::ProblemOf(2, 1, {"0", "0", "0", "0"}, {"2", "0", "0", "0"}, 0);
    p.Supports = {{{1}, c.hold}, {{4}, model::Hold::Clamped}};
    const auto fixed = model::FixedDofs(p);
    EXPECT_EQ(fixed[0], c.fixed);
    EXPECT_EQ(fixed[1], (std::array<bool, 6>{false, true, false, true, false, true}));  // node 2: free
    model::Grid g;
    model::BuildGrid(p, g);
    analysis::LineList script;
    analysis::BuildModelScript(p, model::Design(p), g, script);
    EXPECT_EQ(FixLine(script, 1), c.line);
    EXPECT_EQ(FixLine(script, 2), "fix 2 0 1 0 1 0 1;");
    EXPECT_EQ(analysis::PlateProblemOf(p, g).fixed[0], c.fixed);
  }
}

// A script holds one case: its own forces, summed per node, ascending.
TEST(Problem, AScriptAppliesItsCasesForcesSummedPerNode) {
  model::Problem p = model::ProblemOf(2, 1, {"1", "0", "0", "0"}, {"0", "0", "0", "0"}, 0);
  p.Cases = {{"a", 1, {{6, 250, 0}, {3, 0, -2e4}, {6, 0, 10}}}, {"b", 2, {{5, -1, 0}}}};
  model::Grid g;
  model::BuildGrid(p, g);
  analysis::LineList script;
  analysis::BuildModelScript(p, model::Design(p), g, script);
  EXPECT_EQ(LoadLines(script),
            (std::vector<std::string>{"load 3 0.000E+000 0.000E+000 -2.000E+004 0.000E+000 0.000E+000 0.000E+000",
                                      "load 6 2.500E+002 0.000E+000 1.000E+001 0.000E+000 0.000E+000 0.000E+000"}));
  analysis::ScriptOptions second;
  second.LoadCase = 1;
  analysis::BuildModelScript(p, model::Design(p), g, script, second);
  EXPECT_EQ(LoadLines(script),
            std::vector<std::string>{"load 5 -1.000E+000 0.000E+000 0.000E+000 0.000E+000 0.000E+000 0.000E+000"});
  second.LoadCase = 2;
  EXPECT_EQ(ErrorOf([&] { analysis::BuildModelScript(p, model::Design(p), g, script, second); }),
            "The problem has no load case 3");
  EXPECT_FALSE(p.IsFieldsForm());
}

TEST(Problem, IsCheckedBeforeAGridIsBuilt) {
  const model::Problem good = model::ProblemOf(2, 2, {"1", "0", "0", "0"}, {"4", "0", "0", "0"}, 0);
  const std::pair<std::function<void(model::Problem&)>, const char*> cases[] = {
      {[](auto& p) { p.Supports[0].Nodes.push_back(10); }, "Support: node 10 is outside 1 .. 9"},
      {[](auto& p) { p.Cases[0].Forces.push_back({0, 1, 0}); }, "Load case fields: node 0 is outside 1 .. 9"},
      {[](auto& p) { p.Cases.clear(); }, "The problem has no load case"},
      {[](auto& p) { p.Cases[0].Weight = -1; }, "Load case fields: the weight must be 0 or more"},
      {[](auto& p) { p.Width = 0; }, "The shells' width, height and thickness must be above 0"},
      {[](auto& p) { p.SoftModulus = 2 * p.StiffModulus; }, "The moduli must be above 0, the soft one at most the stiff one"},
      {[](auto& p) { p.Roles.assign(3, model::Role::Solid); }, "Roles for 2 shells, but the plate has 4"},
  };
  for (const auto& [change, message] : cases) {
    model::Problem p = good;
    change(p);
    model::Grid g;
    EXPECT_EQ(ErrorOf([&] { model::BuildGrid(p, g); }), message);
  }
  model::Problem wide = good;
  wide.Width = 250;
  wide.Height = 40;
  model::Grid g;
  model::BuildGrid(wide, g);
  EXPECT_EQ(g.Nodes[9].X, 500);
  EXPECT_EQ(g.Nodes[9].Z, 80);
}

// Solid and void shells keep their section whatever is set; a density
// counts as alive from one half.
TEST(Design, SolidAndVoidShellsAreNeverSwitched) {
  model::Problem p = model::ProblemOf(2, 2, {"1", "0", "0", "0"}, {"4", "0", "0", "0"}, 0);
  p.Roles = {model::Role::Design, model::Role::Solid, model::Role::Void, model::Role::Design, model::Role::Design};
  model::Design d(p);
  EXPECT_EQ(d.AliveView(), (std::vector<char>{0, 1, 0, 1, 1}));
  EXPECT_EQ(d.AliveCount(), 3);
  d.SetAlive(std::vector<char>{0, 0, 1, 0, 1});
  EXPECT_EQ(d.AliveView(), (std::vector<char>{0, 1, 0, 0, 1}));
  EXPECT_EQ(d.AliveCount(), 2);
  d.Set(3, 0.5);
  d.Set(4, 0.49);
  d.Set(1, 0);
  d.Set(2, 1);
  EXPECT_EQ(d.AliveView(), (std::vector<char>{0, 1, 0, 1, 0}));
  EXPECT_EQ(d.Density(1), 1);
  EXPECT_EQ(d.Density(2), 0);
  EXPECT_EQ(d.Density(4), 0.49);
  EXPECT_EQ(d.AliveCount(), 2);
  EXPECT_EQ(ErrorOf([&] { d.Set(5, 1); }), "Shell 5 is outside 1 .. 4");
  EXPECT_EQ(ErrorOf([&] { d.SetAlive(std::vector<char>(3, 1)); }), "A design of 2 shells for a plate of 4");
}
