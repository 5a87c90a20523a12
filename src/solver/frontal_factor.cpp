#include "solver/frontal_factor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "solver/error.h"

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb);
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha, const double* a,
            const int* lda, const double* beta, double* c, const int* ldc);
}

namespace solver {
namespace {

// Small fronts cost more in the dense library's calls than in their
// arithmetic: factor their n columns (all `rows` rows, column-major,
// lower) with plain loops.
bool SmallPanel(int n, int rows, double* a, int& info) {
  for (int j = 0; j < n; ++j) {
    double* cj = a + std::ptrdiff_t(j) * rows;
    for (int k = 0; k < j; ++k) {
      const double* ck = a + std::ptrdiff_t(k) * rows;
      const double f = ck[j];
      for (int i = j; i < rows; ++i) cj[i] -= f * ck[i];
    }
    if (!(cj[j] > 0.0)) {
      info = j + 1;
      return false;
    }
    const double d = std::sqrt(cj[j]);
    cj[j] = d;
    const double r = 1.0 / d;
    for (int i = j + 1; i < rows; ++i) cj[i] *= r;
  }
  return true;
}

constexpr int kSmall = 16, kSmallUpdate = 64;

}  // namespace

FrontalFactor::FrontalFactor(int n, const int* Ap, const int* Ai, cholmod_factor* L, cholmod_common* cm,
                             double maxKeptBytes)
    : n_(n), Ap_(Ap), L_(L) {
  if (!L->is_super) throw ModelError("the sparse solver gave no supernodal factor");
  if (!L->x && !cholmod_change_factor(CHOLMOD_REAL, 1, 1, 1, 1, L, cm)) {
    if (cm->status == CHOLMOD_OUT_OF_MEMORY)
      throw ModelError("out of memory while allocating the factor of the stiffness matrix (" + std::to_string(n) +
                       " equations)");
    throw ModelError("the sparse solver could not allocate the factor (out of memory?)");
  }
  const int nsuper = int(L->nsuper);
  const int* super = static_cast<const int*>(L->super);
  const int* pi = static_cast<const int*>(L->pi);
  const int* px = static_cast<const int*>(L->px);
  const int* Ls = static_cast<const int*>(L->s);
  std::vector<int>& superOf = superOf_;
  superOf.resize(std::size_t(n));
  marked_.assign(std::size_t(n), 0);
  ncol_.resize(std::size_t(nsuper));
  nrows_.resize(std::size_t(nsuper));
  parent_.assign(std::size_t(nsuper), -1);
  firstColumn_.assign(super, super + nsuper);
  for (int s = 0; s < nsuper; ++s) {
    ncol_[std::size_t(s)] = super[s + 1] - super[s];
    nrows_[std::size_t(s)] = pi[s + 1] - pi[s];
    for (int k = super[s]; k < super[s + 1]; ++k) superOf[std::size_t(k)] = s;
  }
  for (int s = 0; s < nsuper; ++s)
    if (nrows_[std::size_t(s)] > ncol_[std::size_t(s)])
      parent_[std::size_t(s)] = superOf[std::size_t(Ls[pi[s] + ncol_[std::size_t(s)]])];

  // Children lists, and a postorder (children before parents, each
  // subtree contiguous) for the stack of update matrices.
  childStart_.assign(std::size_t(nsuper) + 1, 0);
  for (int s = 0; s < nsuper; ++s)
    if (parent_[std::size_t(s)] >= 0) ++childStart_[std::size_t(parent_[std::size_t(s)]) + 1];
  for (int s = 0; s < nsuper; ++s) childStart_[std::size_t(s) + 1] += childStart_[std::size_t(s)];
  children_.resize(std::size_t(childStart_.back()));
  {
    std::vector<int> next(childStart_.begin(), childStart_.end() - 1);
    for (int s = 0; s < nsuper; ++s)
      if (parent_[std::size_t(s)] >= 0) children_[std::size_t(next[std::size_t(parent_[std::size_t(s)])]++)] = s;
  }
  order_.reserve(std::size_t(nsuper));
  {
    std::vector<std::pair<int, int>> path;  // supernode, next child
    for (int root = 0; root < nsuper; ++root) {
      if (parent_[std::size_t(root)] >= 0) continue;
      path.emplace_back(root, childStart_[std::size_t(root)]);
      while (!path.empty()) {
        auto& [s, c] = path.back();
        if (c < childStart_[std::size_t(s) + 1]) {
          const int child = children_[std::size_t(c++)];
          path.emplace_back(child, childStart_[std::size_t(child)]);
        } else {
          order_.push_back(s);
          path.pop_back();
        }
      }
    }
  }

  // Where each child's update rows sit among its parent's rows.
  relative_.resize(std::size_t(nsuper));
  for (int s = 0; s < nsuper; ++s) {
    const int p = parent_[std::size_t(s)];
    if (p < 0) continue;
    const int nu = nrows_[std::size_t(s)] - ncol_[std::size_t(s)];
    std::vector<int>& rel = relative_[std::size_t(s)];
    rel.resize(std::size_t(nu));
    const int* rows = Ls + pi[s] + ncol_[std::size_t(s)];
    const int* prow = Ls + pi[p];
    int k = 0;
    for (int i = 0; i < nu; ++i) {
      while (prow[k] != rows[i]) ++k;  // both sorted, the child's a subset
      rel[std::size_t(i)] = k;
    }
  }

  // Each entry of A goes to one place in L.
  destination_.resize(std::size_t(Ap[n]));
  {
    std::vector<int> position(std::size_t(n), -1);
    for (int s = 0; s < nsuper; ++s) {
      for (int i = pi[s]; i < pi[s + 1]; ++i) position[std::size_t(Ls[i])] = i - pi[s];
      for (int j = super[s]; j < super[s + 1]; ++j)
        for (int q = Ap[j]; q < Ap[j + 1]; ++q) {
          const int at = position[std::size_t(Ai[q])];
          if (Ai[q] < j || at < 0) throw ModelError("the factor's structure does not hold the matrix");
          destination_[std::size_t(q)] = px[s] + (j - super[s]) * nrows_[std::size_t(s)] + at;
        }
    }
  }

  // Which update matrices to keep: those that spare the most factorization
  // per byte when their subtree did not change (the subtree's flops over
  // the matrix's size), while they fit. On a plate these are the large
  // parts of the dissection: half of a half, and so on down.
  std::vector<double> subtreeFlops(static_cast<std::size_t>(nsuper), 0.0), bytes(static_cast<std::size_t>(nsuper));
  for (int s : order_) {
    const double c = ncol_[std::size_t(s)], r = nrows_[std::size_t(s)], u = r - c;
    subtreeFlops[std::size_t(s)] += c * c * c / 3 + c * c * u + c * u * u;
    if (parent_[std::size_t(s)] >= 0) subtreeFlops[std::size_t(parent_[std::size_t(s)])] += subtreeFlops[std::size_t(s)];
    bytes[std::size_t(s)] = 8.0 * u * (u + 1) / 2;  // kept packed
  }
  kept_.resize(std::size_t(nsuper));
  std::vector<int> byValue;
  for (int s = 0; s < nsuper; ++s)
    if (parent_[std::size_t(s)] >= 0) byValue.push_back(s);
  std::stable_sort(byValue.begin(), byValue.end(), [&](int a, int b) {
    return subtreeFlops[std::size_t(a)] * bytes[std::size_t(b)] > subtreeFlops[std::size_t(b)] * bytes[std::size_t(a)];
  });
  double budget = maxKeptBytes;
  for (int s : byValue) {
    if (bytes[std::size_t(s)] > budget) continue;
    budget -= bytes[std::size_t(s)];
    kept_[std::size_t(s)].resize(std::size_t(bytes[std::size_t(s)] / 8));
    keptCount_++;
  }
  // The stack for the others when everything is factored: a front's update
  // matrix is built above its children's and then moved down over them.
  {
    std::vector<std::size_t> at(static_cast<std::size_t>(nsuper));
    std::size_t top = 0, peak = 0;
    for (int s : order_) {
      const std::size_t nu = std::size_t(nrows_[std::size_t(s)] - ncol_[std::size_t(s)]);
      std::size_t base = top;
      for (int c = childStart_[std::size_t(s)]; c < childStart_[std::size_t(s) + 1]; ++c) {
        const int child = children_[std::size_t(c)];
        if (!kept(child)) base = std::min(base, at[std::size_t(child)]);
      }
      peak = std::max(peak, top + nu * nu);  // kept ones are built here too, then packed
      if (kept(s)) {
        top = base;
        continue;
      }
      at[std::size_t(s)] = base;
      top = base + nu * nu;
    }
    stack_.resize(peak);
  }
  need_.assign(std::size_t(nsuper), 1);
  dirty_.assign(std::size_t(nsuper), 1);
}

void FrontalFactor::changed(int column) {
  if (!marked_[std::size_t(column)]) {
    marked_[std::size_t(column)] = 1;
    changed_.push_back(column);
  }
}

int FrontalFactor::factor(const double* Ax) {
  const int* px = static_cast<const int*>(L_->px);
  double* x = static_cast<double*>(L_->x);

  // What changed since the last good factorization: a supernode with a
  // changed column, and every ancestor of one; and what must be factored:
  // those, and the children of one whose update matrix is not kept.
  if (keptCount_ > 0 && valid_) {
    std::fill(dirty_.begin(), dirty_.end(), 0);
    for (int j : changed_) dirty_[std::size_t(superOf_[std::size_t(j)])] = 1;
    for (int s : order_)
      if (dirty_[std::size_t(s)] && parent_[std::size_t(s)] >= 0) dirty_[std::size_t(parent_[std::size_t(s)])] = 1;
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
      const int s = *it, p = parent_[std::size_t(s)];
      need_[std::size_t(s)] = dirty_[std::size_t(s)] || (p >= 0 && need_[std::size_t(p)] && !kept(s));
    }
  } else {
    std::fill(need_.begin(), need_.end(), 1);
  }
  valid_ = false;
  for (int j : changed_) marked_[std::size_t(j)] = 0;
  changed_.clear();

