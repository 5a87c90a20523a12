// The shell element, alone and in small analyses: the worked one-element
// check, rigid-body motion, a bending cantilever against beam theory, and
// the soft-fibre behaviour through the Newton iterations.
#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <ostream>

#include "run_opensees.h"
#include "solver/session.h"
#include "solver/shell_mitc4.h"

using namespace solver;

namespace {

// An interpreter with our commands, for scripts run in-process.
class ScriptRun {
public:
  ScriptRun() : interp_(Tcl_CreateInterp()), session_(std::make_unique<Session>(interp_)) {}
  ~ScriptRun() {
    Tcl_DeleteInterp(interp_);
  }
  void run(const std::string& script) {
    std::string error;
    ASSERT_TRUE(session_->eval(script, error)) << error;
  }
  Domain& domain() { return session_->domain(); }
  const Node& node(int tag) { return domain().nodes()[size_t(domain().nodeIndex(tag))]; }
  const ShellMITC4& element(int tag) { return domain().elements()[size_t(domain().elementIndex(tag))]; }

private:
  Tcl_Interp* interp_;
  std::unique_ptr<Session> session_;
};

std::string Model(double E, double load) {
  const std::string l = std::to_string(load);
  return "model basic -ndm 3 -ndf 6\n"
         "node 1 0 0 0; node 2 100 0 0; node 3 100 0 100; node 4 0 0 100\n"
         "fix 1 1 1 1 1 1 1; fix 2 1 1 1 1 1 1; fix 3 0 1 0 1 0 1; fix 4 0 1 0 1 0 1\n"
         "nDMaterial ElasticIsotropic 2 " + std::to_string(E) + " 0.3\n"
         "nDMaterial PlateFiber 601 2\nsection PlateFiber 701 601 100\n"
         "element ShellMITC4 1 1 2 3 4 701\n"
         "pattern Plain 1 Linear { load 3 " + l + " 0 0 0 0 0; load 4 " + l + " 0 0 0 0 0 }\n"
         "constraints Plain; numberer Plain; system BandGeneral\n";
}

// Worked check: a square in the XZ plane, two nodes fixed, the other two
// pulled along X, with the displacements the real program printed (6 digits).
TEST(ShellMITC4, WorkedOneElementExample) {
  ElasticIsotropic elastic(2, 24820, 0.3);
  PlateFiberMaterial fibre(601, elastic);
  PlateFiberSection section(701, fibre, 100);
  const std::array<Eigen::Vector3d, 4> X = {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(100, 0, 0),
                                            Eigen::Vector3d(100, 0, 100), Eigen::Vector3d(0, 0, 100)};
  ShellKernel kernel(X, section);
  EXPECT_TRUE(kernel.basis.row(2).isApprox(Eigen::RowVector3d(0, -1, 0)));
  ShellMITC4 element(1, {0, 1, 2, 3}, kernel);

  // The real program's node recorder: time, then ux uz ry of nodes 3 and 4.
  std::istringstream d(solver_test::ReadText(solver_test::Golden() / "one-element" / "d.out"));
  double time, ux3, uz3, ry3, ux4, uz4, ry4;
  ASSERT_TRUE(d >> time >> ux3 >> uz3 >> ry3 >> ux4 >> uz4 >> ry4);
  Vector24 u = Vector24::Zero(), f;
  u(12) = ux3;
  u(14) = uz3;
  u(16) = ry3;
  u(18) = ux4;
  u(20) = uz4;
  u(22) = ry4;
  element.update(u, f);

  const double r3 = std::sqrt(3.0);
  const double n11[4] = {1200 / r3, -1200 / r3, -1200 / r3, 1200 / r3};
  const double n22[4] = {4000 / r3, -4000 / r3, -4000 / r3, 4000 / r3};
  const double n12[4] = {1800 + 1400 / r3, 1800 + 1400 / r3, 1800 - 1400 / r3, 1800 - 1400 / r3};
  const auto& s = element.resultants();
  for (int p = 0; p < 4; ++p) {
    EXPECT_NEAR(s[size_t(8 * p + 0)], n11[p], 1e-5 * 2309.4) << "GP" << p + 1;
    EXPECT_NEAR(s[size_t(8 * p + 1)], n22[p], 1e-5 * 2309.4) << "GP" << p + 1;
    EXPECT_NEAR(s[size_t(8 * p + 2)], n12[p], 1e-5 * 2309.4) << "GP" << p + 1;
    for (int k = 3; k < 8; ++k) EXPECT_NEAR(s[size_t(8 * p + k)], 0.0, 1e-9) << "GP" << p + 1;
  }
  // Internal forces balance the loads at the free dofs (ux, uz, ry of nodes 3, 4).
  for (int dof : {12, 18}) EXPECT_NEAR(f(dof), 1e5, 1e-4 * 1e5);
  for (int dof : {14, 16, 20, 22}) EXPECT_NEAR(f(dof), 0.0, 1e-4 * 1e5);
}

// A skewed quadrilateral in a tilted plane moved as a rigid body (small
// rotation): no strain, no resultants, no force.
TEST(ShellMITC4, RigidBodyMotionGivesNoStress) {
  ElasticIsotropic elastic(1, 2e5, 0.3);
  PlateFiberMaterial fibre(2, elastic);
  PlateFiberSection section(3, fibre, 10);
  const Eigen::Matrix3d R = (Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized()) *
                             Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitX()))
                                .toRotationMatrix();
  const Eigen::Vector3d flat[4] = {{0, 0, 0}, {120, 10, 0}, {110, 95, 0}, {-5, 80, 0}};
  std::array<Eigen::Vector3d, 4> X;
  for (int a = 0; a < 4; ++a) X[size_t(a)] = R * flat[a];
  ShellKernel kernel(X, section);
  ShellMITC4 element(1, {0, 1, 2, 3}, kernel);

  const Eigen::Vector3d t(0.3, -0.2, 0.5), w(1e-3, -2e-3, 1.5e-3);
  Vector24 u, f;
  for (int a = 0; a < 4; ++a) {
    u.segment<3>(6 * a) = t + w.cross(X[size_t(a)]);
    u.segment<3>(6 * a + 3) = w;
  }
  element.update(u, f);
  // Scale: resultants and forces of a strain of 1e-3.
  const double N = 2e5 * 10 * 1e-3, F = N * 100;
  for (int k = 0; k < 32; ++k) EXPECT_NEAR(element.resultants()[size_t(k)], 0.0, 1e-9 * N * (k % 8 >= 3 && k % 8 < 6 ? 10 : 1)) << k;
  EXPECT_LT(f.norm(), 1e-9 * F);
  EXPECT_LT((kernel.K * u).norm(), 1e-9 * F);
}

