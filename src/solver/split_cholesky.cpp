/*
 * Factors and solves a symmetric system whose equations are numbered as two interiors followed by
 * the separator that joins them. Each half holds its interior and a share of the separator block;
 * factorHalf factors it and leaves its contribution to the separator's Schur complement in
 * product. factor runs the stale halves in parallel, adds both contributions and factors the dense
 * sum. The solve overloads then eliminate forward through the halves, solve the separator and
 * substitute back, so they need a completed factor first.
 */
#include "solver/split_cholesky.h"

#include <algorithm>
#include <cholmod.h>
#include <new>

#include "solver/error.h"
#include "solver/frontal_factor.h"
#include "solver/parallel.h"

extern "C" {
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha, const double* a,
            const int* lda, const double* beta, double* c, const int* ldc);
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info);
}

namespace solver {

// Has its own cholmod_common so that both halves can work at the same time. It owns L and cm,
// which the destructor releases, hence no copying.
struct SplitCholesky::Half {
  Half() {
    cholmod_start(&cm);
    cm.print = 0;
  }
  ~Half() {
    if (L) cholmod_free_factor(&L, &cm);
    cholmod_finish(&cm);
  }
  Half(const Half&) = delete;
  Half& operator=(const Half&) = delete;

  // Borrows M's arrays without copying, so the result is valid only while M keeps its storage and
  // must not be freed through CHOLMOD.
  cholmod_sparse view() {
    cholmod_sparse s{};
    s.nrow = s.ncol = std::size_t(M.cols());
    s.nzmax = std::size_t(M.nonZeros());
    s.p = M.outerIndexPtr();
    s.i = M.innerIndexPtr();
    s.x = M.valuePtr();
    s.stype = -1;  // the lower triangle stands for the symmetric matrix
    s.itype = CHOLMOD_INT;
    s.xtype = CHOLMOD_REAL;
    s.dtype = CHOLMOD_DOUBLE;
    s.sorted = 1;
    s.packed = 1;
    return s;
  }

  // Solves L x = b (lower) or L' x = b in place, for each column of b.
  template <class Dense>
  void solve(int system, Dense& b) {
    cholmod_dense d{};
    d.nrow = std::size_t(b.rows());
    d.ncol = std::size_t(b.cols());
    d.d = std::size_t(b.rows());
    d.nzmax = std::size_t(b.size());
    d.x = b.data();
    d.xtype = CHOLMOD_REAL;
    d.dtype = CHOLMOD_DOUBLE;
    // CHOLMOD_L and CHOLMOD_Lt apply no permutation, which is right only because the constructor
    // insists on the identity. The result is a new block, copied back and freed.
    cholmod_dense* x = cholmod_solve(system, L, &d, &cm);
    if (!x) throw std::bad_alloc();
    std::copy_n(static_cast<const double*>(x->x), b.size(), b.data());
    cholmod_free_dense(&x, &cm);
  }

