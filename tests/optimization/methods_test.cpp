// The two methods' decisions on small grids with given results.
#include <gtest/gtest.h>

#include "analysis/in_memory.h"
#include "analysis/plate_problem.h"
#include "analysis/script_writer.h"
#include "model/problem.h"
#include "model/sections.h"
#include "optimization/beso.h"
#include "optimization/rejection.h"
#include "optimization/symmetry.h"
#include "optimization/connectivity.h"
#include "optimization/eso.h"
#include "support/test_support.h"

namespace {

std::vector<char> Alive(std::initializer_list<int> labels, int shells) {
  std::vector<char> a(size_t(shells) + 1, 0);
  for (int e : labels) a[size_t(e)] = 1;
  return a;
}

}  // namespace

// Ratios 0.25, 0.5, 0.75, 1. A steady state raises RR on the results at
// hand until the rule rejects again, so no design is analysed twice.
TEST(ClassicEso, RaisesRROnTheSameResultsUntilAShellGoes) {
  model::Grid g = testing_support::MakeGrid(4, 1);
  for (int e = 1; e <= 4; ++e) g.Shells[size_t(e)].Mises = e;
  const analysis::Response none;
  optimization::ClassicEso eso(0.1, 0.1, false);
  optimization::Decision d = eso.Next({g, analysis::DesignOfGrid(g), none, 4, 0, 0});
  EXPECT_DOUBLE_EQ(d.Step, 0.3);
  EXPECT_EQ(d.Design.AliveView(), Alive({2, 3, 4}, 4));
  g.Shells[1].Alive = false;
  d = eso.Next({g, analysis::DesignOfGrid(g), none, 4, 1, 0});
  EXPECT_DOUBLE_EQ(d.Step, 0.6);  // 0.5 keeps the shell at exactly 0.5
  EXPECT_EQ(d.Design.AliveView(), Alive({3, 4}, 4));
  g.Shells[2].Alive = g.Shells[3].Alive = false;
  d = eso.Next({g, analysis::DesignOfGrid(g), none, 4, 2, 0});  // 1 alone is left: RR would pass 1 first
  EXPECT_TRUE(d.Design.Empty());
  EXPECT_EQ(d.Stop, "RR would exceed 1");
}

