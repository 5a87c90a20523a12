// The plate-fibre section and material: closed-form section stiffness with
// the truncated Lobatto constants, and the plane-stress iteration whose
// absolute tolerance decides whether a fibre reports condensed stress.
#include <cmath>

#include <gtest/gtest.h>

#include <ostream>

#include "solver/section.h"

using namespace solver;

namespace {

TEST(PlateFiberSection, TangentMatchesTheClosedForm) {
  const double E = 24820, nu = 0.3, h = 100;
  ElasticIsotropic elastic(2, E, nu);
  PlateFiberMaterial fibre(601, elastic);
  PlateFiberSection section(701, fibre, h);
  const Matrix8& D = section.tangent();

  const double q = E / (1 - nu * nu), mu = E / (2 * (1 + nu));
  const double hm = 0.5 * h * 1.9999999999;                       // sum of the weights
  const double hb = std::pow(0.5 * h, 3) * 0.66666666561922;       // sum of w s^2
  const double c = 1e-12;
  EXPECT_NEAR(D(0, 0), hm * q, c * hm * q);
  EXPECT_NEAR(D(0, 1), hm * nu * q, c * hm * q);
  EXPECT_NEAR(D(2, 2), hm * mu, c * hm * q);
  EXPECT_NEAR(D(3, 3), -hb * q, c * hb * q);  // negative: fibre strain is eps - z kappa
  EXPECT_NEAR(D(4, 3), -hb * nu * q, c * hb * q);
  EXPECT_NEAR(D(5, 5), -hb * mu, c * hb * q);
  EXPECT_NEAR(D(6, 6), 5.0 / 6.0 * mu * hm, c * hm * q);
  EXPECT_NEAR(D(7, 7), 5.0 / 6.0 * mu * hm, c * hm * q);
  EXPECT_NEAR(D(0, 3), 0.0, 1e-9 * hm * q);
  EXPECT_NEAR(D(6, 7), 0.0, 1e-9 * hm * q);
  // The drilling penalty is the membrane shear stiffness, exactly.
  EXPECT_EQ(section.drillingStiffness(), D(2, 2));
  // Values of the worked one-element check.
  EXPECT_NEAR(D(0, 0), 2727472.527, 1e-3);
  EXPECT_NEAR(D(3, 3), -2.272893769e9, 1.0);
  EXPECT_NEAR(D(6, 6), 795512.820, 1e-3);
}

TEST(PlateFiberSection, SmallestEigenvalueOfAGeneralMatrix) {
  Eigen::Matrix3d a;
  a << 4, 1, 0.5, 1, 3, -0.7, 0.5, -0.7, 2;
  Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> es(a);
  EXPECT_NEAR(SmallestEigenvalue(a), es.eigenvalues()(0), 1e-12);
}

struct FibreCase {
  const char* name;
  double E;
  double strainScale;
  int calls;       // calls with the same strain, state carried over
  bool condensed;  // whether the last call reports plane stress
};

// ctest lists the case by its name, not its bytes.
void PrintTo(const FibreCase& c, std::ostream* os) { *os << c.name; }

class PlateFiberIteration : public ::testing::TestWithParam<FibreCase> {};

TEST_P(PlateFiberIteration, CondensesUnlessTheFirstResidualIsWithinTolerance) {
  const FibreCase& c = GetParam();
  const double nu = 0.3;
  ElasticIsotropic elastic(1, c.E, nu);
  PlateFiberMaterial fibre(2, elastic);
  const double e11 = 1.0 * c.strainScale, e22 = 0.4 * c.strainScale, g12 = 0.3 * c.strainScale;
  const double strain[5] = {e11, e22, g12, 0.0, 0.0};
  double eps33 = 0.0, sig[5];
  for (int k = 0; k < c.calls; ++k) fibre.stress(strain, eps33, sig);

  const double planeStress = c.E / (1 - nu * nu) * (e11 + nu * e22);
  const double unCondensed = elastic.diagonal() * e11 + elastic.lambda() * e22;
  const double expected = c.condensed ? planeStress : unCondensed;
  EXPECT_NEAR(sig[0], expected, 1e-9 * std::fabs(expected));
  EXPECT_NEAR(sig[2], elastic.mu() * g12, 1e-12 * std::fabs(elastic.mu() * g12));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlateFiberIteration,
    ::testing::Values(FibreCase{"Stiff", 24820, 1e-3, 1, true},
                      FibreCase{"SoftLargeStrain", 0.01, 1e-3, 1, true},
                      // sigma33 of the first pass ~ 1e-9, under the 1e-8 tolerance.
                      FibreCase{"SoftTinyStrainFirstCall", 0.01, 1e-7, 1, false},
                      FibreCase{"SoftTinyStrainSecondCall", 0.01, 1e-7, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
