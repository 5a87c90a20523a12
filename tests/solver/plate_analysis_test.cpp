// The in-memory plate analysis against the opensees program on the same
// models: the resultants its recorders print, the energies, section
// switches, and the errors of a plate that cannot carry its load. This
// executable links solver_core alone, as the tool does.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>

#include <ostream>

#include "plate_script.h"
#include "run_opensees.h"
#include "solver/error.h"
#include "solver/plate_analysis.h"
#include "solver/recorder.h"

namespace fs = std::filesystem;
using namespace solver_test;
using solver::PlateAnalysis;

namespace {

PlateScript ReadCase(const std::string& name) { return ReadPlateScript(ReadText(Golden() / name / "CO.TCL")); }

PlateAnalysis Analysed(const PlateScript& s, solver::LinearSystem::Options options = {}) {
  PlateAnalysis a(s.problem, options);
  a.setSections(s.sectionOfShell);
  a.analyze();
  return a;
}

// What the element recorder prints for its range after the one step.
std::string RecorderText(const PlateAnalysis& a, const ElementRecorderLine& r) {
  std::string text = "1";
  const int shells = int(a.problem().shells.size());
  for (int tag = std::max(r.first, 1); tag <= std::min(r.last, shells); ++tag)
    for (double v : a.resultants(tag - 1)) {
      text += ' ';
      solver::AppendNumber(text, v);
    }
  return text + "\n";
}

std::vector<double> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> v;
  std::string t;
  while (in >> t) v.push_back(std::stod(t));
  return v;
}

class PlateAnalysisCase : public ::testing::TestWithParam<const char*> {};

// Byte for byte what opensees writes for the script, and within the golden
// test's tolerance of the reference results (1e-5 of the largest value of
// each resultant component over the case, with a floor of 1e-7 of the
// largest value).
TEST_P(PlateAnalysisCase, ResultantsAreWhatOpenSeesPrints) {
  const PlateScript s = ReadCase(GetParam());
  ASSERT_FALSE(s.recorders.empty());
  TempFolder work;
  const RunResult run = RunOpenSees(work.path(), (Golden() / GetParam() / "CO.TCL").string());
  ASSERT_EQ(run.status, 0) << run.err;

  const PlateAnalysis a = Analysed(s);
  double scale[8] = {}, largest = 0.0;
  std::vector<std::vector<double>> want, have;
  for (const auto& r : s.recorders) {
    const std::string text = RecorderText(a, r);
    EXPECT_EQ(text, ReadText(work.path() / r.file)) << r.file;
    want.push_back(Numbers(ReadText(Golden() / GetParam() / r.file)));
    have.push_back(Numbers(text));
    for (size_t i = 1; i < want.back().size(); ++i) {
      scale[(i - 1) % 8] = std::max(scale[(i - 1) % 8], std::fabs(want.back()[i]));
      largest = std::max(largest, std::fabs(want.back()[i]));
    }
  }
  for (double& c : scale) c = std::max(c, 1e-7 * largest);
  for (size_t f = 0; f < want.size(); ++f) {
    ASSERT_EQ(have[f].size(), want[f].size()) << s.recorders[f].file;
    for (size_t i = 1; i < want[f].size(); ++i)
      ASSERT_NEAR(have[f][i], want[f][i], 1e-5 * scale[(i - 1) % 8]) << s.recorders[f].file << " value " << i;
  }
}

