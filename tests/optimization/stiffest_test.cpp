// The default method: its repair of a design at the target, and whole runs
// on small plates through our analysis.
#include "optimization/stiffest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "analysis/analyzer.h"
#include "commands/commands.h"
#include "analysis/in_memory.h"
#include "model/problem.h"
#include "model/problem_file.h"
#include "model/sections.h"
#include "optimization/connectivity.h"
#include "optimization/symmetry.h"
#include "run/optimize.h"
#include "support/test_support.h"

namespace {

int Count(const std::vector<char>& alive) { return int(std::count(alive.begin() + 1, alive.end(), 1)); }

// A cantilever clamped along its left edge, loaded down at the middle of its free end.
const char* const kCantilever = R"({"version": 1, "mesh": {"nx": 32, "ny": 16},
    "supports": [{"node_rows": [0, 16], "node_cols": [0, 0], "fix": "all"}],
    "load_cases": [{"name": "tip", "loads": [{"nodes": [297], "force": [0, -1e5]}]}]})";

// An L-bracket: a 60 x 60 plate without its top right 36 x 36, clamped
// along the top of its upright arm, loaded down at the tip of the other.
const char* const kLBracket = R"({"version": 1, "mesh": {"nx": 60, "ny": 60},
    "supports": [{"rows": [59, 59], "cols": [0, 23], "fix": "xz"}],
    "load_cases": [{"name": "tip", "loads": [{"rows": [22, 23], "cols": [59, 59], "force": [0, -2e5]}]}],
    "regions": [{"role": "void", "rows": [24, 59], "cols": [24, 59]}]})";

// A Michell cantilever: a 30 x 20 plate on a short stretch of its left
// edge, loaded down at the middle of its right edge.
const char* const kMichell = R"({"version": 1, "mesh": {"nx": 30, "ny": 20},
    "supports": [{"rows": [7, 12], "cols": [0, 0], "fix": "xz"}],
    "load_cases": [{"name": "tip", "loads": [{"rows": [9, 10], "cols": [29, 29], "force": [0, -2e5]}]}]})";

// A square clamped along its bottom, pulled at its top right corner both ways.
const char* const kCornerSquare = R"({"version": 1, "mesh": {"nx": 20, "ny": 20},
    "supports": [{"node_rows": [0, 0], "node_cols": [0, 20], "fix": "all"}],
    "load_cases": [{"name": "corner", "loads": [{"nodes": [441], "force": [1e5, -1e5]}]}]})";

}  // namespace

// 5 x 4 shells on support shell 1, load shell 20 (top right). Each design
// comes back of the same count with no island, cut or corner-only contact,
// and the frozen load and support shells as they were. A member shell (13)
// that meets the structure at a corner only, as a threshold leaves a thin
// diagonal, goes as an island, or, asked to join such members, stays with
// the corner closed.
TEST(Stiffest, SoundKeepsTheCountAndLeavesNoLooseShellOrCornerContact) {
  model::Grid g = testing_support::MakeGrid(5, 4);
  g.Shells[1].Support = g.Shells[20].Load = true;
  std::vector<char> frozen(21, 0);
  frozen[1] = frozen[20] = 1;
  // Values rise to the right, so a repair has a clear most useful shell.
  std::vector<double> value(21, 0);
  for (int e = 1; e <= 20; ++e) value[size_t(e)] = 1 + (e - 1) % 5 + 0.1 * ((e - 1) / 5);
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    bool join = false;
    int shell = 0, alive = 0;  // shell `shell` (when not 0) comes back `alive`
  };
  const Case cases[] = {
      {"an island of two", {"....#", "....#", "##..#", "#####"}},
      {"corner contacts up a staircase", {"...##", "..##.", ".##..", "##..."}},
      {"an island touching at a corner", {"#...#", ".#..#", "....#", "#####"}},
      {"already sound", {"....#", "....#", "....#", "#####"}},
      {"a member met at a corner only", {"....#", "..#.#", ".#..#", "#####"}, false, 13, 0},
      {"the same, joined", {"....#", "..#.#", ".#..#", "#####"}, true, 13, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<char> given = testing_support::DrawDesign(g, c.rows);
    const std::vector<char> sound = optimization::Stiffest::Sound(g, given, value, frozen, c.join);
    const optimization::Connectivity r = optimization::Inspect(g, sound);
    EXPECT_EQ(Count(sound), Count(given));
    EXPECT_TRUE(r.CutLoads.empty());
    EXPECT_EQ(r.Islands, 0);
    EXPECT_EQ(r.CornerContacts, 0);
    EXPECT_EQ(sound[1], 1);
    EXPECT_EQ(sound[20], 1);
    if (c.shell > 0) {
      ASSERT_EQ(given[size_t(c.shell)], 1);
      EXPECT_EQ(sound[size_t(c.shell)], c.alive);
    }
    if (std::string(c.what) == "already sound") {
      EXPECT_EQ(sound, given);
    }
  }
}

