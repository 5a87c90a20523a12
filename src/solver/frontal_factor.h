// Numeric Cholesky factorization into a supernodal factor whose structure
// the sparse solver (CHOLMOD) has analysed, done multifrontally: each
// supernode's front gets its matrix columns and its children's update
// matrices, is factored dense (one potrf, trsm and syrk), and passes its
// own update matrix to its parent. On a plate analysed again and again
// that is fewer and larger dense calls than the solver's own numeric
// factorization; and with the update matrices kept, a supernode whose
// columns and descendants did not change since the last factorization is
// not factored again: only the paths from the changed shells up to the
// root are. The factor is left in the solver's own layout, so its solves
// work on it unchanged.
#pragma once

#include <cholmod.h>
#include <vector>

namespace solver {

class FrontalFactor {
public:
  /// A: the lower triangle's pattern (compressed columns, rows sorted);
  /// L: its symbolic supernodal factor, without a fill-reducing
  /// permutation. Update matrices are kept between factorizations, those
  /// that spare the most factoring per byte first, within maxKeptBytes
  /// (0: none kept, every factorization is whole).
  FrontalFactor(int n, const int* Ap, const int* Ai, cholmod_factor* L, cholmod_common* cm,
                double maxKeptBytes);

  /// Says that a column of A has other values than at the last
  /// factorization; only those columns' supernodes and their ancestors
  /// are factored again (all of them when nothing is kept).
  void changed(int column);
  /// Factors A's values (same pattern) into L. Returns -1 on success, else
  /// the column whose pivot is not positive (L is then not usable, and the
  /// next factorization starts afresh).
  int factor(const double* Ax);

  /// Supernodes factored by the last factor(), and how many there are.
  int factored() const { return factored_; }
  int supernodes() const { return int(ncol_.size()); }
  /// Update matrices kept between factorizations.
  int keptUpdates() const { return keptCount_; }

private:
  int n_;
  const int* Ap_;
  cholmod_factor* L_;
  std::vector<int> ncol_, nrows_, parent_, order_;  // order_: postorder of the supernodes
  std::vector<int> childStart_, children_;          // children of each, in postorder
  std::vector<std::vector<int>> relative_;          // a child's update rows among its parent's rows
  std::vector<int> destination_;                    // A's entries' offsets in L->x
  std::vector<int> firstColumn_;                    // of each supernode
  int keptCount_ = 0;
  std::vector<std::vector<double>> kept_;  // update matrices kept: lower triangles, packed by columns
  std::vector<double> stack_;              // the others, on a stack
  std::vector<char> need_;
  bool kept(int s) const { return !kept_[std::size_t(s)].empty(); }
  std::size_t StackSize(int s) const {
    const std::size_t nu = std::size_t(nrows_[std::size_t(s)] - ncol_[std::size_t(s)]);
    return nu * nu;
  }
  std::vector<int> superOf_;               // supernode of each column
  std::vector<char> marked_;               // columns changed since the last factorization
  std::vector<int> changed_;
  std::vector<char> dirty_;
  bool valid_ = false;
  int factored_ = 0;
};

}  // namespace solver