  factored_ = 0;
  std::size_t top = 0;  // of the stack
  for (int s : order_) {
    if (!need_[std::size_t(s)]) continue;
    ++factored_;
    const int ncol = ncol_[std::size_t(s)], nrows = nrows_[std::size_t(s)], nu = nrows - ncol;
    double* F = x + px[s];
    const int c0 = childStart_[std::size_t(s)], c1 = childStart_[std::size_t(s) + 1];
    // The children's update matrices not kept lie on top of the stack, in
    // order; this one is built above them and moved down after.
    std::size_t base = top;
    for (int c = c0; c < c1; ++c) {
      const int child = children_[std::size_t(c)];
      if (!kept(child)) base -= StackSize(child);
    }
    double* U = stack_.data() + top;
    std::fill_n(F, std::size_t(nrows) * std::size_t(ncol), 0.0);
    for (int j = 0; j < nu; ++j) std::fill_n(U + std::size_t(j) * std::size_t(nu) + std::size_t(j), nu - j, 0.0);
    const int j0 = firstColumn_[std::size_t(s)];
    for (int q = Ap_[j0]; q < Ap_[j0 + ncol]; ++q) x[destination_[std::size_t(q)]] += Ax[q];
    std::size_t childAt = base;
    for (int c = c0; c < c1; ++c) {
      const int child = children_[std::size_t(c)];
      const int cu = nrows_[std::size_t(child)] - ncol_[std::size_t(child)];
      const bool packed = kept(child);
      const double* Uc = packed ? kept_[std::size_t(child)].data() : stack_.data() + childAt;
      if (!packed) childAt += StackSize(child);
      const int* rel = relative_[std::size_t(child)].data();
      for (int jj = 0; jj < cu; ++jj) {
        const int pj = rel[jj];
        // Column jj from its row jj: packed, column jj starts after
        // jj columns of cu, cu - 1 ... entries.
        const double* src = Uc + (packed ? std::ptrdiff_t(jj) * cu - std::ptrdiff_t(jj) * (jj + 1) / 2
                                         : std::ptrdiff_t(jj) * cu);
        if (pj < ncol) {
          double* dst = F + std::size_t(pj) * std::size_t(nrows);
          for (int ii = jj; ii < cu; ++ii) dst[rel[ii]] += src[ii];
        } else {
          double* dst = U + std::size_t(pj - ncol) * std::size_t(nu);
          for (int ii = jj; ii < cu; ++ii) dst[rel[ii] - ncol] += src[ii];
        }
      }
    }
    int info = 0;
    const bool small = ncol <= kSmall;
    if (small) {
      SmallPanel(ncol, nrows, F, info);
    } else {
      dpotrf_("L", &ncol, F, &nrows, &info);
    }
    if (info != 0) return info > 0 ? j0 + info - 1 : j0;
    if (nu > 0) {
      const double one = 1.0, minusOne = -1.0;
      if (!small) dtrsm_("R", "L", "T", "N", &nu, &ncol, &one, F, &nrows, F + ncol, &nrows);
      if (small && nu <= kSmallUpdate) {
        for (int k = 0; k < ncol; ++k) {
          const double* ck = F + std::size_t(k) * std::size_t(nrows) + ncol;
          for (int j = 0; j < nu; ++j) {
            const double f = ck[j];
            double* uj = U + std::size_t(j) * std::size_t(nu);
            for (int i = j; i < nu; ++i) uj[i] -= f * ck[i];
          }
        }
      } else {
        dsyrk_("L", "N", &nu, &ncol, &minusOne, F + ncol, &nrows, &one, U, &nu);
      }
    }
    if (kept(s)) {
      double* to = kept_[std::size_t(s)].data();
      for (int j = 0; j < nu; ++j) {
        to = std::copy_n(U + std::size_t(j) * std::size_t(nu) + std::size_t(j), nu - j, to);
      }
      top = base;
    } else {
      if (U != stack_.data() + base)
        std::memmove(stack_.data() + base, U, sizeof(double) * std::size_t(nu) * std::size_t(nu));
      top = base + std::size_t(nu) * std::size_t(nu);
    }
  }
  valid_ = true;
  L_->minor = std::size_t(n_);
  return -1;
}

}  // namespace solver