// 6 x 4 shells on support shell 1 (bottom left), load shell 24 (top right).
// Trimmed to a count, a design comes back of that count, sound, with the
// least useful shells gone: a block thins from its edges, a frame too
// thin to thin drops a whole member (its least useful), and a count below
// the shortest path from the load to the support stops at that path. A
// support on a node, whose shells are free and the least useful, keeps one
// of them.
TEST(Stiffest, TrimComesDownToTheCountSoundAndStopsAtTheShortestPath) {
  // The bottom row and the right column are the most useful.
  std::vector<double> value(25, 1);
  for (int e = 1; e <= 24; ++e)
    if (e <= 6 || e % 6 == 0) value[size_t(e)] = 10 + e;
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    int count, expected;
    bool nodeSupport = false;  // the left edge's middle node held, not shell 1
  };
  const Case cases[] = {
      {"a block", {"######", "######", "######", "######"}, 12, 12},
      {"a frame", {"######", "#....#", "#....#", "######"}, 9, 9},
      {"below the shortest path", {"######", "#....#", "#....#", "######"}, 5, 9},
      {"a block on a node", {"######", "######", "######", "######"}, 8, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model::Grid g = testing_support::MakeGrid(6, 4);
    std::vector<char> frozen(25, 0);
    g.Shells[24].Load = true;
    frozen[24] = 1;
    if (c.nodeSupport) {
      g.Ends.SupportShells = {7, 13};
      value[7] = value[13] = 0.5;
    } else {
      g.Shells[1].Support = true;
      frozen[1] = 1;
    }
    const std::vector<char> given = testing_support::DrawDesign(g, c.rows);
    const std::vector<char> trimmed = optimization::Stiffest::Trim(g, given, value, frozen, c.count);
    const optimization::Connectivity r = optimization::Inspect(g, trimmed);
    EXPECT_EQ(Count(trimmed), c.expected);
    EXPECT_FALSE(r.LoadPathCut());
    EXPECT_EQ(r.Islands, 0);
    EXPECT_EQ(r.CornerContacts, 0);
    for (int e = 1; e <= 24; ++e) {
      if (given[size_t(e)] == 0) {
        EXPECT_EQ(trimmed[size_t(e)], 0) << e;
      }
    }
    if (c.count == 9) {
      // The frame keeps its bottom and right members.
      for (int e = 1; e <= 24; ++e) EXPECT_EQ(trimmed[size_t(e)], e <= 6 || e % 6 == 0) << e;
    }
  }
}

// A plate that is its own mirror image, on supports at both bottom corners
// and loaded at its top middle, with the values of a symmetric analysis:
// the trim takes mirror shells out together, and the design stays its own
// mirror image.
TEST(Stiffest, TrimKeepsASymmetricDesignSymmetric) {
  model::Grid g = testing_support::MakeGrid(6, 4);
  std::vector<char> frozen(25, 0);
  for (int e : {1, 6}) g.Shells[size_t(e)].Support = true;
  for (int e : {21, 22}) g.Shells[size_t(e)].Load = true;
  for (int e : {1, 6, 21, 22}) frozen[size_t(e)] = 1;
  // Alike along each row: only the labels would tell mirror shells apart.
  std::vector<double> value(25, 0.0);
  for (int e = 1; e <= 24; ++e) value[size_t(e)] = 1 + (e - 1) / 6;
  const std::vector<char> given = testing_support::DrawDesign(g, {"######", "######", "######", "######"});
  for (int count : {16, 14, 12}) {
    SCOPED_TRACE(count);
    const std::vector<char> trimmed = optimization::Stiffest::Trim(g, given, value, frozen, count);
    EXPECT_EQ(Count(trimmed), count);
    EXPECT_TRUE(optimization::IsSymmetric(g, optimization::Mirror::LeftRight, trimmed, value, 0));
    const optimization::Connectivity r = optimization::Inspect(g, trimmed);
    EXPECT_FALSE(r.LoadPathCut());
    EXPECT_EQ(r.Islands + r.CornerContacts, 0);
  }
}

