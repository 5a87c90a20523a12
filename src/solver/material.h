// Elastic materials: 3D isotropic elasticity, and the plate-fibre wrapper
// that turns it into a plane-stress fibre by iterating on the through-
// thickness strain, with the absolute tolerance that decides what very soft
// fibres report.
#pragma once

#include <Eigen/Dense>

namespace solver {

/// `nDMaterial ElasticIsotropic tag E nu`: linear isotropic 3D elasticity.
class ElasticIsotropic {
public:
  ElasticIsotropic(int tag, double E, double nu);
  int tag() const { return tag_; }
  double E() const { return E_; }
  double nu() const { return nu_; }
  double lambda() const { return lambda_; }
  double mu() const { return mu_; }
  /// lambda + 2 mu, the normal stiffness.
  double diagonal() const { return diag_; }
  /// Stress for strain in the order 11, 22, 33, 12, 23, 31 (engineering shears).
  void stress(const double eps[6], double sig[6]) const;
  /// Tangent in the same order.
  Eigen::Matrix<double, 6, 6> tangent() const;

private:
  int tag_;
  double E_, nu_, lambda_, mu_, diag_;
};

/// `nDMaterial PlateFiber tag matTag`: a fibre in the order 11, 22, 12, 23, 31
/// with sigma33 = 0 imposed by iterating on the fibre's eps33.
class PlateFiberMaterial {
public:
  PlateFiberMaterial(int tag, const ElasticIsotropic& base) : tag_(tag), base_(base) {}
  int tag() const { return tag_; }
  const ElasticIsotropic& base() const { return base_; }
  /// Absolute tolerance on sigma33 that ends the iteration.
  static constexpr double kTolerance = 1e-8;
  /// Stress for the fibre strain. eps33 is the fibre's own state: the
  /// iteration starts from it and leaves its last update in it. The stress
  /// returned is that of the last evaluation, before the final update, so a
  /// fibre whose first |sigma33| is within the tolerance reports the
  /// un-condensed stress.
  void stress(const double strain[5], double& eps33, double sig[5]) const;
  /// Condensed (plane-stress) tangent.
  Eigen::Matrix<double, 5, 5> tangent() const;

private:
  int tag_;
  const ElasticIsotropic& base_;
};

}  // namespace solver
