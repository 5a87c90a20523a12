// Static analysis by load control: each step raises the load factor and runs
// Newton iterations (or one linear step) on the factored stiffness until the
// convergence test passes. The material is elastic, so the tangent never
// changes and one factorization serves every iteration and step until the
// model changes: a new structure is numbered and analysed anew, new values
// on the same structure (a section switched) are only re-assembled and
// refactored.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <Eigen/Dense>

#include "solver/domain.h"
#include "solver/linear_system.h"

namespace solver {

struct ConvergenceTest {
  enum class Kind { EnergyIncr, NormDispIncr, NormUnbalance };
  Kind kind = Kind::NormUnbalance;
  double tolerance = 1e-6;
  int maxIterations = 25;
  /// The norm this test compares with its tolerance.
  double norm(const Eigen::VectorXd& dU, const Eigen::VectorXd& R) const;
  const char* name() const;
};

class StaticAnalysis {
public:
  explicit StaticAnalysis(Domain& domain) : domain_(domain) {}

  ConvergenceTest test;
  bool newton = true;  ///< false: `algorithm Linear`, one solve per step
  /// false: a linear step only sets the displacements and leaves the
  /// elements at rest; the caller takes what it needs from the displacements.
  bool updateElements = true;
  double loadIncrement = 1.0;
  LinearSystem::Options solverOptions;

  /// One load step. On failure it throws, with the domain back at the last
  /// converged state. `more` (equations x cases) are further right-hand
  /// sides solved together with the step's first solve, on its factor;
  /// their solutions go to `moreSolutions`.
  void step(const Eigen::MatrixXd* more = nullptr, Eigen::MatrixXd* moreSolutions = nullptr);
  /// Numbers the equations of the domain's structure and analyses their
  /// sparsity now rather than at the first step; values come at the step.
  void prepare();
  /// Newton iterations of the last step.
  int lastIterations() const { return lastIterations_; }
  /// The equations of the last step or prepare, or nullptr.
  const LinearSystem* system() const { return system_.get(); }
  LinearSystem* system() { return system_.get(); }

private:
  /// R = lambda P - F(U) over the free dofs, updating every element's state.
  /// atRest: U is zero, so are F and every state change; elements are skipped.
  void residual(Eigen::VectorXd& R, bool atRest = false);

  /// Elements a worker thread takes at least (one element takes a few
  /// microseconds, a thread's start some tens).
  static constexpr std::size_t kElementsPerWorker = 1000;

  Domain& domain_;
  std::unique_ptr<LinearSystem> system_;
  std::vector<Vector24> forces_;  // of each element, from the last update
  std::uint64_t builtFor_ = 0;   // structure version of system_
  std::uint64_t valuesFor_ = 0;  // values version it was assembled for
  bool assembled_ = false;
  int lastIterations_ = 0;
};

}  // namespace solver