// A graded design whose half-dense shells happen to be the target count,
// and sound, is no design at the target: its compliance owes to its grey
// shells too. A cycle limit right after it ends on the 0/1 design the run
// had at the target, however much stiffer the graded one was, and one
// right after a graded design where the run had none yet, on a 0/1 design
// of the target count (the plate thinned down to it).
TEST(Stiffest, AGradedDesignIsNoCandidateAtTheTarget) {
  const model::Problem p = model::ParseProblem(
      R"({"version": 1, "mesh": {"nx": 6, "ny": 4},
          "supports": [{"shells": [1, 7, 13, 19], "fix": "all"}],
          "load_cases": [{"name": "top", "loads": [{"shells": [24], "force_per_node": [0, -1e5]}]}]})",
      "plate", ".");
  model::Grid grid;
  model::BuildGrid(p, grid);
  optimization::StiffestSettings settings;
  settings.Base.SoftRatio = model::SoftSection.Modulus / model::StiffSection.Modulus;
  const int target = 10;  // the left column, the top row and one more
  const std::vector<char> earlier = testing_support::DrawDesign(grid, {"######", "#....#", "#.....", "#....."});
  const std::vector<char> mask = testing_support::DrawDesign(grid, {"######", "#.#...", "#.....", "#....."});
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "a 0/1 design at the target before" : "none before");
    optimization::Stiffest method(settings);
    analysis::Response response;
    response.Energies.assign(25, 1.0);
    response.Compliance = 100;
    const model::Design full(p);
    const int last = before ? 3 : 2;
    int cycle = 0;
    method.Next({grid, full, response, 0, cycle++, target, true, last});
    if (before) {
      model::Design design(p);
      design.SetAlive(earlier);
      method.Next({grid, design, response, 0, cycle++, target, true, last});
    }
    model::Design graded(p);
    for (int e = 1; e <= 24; ++e) graded.Set(e, mask[size_t(e)] ? 0.9 : 0.3);
    ASSERT_EQ(Count(graded.AliveView()), target);
    response.Compliance = 1;  // stiffer than any 0/1 design of that count
    const optimization::Decision d = method.Next({grid, graded, response, 0, cycle, target, true, last});
    EXPECT_FALSE(d.Stop.empty());
    ASSERT_FALSE(d.Design.Empty());
    EXPECT_FALSE(d.Design.Graded());
    EXPECT_EQ(Count(d.Design.AliveView()), target);
    if (before) {
      EXPECT_EQ(d.Design.AliveView(), earlier);
    }
    const optimization::Connectivity k = optimization::Inspect(grid, d.Design.AliveView());
    EXPECT_FALSE(k.LoadPathCut());
    EXPECT_EQ(k.Islands + k.CornerContacts, 0);
  }
}

namespace {

// Whole runs of the default method on small plates, in memory.
struct Outcome {
  std::vector<char> alive;            // final design by label
  double compliance = 0;              // of the final design, from the history
  double stiffestAtTarget = 0;        // lowest of the sound designs at the target in the history
  int firstAtTarget = -1;             // the first cycle at the target
  int cycles = 0;                     // the last cycle
  int target = 0;
  std::vector<double> compliances;    // the history's, cycle by cycle
  model::Grid grid;
};

// The method, and the 0/1 designs it was handed, in order.
class Recording final : public optimization::Method {
public:
  Recording(std::unique_ptr<optimization::Method> method, std::vector<std::vector<char>>* designs)
      : method_(std::move(method)), designs_(designs) {}
  optimization::Decision Next(const optimization::Analysed& results) override {
    if (designs_ && !results.Design.Graded()) designs_->push_back(results.Design.AliveView());
    return method_->Next(results);
  }
  bool EndsAtTarget() const override { return method_->EndsAtTarget(); }
  void StartsFromDesign() override { method_->StartsFromDesign(); }

private:
  std::unique_ptr<optimization::Method> method_;
  std::vector<std::vector<char>>* designs_;
};

// `program`: through our analysis program, which knows alive and soft
// shells only (no density cycles), instead of in this process.
// `settings`: the method's own, instead of the defaults; `name`: another
// method with its defaults. `analysed`: the 0/1 designs the method was
// handed (all but the last analysed).
Outcome RunStiffest(const model::Problem& p, double fraction, bool program = false, int maxCycles = 400,
                    const optimization::StiffestSettings* settings = nullptr, const char* name = "stiffest",
                    std::vector<std::vector<char>>* analysed = nullptr,
                    const optimization::OptionValues& options = {}) {
  testing_support::EnsureGuiApplication();
  testing_support::ScratchFolder dir;
  run::OptimizeSettings s;
  s.Method = name;
  s.TargetFraction = fraction;
  s.Pictures = "none";
  s.ParaView = run::ParaViewSeries::None;
  s.Out = "out";
  s.MaxCycles = maxCycles;
  s.Options = options;
  const auto method = std::make_unique<Recording>(
      settings ? std::make_unique<optimization::Stiffest>(*settings) : run::MakeMethod(s), analysed);
  analysis::InMemoryAnalyzer inMemory;
  std::filesystem::create_directory("work");
  analysis::ExternalAnalyzer external("", "work");
  analysis::Analyzer& analyzer = program ? static_cast<analysis::Analyzer&>(external) : inMemory;
  std::ostringstream out, progress;
  EXPECT_EQ(run::RunLoop(s, p, *method, analyzer, out, progress), 0) << progress.str();
  EXPECT_NE(out.str().find("Stopped after"), std::string::npos) << out.str();
  Outcome r;
  model::BuildGrid(p, r.grid);
  const model::Design design(p);
  int designShells = 0;
  for (int e = 1; e <= design.ShellCount(); ++e) designShells += design.RoleOf(e) == model::Role::Design;
  r.target = run::TargetCount(s, designShells, optimization::SymmetricStep(p));
  std::istringstream shells(testing_support::ReadFile("out/shells.csv"));
  std::string line;
  std::getline(shells, line);  // label,alive,...
  r.alive.assign(size_t(r.grid.ShellCount) + 1, 0);
  while (std::getline(shells, line)) {
    const int label = std::stoi(line.substr(0, line.find(',')));
    r.alive[size_t(label)] = line.substr(line.find(',') + 1, 1) == "1";
  }
  // history.csv: cycle,rr,alive,fraction,max_stress,seconds,compliance,corner_contacts,islands,island_shells
  std::istringstream history(testing_support::ReadFile("out/history.csv"));
  std::getline(history, line);
  r.stiffestAtTarget = HUGE_VAL;
  int solid = 0;
  for (int e = 1; e <= design.ShellCount(); ++e) solid += design.RoleOf(e) == model::Role::Solid;
  while (std::getline(history, line)) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string c; std::getline(cells, c, ',');) f.push_back(c);
    r.compliance = std::stod(f[6]);
    r.compliances.push_back(r.compliance);
    r.cycles = std::stoi(f[0]);
    if (std::stoi(f[2]) - solid == r.target && f[7] == "0" && f[8] == "0") {
      r.stiffestAtTarget = std::min(r.stiffestAtTarget, r.compliance);
      if (r.firstAtTarget < 0) r.firstAtTarget = r.cycles;
    }
  }
  return r;
}

