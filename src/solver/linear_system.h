// The stiffness equations of the free dofs: numbering (node by node in
// ascending tag order, fixed dofs left out), the sparse upper triangle
// assembled straight into compressed columns, and its Cholesky factor from
// CHOLMOD. A model that cannot carry load (a dof nothing holds, a mechanism)
// is reported with a dof that takes part in it.
#pragma once

#include <memory>
#include <vector>

#include <Eigen/Sparse>

#include "solver/domain.h"

namespace solver {

class LinearSystem {
public:
  enum class Ordering { Amd, Metis, NestedDissection };
  struct Options {
    bool supernodal = true;
    Ordering ordering = Ordering::Metis;
  };

  /// Numbers, assembles and factors the stiffness of the domain.
  LinearSystem(const Domain& domain, Options options);
  LinearSystem(const Domain& domain) : LinearSystem(domain, Options{}) {}
  ~LinearSystem();

  /// Number of equations.
  int size() const { return int(dofOf_.size()); }
  /// Equation of a node's dof (0..5), or -1 when fixed.
  int equation(int node, int dof) const { return eq_[size_t(6 * node + dof)]; }
  /// Solves K x = b.
  Eigen::VectorXd solve(const Eigen::VectorXd& b) const;

  /// Pivots smaller than this fraction of their diagonal mean the matrix is singular.
  static constexpr double kPivotRatio = 1e-12;

private:
  void number(const Domain& domain);
  void buildPattern(const Domain& domain);
  void assemble(const Domain& domain);
  void factor(const Domain& domain, Options options);
  [[noreturn]] void singular(const Domain& domain, int equation, const char* why) const;

  std::vector<int> eq_;     // 6 per node
  std::vector<int> dofOf_;  // equation -> 6 * node + dof
  Eigen::SparseMatrix<double, Eigen::ColMajor, int> A_;  // upper triangle
  struct Factor;
  std::unique_ptr<Factor> factor_;
};

}  // namespace solver
