// `section PlateFiber tag matTag h`: five Lobatto fibres through the
// thickness over a plate-fibre material. Maps the 8 generalized strains of a
// shell integration point to the 8 stress resultants.
#pragma once

#include <Eigen/Dense>

#include "solver/material.h"

namespace solver {

/// Generalized strains and resultants are ordered
/// (eps11, eps22, gamma12, kappa11, kappa22, kappa12, gamma13, gamma23) and
/// (N11, N22, N12, M11, M22, M12, Q1, Q2).
using Vector8 = Eigen::Matrix<double, 8, 1>;
using Matrix8 = Eigen::Matrix<double, 8, 8>;

class PlateFiberSection {
public:
  static constexpr int kFibres = 5;

  PlateFiberSection(int tag, const PlateFiberMaterial& material, double thickness);
  int tag() const { return tag_; }
  double thickness() const { return h_; }
  /// Resultants for the generalized strain e; eps33 holds the state of the
  /// five fibres and is updated.
  void resultants(const double e[8], double eps33[kFibres], double s[8]) const;
  /// Tangent; its bending block is negative (fibre strain is eps - z kappa).
  const Matrix8& tangent() const { return tangent_; }
  /// Penalty of the drilling dof: the smallest eigenvalue of the membrane block.
  double drillingStiffness() const { return ktt_; }

private:
  int tag_;
  const PlateFiberMaterial& material_;
  double h_;
  double z_[kFibres], w_[kFibres];
  Matrix8 tangent_;
  double ktt_;
};

/// Smallest eigenvalue of a symmetric 3x3 matrix by cyclic Jacobi rotations.
double SmallestEigenvalue(Eigen::Matrix3d a);

}  // namespace solver