void ExpectLeftRightMirrorImage(const Outcome& r) {
  for (int e = 1; e <= r.grid.ShellCount; ++e)
    EXPECT_EQ(r.alive[size_t(e)], r.alive[size_t(optimization::MirrorOf(r.grid, optimization::Mirror::LeftRight, e))])
        << e;
}

}  // namespace

// Small plates the default method runs to 30 %: a square clamped along its
// bottom and pulled at its top right corner both ways (the bi-directional
// method leaves a corner-only contact on it), a plate on its two bottom
// corners loaded at the middle of its top, which is its own mirror image,
// the same with a column of shells on the mirror line (their rounding
// drifts apart first), a cantilever with a solid strip and a void block,
// and a smaller square through the analysis program (branches, no density
// cycles). Each ends on exactly the target count of design shells, every
// one joined by edges to the supports, on the stiffest sound design it
// analysed at the target, with the solid shells alive and the void ones
// soft; the symmetric plates' designs are their own mirror images.
TEST(Stiffest, EndsOnItsStiffestSoundDesignOfExactlyTheTarget) {
  struct Case {
    const char* what;
    const char* json;
    bool symmetric;
    bool program = false;
  };
  const Case cases[] = {
      {"corner-loaded square",
       R"({"version": 1, "mesh": {"nx": 40, "ny": 40},
           "supports": [{"node_rows": [0, 0], "node_cols": [0, 40], "fix": "all"}],
           "load_cases": [{"name": "corner", "loads": [{"nodes": [1681], "force": [1e5, -1e5]}]}]})",
       false},
      {"symmetric plate",
       R"({"version": 1, "mesh": {"nx": 30, "ny": 16},
           "supports": [{"shells": [1, 30], "fix": "all"}],
           "load_cases": [{"name": "top", "loads": [{"shells": [465, 466], "force_per_node": [0, -1e5]}]}]})",
       true},
      {"symmetric plate with a centre column of shells",
       R"({"version": 1, "mesh": {"nx": 33, "ny": 16},
           "supports": [{"shells": [1, 33], "fix": "all"}],
           "load_cases": [{"name": "top", "loads": [{"shells": [512], "force_per_node": [0, -1e5]}]}]})",
       true},
      {"cantilever with fixed shells",
       R"({"version": 1, "mesh": {"nx": 32, "ny": 16},
           "supports": [{"node_rows": [0, 16], "node_cols": [0, 0], "fix": "all"}],
           "load_cases": [{"name": "tip", "loads": [{"nodes": [297], "force": [0, -1e5]}]}],
           "regions": [{"role": "solid", "rows": [7, 8], "cols": [30, 31]},
                       {"role": "void", "rows": [10, 15], "cols": [8, 15]}]})",
       false},
      {"corner-loaded square through the analysis program",
       kCornerSquare,
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const model::Problem p = model::ParseProblem(c.json, c.what, ".");
    const Outcome r = RunStiffest(p, 0.3, c.program);
    const model::Design roles(p);
    int design = 0;
    for (int e = 1; e <= p.ShellCount(); ++e) {
      design += roles.RoleOf(e) == model::Role::Design && r.alive[size_t(e)];
      if (roles.RoleOf(e) == model::Role::Solid) {
        EXPECT_EQ(r.alive[size_t(e)], 1) << e;
      } else if (roles.RoleOf(e) == model::Role::Void) {
        EXPECT_EQ(r.alive[size_t(e)], 0) << e;
      }
    }
    EXPECT_EQ(design, r.target);
    const optimization::Connectivity k = optimization::Inspect(r.grid, r.alive);
    EXPECT_TRUE(k.CutLoads.empty());
    EXPECT_EQ(k.Islands, 0);
    EXPECT_EQ(k.CornerContacts, 0);
    EXPECT_EQ(r.compliance, r.stiffestAtTarget);
    if (c.symmetric) ExpectLeftRightMirrorImage(r);
  }
}

