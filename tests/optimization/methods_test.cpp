// The two methods' decisions on small grids with given results.
#include <gtest/gtest.h>

#include "optimization/beso.h"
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
  optimization::Decision d = eso.Next({g, none, 4, 0, 0});
  EXPECT_DOUBLE_EQ(d.Step, 0.3);
  EXPECT_EQ(d.Alive, Alive({2, 3, 4}, 4));
  g.Shells[1].Alive = false;
  d = eso.Next({g, none, 4, 1, 0});
  EXPECT_DOUBLE_EQ(d.Step, 0.6);  // 0.5 keeps the shell at exactly 0.5
  EXPECT_EQ(d.Alive, Alive({3, 4}, 4));
  g.Shells[2].Alive = g.Shells[3].Alive = false;
  d = eso.Next({g, none, 4, 2, 0});  // 1 alone is left: RR would pass 1 first
  EXPECT_TRUE(d.Alive.empty());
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
    EXPECT_EQ(eso.Next({g, none, 10, 0, c.target}).Alive, c.alive);
  }
  // Kept shells stay and count.
  g.Shells[1].Support = true;
  optimization::ClassicEso keep(0.5, 0.1, true);
  EXPECT_EQ(keep.Next({g, none, 10, 0, 4}).Alive, Alive({1, 4, 5, 6}, 6));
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
  const optimization::Decision d = beso.Next({g, r, 0, 0, 24});
  EXPECT_TRUE(d.Stop.empty());
  std::vector<char> want = Alive({}, 25);
  for (int e = 2; e <= 25; ++e) want[size_t(e)] = 1;
  EXPECT_EQ(d.Alive, want);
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
  const optimization::Decision d = beso.Next({g, r, 0, 0, 30});
  int count = 0;
  for (int e = 1; e <= 100; ++e) count += d.Alive[size_t(e)];
  EXPECT_NEAR(count, 50, 1);
  EXPECT_FALSE(d.Alive[91]);
  EXPECT_TRUE(d.Alive[45] && d.Alive[46]);
  const optimization::Connectivity c = optimization::Inspect(g, d.Alive);
  EXPECT_TRUE(c.CutLoads.empty());
  EXPECT_EQ(c.Islands, 0);
  EXPECT_EQ(c.CornerContacts, 0);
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
  model::Grid g = testing_support::MakeGrid(2, 1);
  analysis::Response r;
  r.Energies = {0, 1, 1};
  optimization::Beso beso({});
  EXPECT_EQ(testing_support::ErrorOf([&] { beso.Next({g, r, 0, 0, 0}); }),
            "The bi-directional method needs a target (--target-fraction or --target-shells)");
}
