#include "solver/linear_system.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include <Eigen/CholmodSupport>

#include "solver/error.h"
#include "solver/phase_timer.h"

namespace solver {

// Gives access to the CHOLMOD factor behind Eigen's wrapper, for the
// failing column, the permutation and the pivots.
struct LinearSystem::Factor
    : Eigen::CholmodDecomposition<Eigen::SparseMatrix<double, Eigen::ColMajor, int>, Eigen::Upper> {
  const cholmod_factor* raw() const { return m_cholmodFactor; }
};

LinearSystem::LinearSystem(const Domain& domain, Options options) {
  {
    PhaseScope t(Phase::Assembly);
    number(domain);
    buildPattern(domain);
    assemble(domain);
  }
  PhaseScope t(Phase::Factorization);
  factor(domain, options);
}

LinearSystem::~LinearSystem() = default;

void LinearSystem::number(const Domain& domain) {
  const auto& nodes = domain.nodes();
  std::vector<int> order(nodes.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) { return nodes[size_t(a)].tag < nodes[size_t(b)].tag; });
  eq_.assign(6 * nodes.size(), -1);
  dofOf_.clear();
  for (int n : order)
    for (int d = 0; d < 6; ++d)
      if (!nodes[size_t(n)].fixed[size_t(d)]) {
        eq_[size_t(6 * n + d)] = int(dofOf_.size());
        dofOf_.push_back(6 * n + d);
      }
}

void LinearSystem::buildPattern(const Domain& domain) {
  const size_t nn = domain.nodes().size();
  const auto& elements = domain.elements();
  // Node adjacency (each node with itself and every node it shares an element with).
  std::vector<int> start(nn + 1, 0);
  for (const auto& e : elements)
    for (int a : e.nodes()) start[size_t(a) + 1] += 4;
  for (size_t n = 0; n < nn; ++n) start[n + 1] += start[n] + 1;
  std::vector<int> adj(static_cast<size_t>(start[nn]));
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (size_t n = 0; n < nn; ++n) adj[size_t(fill[n]++)] = int(n);
  for (const auto& e : elements)
    for (int a : e.nodes())
      for (int b : e.nodes()) adj[size_t(fill[size_t(a)]++)] = b;

  // First equation of each node's free dofs orders the neighbours.
  auto firstEq = [&](int n) {
    for (int d = 0; d < 6; ++d)
      if (eq_[size_t(6 * n + d)] >= 0) return eq_[size_t(6 * n + d)];
    return -1;
  };

  const int neq = size();
  std::vector<int> colStart(size_t(neq) + 1, 0);
  std::vector<int> rows;
  rows.reserve(size_t(neq) * 16);
  std::vector<int> nb;
  std::vector<int> nodeOrder(nn);
  std::iota(nodeOrder.begin(), nodeOrder.end(), 0);
  std::sort(nodeOrder.begin(), nodeOrder.end(), [&](int a, int b) {
    return domain.nodes()[size_t(a)].tag < domain.nodes()[size_t(b)].tag;
  });
  for (int n : nodeOrder) {
    const int first = firstEq(n);
    if (first < 0) continue;
    nb.assign(adj.begin() + start[size_t(n)], adj.begin() + start[size_t(n) + 1]);
    nb.erase(std::remove_if(nb.begin(), nb.end(),
                            [&](int m) {
                              int f = firstEq(m);
                              return f < 0 || f > first;
                            }),
             nb.end());
    std::sort(nb.begin(), nb.end(), [&](int a, int b) { return firstEq(a) < firstEq(b); });
    nb.erase(std::unique(nb.begin(), nb.end()), nb.end());
    for (int d = 0; d < 6; ++d) {
      const int c = eq_[size_t(6 * n + d)];
      if (c < 0) continue;
      colStart[size_t(c)] = int(rows.size());
      for (int m : nb)
        for (int dm = 0; dm < 6; ++dm) {
          const int r = eq_[size_t(6 * m + dm)];
          if (r >= 0 && r <= c) rows.push_back(r);
        }
    }
  }
  colStart[size_t(neq)] = int(rows.size());

  A_.resize(neq, neq);
  A_.resizeNonZeros(Eigen::Index(rows.size()));
  std::copy(colStart.begin(), colStart.end(), A_.outerIndexPtr());
  std::copy(rows.begin(), rows.end(), A_.innerIndexPtr());
  std::fill(A_.valuePtr(), A_.valuePtr() + rows.size(), 0.0);
}