// A cycle limit that comes while the run is on its way still ends on the
// stiffest sound design it had at the target, of exactly the target count.
TEST(Stiffest, ACycleLimitEndsOnTheStiffestDesignAtTheTarget) {
  const model::Problem p = model::ParseProblem(
      kCantilever,
      "cantilever", ".");
  const Outcome whole = RunStiffest(p, 0.3);
  ASSERT_GT(whole.firstAtTarget, 0);
  ASSERT_GT(whole.cycles, whole.firstAtTarget + 10);
  // The density cycles make room for the ways after them within the limit;
  // a limit too short for them all still ends on the stiffest sound design
  // the run had at the target, on the limit's cycle.
  for (const int limit : {whole.firstAtTarget + 10, 60}) {
    SCOPED_TRACE(limit);
    const Outcome cut = RunStiffest(p, 0.3, false, limit);
    EXPECT_LE(cut.cycles, limit);
    if (limit == 60) {
      EXPECT_EQ(cut.cycles, limit);
    }
    EXPECT_EQ(Count(cut.alive), cut.target);
    EXPECT_EQ(cut.compliance, cut.stiffestAtTarget);
    const optimization::Connectivity k = optimization::Inspect(cut.grid, cut.alive);
    EXPECT_EQ(k.Islands + k.CornerContacts + int(k.CutLoads.size()), 0);
  }
}

// A Michell cantilever to 10 %: the densest shells of the target count
// reach no load, and the cycles from more than the target grow the design
// to keep its thin members and never come down. The run still ends on a
// sound design of exactly the target count (it used to end at the cycle
// limit on three times as many shells).
TEST(Stiffest, ALowFractionEndsOnExactlyTheTarget) {
  const model::Problem p = model::ParseProblem(kMichell, "michell", ".");
  const Outcome r = RunStiffest(p, 0.1, false, 400);
  const model::Design roles(p);
  int design = 0;
  for (int e = 1; e <= p.ShellCount(); ++e) design += roles.RoleOf(e) == model::Role::Design && r.alive[size_t(e)];
  const optimization::Connectivity k = optimization::Inspect(r.grid, r.alive);
  EXPECT_EQ(design, r.target);
  EXPECT_FALSE(k.LoadPathCut());
  EXPECT_EQ(k.Islands + k.CornerContacts, 0);
  EXPECT_EQ(r.compliance, r.stiffestAtTarget);
}

// The filter radius option sets the bi-directional cycles' filter only: a
// wider or narrower one leaves the density cycles as they are (their own
// radius is their best on every plate; a wider one made their members, and
// the run's design, up to 9 % less stiff at 30 %), and the run still
// differs after them.
TEST(Stiffest, TheFilterRadiusLeavesTheDensityCyclesAlone) {
  const model::Problem p = model::ParseProblem(kMichell, "michell", ".");
  const Outcome given = RunStiffest(p, 0.3, false, 400);
  for (const double radius : {1.2, 2.4}) {
    SCOPED_TRACE(radius);
    const Outcome other = RunStiffest(p, 0.3, false, 400, nullptr, "stiffest", nullptr, {{"filter-radius", radius}});
    const size_t density = 2 * size_t(optimization::StiffestSettings{}.SettleWindow);  // cycles at least
    ASSERT_GT(given.compliances.size(), density);
    ASSERT_GT(other.compliances.size(), density);
    EXPECT_TRUE(std::equal(given.compliances.begin(), given.compliances.begin() + long(density),
                           other.compliances.begin()));
    EXPECT_NE(given.compliances, other.compliances);
  }
}