// A thin strip clamped at one end with a tip load out of its plane: the
// tip deflection and the moment of the first element against beam theory.
TEST(ShellMITC4, CantileverBendingMatchesBeamTheory) {
  const int n = 10;
  const double L = 1000, b = 100, h = 10, E = 2e5, P = 1.0;
  std::string s = "model basic -ndm 3 -ndf 6\n";
  for (int i = 0; i <= n; ++i) {
    s += "node " + std::to_string(i + 1) + " " + std::to_string(L * i / n) + " 0 0\n";
    s += "node " + std::to_string(i + 101) + " " + std::to_string(L * i / n) + " " + std::to_string(b) + " 0\n";
  }
  s += "fix 1 1 1 1 1 1 1; fix 101 1 1 1 1 1 1\n"
       "nDMaterial ElasticIsotropic 1 200000 0.0\nnDMaterial PlateFiber 2 1\n"
       "section PlateFiber 3 2 " + std::to_string(h) + "\n";
  for (int i = 1; i <= n; ++i)
    s += "element ShellMITC4 " + std::to_string(i) + " " + std::to_string(i) + " " +
         std::to_string(i + 1) + " " + std::to_string(i + 101) + " " + std::to_string(i + 100) + " 3\n";
  s += "pattern Plain 1 Linear { load " + std::to_string(n + 1) + " 0 0 -0.5 0 0 0; load " +
       std::to_string(n + 101) + " 0 0 -0.5 0 0 0 }\n"
       "constraints Plain; numberer Plain; system BandGeneral; test NormDispIncr 1e-12 5\n"
       "algorithm Newton; integrator LoadControl 1; analysis Static; analyze 1\n";
  ScriptRun run;
  run.run(s);

  const double I = b * h * h * h / 12;
  const double tip = P * L * L * L / (3 * E * I);
  EXPECT_NEAR(run.node(n + 1).disp[2], -tip, 0.02 * tip);
  EXPECT_NEAR(run.node(n + 101).disp[2], -tip, 0.02 * tip);
  // Hogging at the root: the upper fibres (+z) in tension, so M11 > 0. The
  // element's curvature is constant, so its moment is that of its middle.
  const double M = P * (L - 0.5 * L / n) / b;
  for (int p = 0; p < 4; ++p) {
    EXPECT_NEAR(run.element(1).resultants()[size_t(8 * p + 3)], M, 0.03 * M) << "GP" << p + 1;
    EXPECT_NEAR(run.element(1).resultants()[size_t(8 * p + 0)], 0.0, 1e-9);
  }
}