// A linear model: the work of the loads is twice the strain energy, and
// the energies from given displacements (the external program's route)
// are the analysis' own.
TEST_P(PlateAnalysisCase, EnergiesAddUpToHalfTheCompliance) {
  const PlateScript s = ReadCase(GetParam());
  const PlateAnalysis a = Analysed(s);
  const auto u = a.displacements();
  ASSERT_EQ(u.size(), 6 * s.problem.nodes.size());
  double work = 0.0;
  for (const auto& [node, f] : s.problem.loads)
    for (int k = 0; k < 6; ++k) work += f[size_t(k)] * u[6 * size_t(node) + size_t(k)];
  ASSERT_GT(work, 0.0);
  EXPECT_NEAR(a.compliance(), work, 1e-9 * work);

  const auto energies = a.strainEnergies();
  ASSERT_EQ(energies.size(), s.problem.shells.size());
  EXPECT_GE(*std::min_element(energies.begin(), energies.end()), 0.0);
  const double total = std::accumulate(energies.begin(), energies.end(), 0.0);
  EXPECT_NEAR(total, 0.5 * a.compliance(), 1e-9 * a.compliance());

  const std::vector<double> external = solver::ShellStrainEnergies(s.problem, s.sectionOfShell, u);
  ASSERT_EQ(external.size(), energies.size());
  for (size_t e = 0; e < energies.size(); ++e) EXPECT_EQ(external[e], energies[e]) << "shell " << e + 1;
}

// As the tool analyses: one linear solve, resultants from the
// displacements, and on the larger plates the halves factored side by
// side; the same results as the script's analysis to round-off.
solver::LinearSystem::Options ToolOptions() {
  solver::LinearSystem::Options o;
  o.splitInHalves = true;
  return o;
}

TEST_P(PlateAnalysisCase, TheToolsAnalysisAgreesWithTheScripts) {
  const PlateScript s = ReadCase(GetParam());
  const PlateAnalysis a = Analysed(s);
  PlateAnalysis b(s.problem, ToolOptions());
  b.setLinear(true);
  b.setSections(s.sectionOfShell);
  b.analyze();
  const std::string name = GetParam();
  EXPECT_EQ(b.factorsInHalves(), name == "partial" || name == "default") << "plates of 3000 equations or more";

  const auto ua = a.displacements(), ub = b.displacements();
  double largest = 0.0;
  for (double u : ua) largest = std::max(largest, std::fabs(u));
  for (size_t i = 0; i < ua.size(); ++i) ASSERT_NEAR(ub[i], ua[i], 1e-9 * largest) << "dof " << i;
  // Per component of the largest, but moments of a plate loaded in its
  // plane are round-off: no less than 1e-5 of the largest of all.
  double scale[8] = {}, all = 0.0;
  for (size_t e = 0; e < s.problem.shells.size(); ++e)
    for (size_t i = 0; i < 32; ++i) scale[i % 8] = std::max(scale[i % 8], std::fabs(a.resultants(int(e))[i]));
  for (double c : scale) all = std::max(all, c);
  for (double& c : scale) c = std::max(c, 1e-5 * all);
  for (size_t e = 0; e < s.problem.shells.size(); ++e)
    for (size_t i = 0; i < 32; ++i)
      ASSERT_NEAR(b.resultants(int(e))[i], a.resultants(int(e))[i], 1e-8 * scale[i % 8])
          << "shell " << e + 1 << " value " << i;
  for (size_t e = 0; e < s.problem.shells.size(); ++e)
    ASSERT_NEAR(b.strainEnergies()[e], a.strainEnergies()[e], 1e-9 * a.compliance()) << "shell " << e + 1;
  EXPECT_NEAR(b.compliance(), a.compliance(), 1e-10 * a.compliance());
}

INSTANTIATE_TEST_SUITE_P(Golden, PlateAnalysisCase, ::testing::Values("small", "mixed", "partial", "default"),
                         [](const auto& info) { return std::string(info.param); });

// Shells switch to the soft section and back between analyses, as an
// optimization switches them. Each cycle must give what a fresh analysis
// built with that cycle's sections gives: to the last bit when it
// refactors, within 1e-6 of the compliance (and the displacements) when it
// solved by reanalysis.
struct CycleCase {
  const char* name;
  bool reanalysis;
  double share;  // LinearSystem::Options::reanalysisShare
  int switches;  // shells switched per cycle, those of least energy
  bool reanalyses;
};

// ctest lists the case by its name, not its bytes.
void PrintTo(const CycleCase& c, std::ostream* os) { *os << c.name; }

class PlateAnalysisCycles : public ::testing::TestWithParam<CycleCase> {};