// Runs with the method's own defaults (as its description makes them) and
// again with a change to them (without the second density pass, ...).
namespace {

template <class Change, class Both = void (*)(optimization::StiffestSettings&)>
std::pair<Outcome, Outcome> WithAndWithout(const model::Problem& p, double fraction, int maxCycles, Change change,
                                           Both both = [](optimization::StiffestSettings&) {}) {
  optimization::StiffestSettings with;
  with.DensityRadius = 1.5;
  with.Base.SoftRatio = model::SoftSection.Modulus / model::StiffSection.Modulus;
  both(with);
  optimization::StiffestSettings without = with;
  change(without);
  return {RunStiffest(p, fraction, false, maxCycles, &with), RunStiffest(p, fraction, false, maxCycles, &without)};
}

// The density pass from the stiffest design, after the second, is off in
// both: from either run's stiffest design it may settle on either layout.
std::pair<Outcome, Outcome> WithAndWithoutTheSecondPass(const model::Problem& p, double fraction, int maxCycles) {
  return WithAndWithout(p, fraction, maxCycles, [](optimization::StiffestSettings& s) { s.SecondCycles = 0; },
                        [](optimization::StiffestSettings& s) { s.WarmCycles = 0; });
}

// The run with the defaults, to `fraction` within 600 cycles, ends on its
// stiffest sound design of exactly the target, below `factor` times the
// compliance of the run with `change`.
template <class Change>
void ExpectStifferThanWith(const model::Problem& p, double fraction, double factor, Change change) {
  const auto [defaults, changed] = WithAndWithout(p, fraction, 600, change);
  EXPECT_EQ(Count(defaults.alive), defaults.target);
  EXPECT_EQ(defaults.compliance, defaults.stiffestAtTarget);
  EXPECT_LT(defaults.compliance, factor * changed.compliance);
}

}  // namespace

// An L-bracket to 20 %, whose density cycles settle on a layout of members
// that the ways after them cannot better: the second pass, on a narrower
// filter from those densities, settles on another, and its design is
// stiffer than the run's without it (by 2.3 % when measured).
TEST(Stiffest, TheSecondDensityPassFindsAStifferLayout) {
  const model::Problem p = model::ParseProblem(kLBracket, "l-bracket", ".");
  const auto [second, first] = WithAndWithoutTheSecondPass(p, 0.2, 600);
  EXPECT_EQ(Count(second.alive), second.target);
  EXPECT_EQ(second.compliance, second.stiffestAtTarget);
  EXPECT_LT(second.compliance, 0.99 * first.compliance);
}

// A cantilever four times as long as it is deep, loaded at the middle of
// its tip, to 30 %: the ways end on upright webs one shell wide between
// the chords, which no swap of single shells turns; density cycles from
// the stiffest of them grow diagonal webs instead, and the design they
// give is stiffer than the run's without them (by 12 % when measured).
TEST(Stiffest, TheDensityPassFromTheStiffestDesignFindsAStifferLayout) {
  const model::Problem p = model::ParseProblem(
      R"({"version": 1, "mesh": {"nx": 48, "ny": 12},
          "supports": [{"rows": [0, 11], "cols": [0, 0], "fix": "xz"}],
          "load_cases": [{"name": "tip", "loads": [{"rows": [5, 6], "cols": [47, 47], "force": [0, -2e5]}]}]})",
      "cantilever", ".");
  ExpectStifferThanWith(p, 0.3, 0.95, [](optimization::StiffestSettings& s) { s.WarmCycles = 0; });
}

// The L-bracket to 20 % with every way on: once more from the stiffest
// design, without a filter, the density cycles settle on a design stiffer
// than the run's without that pass (by 2.2 % when measured).
TEST(Stiffest, TheUnfilteredPassFromTheStiffestDesignFindsAStifferLayout) {
  const model::Problem p = model::ParseProblem(kLBracket, "l-bracket", ".");
  ExpectStifferThanWith(p, 0.2, 0.99, [](optimization::StiffestSettings& s) { s.WarmRadii = {0.8}; });
}

// A cantilever three times as long as it is deep, loaded all along its
// bottom edge, to 20 %: the later density passes settle on a thin hanger
// from the upper member down to the loaded edge, which their threshold
// leaves joined at corners only. Joined there, it stays, and the design is
// less than half as compliant as where it went as an island (0.454 when
// measured).
TEST(Stiffest, ALaterPassKeepsAMemberItsThresholdJoinsAtACorner) {
  const model::Problem p = model::ParseProblem(
      R"({"version": 1, "mesh": {"nx": 60, "ny": 20, "shell_width": 100.0, "shell_height": 100.0},
          "supports": [{"rows": [0, 19], "cols": [0, 0], "fix": "xz"}],
          "load_cases": [{"name": "bottom", "loads": [{"rows": [0, 0], "cols": [1, 59], "force": [0, -6e5]}]}]})",
      "cantilever-hanging", ".");
  ExpectStifferThanWith(p, 0.2, 0.7, [](optimization::StiffestSettings& s) { s.JoinAtCorners = false; });
}