struct SoftCase {
  const char* name;
  double E;
  double load;
  const char* test;
  bool condensed;
};

// ctest lists the case by its name, not its bytes.
void PrintTo(const SoftCase& c, std::ostream* os) { *os << c.name; }

class SoftShell : public ::testing::TestWithParam<SoftCase> {};

// The one-element model with a soft material: when its fibres' first
// sigma33 is within the absolute tolerance they report un-condensed stress,
// unless the convergence test forces further Newton iterations.
TEST_P(SoftShell, ReportsWhatTheFibreIterationGives) {
  const SoftCase& c = GetParam();
  ScriptRun run;
  run.run(Model(c.E, c.load) + c.test + "\nalgorithm Newton; integrator LoadControl 1; analysis Static; analyze 1\n");

  // The plane-stress resultants scale with the load (worked example at 1e5).
  const double scale = c.load / 1e5, r3 = std::sqrt(3.0), nu = 0.3, hm = 0.5 * 100 * 1.9999999999;
  const double N11 = 1200 / r3 * scale, N22 = 4000 / r3 * scale;
  double e11 = 0, e22 = 0;  // membrane strains at GP1 behind them
  {
    const double q = c.E / (1 - nu * nu) * hm;
    e11 = (N11 - nu * N22) / (q * (1 - nu * nu));
    e22 = (N22 - nu * N11) / (q * (1 - nu * nu));
  }
  ElasticIsotropic elastic(1, c.E, nu);
  const double expected11 = c.condensed ? N11 : hm * (elastic.diagonal() * e11 + elastic.lambda() * e22);
  const double expected22 = c.condensed ? N22 : hm * (elastic.diagonal() * e22 + elastic.lambda() * e11);
  const auto& s = run.element(1).resultants();
  EXPECT_NEAR(s[0], expected11, 1e-6 * std::fabs(expected11));
  EXPECT_NEAR(s[1], expected22, 1e-6 * std::fabs(expected22));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SoftShell,
    ::testing::Values(SoftCase{"Stiff", 24820, 1e5, "test EnergyIncr 1e-6 200", true},
                      SoftCase{"SoftLargeLoad", 0.01, 1e-1, "test EnergyIncr 1e-6 200", true},
                      SoftCase{"SoftTinyLoad", 0.01, 1e-5, "test EnergyIncr 1e-6 200", false},
                      // Each further iteration starts from the fibres' updated eps33, so a
                      // tight test iterates to plane stress.
                      SoftCase{"SoftTinyLoadTightTest", 0.01, 1e-5, "test EnergyIncr 1e-32 100", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