TEST_P(PlateAnalysisCycles, GiveWhatAFreshAnalysisGives) {
  const CycleCase& c = GetParam();
  PlateScript s = ReadCase("partial");
  const int soft = int(s.problem.sections.size());
  s.problem.sections.push_back({0.01, 0.3, 100.0});
  solver::LinearSystem::Options options;
  options.reanalysis = c.reanalysis;
  options.reanalysisShare = c.share;
  PlateAnalysis a(s.problem, options);
  std::vector<int> sections = s.sectionOfShell;
  a.setSections(sections);
  a.analyze();
  for (int cycle = 1; cycle <= 3; ++cycle) {
    std::vector<size_t> order(sections.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
      if ((sections[x] == soft) != (sections[y] == soft)) return sections[y] == soft;
      return a.strainEnergies()[x] < a.strainEnergies()[y];
    });
    for (int k = 0; k < c.switches; ++k) sections[order[size_t(k)]] = soft;
    sections[order.back()] = s.sectionOfShell[order.back()];  // and one back
    const int factorizations = a.factorizations(), reanalyses = a.reanalyses();
    a.setSections(sections);
    a.analyze();
    const bool reanalysed = a.reanalyses() > reanalyses;
    EXPECT_EQ(a.factorizations(), factorizations + (reanalysed ? 0 : 1)) << "cycle " << cycle;
    if (!c.reanalyses) {
      EXPECT_FALSE(reanalysed) << "cycle " << cycle;
    }

    PlateScript fresh = s;
    fresh.sectionOfShell = sections;
    const PlateAnalysis b = Analysed(fresh);
    const auto ua = a.displacements(), ub = b.displacements();
    ASSERT_EQ(ua.size(), ub.size());
    if (!reanalysed) {
      for (size_t i = 0; i < ub.size(); ++i) ASSERT_EQ(ua[i], ub[i]) << "cycle " << cycle << " dof " << i;
      for (size_t e = 0; e < sections.size(); ++e) {
        ASSERT_EQ(a.resultants(int(e)), b.resultants(int(e))) << "cycle " << cycle << " shell " << e + 1;
        ASSERT_EQ(a.strainEnergies()[e], b.strainEnergies()[e]) << "cycle " << cycle << " shell " << e + 1;
      }
      EXPECT_EQ(a.compliance(), b.compliance());
    } else {
      double largest = 0.0;
      for (double u : ub) largest = std::max(largest, std::fabs(u));
      for (size_t i = 0; i < ub.size(); ++i) ASSERT_NEAR(ua[i], ub[i], 1e-6 * largest) << "cycle " << cycle;
      EXPECT_NEAR(a.compliance(), b.compliance(), 1e-6 * b.compliance());
    }
  }
  if (c.reanalyses) {
    EXPECT_GT(a.reanalyses(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PlateAnalysisCycles,
                         ::testing::Values(CycleCase{"Refactored", false, 1.0, 25, false},
                                           CycleCase{"Reanalysed", true, 0.01, 1, true},
                                           CycleCase{"ManySwitchesRefactor", true, 0.002, 25, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the halves factored side by side, a cycle that switches shells at
// one end of the plate only refactors that half: the results are still
// those of a fresh analysis, to the last bit.
TEST(PlateAnalysisHalves, ACycleGivesWhatAFreshAnalysisGives) {
  PlateScript s = ReadCase("partial");
  const int soft = int(s.problem.sections.size());
  s.problem.sections.push_back({0.01, 0.3, 100.0});
  auto analysed = [&](const std::vector<int>& sections) {
    auto a = std::make_unique<PlateAnalysis>(s.problem, ToolOptions());
    a->setLinear(true);
    a->setSections(sections);
    a->analyze();
    return a;
  };
  std::vector<int> sections = s.sectionOfShell;
  auto a = analysed(sections);
  ASSERT_TRUE(a->factorsInHalves());
  // Shells by their centre along the plate's longer side (z here).
  std::vector<size_t> order(sections.size());
  std::iota(order.begin(), order.end(), size_t(0));
  auto centre = [&](size_t e) {
    double z = 0.0;
    for (int n : s.problem.shells[e]) z += s.problem.nodes[size_t(n)][2];
    return z;
  };
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return centre(x) < centre(y); });
  const std::vector<size_t> low(order.begin() + 40, order.begin() + 80), high(order.end() - 80, order.end() - 40);
  const struct {
    const std::vector<size_t>& shells;
    int section;
  } steps[] = {{low, soft}, {high, soft}, {low, 0}, {high, 0}};
  for (const auto& step : steps) {
    for (size_t e : step.shells) sections[e] = step.section;
    a->setSections(sections);
    a->analyze();
    const auto b = analysed(sections);
    const auto ua = a->displacements(), ub = b->displacements();
    for (size_t i = 0; i < ub.size(); ++i) ASSERT_EQ(ua[i], ub[i]) << "dof " << i;
    EXPECT_EQ(a->compliance(), b->compliance());
  }
}

// A plate that cannot carry its load fails with the message opensees gives
// for the same model, and leaves no results behind.
struct LoosePlate {
  const char* name;
  void (*edit)(PlateScript&);
  const char* message;
};

// ctest lists the case by its name, not its bytes.
void PrintTo(const LoosePlate& c, std::ostream* os) { *os << c.name; }

const LoosePlate kLoosePlates[] = {
    {"NoSupports",
     [](PlateScript& s) {
       for (auto& f : s.problem.fixed)
         if (f[0]) f = {false, true, false, true, false, true};
     },
     "the model is a mechanism there"},
    {"LooseShell",  // a shell beside the plate, held by nothing
     [](PlateScript& s) {
       const int n = int(s.problem.nodes.size());
       for (auto x : {std::array<double, 3>{5000, 0, 0}, {5100, 0, 0}, {5100, 0, 100}, {5000, 0, 100}}) {
         s.problem.nodes.push_back(x);
         s.problem.fixed.push_back({false, true, false, true, false, true});
       }
       s.problem.shells.push_back({n, n + 1, n + 2, n + 3});
       s.sectionOfShell.push_back(0);
     },
     "the model is a mechanism there"},
    {"NodeWithoutShells",
     [](PlateScript& s) {
       s.problem.nodes.push_back({5000, 0, 0});
       s.problem.fixed.push_back({false, true, false, true, false, true});
     },
     "no element gives this dof stiffness"},
};

// The script's analysis on a small plate, and the tool's (halves side by
// side) on the default one.
class LoosePlateTest : public ::testing::TestWithParam<std::tuple<LoosePlate, bool>> {};

TEST_P(LoosePlateTest, FailsAsOpenSeesDoes) {
  const auto& [plate, tool] = GetParam();
  PlateScript s = ReadCase(tool ? "default" : "partial");
  plate.edit(s);
  TempFolder scripts, work;
  WriteText(scripts.path() / "loose.tcl", WritePlateScript(s.problem, s.sectionOfShell));
  const RunResult run = RunOpenSees(work.path(), (scripts.path() / "loose.tcl").string());
  ASSERT_EQ(run.status, 1) << run.err;

  PlateAnalysis a(s.problem, tool ? ToolOptions() : solver::LinearSystem::Options{});
  a.setLinear(tool);
  a.setSections(s.sectionOfShell);
  try {
    a.analyze();
    FAIL() << "a loose plate was analysed";
  } catch (const solver::ModelError& e) {
    EXPECT_EQ(a.factorsInHalves(), tool);
    const std::string message = e.what();
    EXPECT_NE(message.find(plate.message), std::string::npos) << message;
    EXPECT_NE(run.err.find("error: " + message + "\n"), std::string::npos) << message << "\n" << run.err;
  }
  EXPECT_EQ(a.compliance(), 0.0);
  for (double u : a.displacements()) ASSERT_EQ(u, 0.0);
  for (double v : a.resultants(0)) ASSERT_EQ(v, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Table, LoosePlateTest, ::testing::Combine(::testing::ValuesIn(kLoosePlates), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Tool" : "");
                         });

}  // namespace

// Further load cases are solved on the factor of the first: each gives what
// an analysis of that case alone gives (to round-off), with one
// factorization for all. Under Newton's iterations the first case stays
// what it was to the last bit; a linear analysis solves all the cases in
// one pass, which leaves the first the same to round-off.
TEST(PlateAnalysisCases, EachCaseGivesWhatItsOwnAnalysisGives) {
  const PlateScript s = ReadCase("mixed");  // 4 x 3, two soft shells, UX+UZ at shell 12
  ASSERT_FALSE(s.problem.loads.empty());
  // Case 1: the first case's loads reversed and halved; case 2: one node
  // pulled along X only.
  solver::PlateProblem several = s.problem;
  auto& reversed = several.moreLoads.emplace_back(s.problem.loads);
  for (auto& [node, force] : reversed)
    for (double& f : force) f *= -0.5;
  several.moreLoads.push_back({{7, {3e4, 0, 0, 0, 0, 0}}});
  for (bool linear : {false, true}) {
    SCOPED_TRACE(linear ? "linear" : "newton");
    PlateAnalysis a(several);
    a.setLinear(linear);
    a.setSections(s.sectionOfShell);
    a.analyze();
    ASSERT_EQ(a.cases(), 3);
    EXPECT_EQ(a.factorizations(), 1);
    PlateAnalysis first(s.problem);
    first.setLinear(linear);
    first.setSections(s.sectionOfShell);
    first.analyze();
    if (!linear) {
      EXPECT_EQ(a.compliance(0), first.compliance());
      for (int shell = 0; shell < int(s.problem.shells.size()); ++shell)
        EXPECT_EQ(a.resultants(shell, 0), first.resultants(shell)) << shell;
    } else {
      EXPECT_NEAR(a.compliance(0), first.compliance(), 1e-12 * std::abs(first.compliance()));
      for (int shell = 0; shell < int(s.problem.shells.size()); ++shell)
        for (size_t k = 0; k < 32; ++k)
          EXPECT_NEAR(a.resultants(shell, 0)[k], first.resultants(shell)[k],
                      1e-9 + 1e-12 * std::abs(first.resultants(shell)[k]))
              << shell;
    }
    for (int c = 1; c < 3; ++c) {
      solver::PlateProblem alone = s.problem;
      alone.loads = several.moreLoads[size_t(c - 1)];
      PlateAnalysis b(alone);
      b.setLinear(true);
      b.setSections(s.sectionOfShell);
      b.analyze();
      const auto u = a.displacements(c), v = b.displacements();
      double scale = 0;
      for (double x : v) scale = std::max(scale, std::abs(x));
      ASSERT_GT(scale, 0);
      for (size_t i = 0; i < u.size(); ++i) EXPECT_NEAR(u[i], v[i], 1e-9 * scale) << "case " << c << " dof " << i;
      EXPECT_NEAR(a.compliance(c), b.compliance(), 1e-9 * std::abs(b.compliance()));
      for (int shell = 0; shell < int(s.problem.shells.size()); ++shell) {
        EXPECT_NEAR(a.strainEnergies(c)[size_t(shell)], b.strainEnergies()[size_t(shell)],
                    1e-9 * std::abs(b.compliance()));
        for (size_t k = 0; k < 32; ++k)
          EXPECT_NEAR(a.resultants(shell, c)[k], b.resultants(shell)[k], 1e-6 + 1e-9 * std::abs(b.resultants(shell)[k]));
      }
    }
    // The halved reversal: half the force on half the displacement, by linearity.
    EXPECT_NEAR(a.compliance(1), 0.25 * a.compliance(0), 1e-9 * std::abs(a.compliance(0)));
    EXPECT_THROW(a.displacements(3), solver::ModelError);
  }
}

TEST(PlateAnalysisCases, ALoadOnANodeThatDoesNotExistIsRefused) {
  solver::PlateProblem p = ReadCase("small").problem;
  p.moreLoads.push_back({{int(p.nodes.size()), {1, 0, 0, 0, 0, 0}}});
  EXPECT_THROW(PlateAnalysis a(p), solver::ModelError);
}