// An MBB half-beam of 60 x 30 shells to 20 %: its first density pass does
// not settle and takes all the cycles the limit leaves it beside the ways
// after it. The later passes come after those ways and still have room
// within the limit; they run, and the design is stiffer than without them
// (by 2.9 % when measured; before, they were left out, as if off).
TEST(Stiffest, AFirstPassThatTakesItsWholeBudgetLeavesTheLaterPassesTheirs) {
  const model::Problem p = model::ParseProblem(
      R"({"version": 1, "mesh": {"nx": 60, "ny": 30},
          "supports": [{"rows": [0, 29], "cols": [0, 0], "fix": "x"}, {"rows": [0, 0], "cols": [59, 59], "fix": "z"}],
          "load_cases": [{"name": "mid", "loads": [{"rows": [29, 29], "cols": [0, 0], "force": [0, -1e5]}]}]})",
      "mbb-half", ".");
  ExpectStifferThanWith(p, 0.2, 0.99, [](optimization::StiffestSettings& s) {
    s.SecondCycles = 0;
    s.WarmCycles = 0;
  });
}

// A plate on two bolts and loaded at a third, its own mirror image top to
// bottom, to 30 % at evolution rate 0.0161 and filter radius 1.8: the
// density cycles from its stiffest design start from densities whose
// mirror shells' sums round a bit apart, and, unless they are made
// mirror-equal, the unfiltered pass grew that into a lopsided design
// (12 shells apart from their mirror images) stiffer than the symmetric
// ones.
TEST(Stiffest, DensityCyclesFromASymmetricDesignKeepItSymmetric) {
  const std::string json = testing_support::ReadFile(testing_support::Fixtures() / "plate-holes.json");
  const model::Problem p = model::ParseProblem(json, "plate-holes", ".");
  const Outcome r =
      RunStiffest(p, 0.3, false, 600, nullptr, "stiffest", nullptr, {{"er", 0.0161}, {"filter-radius", 1.8}});
  ASSERT_EQ(r.compliance, r.stiffestAtTarget);
  for (int e = 1; e <= r.grid.ShellCount; ++e)
    EXPECT_EQ(r.alive[size_t(e)], r.alive[size_t(optimization::MirrorOf(r.grid, optimization::Mirror::TopBottom, e))])
        << e;
}

// The window's plate to 30 %, where the run from the full plate is stiffer
// than the density cycles' designs: no second pass follows, and the run is
// the one without it, cycle for cycle.
TEST(Stiffest, NoSecondDensityPassWhereTheRunFromTheFullPlateIsStiffer) {
  const auto [a, b] = WithAndWithoutTheSecondPass(commands::ProblemOf(commands::Fields{}), 0.3, 400);
  EXPECT_EQ(a.cycles, b.cycles);
  EXPECT_EQ(a.alive, b.alive);
}

// An analysis is the cost of a run: a way that starts from a design
// analysed before (the full plate, the branch design, the stiffest design
// for the refinement) starts from that analysis, and the refinement tries
// no design it has analysed (each did on the window's plate). Only the
// last design, the stiffest, may be one analysed before.
TEST(Stiffest, NoDesignIsAnalysedTwice) {
  const model::Problem square = model::ParseProblem(
      kCornerSquare,
      "square", ".");
  const model::Problem window = commands::ProblemOf(commands::Fields{});
  struct Case {
    const char* what;
    const model::Problem& problem;
    const char* method;
    bool program;
  };
  for (const Case& c : {Case{"the window's plate", window, "stiffest", false},
                        Case{"the window's plate, bi-directional", window, "beso", false},
                        Case{"a square through the analysis program (branches)", square, "stiffest", true}}) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<char>> analysed;
    RunStiffest(c.problem, 0.3, c.program, 400, nullptr, c.method, &analysed);
    ASSERT_GT(analysed.size(), 30u);
    std::sort(analysed.begin(), analysed.end());
    EXPECT_EQ(std::adjacent_find(analysed.begin(), analysed.end()), analysed.end());
  }
}

// A long cantilever to 20 %: from the full plate beso loses a thin member
// on the way down, and the density design's cycles must grow it first to
// keep the tip load joined. The run still ends on a design of the density
// cycles, far stiffer than beso's.
TEST(Stiffest, KeepsTheDensityDesignWhereItsCyclesMustGrowItFirst) {
  const std::string json = testing_support::ReadFile(testing_support::Fixtures() / "cantilever-long.json");
  const model::Problem p = model::ParseProblem(json, "cantilever-long", ".");
  const Outcome stiffest = RunStiffest(p, 0.2);
  const Outcome beso = RunStiffest(p, 0.2, false, 400, nullptr, "beso");
  EXPECT_EQ(Count(stiffest.alive), stiffest.target);
  EXPECT_LT(stiffest.compliance, 0.8 * beso.compliance);
}