// The cycle that would pass the target rejects only down to it: lowest
// ratio first, then the equal ratios by ascending label.
TEST(ClassicEso, TheLastCycleRejectsExactlyDownToTheTarget) {
  model::Grid g = testing_support::MakeGrid(6, 1);
  const double mises[] = {0, 1, 2, 2, 2, 9, 10};
  for (int e = 1; e <= 6; ++e) g.Shells[size_t(e)].Mises = mises[e];
  const analysis::Response none;
  struct Case {
    int target;
    std::vector<char> alive;
  };
  const Case cases[] = {{4, Alive({3, 4, 5, 6}, 6)}, {3, Alive({4, 5, 6}, 6)},
                        {5, Alive({2, 3, 4, 5, 6}, 6)}, {2, Alive({5, 6}, 6)}, {0, Alive({5, 6}, 6)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    optimization::ClassicEso eso(0.5, 0.1, false);
    EXPECT_EQ(eso.Next({g, analysis::DesignOfGrid(g), none, 10, 0, c.target}).Design.AliveView(), c.alive);
  }
  // Kept shells stay and count.
  g.Shells[1].Support = true;
  optimization::ClassicEso keep(0.5, 0.1, true);
  EXPECT_EQ(keep.Next({g, analysis::DesignOfGrid(g), none, 10, 0, 4}).Design.AliveView(), Alive({1, 4, 5, 6}, 6));
}

// With several load cases a shell goes only when it is below RR in every
// case, each against that case's largest stress.
TEST(ClassicEso, SeveralCasesRejectOnlyWhatEveryCaseLeavesIdle) {
  model::Grid g = testing_support::MakeGrid(4, 1);
  const double first[] = {0, 1, 1, 3, 4}, second[] = {0, 8, 2, 6, 2};  // ratios .25 .25 .75 1 and 1 .25 .75 .25
  analysis::Response r;
  r.Cases.resize(2);
  for (int e = 0; e <= 4; ++e) {
    g.Shells[size_t(e)].Mises = first[e];
    r.Cases[0].Mises.push_back(first[e]);
    r.Cases[1].Mises.push_back(second[e]);
  }
  optimization::ClassicEso eso(0.3, 0.1, false);
  const optimization::Decision d = eso.Next({g, analysis::DesignOfGrid(g), r, 4, 0, 0});
  EXPECT_DOUBLE_EQ(d.Step, 0.3);
  EXPECT_EQ(d.Design.AliveView(), Alive({1, 3, 4}, 4));
  r.Cases[1].Mises.clear();
  EXPECT_EQ(testing_support::ErrorOf([&] { eso.Next({g, analysis::DesignOfGrid(g), r, 4, 0, 0}); }),
            "The analysis gave no stresses of load case ");
}

// Solid shells stay alive and void ones soft, whatever their stress or
// energy says, in both methods.
TEST(Methods, NeverSwitchSolidOrVoidShells) {
  model::Problem p = model::ProblemOf(6, 1, {"0", "0", "0", "0"}, {"0", "0", "0", "0"}, 0);
  p.Roles.assign(7, model::Role::Design);
  p.Roles[2] = model::Role::Solid;  // the idlest shell
  p.Roles[5] = model::Role::Void;   // the busiest
  model::Grid g;
  model::BuildGrid(p, g);
  const model::Design design(p);
  const double mises[] = {0, 5, 1, 4, 6, 9, 8};
  for (int e = 1; e <= 6; ++e) g.Shells[size_t(e)].Mises = mises[e];
  analysis::Response r;
  r.Energies = {0, 5, 1, 4, 6, 9e12, 8};
  optimization::ClassicEso eso(0.5, 0.1, false);
  const optimization::Decision a = eso.Next({g, design, r, 9, 0, 0});
  EXPECT_EQ(a.Design.AliveView(), Alive({1, 2, 4, 6}, 6));  // 3 goes below 0.5; 2 is solid
  optimization::BesoSettings s;
  s.FilterRadius = 0;
  s.RefineSwaps = 0;
  optimization::Beso beso(s);
  const optimization::Decision b = beso.Next({g, design, r, 9, 0, 3});
  EXPECT_TRUE(b.Design.Alive(2));
  EXPECT_FALSE(b.Design.Alive(5));
  EXPECT_EQ(b.Design.AliveCount(), 3);  // a step takes two shells at least: down to the target
}

// A soft shell amid working ones comes back; the idlest alive shell goes.
TEST(Beso, RevivesASoftShellNextToWorkingOnes) {
  model::Grid g = testing_support::MakeGrid(5, 5);
  g.Shells[13].Alive = false;  // the centre
  analysis::Response r;
  r.Energies.assign(26, 0.01);
  r.Energies[0] = 0;
  for (int e : {7, 8, 9, 12, 14, 17, 18, 19}) r.Energies[size_t(e)] = 1.0;
  r.Energies[13] = 1e-6;  // soft: a millionth of what it would hold solid
  r.Energies[1] = 1e-4;
  r.Compliance = 1;
  optimization::BesoSettings s;
  s.SoftRatio = 1e-6;
  s.MaxAdd = 0.1;  // two of the 25 may come back
  optimization::Beso beso(s);
  const optimization::Decision d = beso.Next({g, analysis::DesignOfGrid(g), r, 0, 0, 24});
  EXPECT_TRUE(d.Stop.empty());
  std::vector<char> want = Alive({}, 25);
  for (int e = 2; e <= 25; ++e) want[size_t(e)] = 1;
  EXPECT_EQ(d.Design.AliveView(), want);
}

// From the full plate the count shrinks by ER; what the values pick but
// joins no support (an island) does not stay.
TEST(Beso, ShrinksByTheEvolutionRateWithoutIslands) {
  model::Grid g = testing_support::MakeGrid(10, 10);
  g.Shells[5].Support = g.Shells[6].Support = true;
  g.Shells[95].Load = g.Shells[96].Load = true;
  analysis::Response r;
  r.Energies.assign(101, 0.0);
  for (int e = 1; e <= 100; ++e) {
    const int row = (e - 1) / 10, col = (e - 1) % 10;
    r.Energies[size_t(e)] = 1.0 / (1 + std::abs(col - 4.5) + 0.1 * row);  // the middle columns work
  }
  r.Energies[91] = 5.0;  // a hot spot in the top left corner, joined to nothing
  r.Compliance = 1;
  optimization::BesoSettings s;
  s.EvolutionRate = 0.5;
  s.FilterRadius = 1.5;  // a shell's own corners: the hot spot's value stays its own
  optimization::Beso beso(s);
  const optimization::Decision d = beso.Next({g, analysis::DesignOfGrid(g), r, 0, 0, 30});
  int count = 0;
  for (int e = 1; e <= 100; ++e) count += d.Design.AliveView()[size_t(e)];
  EXPECT_NEAR(count, 50, 1);
  EXPECT_FALSE(d.Design.AliveView()[91]);
  EXPECT_TRUE(d.Design.AliveView()[45] && d.Design.AliveView()[46]);
  const optimization::Connectivity c = optimization::Inspect(g, d.Design.AliveView());
  EXPECT_TRUE(c.CutLoads.empty());
  EXPECT_EQ(c.Islands, 0);
  EXPECT_EQ(c.CornerContacts, 0);
}

namespace {

// The retake tests' steps: a tenth of the alive count, ranked by the
// energies themselves, nothing brought back.
optimization::BesoSettings ByEnergies() {
  optimization::BesoSettings s;
  s.FilterRadius = 0;
  s.EvolutionRate = 0.1;
  s.MaxAdd = 0;
  return s;
}

int AliveCount(const std::vector<char>& a) { return int(std::count(a.begin() + 1, a.end(), 1)); }

}  // namespace

// A frame around a hole, its right side a bar one shell wide that the values
// rank lowest. The step that cuts it makes the compliance jump; the step is
// then taken again from the frame, around the bar, and the next step, whose
// values still rank the bar lowest, goes around it too. Without the jump the
// run goes on from the analysed design.
TEST(Beso, AStepThatCutsAMemberIsTakenAgainKeepingTheTopology) {
  // 10 x 5, the hole in rows 1 to 3, columns 5 to 8; the bar is column 9.
  model::Grid g = testing_support::MakeGrid(10, 5);
  g.Shells[1].Support = g.Shells[10].Support = true;
  g.Shells[43].Load = true;
  std::vector<char> frame(51, 1);
  frame[0] = 0;
  for (int row = 1; row <= 3; ++row)
    for (int col = 5; col <= 8; ++col) frame[size_t(row * 10 + col + 1)] = 0;
  const int bar[] = {20, 30, 40};
  analysis::Response r;
  r.Energies.assign(51, 0.0);
  for (int e = 1; e <= 50; ++e) r.Energies[size_t(e)] = frame[size_t(e)] ? 1 + 0.01 * e : 1e-9;
  for (int e : bar) r.Energies[size_t(e)] = 0.1;
  const optimization::BesoSettings s = ByEnergies();
  auto count = AliveCount;
  auto analysed = [&](const std::vector<char>& a, double compliance) {
    for (int e = 1; e <= 50; ++e) g.Shells[size_t(e)].Alive = a[size_t(e)] != 0;
    r.Compliance = compliance * 38 / count(a);  // 38 alive in the frame
  };
  for (const double jump : {1.5, 1.0}) {
    SCOPED_TRACE(jump);
    analysed(frame, 1);
    optimization::Beso beso(s);
    const std::vector<char> step = beso.Next({g, analysis::DesignOfGrid(g), r, 0, 0, 10}).Design.AliveView();
    ASSERT_FALSE(step[20] || step[30] || step[40]) << "the first step cuts the bar";
    analysed(step, jump);
    const std::vector<char> again = beso.Next({g, analysis::DesignOfGrid(g), r, 0, 1, 10}).Design.AliveView();
    const optimization::Connectivity c = optimization::Inspect(g, again);
    EXPECT_EQ(c.Islands, 0);
    EXPECT_TRUE(c.CutLoads.empty());
    if (jump == 1) {
      EXPECT_LT(count(again), count(step));
      continue;
    }
    EXPECT_EQ(count(again), count(step));
    for (int e = 1; e <= 50; ++e) EXPECT_TRUE(frame[size_t(e)] || !again[size_t(e)]) << e;
    for (int e : bar) EXPECT_TRUE(again[size_t(e)]) << e;
    analysed(again, 1);
    const std::vector<char> next = beso.Next({g, analysis::DesignOfGrid(g), r, 0, 2, 10}).Design.AliveView();
    EXPECT_LT(count(next), count(again));
    for (int e : bar) EXPECT_TRUE(next[size_t(e)]) << e;
  }
}

// A symmetric frame, two shells wide, around two holes split by a post two
// shells wide, whose middle pair the values rank lowest. The step that cuts
// the post is taken again; losing one shell of the pair would keep the
// topology, but not its mirror image after it, so the pair stays whole and
// the retaken step is its own mirror image.
TEST(Beso, ARetakenStepOfASymmetricDesignStaysSymmetric) {
  const int nx = 12, ny = 7, n = nx * ny;
  model::Grid g = testing_support::MakeGrid(nx, ny);
  g.Shells[1].Support = g.Shells[size_t(nx)].Support = true;
  g.Shells[size_t(n - 6)].Load = g.Shells[size_t(n - 5)].Load = true;
  auto at = [nx](int row, int col) { return size_t(row * nx + col + 1); };
  std::vector<char> frame(size_t(n) + 1, 1);
  frame[0] = 0;
  for (int row = 2; row <= 4; ++row)
    for (int col : {2, 3, 4, 7, 8, 9}) frame[at(row, col)] = 0;
  analysis::Response r;
  r.Energies.assign(size_t(n) + 1, 0.0);
  for (int row = 0; row < ny; ++row)
    for (int col = 0; col < nx; ++col) {
      const bool inner = row == 1 || row == 5 || col == 1 || col == 10;
      r.Energies[at(row, col)] = !frame[at(row, col)] ? 1e-9 : inner ? 0.5 : 1 + 0.01 * row;
    }
  r.Energies[at(3, 5)] = r.Energies[at(3, 6)] = 0.1;
  const optimization::BesoSettings s = ByEnergies();
  auto count = AliveCount;
  auto analysed = [&](const std::vector<char>& a, double compliance) {
    for (int e = 1; e <= n; ++e) g.Shells[size_t(e)].Alive = a[size_t(e)] != 0;
    r.Compliance = compliance * count(frame) / count(a);
  };
  analysed(frame, 1);
  optimization::Beso beso(s);
  const std::vector<char> step = beso.Next({g, analysis::DesignOfGrid(g), r, 0, 0, 10}).Design.AliveView();
  ASSERT_FALSE(step[at(3, 5)] || step[at(3, 6)]) << "the first step cuts the post";
  analysed(step, 1.5);
  const std::vector<char> again = beso.Next({g, analysis::DesignOfGrid(g), r, 0, 1, 10}).Design.AliveView();
  EXPECT_EQ(count(again), count(step));
  EXPECT_TRUE(again[at(3, 5)] && again[at(3, 6)]);
  for (int e = 1; e <= n; ++e)
    EXPECT_EQ(again[size_t(e)], again[size_t(optimization::MirrorOf(g, optimization::Mirror::LeftRight, e))]) << e;
  const optimization::Connectivity c = optimization::Inspect(g, again);
  EXPECT_EQ(c.Islands + c.CornerContacts + int(c.CutLoads.size()), 0);
}

namespace {

// Beso on the grid, analysed in this process, cycle after cycle until it
// stops (its last design analysed) or `cycles` have been analysed.
struct BesoRun {
  optimization::Decision Last;
  int Cycles = 0;                // analysed
  int Reached = -1;              // the first cycle at the target
  std::vector<double> AtTarget;  // the compliances there
};

BesoRun RunBeso(model::Grid& g, int direction, optimization::BesoSettings s, int target, int cycles) {
  s.SoftRatio = model::SoftSection.Modulus / model::StiffSection.Modulus;
  optimization::Beso beso(s);
  analysis::InMemoryAnalyzer analyzer;
  BesoRun run;
  while (run.Cycles < cycles) {
    const analysis::Response& r = analyzer.Analyze(g, direction);
    if (optimization::CountAlive(g) == target) {
      if (run.Reached < 0) run.Reached = run.Cycles;
      run.AtTarget.push_back(r.Compliance);
    }
    if (!run.Last.Stop.empty()) break;
    run.Last = beso.Next({g, analysis::DesignOfGrid(g), r, 0, run.Cycles++, target});
    if (run.Last.Design.Empty()) break;  // it ends on the analysed design
    for (int e = 1; e <= g.ShellCount; ++e) g.Shells[size_t(e)].Alive = run.Last.Design.AliveView()[size_t(e)] != 0;
  }
  return run;
}

}  // namespace

// A plate symmetric about its vertical centre line, analysed for real. The
// refinement at the target ends on the stiffest design analysed there (no
// trial it takes is worse than its start), at exactly the target count,
// its own mirror image, without islands or corner-only contacts.
TEST(Beso, TheRefinementAtTheTargetEndsOnItsStiffestDesign) {
  const commands::Fields f = testing_support::PlateFields(20, 10, {1, 20}, {190, 191}, analysis::UZ);
  model::Grid g = testing_support::GridOf(f);
  optimization::BesoSettings s;
  s.RefineAfter = 4;
  const int target = 60;
  const BesoRun run = RunBeso(g, f.Direction, s, target, 200);
  const std::vector<double>& atTarget = run.AtTarget;
  ASSERT_FALSE(run.Last.Design.Empty()) << run.Last.Stop;
  ASSERT_NE(run.Last.Stop.find("no swap of shells lowers the compliance"), std::string::npos) << run.Last.Stop;
  ASSERT_GT(atTarget.size(), size_t(s.RefineAfter) + 1) << "no trial of the refinement was analysed";
  EXPECT_EQ(optimization::CountAlive(g), target);
  EXPECT_EQ(atTarget.back(), *std::min_element(atTarget.begin(), atTarget.end()));
  const std::vector<char> alive = optimization::AliveOf(g);
  for (int e = 1; e <= g.ShellCount; ++e)
    EXPECT_EQ(alive[size_t(e)], alive[size_t(optimization::MirrorOf(g, optimization::Mirror::LeftRight, e))]) << e;
  const optimization::Connectivity c = optimization::Inspect(g, alive);
  EXPECT_EQ(c.Islands, 0);
  EXPECT_EQ(c.CornerContacts, 0);
}

// The window's plate to a tenth, analysed for real: on the way down each
// step would cut the load's thin path, which comes back, and the count
// stays some twice the target. Such a stall goes on through shells whose
// loss keeps the topology and reaches the target; without that it does not.
TEST(Beso, AWayDownThatStallsAboveTheTargetGoesOnKeepingTheTopology) {
  const commands::Fields f;
  const int target = 320, cycles = 250;
  for (const int stall : {15, 0}) {
    SCOPED_TRACE(stall);
    model::Grid g = testing_support::GridOf(f);
    optimization::BesoSettings s;
    s.StallCycles = stall;
    const BesoRun run = RunBeso(g, f.Direction, s, target, cycles);
    if (stall == 0) {
      EXPECT_EQ(run.Reached, -1) << "the plate no longer stalls: the test shows nothing";
      continue;
    }
    EXPECT_GE(run.Reached, 0);
    EXPECT_EQ(optimization::CountAlive(g), target);
    const optimization::Connectivity c = optimization::Inspect(g, optimization::AliveOf(g));
    EXPECT_EQ(c.Islands + c.CornerContacts + int(c.CutLoads.size()), 0);
  }
}

// The window's plate at half its size to a tenth: the stalled way down
// thins every member to one shell and can go no lower. The run ends there,
// saying why, instead of at the cycle limit, its load still carried.
TEST(Beso, AWayDownThatCannotComeDownEndsSayingWhy) {
  const commands::Fields f = testing_support::PlateFields(20, 40, {1, 2, 20, 19}, {800, 799});
  model::Grid g = testing_support::GridOf(f);
  const int target = 80, cycles = 400;
  const BesoRun run = RunBeso(g, f.Direction, {}, target, cycles);
  EXPECT_LT(run.Cycles, cycles);
  EXPECT_NE(run.Last.Stop.find("cannot come down to the target"), std::string::npos) << run.Last.Stop;
  EXPECT_GT(optimization::CountAlive(g), target);
  EXPECT_FALSE(optimization::Inspect(g, optimization::AliveOf(g)).LoadPathCut());
}

TEST(Beso, RefusesSettingsOutOfRangeAndARunWithoutTarget) {
  auto with = [](auto set) {
    optimization::BesoSettings s;
    set(s);
    return testing_support::ErrorOf([&] { optimization::Beso b(s); });
  };
  EXPECT_EQ(with([](auto& s) { s.EvolutionRate = 0; }), "The evolution rate --er must be above 0 and below 1");
  EXPECT_EQ(with([](auto& s) { s.MaxAdd = 1.5; }), "--max-add must be between 0 and 1");
  EXPECT_EQ(with([](auto& s) { s.FilterRadius = -1; }), "The filter radius must be 0 or more");
  EXPECT_EQ(with([](auto& s) { s.Tolerance = -1; }), "--tolerance must be 0 or more");
  EXPECT_EQ(with([](auto& s) { s.RefineSwaps = -1; }), "The settings of the refinement at the target are out of range");
  EXPECT_EQ(with([](auto& s) { s.StallBand = -1; }), "The stall settings are out of range");
  model::Grid g = testing_support::MakeGrid(2, 1);
  analysis::Response r;
  r.Energies = {0, 1, 1};
  optimization::Beso beso({});
  EXPECT_EQ(testing_support::ErrorOf([&] { beso.Next({g, analysis::DesignOfGrid(g), r, 0, 0, 0}); }),
            "The bi-directional method needs a target (--target-fraction or --target-shells)");
}