  Sparse M;
  cholmod_common cm;
  cholmod_factor* L = nullptr;
  std::unique_ptr<FrontalFactor> frontal;
  double shift = 0.0;  // of the separator's block, at the last factor()
  std::vector<double> diagonal;  // of M without the shift, at the last factor()
  Eigen::MatrixXd L22;           // the separator's columns of L, dense lower
  Eigen::MatrixXd product;       // L22 L22' - shift I, lower triangle
};

// Copies the pattern into two local matrices, interior columns first, then the separator's in
// both. With n1 = 3, n2 = 2 and one separator equation, half 1 takes columns 3, 4 and 5 as 0, 1
// and 2. The pattern must be a lower triangle with each diagonal entry first in its column, and
// must not couple the two interiors.
SplitCholesky::SplitCholesky(const Sparse& pattern, int n1, int n2)
    : n1_(n1), n2_(n2), ns_(int(pattern.cols()) - n1 - n2) {
  const int* outer = pattern.outerIndexPtr();
  const int* inner = pattern.innerIndexPtr();
  for (int h = 0; h < 2; ++h) {
    half_[std::size_t(h)] = std::make_unique<Half>();
    Half& H = *half_[std::size_t(h)];
    const int m = interior(h) + ns_;
    std::vector<int> start(std::size_t(m) + 1), rows;
    int column = 0;
    auto take = [&](int c) {
      start[std::size_t(column++)] = int(rows.size());
      for (int k = outer[c]; k < outer[c + 1]; ++k) {
        const int r = inner[k];
        const int of = halfOf(r);
        if (of == h || of < 0) rows.push_back(local(h, r));
      }
    };
    const int first = h == 0 ? 0 : n1_;
    for (int c = first; c < first + interior(h); ++c) take(c);
    for (int c = n1_ + n2_; c < size(); ++c) take(c);
    start[std::size_t(m)] = int(rows.size());
    H.M.resize(m, m);
    H.M.resizeNonZeros(Eigen::Index(rows.size()));
    std::copy(start.begin(), start.end(), H.M.outerIndexPtr());
    std::copy(rows.begin(), rows.end(), H.M.innerIndexPtr());
    std::fill_n(H.M.valuePtr(), rows.size(), 0.0);

    // The numbering is a dissection already, separator last: keep it.
    H.cm.nmethods = 1;
    H.cm.method[0].ordering = CHOLMOD_NATURAL;
    // Postordering could renumber the columns too. The supernodal form set next is required
    // because factorHalf reads L's supernode arrays directly.
    H.cm.postorder = 0;
    H.cm.supernodal = CHOLMOD_SUPERNODAL;
    cholmod_sparse v = H.view();
    H.L = cholmod_analyze(&v, &H.cm);
    if (!H.L && H.cm.status == CHOLMOD_OUT_OF_MEMORY)
      throw ModelError("out of memory while ordering half of the stiffness matrix (" + std::to_string(m) +
                       " equations)");
    if (!H.L) throw ModelError("the sparse solver could not analyse the stiffness matrix");
    if (const int* perm = static_cast<const int*>(H.L->Perm))
      for (int k = 0; k < m; ++k)
        if (perm[k] != k) throw ModelError("the sparse solver reordered a half of the stiffness matrix");
    // Counted in bytes, 8 per value of the factor: one million values make 8,000,000 before
    // kKeptShare is applied.
    const double kept = std::max(kKeptShare * 8.0 * double(H.L->xsize), kKeptBytes);
    H.frontal = std::make_unique<FrontalFactor>(m, H.M.outerIndexPtr(), H.M.innerIndexPtr(), H.L, &H.cm, kept);
  }
}

// Defined here because deleting the halves needs the complete type Half.
SplitCholesky::~SplitCholesky() = default;

// Callers may change values but not the pattern, on which the analysis in L rests.
SplitCholesky::Sparse& SplitCholesky::matrix(int h) { return half_[std::size_t(h)]->M; }

void SplitCholesky::changed(int h, int equation) { half_[std::size_t(h)]->frontal->changed(local(h, equation)); }

double SplitCholesky::diagonal(int equation) const {
  auto entry = [&](int h) {
    const Sparse& M = half_[std::size_t(h)]->M;
    return M.valuePtr()[M.outerIndexPtr()[local(h, equation)]];  // first in its column
  };
  const int h = halfOf(equation);
  // A separator equation has a part of its diagonal in each half: 3 in one and 4 in the other give
  // 7.
  return h >= 0 ? entry(h) : entry(0) + entry(1);
}

double SplitCholesky::entries() const {
  return half_[0]->cm.lnz + half_[1]->cm.lnz + 0.5 * double(ns_) * double(ns_ + 1);
}

double SplitCholesky::flops() const {
  const double s = double(ns_);
  // Each half's dense product costs about s^3 and the separator's Cholesky s^3/3; s = 300 adds 63
  // million.
  return half_[0]->cm.fl + half_[1]->cm.fl + 2.0 * s * s * s + s * s * s / 3.0;
}

// Returns false only if the factorization stops. An interior pivot that is merely too small is
// recorded in failure with complete set, and the work goes on.
bool SplitCholesky::factorHalf(int h, double pivotRatio, Failure& failure) {
  Half& H = *half_[std::size_t(h)];
  const int m = int(H.M.cols()), ni = interior(h);
  const int* outer = H.M.outerIndexPtr();
  double* values = H.M.valuePtr();
  auto global = [&](int k) { return k < ni ? (h == 0 ? k : n1_ + k) : n1_ + n2_ + k - ni; };
  H.diagonal.resize(std::size_t(m));
  for (int c = 0; c < m; ++c) H.diagonal[std::size_t(c)] = values[outer[c]];
  // The shift keeps the separator's block positive definite whatever the
  // half holds there; of the order of its stiffness, so subtracting it
  // again loses no more digits than the stiffness has.
  double shift = 0.0;
  for (int c = ni; c < m; ++c) shift += H.diagonal[std::size_t(c)];
  // The mean separator diagonal: 4 and 6 give 5. If it is not positive, the interior's diagonal is
  // used instead, and failing that 1, so the shift is positive in each case.
  shift = ns_ > 0 ? shift / ns_ : 0.0;
  if (!(shift > 0.0)) {
    for (int c = 0; c < ni; ++c) shift += H.diagonal[std::size_t(c)];
    shift = ni > 0 && shift > 0.0 ? shift / ni : 1.0;
  }
  for (int c = ni; c < m; ++c) values[outer[c]] += shift;
  // A new shift alters each separator column even if the caller changed none. H.shift starts at 0,
  // so the first call marks them all.
  if (shift != H.shift)
    for (int c = ni; c < m; ++c) H.frontal->changed(c);
  H.shift = shift;
  const int bad = H.frontal->factor(values);
  // Restored from the saved values, not by subtraction, so M is exactly as the caller left it,
  // also after a failure.
  for (int c = ni; c < m; ++c) values[outer[c]] = H.diagonal[std::size_t(c)];
  if (bad >= 0) {
    failure.equation = global(bad);
    failure.complete = false;
    return false;
  }

  const int* super = static_cast<const int*>(H.L->super);
  const int* pi = static_cast<const int*>(H.L->pi);
  const int* px = static_cast<const int*>(H.L->px);
  const int* Ls = static_cast<const int*>(H.L->s);
  const double* x = static_cast<const double*>(H.L->x);
  H.L22.setZero(ns_, ns_);
  for (std::size_t s = 0; s < H.L->nsuper; ++s) {
    const int k0 = super[s], k1 = super[s + 1];
    const int nrows = pi[s + 1] - pi[s];
    for (int k = k0; k < k1; ++k) {
      // Columns k0 to k1 - 1 share one row list and one dense block of nrows rows. The list begins
      // with the supernode's own columns, so the pivot of column k is at col[k - k0].
      const double* col = x + px[s] + std::ptrdiff_t(k - k0) * nrows;
      // Round-off can leave a mechanism with tiny positive pivots: compare
      // each pivot with its diagonal (the separator's with the whole one).
      if (k < ni && failure.equation < 0 &&
          !(col[k - k0] * col[k - k0] > pivotRatio * H.diagonal[std::size_t(k)])) {
        failure.equation = global(k);
        failure.complete = true;
      }
      if (k < ni) continue;
      for (int i = k - k0; i < nrows; ++i) H.L22(Ls[pi[s] + i] - ni, k - ni) = col[i];
    }
  }
  H.product.resize(ns_, ns_);
  if (ns_ > 0) {
    const double one = 1.0, zero = 0.0;
    // Only the lower triangle is written; the upper one of product stays unset and must not be
    // read.
    dsyrk_("L", "N", &ns_, &ns_, &one, H.L22.data(), &ns_, &zero, H.product.data(), &ns_);
    H.product.diagonal().array() -= shift;
  }
  return true;
}

bool SplitCholesky::factor(double pivotRatio, Failure& failure) {
  failure = {};
  std::array<Failure, 2> failures;
  std::array<bool, 2> ok{};
  std::vector<int> work;
  for (int h = 0; h < 2; ++h) {
    ok[std::size_t(h)] = !stale_[std::size_t(h)];
    if (stale_[std::size_t(h)]) work.push_back(h);
  }
  ParallelFor(work.size(), 1, [&](std::size_t begin, std::size_t end, int) {
    for (std::size_t i = begin; i < end; ++i) {
      const std::size_t h = std::size_t(work[i]);
      ok[h] = factorHalf(int(h), pivotRatio, failures[h]);
      stale_[h] = !ok[h];
    }
  });
  for (int h = 0; h < 2; ++h)
    if (!ok[std::size_t(h)]) {
      failure = failures[std::size_t(h)];
      return false;
    }
  // A small interior pivot does not stop the work: the separator is still factored, so complete =
  // true means the factor is finished although the result is false.
  for (const Failure& f : failures)
    if (f.equation >= 0 && failure.equation < 0) failure = f;
  if (ns_ > 0) {
    // A copy, because a half that is not stale supplies its product again at the next call.
    schur_ = half_[0]->product;
    schur_.triangularView<Eigen::Lower>() += half_[1]->product;
    int info = 0;
    dpotrf_("L", &ns_, schur_.data(), &ns_, &info);
    const int first = n1_ + n2_;
    if (info != 0) {
      // info counts from 1: with first = 10, info = 3 names equation 12. A negative info names no
      // equation.
      failure.equation = info > 0 ? first + info - 1 : -1;
      failure.complete = false;
      return false;
    }
    for (int k = 0; k < ns_ && failure.equation < 0; ++k) {
      const double diagonal = half_[0]->diagonal[std::size_t(n1_ + k)] + half_[1]->diagonal[std::size_t(n2_ + k)];
      // The squared diagonal of the factor is the pivot. With a ratio of 1e-12 and a diagonal of
      // 1e6 it must exceed 1e-6; NaN fails too.
      if (!(schur_(k, k) * schur_(k, k) > pivotRatio * diagonal)) {
        failure.equation = first + k;
        failure.complete = true;
      }
    }
  }
  return failure.equation < 0;
}

Eigen::VectorXd SplitCholesky::solve(const Eigen::VectorXd& b) const {
  return SolveColumns<Eigen::VectorXd>(b);
}

Eigen::MatrixXd SplitCholesky::solve(const Eigen::MatrixXd& B) const { return SolveColumns<Eigen::MatrixXd>(B); }

// Block elimination over both halves, one column of b per right-hand side. Each half solves with
// its own cm, so the two can run together, but calls on the same object must not overlap.
template <class Dense>
Dense SplitCholesky::SolveColumns(const Dense& b) const {
  std::array<Dense, 2> z;
  // Forward through each half with nothing on the separator: its part of
  // z then holds -L22^-1 B' A^-1 b of that half.
  ParallelFor(2, 1, [&](std::size_t begin, std::size_t end, int) {
    for (std::size_t h = begin; h < end; ++h) {
      const int ni = interior(int(h));
      z[h].setZero(ni + ns_, b.cols());
      z[h].topRows(ni) = b.middleRows(h == 0 ? 0 : n1_, ni);
      half_[h]->solve(CHOLMOD_L, z[h]);
    }
  });
  Dense us = b.bottomRows(ns_);
  for (std::size_t h = 0; h < 2; ++h)
    us.noalias() += half_[h]->L22.triangularView<Eigen::Lower>() * z[h].bottomRows(ns_);
  schur_.triangularView<Eigen::Lower>().solveInPlace(us);
  schur_.triangularView<Eigen::Lower>().transpose().solveInPlace(us);
  Dense x(size(), b.cols());
  x.bottomRows(ns_) = us;
  ParallelFor(2, 1, [&](std::size_t begin, std::size_t end, int) {
    for (std::size_t h = begin; h < end; ++h) {
      const int ni = interior(int(h));
      // With L22' us in the separator rows, the L' solve first recovers us there and then removes
      // its effect from the interior rows, the only ones copied out.
      z[h].bottomRows(ns_).noalias() = half_[h]->L22.triangularView<Eigen::Lower>().transpose() * us;
      half_[h]->solve(CHOLMOD_Lt, z[h]);
      x.middleRows(h == 0 ? 0 : n1_, ni) = z[h].topRows(ni);
    }
  });
  return x;
}

}  // namespace solver