// A long cantilever to 20 %, whose density cycles are cut short at several
// points: the densest shells may then join the tip load by a grey path
// only, which their count cuts. The run still ends sound on exactly the
// target, instead of on a design the loop refuses.
TEST(Stiffest, ADensityDesignCutShortKeepsItsLoadJoined) {
  const std::string json = testing_support::ReadFile(testing_support::Fixtures() / "cantilever-long.json");
  const model::Problem p = model::ParseProblem(json, "cantilever-long", ".");
  for (int cycles : {40, 59, 80}) {
    SCOPED_TRACE(cycles);
    optimization::StiffestSettings settings;
    settings.DensityCycles = cycles;
    const Outcome r = RunStiffest(p, 0.2, false, 400, &settings);
    EXPECT_EQ(Count(r.alive), r.target);
    const optimization::Connectivity k = optimization::Inspect(r.grid, r.alive);
    EXPECT_EQ(k.Islands + k.CornerContacts + int(k.CutLoads.size()), 0);
  }
}

// The density cycles' work cap: shells times cycles, with a floor. A cap
// of 30 cycles' work, or a floor of 30 under a cap of nothing, runs as a
// plain limit of 30 cycles does, which is shorter than the run without.
TEST(Stiffest, ALargePlateTakesFewerDensityCycles) {
  const std::string json = testing_support::ReadFile(testing_support::Fixtures() / "cantilever-long.json");
  const model::Problem p = model::ParseProblem(json, "cantilever-long", ".");
  model::Grid grid;
  model::BuildGrid(p, grid);
  optimization::StiffestSettings plain, byCount, byWork, byFloor;
  byCount.DensityCycles = 30;
  byWork.DensityWork = 30.0 * grid.ShellCount;
  byWork.DensityCyclesLeast = 10;
  byFloor.DensityWork = 1;
  byFloor.DensityCyclesLeast = 30;
  const Outcome whole = RunStiffest(p, 0.2, false, 400, &plain);
  const Outcome count = RunStiffest(p, 0.2, false, 400, &byCount);
  ASSERT_NE(whole.cycles, count.cycles) << "the density cycles end before 30 by themselves";
  for (const auto* s : {&byWork, &byFloor}) {
    const Outcome r = RunStiffest(p, 0.2, false, 400, s);
    EXPECT_EQ(r.cycles, count.cycles);
    EXPECT_EQ(r.alive, count.alive);
    EXPECT_EQ(r.compliance, count.compliance);
  }
}

// The full MBB beam to 20 % (its own mirror image): the refinement of the
// stiffest design alone ends on a local optimum that the refinement of
// another way's design, 0.5 % less stiff, betters by 2.4 %. The run
// ends on the stiffer, a symmetric one. The later density passes are off
// in both: they reach that design by themselves.
TEST(Stiffest, RefinesTheOtherWaysDesignsAlmostAsStiff) {
  const model::Problem p = model::ParseProblem(
      R"({"version": 1, "mesh": {"nx": 96, "ny": 24},
          "supports": [{"nodes": [1], "fix": "xz"}, {"nodes": [97], "fix": "z"}],
          "load_cases": [{"name": "midspan", "loads": [{"rows": [23, 23], "cols": [47, 48], "force": [0, -4e5]}]}],
          "regions": [{"rows": [0, 0], "cols": [0, 0], "role": "solid"}, {"rows": [0, 0], "cols": [95, 95], "role": "solid"}]})",
      "mbb", ".");
  const auto [all, stiffestOnly] =
      WithAndWithout(p, 0.2, 600, [](optimization::StiffestSettings& s) { s.RefineWithin = -1; },
                     [](optimization::StiffestSettings& s) {
                       s.SecondCycles = 0;
                       s.WarmCycles = 0;
                     });
  EXPECT_LT(all.compliance, 0.98 * stiffestOnly.compliance);
  EXPECT_EQ(all.compliance, all.stiffestAtTarget);
  ExpectLeftRightMirrorImage(all);
}

// A cantilever to 50 %: where no swap of its least useful shells lowers
// the compliance, a single swap of the next ones in rank still does, and
// the run ends on a design stiffer by 0.45 % than without those trials.
// The unfiltered pass from the stiffest design is off in both: it hands
// the refinement another design, where those trials happen to lead the
// swaps to a design 0.2 % less stiff.
TEST(Stiffest, TheRefinementTriesTheNextShellsInRankBeforeItEnds) {
  const model::Problem p = model::ParseProblem(
      kCantilever,
      "cantilever", ".");
  const auto [with, without] = WithAndWithout(
      p, 0.5, 600, [](optimization::StiffestSettings& s) { s.RefineAlternatives = 0; },
      [](optimization::StiffestSettings& s) { s.WarmRadii = {0.8}; });
  EXPECT_LT(with.compliance, 0.998 * without.compliance);
  EXPECT_EQ(with.compliance, with.stiffestAtTarget);
}
