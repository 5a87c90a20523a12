/*
 * Integrates a plate-fibre material through the thickness at five fixed points. The constructor
 * places the fibres, sums their tangents into the section tangent and takes the drilling stiffness
 * from its membrane block; resultants repeats the same sum with stresses. Both use the same strain
 * signs and shear order, so a change to one must be made in the other.
 */
#include "solver/section.h"

#include <algorithm>
#include <cmath>

namespace solver {

namespace {
// Lobatto points and weights as truncated decimals; the truncation shows in
// the results at the 1e-10 level, so they are kept as they are.
constexpr double kPoints[5] = {-1.0, -0.65465367, 0.0, 0.65465367, 1.0};
constexpr double kWeights[5] = {0.1, 0.5444444444, 0.7111111111, 0.5444444444, 0.1};
}  // namespace

double SmallestEigenvalue(Eigen::Matrix3d a) {
  for (int sweep = 0; sweep < 50; ++sweep) {
    double off = std::fabs(a(0, 1)) + std::fabs(a(0, 2)) + std::fabs(a(1, 2));
    if (off == 0.0) break;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) {
        if (a(p, q) == 0.0) continue;
        // Taking the smaller root t keeps the rotation within 45 degrees. With diagonal 2, 2 and
        // off-diagonal 1, theta is 0, t is 1, and the diagonal becomes 1 and 3.
        double theta = (a(q, q) - a(p, p)) / (2.0 * a(p, q));
        double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        Eigen::Matrix3d J = Eigen::Matrix3d::Identity();
        J(p, p) = c;
        J(q, q) = c;
        J(p, q) = s;
        J(q, p) = -s;
        a = J.transpose() * a * J;
        // Round-off would leave a residue here; exact zeros let the off == 0.0 test end the
        // sweeps.
        a(p, q) = a(q, p) = 0.0;
      }
  }
  return std::min({a(0, 0), a(1, 1), a(2, 2)});
}

PlateFiberSection::PlateFiberSection(int tag, const PlateFiberMaterial& material, double thickness)
    : tag_(tag), material_(material), h_(thickness) {
  for (int i = 0; i < kFibres; ++i) {
    z_[i] = 0.5 * h_ * kPoints[i];
    // The table adds up to 2, so these weights add up to the thickness, to about ten digits.
    w_[i] = 0.5 * h_ * kWeights[i];
  }
  // Tangent = sum over fibres of w G Q A, with A mapping section strain to
  // fibre strain and G fibre stress to resultants.
  const double c = std::sqrt(5.0 / 6.0);
  const Eigen::Matrix<double, 5, 5> Q = material_.tangent();
  tangent_.setZero();
  for (int i = 0; i < kFibres; ++i) {
    Eigen::Matrix<double, 5, 8> A = Eigen::Matrix<double, 5, 8>::Zero();
    for (int k = 0; k < 3; ++k) {
      A(k, k) = 1.0;
      A(k, k + 3) = -z_[i];
    }
    // The shears cross over: fibre entry 3 takes gamma23 and entry 4 takes gamma13. The factor c
    // enters here and again in G, which puts 5/6 on the shear stiffness.
    A(3, 7) = c;
    A(4, 6) = c;
    Eigen::Matrix<double, 8, 5> G = Eigen::Matrix<double, 8, 5>::Zero();
    for (int k = 0; k < 3; ++k) {
      G(k, k) = 1.0;
      G(k + 3, k) = z_[i];
    }
    G(6, 4) = c;
    G(7, 3) = c;
    tangent_ += w_[i] * G * Q * A;
  }
  ktt_ = SmallestEigenvalue(tangent_.topLeftCorner<3, 3>());
}

void PlateFiberSection::resultants(const double e[8], double eps33[kFibres], double s[8]) const {
  const double c = std::sqrt(5.0 / 6.0);
  for (int k = 0; k < 8; ++k) s[k] = 0.0;
  double q1 = 0.0, q2 = 0.0;
  for (int i = 0; i < kFibres; ++i) {
    const double z = z_[i];
    double strain[5] = {e[0] - z * e[3], e[1] - z * e[4], e[2] - z * e[5], c * e[7], c * e[6]};
    double sig[5];
    material_.stress(strain, eps33[i], sig);
    const double w = w_[i];
    s[0] += w * sig[0];
    s[1] += w * sig[1];
    s[2] += w * sig[2];
    s[3] += z * w * sig[0];
    s[4] += z * w * sig[1];
    s[5] += z * w * sig[2];
    q1 += w * sig[4];
    q2 += w * sig[3];
  }
  s[6] = c * q1;
  s[7] = c * q2;
}

}  // namespace solver
