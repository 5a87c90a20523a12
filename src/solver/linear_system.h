// The stiffness equations of the free dofs: numbering (node by node in a
// fill-reducing order of the node graph, fixed dofs left out), the sparse
// lower triangle assembled straight into compressed columns, and its
// Cholesky factor: CHOLMOD's of the whole matrix, or that of its two
// halves side by side (SplitCholesky), chosen once by the options. A model
// that cannot carry load (a dof nothing holds, a mechanism) is reported
// with a dof that takes part in it.
#pragma once

#include <memory>
#include <vector>

#include <Eigen/Sparse>

#include "solver/domain.h"

namespace solver {

class Factorization;

class LinearSystem {
public:
  /// Fill-reducing ordering: of the node graph (3-6 times smaller than
  /// the dof graph, and it keeps a node's dofs together), or of the dofs by
  /// CHOLMOD itself.
  enum class Ordering {
    NodeGeometric,         ///< nested dissection by node coordinates (the default)
    NodeMetis,             ///< METIS nested dissection of the node graph
    NodeNestedDissection,  ///< CHOLMOD's nested dissection of the node graph
    NodeAmd,               ///< AMD on the node graph
    Metis,                 ///< CHOLMOD orders the dofs: METIS
    NestedDissection,      ///< CHOLMOD orders the dofs: its nested dissection
    Amd                    ///< CHOLMOD orders the dofs: AMD
  };
  struct Options {
    bool supernodal = true;
    Ordering ordering = Ordering::NodeGeometric;
    /// After update(), solve by conjugate gradients preconditioned with the
    /// last factor while few elements changed since it was computed, and
    /// refactor only when that does not converge quickly.
    bool reanalysis = true;
    /// Most iterations of a reanalysis before it gives up and refactors
    /// (fewer when a factorization takes less time).
    int reanalysisIterations = 12;
    /// The relative residual |b - K x| / |b| a reanalysis must reach.
    double reanalysisTolerance = 1e-10;
    /// A reanalysis is tried only while at most this share of the elements
    /// differ from those the factor was computed with: beyond a handful of
    /// shells the iterations cost more than a factorization.
    double reanalysisShare = 0.002;
    /// Factor and solve the two halves of the first dissection on two
    /// threads, and their separator dense (node geometric ordering, at
    /// least kSplitEquations equations, two cores). Results agree with the
    /// whole factor to round-off, not to the last bit; no reanalysis.
    bool splitInHalves = false;
  };

  /// Numbers, assembles and factors the stiffness of the domain, which
  /// must outlive the system. With numeric false it stops after the
  /// symbolic analysis; update() then assembles and factors.
  LinearSystem(const Domain& domain, Options options, bool numeric = true);
  explicit LinearSystem(const Domain& domain) : LinearSystem(domain, Options{}) {}
  ~LinearSystem();

  /// The domain's elements changed their values on the same structure (a
  /// section switched): assembles anew and factors, on the numbering,
  /// sparsity and symbolic analysis the system has; or, when a reanalysis
  /// may do, leaves the factor of the earlier values for solve().
  void update();
  /// Numeric factorizations so far.
  int factorizations() const { return factorizations_; }
  /// Solves by reanalysis so far, and the iterations of the last one.
  int reanalyses() const { return reanalyses_; }
  int lastIterations() const { return lastIterations_; }
  /// Seconds spent so far in each part, for benchmarks.
  struct Times {
    double assembly = 0, factorization = 0, solve = 0;
  };
  const Times& times() const { return times_; }

  /// Number of equations.
  int size() const { return int(dofOf_.size()); }
  /// Whether the halves are factored side by side (Options::splitInHalves took).
  bool split() const { return splitLow_ > 0; }
  /// Equation of a node's dof (0..5), or -1 when fixed.
  int equation(int node, int dof) const { return eq_[size_t(6 * node + dof)]; }
  /// Entries of the factor and flops of the factorization, as CHOLMOD
  /// counts them (the halves' with their dense separator's added).
  double factorEntries() const { return factorEntries_; }
  double factorFlops() const { return factorFlops_; }
  /// Solves K x = b: by the factor, or after update() by reanalysis,
  /// refactoring when that does not converge (which may throw a singular
  /// model as the constructor does). A reanalysis stops at a residual of
  /// the tolerance times |b|, or times scale when that is larger (a Newton
  /// correction: b is the round-off of the load, scale the load).
  Eigen::VectorXd solve(const Eigen::VectorXd& b, double scale = 0.0);
  /// Solves K X = B for every column of B together: one pass over the
  /// factor serves them all. After update() each column is solved as
  /// solve(b) solves it.
  Eigen::MatrixXd solve(const Eigen::MatrixXd& B);
  /// y = K x.
  void multiply(const Eigen::VectorXd& x, Eigen::VectorXd& y) const;

  /// Factorizations above this many flops use two BLAS threads.
  static constexpr double kTwoThreadFlops = 2e9;
  /// Smallest system split in halves: below it a thread's start costs
  /// about as much as it gains.
  static constexpr int kSplitEquations = 3000;
  /// Pivots smaller than this fraction of their diagonal mean the matrix is singular.
  static constexpr double kPivotRatio = 1e-12;
  /// Halves' pivots below this fraction of their diagonal are checked by
  /// a whole factorization. A shell held only by soft ones has about 4e-7.
  static constexpr double kDoubtRatio = 1e-9;

private:
  using Sparse = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
  void buildNodeGraph(const Domain& domain);
  void number(const Domain& domain, Ordering ordering);
  /// The lower triangle's pattern, in compressed columns, values zero.
  Sparse buildPattern() const;
  void analyse();
  void factor();
  [[noreturn]] void singular(int equation, const char* why) const;
  /// Conjugate gradients on K preconditioned by the factor; false when it
  /// does not reach the tolerance within the iterations allowed.
  bool reanalyse(const Eigen::VectorXd& b, double scale, Eigen::VectorXd& x);

  const Domain& domain_;
  Options options_;
  int factorizations_ = 0;
  int reanalyses_ = 0, lastIterations_ = 0;
  std::vector<const ShellKernel*> factoredKernels_;  // of each element, at the last factorization
  // Whether the factorization holds the factor of the values assembled, of
  // earlier values (for a reanalysis), or none that can be used.
  enum class FactorOf { None, Current, Earlier } factorOf_ = FactorOf::None;
  std::size_t changed_ = 0;                  // elements changed since the factor, at the last update
  std::size_t failedAt_ = std::size_t(-1);   // fewest changed elements a reanalysis failed with
  double factorSeconds_ = 0, solveSeconds_ = 0;  // of the last factorization and solve by it
  mutable Times times_;

  std::vector<int> adjStart_, adj_;  // node graph: sorted neighbours, self included
  std::vector<int> eq_;     // 6 per node
  std::vector<int> dofOf_;  // equation -> 6 * node + dof
  double factorEntries_ = 0, factorFlops_ = 0;
  int splitLow_ = 0, splitHigh_ = 0;  // equations of the halves of the first dissection, when split
  std::unique_ptr<Factorization> factorization_;
};

}  // namespace solver
