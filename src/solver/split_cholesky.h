// The Cholesky factor of a stiffness numbered in two halves and the
// separator between them ([interior 1 | interior 2 | separator]), factored
// on two threads: each half with the separator's rows is factored on its
// own, with the separator's block shifted so that it stays positive
// definite; the two Schur complements left in their last columns add up
// to the separator's, which is factored dense. Each half is factored
// multifrontally (FrontalFactor) into the sparse solver's factor, which
// also does its solves.
//
// Each half's matrix holds only its own elements' stiffness, so the
// halves are independent; where the whole stiffness is K = K1 + K2,
//   M_h = [A_h  B_h; B_h'  C_h + s_h I] = L_h L_h',  L_h = [L11 0; L21 L22],
//   S = C - sum_h B_h' A_h^-1 B_h = sum_h (L22 L22' - s_h I).
#pragma once

#include <array>
#include <memory>
#include <vector>

#include <Eigen/Dense>
#include <Eigen/Sparse>

namespace solver {

class SplitCholesky {
public:
  using Sparse = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;

  /// pattern: the lower triangle of the whole stiffness in compressed
  /// columns, equations numbered [n1 | n2 | separator]; the halves take
  /// their columns and rows from it and are analysed here, once.
  SplitCholesky(const Sparse& pattern, int n1, int n2);
  ~SplitCholesky();
  SplitCholesky(const SplitCholesky&) = delete;
  SplitCholesky& operator=(const SplitCholesky&) = delete;

  int size() const { return n1_ + n2_ + ns_; }
  int separator() const { return ns_; }
  /// The half an equation of an interior belongs to (0 or 1), or -1 for the separator.
  int halfOf(int equation) const { return equation < n1_ ? 0 : equation < n1_ + n2_ ? 1 : -1; }
  /// Row and column of a whole-stiffness equation in half h's matrix.
  int local(int h, int equation) const {
    return equation >= n1_ + n2_ ? interior(h) + equation - n1_ - n2_ : equation - (h == 0 ? 0 : n1_);
  }
  int interior(int h) const { return h == 0 ? n1_ : n2_; }
  /// Half h's matrix (lower triangle), to be assembled from its own
  /// elements before factor(); its separator block without any shift.
  /// Say assembled(h) after changing it.
  Sparse& matrix(int h);
  void assembled(int h) { stale_[std::size_t(h)] = true; }
  /// Says that an equation's column of half h got other values when it
  /// was assembled (an element on it changed): only the parts of the
  /// half's factor that depend on changed columns are factored again.
  void changed(int h, int equation);
  /// The whole stiffness' diagonal entry of an equation, as assembled.
  double diagonal(int equation) const;

  /// Why a factorization failed: the equation (of the whole stiffness)
  /// whose pivot vanished, or -1 when the solver itself failed; complete
  /// when the factor was finished all the same and only that pivot was
  /// below the ratio asked for.
  struct Failure {
    int equation = -1;
    bool complete = false;
  };
  /// Factors the halves assembled since their last factorization (both on
  /// two threads), and the separator. Returns false and fills failure when
  /// the stiffness is not positive definite (a pivot not positive), or
  /// when a pivot falls below pivotRatio times its diagonal (the factor is
  /// then complete and can be used).
  bool factor(double pivotRatio, Failure& failure);
  /// Update matrices of the multifrontal factorization kept between
  /// factorizations, so that parts of the plate that did not change are
  /// not factored again: per half, this share of its factor's size or
  /// kKeptBytes, whichever is more.
  static constexpr double kKeptShare = 0.125;
  static constexpr double kKeptBytes = 32e6;
  /// x = K^-1 b, both halves on two threads.
  Eigen::VectorXd solve(const Eigen::VectorXd& b) const;
  /// X = K^-1 B for several right-hand sides at once.
  Eigen::MatrixXd solve(const Eigen::MatrixXd& B) const;

  /// Entries of both factors and the dense separator, and the flops of a
  /// factorization as CHOLMOD counts them plus the dense part's.
  double entries() const;
  double flops() const;

private:
  struct Half;
  bool factorHalf(int h, double pivotRatio, Failure& failure);
  template <class Dense>
  Dense SolveColumns(const Dense& b) const;

  int n1_, n2_, ns_;
  std::array<std::unique_ptr<Half>, 2> half_;
  std::array<bool, 2> stale_{true, true};  // assembled since factored
  Eigen::MatrixXd schur_;  // the separator's factor, lower triangle
};

}  // namespace solver
