// The sparse solve: every ordering and factorization kind gives the same
// displacements, and a loose structure is refused whichever is used.
#include <cmath>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <ostream>

#include "run_opensees.h"
#include "solver/error.h"
#include "solver/linear_system.h"
#include "solver/session.h"
#include "solver/static_analysis.h"

using namespace solver;

namespace {

// The model of a reference case, without its analysis.
std::string ModelOf(const std::string& path, bool supports = true) {
  std::ifstream in(path);
  std::string script, line;
  while (std::getline(in, line)) {
    if (line.rfind("analyze", 0) == 0) continue;
    if (!supports && line.rfind("fix", 0) == 0) {
      const size_t at = line.rfind(" 1 1 1 1 1 1");
      if (at != std::string::npos) line.replace(at, 12, " 0 1 0 1 0 1");
    }
    script += line + "\n";
  }
  return script;
}

struct SolverSetting {
  const char* name;
  LinearSystem::Options options;
};

// ctest lists the case by its name, not its bytes.
void PrintTo(const SolverSetting& c, std::ostream* os) { *os << c.name; }

class LinearSystemSettings : public ::testing::TestWithParam<SolverSetting> {
protected:
  void SetUp() override {
    interp_ = Tcl_CreateInterp();
    session_ = std::make_unique<Session>(interp_);
  }
  void TearDown() override {
    session_.reset();
    Tcl_DeleteInterp(interp_);
  }
  void load(const std::string& script) {
    std::string error;
    ASSERT_TRUE(session_->eval(script, error)) << error;
  }
  // Unit load on every free dof in turn would be slow; one load vector
  // touching all free dofs is enough to compare solutions.
  Eigen::VectorXd solveAll(LinearSystem&& sys) {
    const Domain& d = session_->domain();
    Eigen::VectorXd b(sys.size()), x(6 * d.nodes().size());
    for (size_t n = 0; n < d.nodes().size(); ++n)
      for (int k = 0; k < 6; ++k) {
        const int e = sys.equation(int(n), k);
        if (e >= 0) b[e] = 1e3 * std::sin(0.37 * double(n) + k);
      }
    const Eigen::VectorXd y = sys.solve(b);
    for (size_t n = 0; n < d.nodes().size(); ++n)
      for (int k = 0; k < 6; ++k) {
        const int e = sys.equation(int(n), k);
        x[Eigen::Index(6 * n + size_t(k))] = e >= 0 ? y[e] : 0.0;
      }
    return x;
  }
  Tcl_Interp* interp_ = nullptr;
  std::unique_ptr<Session> session_;
};

TEST_P(LinearSystemSettings, SameDisplacementsAsTheDefault) {
  load(ModelOf((solver_test::Golden() / "mixed" / "CO.TCL").string()));
  const Domain& d = session_->domain();
  const Eigen::VectorXd reference = solveAll(LinearSystem(d));
  const Eigen::VectorXd x = solveAll(LinearSystem(d, GetParam().options));
  EXPECT_LT((x - reference).norm(), 1e-8 * reference.norm());
}

TEST_P(LinearSystemSettings, RefusesAPlateWithoutSupports) {
  load(ModelOf((solver_test::Golden() / "partial" / "CO.TCL").string(), false));
  try {
    LinearSystem sys(session_->domain(), GetParam().options);
    FAIL() << "a plate without supports was factored";
  } catch (const ModelError& e) {
    EXPECT_NE(std::string(e.what()).find("is a mechanism"), std::string::npos) << e.what();
  }
}

// A model analysed once, in its own interpreter.
struct Model {
  explicit Model(const std::string& script) : interp(Tcl_CreateInterp()), session(interp) {
    std::string error;
    if (!session.eval(script, error)) throw std::runtime_error(error);
  }
  ~Model() { Tcl_DeleteInterp(interp); }
  Tcl_Interp* interp;
  Session session;
};

// Switching sections keeps the numbering, sparsity and symbolic analysis
// (the same system, factored once more) and gives what a model built with
// those sections from the start gives, to the last bit: the same kernels
// summed in the same order and factored alike.
TEST(SectionSwitch, RefactorsOnTheSameEquations) {
  const std::string mixed = ModelOf((solver_test::Golden() / "mixed" / "CO.TCL").string());
  std::string stiff = mixed;
  for (const char* e : {"element ShellMITC4 6 7 8 13 12 702", "element ShellMITC4 7 8 9 14 13 702"}) {
    const size_t at = stiff.find(e);
    ASSERT_NE(at, std::string::npos);
    stiff.replace(at + std::string(e).size() - 3, 3, "701");
  }
  Model switched(stiff), reference(mixed);
  StaticAnalysis& a = *switched.session.analysis;
  Domain& d = switched.session.domain();
  a.step();
  const LinearSystem* first = a.system();
  ASSERT_NE(first, nullptr);
  const std::uint64_t structure = d.structureVersion();
  for (int element : {5, 6}) d.setSection(element, 702);
  EXPECT_EQ(d.structureVersion(), structure);
  d.revertToStart();
  a.step();
  EXPECT_EQ(a.system(), first) << "renumbered";
  EXPECT_EQ(a.system()->factorizations(), 2);

  reference.session.analysis->step();
  const Domain& r = reference.session.domain();
  ASSERT_EQ(d.elements().size(), r.elements().size());
  for (size_t e = 0; e < r.elements().size(); ++e)
    EXPECT_EQ(d.elements()[e].resultants(), r.elements()[e].resultants()) << "element " << e + 1;
  for (size_t n = 0; n < r.nodes().size(); ++n) EXPECT_EQ(d.nodes()[n].disp, r.nodes()[n].disp) << "node " << n + 1;
}

// A reanalysis that does not converge (a twentieth of the shells switched)
// gives up and refactors: the results are those of a fresh factorization.
TEST(Reanalysis, FallsBackToAFactorizationWhenItDoesNotConverge) {
  const std::string partial = ModelOf((solver_test::Golden() / "partial" / "CO.TCL").string());
  Model model(partial), fresh(partial);
  Domain& d = model.session.domain();
  StaticAnalysis& a = *model.session.analysis;
  a.solverOptions.reanalysisShare = 1.0;  // try it however many shells changed
  a.step();
  for (int element = 0; element < int(d.elements().size()); element += 20) {
    d.setSection(element, 702);
    fresh.session.domain().setSection(element, 702);
  }
  d.revertToStart();
  a.step();
  EXPECT_GT(a.system()->lastIterations(), 0) << "no reanalysis was tried";
  EXPECT_EQ(a.system()->reanalyses(), 0);
  EXPECT_EQ(a.system()->factorizations(), 2);

  fresh.session.analysis->step();
  const Domain& r = fresh.session.domain();
  for (size_t n = 0; n < r.nodes().size(); ++n) ASSERT_EQ(d.nodes()[n].disp, r.nodes()[n].disp) << "node " << n + 1;
}

using O = LinearSystem::Ordering;
INSTANTIATE_TEST_SUITE_P(
    Table, LinearSystemSettings,
    ::testing::Values(SolverSetting{"NodeGeometricSimplicial", {false, O::NodeGeometric}},
                      SolverSetting{"NodeMetis", {true, O::NodeMetis}},
                      SolverSetting{"NodeNestedDissection", {true, O::NodeNestedDissection}},
                      SolverSetting{"NodeAmd", {true, O::NodeAmd}},
                      SolverSetting{"DofMetis", {true, O::Metis}},
                      SolverSetting{"DofAmdSimplicial", {false, O::Amd}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
