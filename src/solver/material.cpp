/*
 * Gives elastic stresses and tangents: the 3D law works from constants computed once, and the
 * fibre law calls it repeatedly, correcting the through-thickness strain until that normal stress
 * is within tolerance or the passes run out.
 */
#include "solver/material.h"

#include <cmath>

namespace solver {

ElasticIsotropic::ElasticIsotropic(int tag, double E, double nu) : tag_(tag), E_(E), nu_(nu) {
  double twoMu = E / (1.0 + nu);
  // Needs nu below 0.5, where the divisor reaches zero. With E = 200 and nu = 0.25, twoMu is 160,
  // lambda_ 80, mu_ 80 and diag_ 240.
  lambda_ = nu * twoMu / (1.0 - 2.0 * nu);
  mu_ = 0.5 * twoMu;
  diag_ = twoMu + lambda_;
}

void ElasticIsotropic::stress(const double e[6], double s[6]) const {
  s[0] = diag_ * e[0] + lambda_ * (e[1] + e[2]);
  s[1] = diag_ * e[1] + lambda_ * (e[0] + e[2]);
  s[2] = diag_ * e[2] + lambda_ * (e[0] + e[1]);
  s[3] = mu_ * e[3];
  s[4] = mu_ * e[4];
  s[5] = mu_ * e[5];
}

Eigen::Matrix<double, 6, 6> ElasticIsotropic::tangent() const {
  Eigen::Matrix<double, 6, 6> C = Eigen::Matrix<double, 6, 6>::Zero();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) C(i, j) = i == j ? diag_ : lambda_;
  for (int i = 3; i < 6; ++i) C(i, i) = mu_;
  return C;
}

void PlateFiberMaterial::stress(const double strain[5], double& eps33, double sig[5]) const {
  const double c33 = base_.diagonal();
  double e[6], s[6];
  e[0] = strain[0];
  e[1] = strain[1];
  e[3] = strain[2];
  e[4] = strain[3];
  e[5] = strain[4];
  int count = 0;
  double norm;
  do {
    e[2] = eps33;
    base_.stress(e, s);
    double r = s[2];
    norm = std::fabs(r);
    // The law is linear, so one step cancels r up to round-off and the second pass normally ends
    // the loop; 21 evaluations are the cap.
    eps33 -= r / c33;
  } while (norm > kTolerance && ++count < 21);
  sig[0] = s[0];
  sig[1] = s[1];
  sig[2] = s[3];
  sig[3] = s[4];
  sig[4] = s[5];
}

Eigen::Matrix<double, 5, 5> PlateFiberMaterial::tangent() const {
  // 3D order 11,22,33,12,23,31 -> plate order 11,22,12,23,31 with 33 condensed.
  const Eigen::Matrix<double, 6, 6> C = base_.tangent();
  const int map[5] = {0, 1, 3, 4, 5};
  Eigen::Matrix<double, 5, 5> Q;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      Q(i, j) = C(map[i], map[j]) - C(map[i], 2) * C(2, map[j]) / C(2, 2);
  return Q;
}

}  // namespace solver