void LinearSystem::assemble(const Domain& domain) {
  const int* outer = A_.outerIndexPtr();
  const int* inner = A_.innerIndexPtr();
  double* values = A_.valuePtr();
  int eqs[24];
  for (const auto& e : domain.elements()) {
    const Matrix24& K = e.kernel().K;
    for (int a = 0; a < 4; ++a)
      for (int d = 0; d < 6; ++d) eqs[6 * a + d] = eq_[size_t(6 * e.nodes()[size_t(a)] + d)];
    for (int q = 0; q < 24; ++q) {
      const int c = eqs[q];
      if (c < 0) continue;
      const int* lo = inner + outer[c];
      const int* hi = inner + outer[c + 1];
      for (int p = 0; p < 24; ++p) {
        const int r = eqs[p];
        if (r < 0 || r > c) continue;
        const int* at = std::lower_bound(lo, hi, r);
        values[at - inner] += K(p, q);
      }
    }
  }
}

void LinearSystem::singular(const Domain& domain, int equation, const char* why) const {
  const int code = dofOf_[size_t(equation)];
  const int node = domain.nodes()[size_t(code / 6)].tag;
  const int dof = code % 6;
  throw ModelError("the stiffness matrix is singular at node " + std::to_string(node) + " dof " +
                   std::to_string(dof + 1) + " (" + DofName(dof) + "): " + why);
}

void LinearSystem::factor(const Domain& domain, Options options) {
  const int neq = size();
  // The diagonal is the last entry of each column.
  std::vector<double> diag(static_cast<size_t>(neq));
  for (int c = 0; c < neq; ++c) {
    const int last = A_.outerIndexPtr()[c + 1] - 1;
    diag[size_t(c)] = A_.valuePtr()[last];
    if (!(diag[size_t(c)] > 0.0))
      singular(domain, c, "no element gives this dof stiffness and it is not fixed");
  }
  if (neq == 0) return;

  factor_ = std::make_unique<Factor>();
  cholmod_common& cm = factor_->cholmod();
  cm.print = 0;
  cm.nmethods = 1;
  cm.method[0].ordering = options.ordering == Ordering::Amd     ? CHOLMOD_AMD
                          : options.ordering == Ordering::Metis ? CHOLMOD_METIS
                                                                : CHOLMOD_NESDIS;
  cm.postorder = 1;
  factor_->setMode(options.supernodal ? Eigen::CholmodSupernodalLLt : Eigen::CholmodLDLt);
  factor_->compute(A_);
  const cholmod_factor* L = factor_->raw();
  if (!L) throw ModelError("the sparse solver could not analyse the stiffness matrix");
  const int* perm = static_cast<const int*>(L->Perm);
  const char* mechanism =
      "the model is a mechanism there (missing supports or a loose part)";
  if (factor_->info() != Eigen::Success) {
    if (L->minor < L->n) singular(domain, perm[L->minor], mechanism);
    throw ModelError("the sparse solver failed (out of memory?)");
  }

  // Round-off can leave a mechanism with tiny positive pivots: compare each
  // pivot with its diagonal.
  const double* x = static_cast<const double*>(L->x);
  auto check = [&](int j, double pivot) {
    const int r = perm[j];
    if (!(pivot > kPivotRatio * diag[size_t(r)])) singular(domain, r, mechanism);
  };
  if (L->is_super) {
    const int* super = static_cast<const int*>(L->super);
    const int* pi = static_cast<const int*>(L->pi);
    const int* px = static_cast<const int*>(L->px);
    for (size_t s = 0; s < L->nsuper; ++s) {
      const int k0 = super[s], k1 = super[s + 1];
      const int nrows = pi[s + 1] - pi[s];
      for (int k = k0; k < k1; ++k) {
        const double l = x[px[s] + (k - k0) * nrows + (k - k0)];
        check(k, l * l);
      }
    }
  } else {
    const int* p = static_cast<const int*>(L->p);
    for (int k = 0; k < neq; ++k) {
      const double d = x[p[k]];
      check(k, L->is_ll ? d * d : d);
    }
  }
}

Eigen::VectorXd LinearSystem::solve(const Eigen::VectorXd& b) const {
  if (size() == 0) return Eigen::VectorXd();
  PhaseScope t(Phase::Stresses);
  Eigen::VectorXd x = factor_->solve(b);
  if (factor_->info() != Eigen::Success) throw ModelError("the sparse solver failed to solve");
  return x;
}

}  // namespace solver
