#include "solver/linear_system.h"

#include <algorithm>
#include <array>
#include <map>
#include <chrono>
#include <mutex>
#include <new>
#include <cmath>
#include <numeric>
#include <string>

#include <Eigen/CholmodSupport>
#include <omp.h>

#include "solver/blas_threads.h"
#include "solver/error.h"
#include "solver/parallel.h"
#include "solver/phase_timer.h"
#include "solver/split_cholesky.h"

namespace solver {

namespace {

// Adds the seconds of its lifetime to a total.
class Stopwatch {
public:
  explicit Stopwatch(double& total) : total_(total), start_(std::chrono::steady_clock::now()) {}
  ~Stopwatch() { total_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

private:
  double& total_;
  std::chrono::steady_clock::time_point start_;
};

// CHOLMOD's supernodal factorization opens an OpenMP region of four
// threads per supernode; on two shared cores their start-up and waiting
// cost more than the loops gain. While a factorization runs, parallel
// regions run on the calling thread (a process-wide setting of the OpenMP
// runtime, restored when the last factorization in progress ends), when
// the program's thread policy lets the solver own it.
class InlineOpenMP {
public:
  InlineOpenMP() : owned_(CurrentThreadPolicy() == ThreadPolicy::SolverOwned) {
    if (!owned_) return;
    std::lock_guard<std::mutex> lock(mutex());
    if (users()++ == 0) {
      saved() = omp_get_max_active_levels();
      omp_set_max_active_levels(0);
    }
  }
  ~InlineOpenMP() {
    if (!owned_) return;
    std::lock_guard<std::mutex> lock(mutex());
    if (--users() == 0) omp_set_max_active_levels(saved());
  }

private:
  const bool owned_;
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static int& users() {
    static int n = 0;
    return n;
  }
  static int& saved() {
    static int v = 0;
    return v;
  }
};

// The BLAS threads a factorization asks for, when the policy lets it.
void FactorBlasThreads(int threads) {
  if (CurrentThreadPolicy() == ThreadPolicy::SolverOwned) SetBlasThreads(threads);
}

}  // namespace

// One way of factoring the stiffness, chosen once by the options: it holds
// the assembled values in its own layout, analyses and factors them, and
// solves and multiplies with them.
class Factorization {
public:
  using Sparse = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
  virtual ~Factorization() = default;
  /// Assembles the elements' current stiffness.
  virtual void assemble() = 0;
  /// An equation's diagonal entry, as assembled.
  virtual double diagonal(int equation) const = 0;
  /// The symbolic analysis, once, before the first factor().
  virtual void analyse() = 0;
  /// Entries of the factor and flops of a factorization.
  virtual double entries() const = 0;
  virtual double flops() const = 0;
  /// Factors the values assembled. Returns -1, or an equation where the
  /// model is a mechanism; throws on other failures.
  virtual int factor() = 0;
  /// x = K^-1 b by the last factor; false when the solver failed.
  virtual bool solve(const Eigen::VectorXd& b, Eigen::VectorXd& x) const = 0;
  /// X = K^-1 B for several right-hand sides at once.
  virtual bool solve(const Eigen::MatrixXd& B, Eigen::MatrixXd& X) const = 0;
  /// y = K x, with the values assembled.
  virtual void multiply(const Eigen::VectorXd& x, Eigen::VectorXd& y) const = 0;
};

namespace {

// Gives access to the CHOLMOD factor behind Eigen's wrapper, for the
// failing column, the permutation and the pivots.
struct CholmodFactor : Eigen::CholmodDecomposition<Factorization::Sparse, Eigen::Lower> {
  const cholmod_factor* raw() const { return m_cholmodFactor; }
};

// The whole stiffness in one matrix, factored by CHOLMOD.
class WholeFactorization final : public Factorization {
public:
  WholeFactorization(const Domain& domain, const std::vector<int>& eq, Sparse&& pattern,
                     const LinearSystem::Options& options)
      : domain_(domain), eq_(eq), options_(options) {
    A_.swap(pattern);
  }

  void assemble() override {
    const int* outer = A_.outerIndexPtr();
    const int* inner = A_.innerIndexPtr();
    double* values = A_.valuePtr();
    std::fill(values, values + A_.nonZeros(), 0.0);
    int eqs[24];
    for (const auto& e : domain_.elements()) {
      const Matrix24& K = e.kernel().K;
      for (int a = 0; a < 4; ++a)
        for (int d = 0; d < 6; ++d) eqs[6 * a + d] = eq_[size_t(6 * e.nodes()[size_t(a)] + d)];
      for (int q = 0; q < 24; ++q) {
        const int c = eqs[q];
        if (c < 0) continue;
        const int* lo = inner + outer[c];
        const int* hi = inner + outer[c + 1];
        // A node's free dofs have consecutive equations, so they lie next to
        // each other in the column: search for the first, step to the rest.
        const int* at = hi;
        int previous = -2;
        for (int p = 0; p < 24; ++p) {
          const int r = eqs[p];
          if (r < c) continue;
          at = (r == previous + 1 && p % 6 != 0) ? at + 1 : std::lower_bound(lo, hi, r);
          previous = r;
          values[at - inner] += K(p, q);
        }
      }
    }
  }

  // The diagonal is the first entry of each column.
  double diagonal(int equation) const override { return A_.valuePtr()[A_.outerIndexPtr()[equation]]; }

  void analyse() override {
    factor_ = std::make_unique<CholmodFactor>();
    cholmod_common& cm = factor_->cholmod();
    cm.print = 0;
    cm.nmethods = 1;
    using Ordering = LinearSystem::Ordering;
    switch (options_.ordering) {
      case Ordering::Amd: cm.method[0].ordering = CHOLMOD_AMD; break;
      case Ordering::Metis: cm.method[0].ordering = CHOLMOD_METIS; break;
      case Ordering::NestedDissection: cm.method[0].ordering = CHOLMOD_NESDIS; break;
      default: cm.method[0].ordering = CHOLMOD_NATURAL; break;  // numbered in node order already
    }
    // Node orderings come out as a postorder of their dissection already;
    // postordering again would only cost a permuted copy of the matrix.
    cm.postorder = cm.method[0].ordering != CHOLMOD_NATURAL;
    factor_->setMode(options_.supernodal ? Eigen::CholmodSupernodalLLt : Eigen::CholmodLDLt);
    // The pattern alone decides the symbolic factorization; the values may still be zero.
    factor_->analyzePattern(A_);
    if (!factor_->raw() && cm.status == CHOLMOD_OUT_OF_MEMORY)
      throw ModelError("out of memory while ordering the stiffness matrix of " + std::to_string(A_.rows()) +
                       " equations");
    if (!factor_->raw()) throw ModelError("the sparse solver could not analyse the stiffness matrix");
    entries_ = cm.lnz;
    flops_ = cm.fl;
  }
  double entries() const override { return entries_; }
  double flops() const override { return flops_; }

  int factor() override {
    const int neq = int(A_.rows());
    // A second BLAS thread pays off only on the large dense fronts of big
    // models; on small ones its start-up and waiting cost more than it gains.
    const bool twoThreads = flops_ > LinearSystem::kTwoThreadFlops;
    FactorBlasThreads(twoThreads ? 2 : 1);
    {
      InlineOpenMP inlineRegions;
      factor_->factorize(A_);
    }
    if (twoThreads) FactorBlasThreads(1);
    const cholmod_factor* L = factor_->raw();
    const int* perm = static_cast<const int*>(L->Perm);
    if (factor_->info() != Eigen::Success) {
      if (factor_->cholmod().status == CHOLMOD_OUT_OF_MEMORY)
        throw ModelError("out of memory while factoring the stiffness matrix of " + std::to_string(neq) +
                         " equations");
      if (L->minor < L->n) return perm[L->minor];
      throw ModelError("the sparse solver failed (out of memory?)");
    }

    // Round-off can leave a mechanism with tiny positive pivots: compare each
    // pivot with its diagonal.
    const double* x = static_cast<const double*>(L->x);
    auto small = [&](int j, double pivot) { return !(pivot > LinearSystem::kPivotRatio * diagonal(perm[j])); };
    if (L->is_super) {
      const int* super = static_cast<const int*>(L->super);
      const int* pi = static_cast<const int*>(L->pi);
      const int* px = static_cast<const int*>(L->px);
      for (size_t s = 0; s < L->nsuper; ++s) {
        const int k0 = super[s], k1 = super[s + 1];
        const int nrows = pi[s + 1] - pi[s];
        for (int k = k0; k < k1; ++k) {
          const double l = x[px[s] + (k - k0) * nrows + (k - k0)];
          if (small(k, l * l)) return perm[k];
        }
      }
    } else {
      const int* p = static_cast<const int*>(L->p);
      for (int k = 0; k < neq; ++k) {
        const double d = x[p[k]];
        if (small(k, L->is_ll ? d * d : d)) return perm[k];
      }
    }
    return -1;
  }

  bool solve(const Eigen::VectorXd& b, Eigen::VectorXd& x) const override {
    x = factor_->solve(b);
    return factor_->info() == Eigen::Success;
  }
  bool solve(const Eigen::MatrixXd& B, Eigen::MatrixXd& X) const override {
    X = factor_->solve(B);
    return factor_->info() == Eigen::Success;
  }

  void multiply(const Eigen::VectorXd& x, Eigen::VectorXd& y) const override {
    // The lower triangle by columns: each entry below the diagonal stands
    // for its mirror image too.
    const int* outer = A_.outerIndexPtr();
    const int* inner = A_.innerIndexPtr();
    const double* values = A_.valuePtr();
    const int n = int(A_.rows());
    y.setZero(n);
    for (int c = 0; c < n; ++c) {
      const double xc = x[c];
      double sum = values[outer[c]] * xc;  // the diagonal comes first
      for (int k = outer[c] + 1; k < outer[c + 1]; ++k) {
        const int r = inner[k];
        y[r] += values[k] * xc;
        sum += values[k] * x[r];
      }
      y[c] += sum;
    }
  }

private:
  const Domain& domain_;
  const std::vector<int>& eq_;
  const LinearSystem::Options options_;
  Sparse A_;  // lower triangle, as CHOLMOD factors it (no transposed copy)
  std::unique_ptr<CholmodFactor> factor_;
  double entries_ = 0, flops_ = 0;
};

// The two halves of the first dissection and their separator
// (SplitCholesky), each half assembled from its own elements and factored
// on its own thread.
class HalvesFactorization final : public Factorization {
public:
  HalvesFactorization(const Domain& domain, const std::vector<int>& eq, Sparse&& pattern, int n1, int n2,
                      const LinearSystem::Options& options)
      : domain_(domain), eq_(eq), options_(options) {
    halves_ = std::make_unique<SplitCholesky>(pattern, n1, n2);
    Sparse().swap(pattern);  // each half holds its own part
    for (size_t e = 0; e < domain.elements().size(); ++e) {
      int half = 0;
      for (int n : domain.elements()[e].nodes())
        for (int d = 0; d < 6; ++d)
          if (const int q = eq_[size_t(6 * n + d)]; q >= 0 && halves_->halfOf(q) >= 0) half = halves_->halfOf(q);
      elementsOf_[size_t(half)].push_back(int(e));
    }
    buildScatter();
  }

  void assemble() override {
    // Each half from its own elements, on its own thread, into its own matrix.
    // A half whose elements kept their values keeps its matrix and factor.
    std::vector<size_t> work;
    for (size_t h = 0; h < 2; ++h) {
      std::vector<const ShellKernel*>& kernels = halfKernels_[h];
      bool changed = kernels.size() != elementsOf_[h].size();
      kernels.resize(elementsOf_[h].size());
      for (size_t i = 0; i < kernels.size(); ++i) {
        const ShellMITC4& element = domain_.elements()[size_t(elementsOf_[h][i])];
        const ShellKernel* k = &element.kernel();
        if (k != kernels[i]) {
          changed = true;
          for (int n : element.nodes())
            for (int d = 0; d < 6; ++d)
              if (const int q = eq_[size_t(6 * n + d)]; q >= 0) halves_->changed(int(h), q);
        }
        kernels[i] = k;
      }
      if (changed) work.push_back(h);
    }
    ParallelFor(work.size(), 1, [&](size_t begin, size_t end, int) {
      for (size_t w = begin; w < end; ++w) {
        const size_t h = work[w];
        halves_->assembled(int(h));
        Sparse& M = halves_->matrix(int(h));
        double* values = M.valuePtr();
        std::fill(values, values + M.nonZeros(), 0.0);
        const Scatter& s = scatter_[h];
        for (size_t i = 0; i < elementsOf_[h].size(); ++i) {
          const double* K = halfKernels_[h][i]->K.data();
          const std::vector<int>& pattern = patterns_[size_t(s.pattern[i])];
          const int* at = s.positions.data() + s.start[i];
          for (size_t k = 0; k < pattern.size(); ++k) values[at[k]] += K[pattern[k]];
        }
      }
    });
  }

  double diagonal(int equation) const override { return halves_->diagonal(equation); }

  // The halves were analysed when they were made.
  void analyse() override {}
  double entries() const override { return halves_->entries(); }
  double flops() const override { return halves_->flops(); }

  int factor() override {
    FactorBlasThreads(1);
    SplitCholesky::Failure failure;
    // The halves' round-off differs from the whole's (the separator's Schur
    // complement comes from two factors): a mechanism can leave pivots up
    // to about 1e-12 of their diagonal there. Below kDoubtRatio the whole
    // factorization decides, as opensees would.
    if (halves_->factor(LinearSystem::kDoubtRatio, failure)) return -1;
    // Which dof of a mechanism shows first depends on round-off, which
    // differs between the halves and the whole: the whole factor names
    // the one opensees names for the same model.
    LinearSystem::Options whole = options_;
    whole.splitInHalves = false;
    LinearSystem(domain_, whole);
    if (!failure.complete) {
      if (failure.equation >= 0) return failure.equation;
      throw ModelError("the sparse solver failed (out of memory?)");
    }
    // The whole stiffness is not singular: the halves' factor stands.
    return -1;
  }

  bool solve(const Eigen::VectorXd& b, Eigen::VectorXd& x) const override {
    x = halves_->solve(b);
    return true;
  }
  bool solve(const Eigen::MatrixXd& B, Eigen::MatrixXd& X) const override {
    X = halves_->solve(B);
    return true;
  }

  void multiply(const Eigen::VectorXd& x, Eigen::VectorXd& y) const override {
    // K = K1 + K2: each half's lower triangle, its rows and columns taken
    // back to the whole's equations.
    y.setZero(halves_->size());
    for (int h = 0; h < 2; ++h) {
      const Sparse& M = halves_->matrix(h);
      const int* outer = M.outerIndexPtr();
      const int* inner = M.innerIndexPtr();
      const double* values = M.valuePtr();
      const int interior = halves_->interior(h);
      const int first = h == 0 ? 0 : halves_->interior(0);
      const int separator = halves_->interior(0) + halves_->interior(1);
      auto global = [&](int i) { return i < interior ? first + i : separator + i - interior; };
      for (int c = 0; c < int(M.rows()); ++c) {
        const int gc = global(c);
        const double xc = x[gc];
        double sum = values[outer[c]] * xc;  // the diagonal comes first
        for (int k = outer[c] + 1; k < outer[c + 1]; ++k) {
          const int r = global(inner[k]);
          y[r] += values[k] * xc;
          sum += values[k] * x[r];
        }
        y[gc] += sum;
      }
    }
  }

private:
  void buildScatter() {
    std::map<std::vector<int>, int> patternOf;
    for (size_t h = 0; h < 2; ++h) {
      const Sparse& M = halves_->matrix(int(h));
      const int* outer = M.outerIndexPtr();
      const int* inner = M.innerIndexPtr();
      Scatter& s = scatter_[h];
      s.start.assign(1, 0);
      s.positions.clear();
      s.pattern.clear();
      std::vector<int> pattern;
      int eqs[24];
      for (int index : elementsOf_[h]) {
        const ShellMITC4& e = domain_.elements()[size_t(index)];
        for (int a = 0; a < 4; ++a)
          for (int d = 0; d < 6; ++d) {
            const int q = eq_[size_t(6 * e.nodes()[size_t(a)] + d)];
            eqs[6 * a + d] = q < 0 ? -1 : halves_->local(int(h), q);
          }
        pattern.clear();
        for (int q = 0; q < 24; ++q) {
          const int c = eqs[q];
          if (c < 0) continue;
          for (int p = 0; p < 24; ++p) {
            const int r = eqs[p];
            if (r < c) continue;
            pattern.push_back(24 * q + p);
            s.positions.push_back(int(std::lower_bound(inner + outer[c], inner + outer[c + 1], r) - inner));
          }
        }
        auto [it, added] = patternOf.try_emplace(pattern, int(patterns_.size()));
        if (added) patterns_.push_back(pattern);
        s.pattern.push_back(it->second);
        s.start.push_back(int(s.positions.size()));
      }
    }
  }

  const Domain& domain_;
  const std::vector<int>& eq_;
  const LinearSystem::Options options_;
  std::unique_ptr<SplitCholesky> halves_;
  std::array<std::vector<int>, 2> elementsOf_;                  // elements of each half
  std::array<std::vector<const ShellKernel*>, 2> halfKernels_;  // of those elements, as last assembled
  // Where each element's stiffness goes in its half's matrix: for element
  // i of a half, entries K[pattern k] add to values[positions[start[i] + k]],
  // the pattern (indices into the 24 x 24 matrix, column-major) shared by
  // the elements with the same free dofs.
  struct Scatter {
    std::vector<int> start, positions, pattern;
  };
  std::array<Scatter, 2> scatter_;
  std::vector<std::vector<int>> patterns_;
};

}  // namespace

LinearSystem::LinearSystem(const Domain& domain, Options options, bool numeric)
    : domain_(domain), options_(options) {
  {
    PhaseScope t(Phase::Assembly);
    Stopwatch w(times_.assembly);
    buildNodeGraph(domain);
    number(domain, options.ordering);
    if (splitLow_ > 0) {
      factorization_ =
          std::make_unique<HalvesFactorization>(domain, eq_, buildPattern(), splitLow_, splitHigh_, options_);
      options_.reanalysis = false;
    } else {
      factorization_ = std::make_unique<WholeFactorization>(domain, eq_, buildPattern(), options_);
    }
    if (numeric) factorization_->assemble();
  }
  PhaseScope t(Phase::Factorization);
  Stopwatch w(times_.factorization);
  analyse();
  if (numeric) factor();
}

void LinearSystem::update() {
  {
    PhaseScope t(Phase::Assembly);
    Stopwatch w(times_.assembly);
    factorization_->assemble();
  }
  if (options_.reanalysis && factorOf_ != FactorOf::None) {
    const auto& elements = domain_.elements();
    size_t changed = 0;
    for (size_t e = 0; e < elements.size(); ++e) changed += &elements[e].kernel() != factoredKernels_[e];
    // A reanalysis that failed with some number of changed elements will
    // fail with as many again (the plate only gets softer): try only fewer.
    if (changed == 0 || (double(changed) <= options_.reanalysisShare * double(elements.size()) &&
                         changed < failedAt_)) {
      factorOf_ = changed > 0 ? FactorOf::Earlier : FactorOf::Current;
      changed_ = changed;
      return;
    }
  }
  PhaseScope t(Phase::Factorization);
  Stopwatch w(times_.factorization);
  factor();
}

LinearSystem::~LinearSystem() = default;

void LinearSystem::buildNodeGraph(const Domain& domain) {
  const size_t nn = domain.nodes().size();
  const auto& elements = domain.elements();
  std::vector<int> start(nn + 1, 0);
  for (const auto& e : elements)
    for (int a : e.nodes()) start[size_t(a) + 1] += 4;
  for (size_t n = 0; n < nn; ++n) start[n + 1] += start[n] + 1;
  std::vector<int> all(static_cast<size_t>(start[nn]));
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (size_t n = 0; n < nn; ++n) all[size_t(fill[n]++)] = int(n);
  for (const auto& e : elements)
    for (int a : e.nodes())
      for (int b : e.nodes()) all[size_t(fill[size_t(a)]++)] = b;
  adjStart_.assign(nn + 1, 0);
  adj_.clear();
  adj_.reserve(all.size() / 2);
  for (size_t n = 0; n < nn; ++n) {
    auto first = all.begin() + start[n], last = all.begin() + start[n + 1];
    std::sort(first, last);
    adj_.insert(adj_.end(), first, std::unique(first, last));
    adjStart_[n + 1] = int(adj_.size());
  }
}

namespace {

// Fill-reducing order of the nodes that have free dofs, by CHOLMOD's
// orderings applied to the node graph.
std::vector<int> OrderNodes(const std::vector<int>& nodes, const std::vector<int>& adjStart,
                            const std::vector<int>& adj, LinearSystem::Ordering ordering) {
  const size_t nv = nodes.size();
  std::vector<int> vertex(adjStart.size() - 1, -1);
  for (size_t v = 0; v < nv; ++v) vertex[size_t(nodes[v])] = int(v);
  cholmod_common cm;
  cholmod_start(&cm);
  cm.print = 0;
  size_t nnz = 0;
  for (int n : nodes) nnz += size_t(adjStart[size_t(n) + 1] - adjStart[size_t(n)]);
  // Upper triangle of the symmetric pattern, column by column.
  cholmod_sparse* G = cholmod_allocate_sparse(nv, nv, nnz, 1, 1, 1, CHOLMOD_PATTERN, &cm);
  if (!G) throw std::bad_alloc();
  int* Gp = static_cast<int*>(G->p);
  int* Gi = static_cast<int*>(G->i);
  size_t k = 0;
  std::vector<int> col;
  for (size_t v = 0; v < nv; ++v) {
    Gp[v] = int(k);
    col.clear();
    const int n = nodes[v];
    for (int j = adjStart[size_t(n)]; j < adjStart[size_t(n) + 1]; ++j) {
      const int w = vertex[size_t(adj[size_t(j)])];
      if (w >= 0 && w <= int(v)) col.push_back(w);
    }
    std::sort(col.begin(), col.end());
    for (int w : col) Gi[k++] = w;
  }
  Gp[nv] = int(k);
  std::vector<int> perm(nv);
  int ok = 0;
  if (ordering == LinearSystem::Ordering::NodeMetis) {
    ok = cholmod_metis(G, nullptr, 0, 1, perm.data(), &cm);
  } else if (ordering == LinearSystem::Ordering::NodeNestedDissection) {
    std::vector<int> cparent(nv), cmember(nv);
    ok = cholmod_nested_dissection(G, nullptr, 0, perm.data(), cparent.data(), cmember.data(), &cm) >= 0;
  } else {
    ok = cholmod_amd(G, nullptr, 0, perm.data(), &cm);
  }
  cholmod_free_sparse(&G, &cm);
  cholmod_finish(&cm);
  if (!ok) throw ModelError("ordering the equations failed (out of memory?)");
  std::vector<int> order(nv);
  for (size_t v = 0; v < nv; ++v) order[v] = nodes[size_t(perm[v])];
  return order;
}

// Nested dissection by coordinates: split the nodes at the median of their
// longer extent, take the nodes of the upper half that touch the lower half
// as separator, order both halves recursively and the separator last. On
// the structured meshes of a plate the separators are single grid lines,
// which is about the least fill there is.
class GeometricDissection {
public:
  GeometricDissection(const Domain& domain, const std::vector<int>& adjStart, const std::vector<int>& adj)
      : domain_(domain), adjStart_(adjStart), adj_(adj), side_(domain.nodes().size(), kOut) {}

  std::vector<int> order(std::vector<int> nodes) {
    out_.clear();
    out_.reserve(nodes.size());
    top_ = {0, 0};
    first_ = true;
    dissect(nodes);
    return out_;
  }
  /// Nodes of the two halves of the first dissection (they come first in
  /// the order, the separator after them), or zeros when there was none.
  std::pair<size_t, size_t> top() const { return top_; }

private:
  static constexpr signed char kOut = -1, kLow = 0, kHigh = 1, kSeparator = 2;
  static constexpr size_t kLeaf = 16;

  void dissect(std::vector<int>& nodes) {
    if (nodes.size() <= kLeaf) {
      out_.insert(out_.end(), nodes.begin(), nodes.end());
      return;
    }
    Eigen::Vector3d lo = Eigen::Vector3d::Constant(1e300), hi = -lo;
    for (int n : nodes) {
      lo = lo.cwiseMin(domain_.nodes()[size_t(n)].X);
      hi = hi.cwiseMax(domain_.nodes()[size_t(n)].X);
    }
    int axis;
    (hi - lo).maxCoeff(&axis);
    auto coord = [&](int n) { return domain_.nodes()[size_t(n)].X(axis); };
    std::vector<int> sorted = nodes;
    auto mid = sorted.begin() + std::ptrdiff_t(sorted.size() / 2);
    std::nth_element(sorted.begin(), mid, sorted.end(), [&](int a, int b) { return coord(a) < coord(b); });
    const double m = coord(*mid);
    // Below the median, or up to it when more than half share the lowest value.
    const bool upTo = coord(*std::min_element(nodes.begin(), nodes.end(), [&](int a, int b) {
                        return coord(a) < coord(b);
                      })) == m;
    std::vector<int> low, high, separator;
    for (int n : nodes) side_[size_t(n)] = (upTo ? coord(n) <= m : coord(n) < m) ? kLow : kHigh;
    for (int n : nodes) {
      if (side_[size_t(n)] == kLow) {
        low.push_back(n);
        continue;
      }
      bool touches = false;
      for (int j = adjStart_[size_t(n)]; j < adjStart_[size_t(n) + 1] && !touches; ++j)
        touches = side_[size_t(adj_[size_t(j)])] == kLow;
      if (touches) separator.push_back(n);
      else high.push_back(n);
    }
    for (int n : nodes) side_[size_t(n)] = kOut;
    if (low.empty() || high.empty()) {  // no progress (all at one coordinate): keep as is
      out_.insert(out_.end(), nodes.begin(), nodes.end());
      return;
    }
    std::vector<int>().swap(nodes);
    if (first_) top_ = {low.size(), high.size()};
    first_ = false;
    dissect(low);
    dissect(high);
    out_.insert(out_.end(), separator.begin(), separator.end());
  }

  const Domain& domain_;
  const std::vector<int>& adjStart_;
  const std::vector<int>& adj_;
  std::vector<signed char> side_;
  std::vector<int> out_;
  std::pair<size_t, size_t> top_{0, 0};
  bool first_ = true;
};

}  // namespace

void LinearSystem::number(const Domain& domain, Ordering ordering) {
  const auto& nodes = domain.nodes();
  // Nodes in ascending tag order, those with free dofs only.
  std::vector<int> order;
  order.reserve(nodes.size());
  for (size_t n = 0; n < nodes.size(); ++n)
    for (bool f : nodes[n].fixed)
      if (!f) {
        order.push_back(int(n));
        break;
      }
  std::sort(order.begin(), order.end(), [&](int a, int b) { return nodes[size_t(a)].tag < nodes[size_t(b)].tag; });
  const bool byNodes = ordering == Ordering::NodeMetis || ordering == Ordering::NodeNestedDissection ||
                       ordering == Ordering::NodeAmd;
  if (byNodes && order.size() > 1) order = OrderNodes(order, adjStart_, adj_, ordering);
  std::pair<size_t, size_t> top{0, 0};
  if (ordering == Ordering::NodeGeometric) {
    GeometricDissection dissection(domain, adjStart_, adj_);
    order = dissection.order(order);
    top = dissection.top();
  }

  eq_.assign(6 * nodes.size(), -1);
  dofOf_.clear();
  for (int n : order)
    for (int d = 0; d < 6; ++d)
      if (!nodes[size_t(n)].fixed[size_t(d)]) {
        eq_[size_t(6 * n + d)] = int(dofOf_.size());
        dofOf_.push_back(6 * n + d);
      }
  splitLow_ = splitHigh_ = 0;
  if (options_.splitInHalves && top.first > 0 && top.second > 0 && WorkerCount() >= 2 &&
      int(dofOf_.size()) >= kSplitEquations) {
    auto equations = [&](size_t from, size_t to) {
      int count = 0;
      for (size_t i = from; i < to; ++i)
        for (int d = 0; d < 6; ++d) count += !nodes[size_t(order[i])].fixed[size_t(d)];
      return count;
    };
    splitLow_ = equations(0, top.first);
    splitHigh_ = equations(top.first, top.first + top.second);
    if (splitLow_ == 0 || splitHigh_ == 0) splitLow_ = splitHigh_ = 0;
  }
}

LinearSystem::Sparse LinearSystem::buildPattern() const {
  // A node's dofs have consecutive equations, so the lower triangle of the
  // column of one of its dofs holds its own dofs from the diagonal on and
  // the dofs of the neighbours numbered after it.
  auto firstEq = [&](int n) {
    for (int d = 0; d < 6; ++d)
      if (eq_[size_t(6 * n + d)] >= 0) return eq_[size_t(6 * n + d)];
    return -1;
  };
  const int neq = size();
  std::vector<int> colStart(size_t(neq) + 1, 0);
  std::vector<int> rows;
  rows.reserve(size_t(neq) * 16);
  std::vector<std::pair<int, int>> nb;  // (first equation, node)
  int c = 0;
  while (c < neq) {
    const int n = dofOf_[size_t(c)] / 6;
    const int first = c;
    nb.clear();
    for (int j = adjStart_[size_t(n)]; j < adjStart_[size_t(n) + 1]; ++j) {
      const int m = adj_[size_t(j)];
      const int f = firstEq(m);
      if (f >= first) nb.emplace_back(f, m);
    }
    std::sort(nb.begin(), nb.end());
    for (; c < neq && dofOf_[size_t(c)] / 6 == n; ++c) {
      colStart[size_t(c)] = int(rows.size());
      for (const auto& [f, m] : nb)
        for (int dm = 0; dm < 6; ++dm) {
          const int r = eq_[size_t(6 * m + dm)];
          if (r >= c) rows.push_back(r);
        }
    }
  }
  colStart[size_t(neq)] = int(rows.size());

  Sparse A(neq, neq);
  A.resizeNonZeros(Eigen::Index(rows.size()));
  std::copy(colStart.begin(), colStart.end(), A.outerIndexPtr());
  std::copy(rows.begin(), rows.end(), A.innerIndexPtr());
  std::fill(A.valuePtr(), A.valuePtr() + rows.size(), 0.0);
  return A;
}

void LinearSystem::singular(int equation, const char* why) const {
  const int code = dofOf_[size_t(equation)];
  const int node = domain_.nodes()[size_t(code / 6)].tag;
  const int dof = code % 6;
  throw ModelError("the stiffness matrix is singular at node " + std::to_string(node) + " dof " +
                   std::to_string(dof + 1) + " (" + DofName(dof) + "): " + why);
}

void LinearSystem::analyse() {
  if (size() == 0) return;
  factorization_->analyse();
  factorEntries_ = factorization_->entries();
  factorFlops_ = factorization_->flops();
}

void LinearSystem::factor() {
  factorOf_ = FactorOf::None;  // until this factorization succeeds
  const int neq = size();
  for (int c = 0; c < neq; ++c)
    if (!(factorization_->diagonal(c) > 0.0)) singular(c, "no element gives this dof stiffness and it is not fixed");
  if (neq == 0) return;
  ++factorizations_;
  const auto start = std::chrono::steady_clock::now();
  if (const int at = factorization_->factor(); at >= 0)
    singular(at, "the model is a mechanism there (missing supports or a loose part)");
  factoredKernels_.clear();
  for (const auto& e : domain_.elements()) factoredKernels_.push_back(&e.kernel());
  factorOf_ = FactorOf::Current;
  factorSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Eigen::VectorXd LinearSystem::solve(const Eigen::VectorXd& b, double scale) {
  if (size() == 0) return Eigen::VectorXd();
  PhaseScope t(Phase::Stresses);
  if (factorOf_ == FactorOf::Earlier) {
    Eigen::VectorXd x;
    Stopwatch w(times_.solve);
    if (reanalyse(b, scale, x)) {
      ++reanalyses_;
      return x;
    }
    failedAt_ = std::min(failedAt_, changed_);
  }
  if (factorOf_ != FactorOf::Current) {
    Stopwatch w(times_.factorization);
    factor();
  }
  Stopwatch w(times_.solve);
  const auto start = std::chrono::steady_clock::now();
  Eigen::VectorXd x;
  if (!factorization_->solve(b, x)) throw ModelError("the sparse solver failed to solve");
  solveSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return x;
}

Eigen::MatrixXd LinearSystem::solve(const Eigen::MatrixXd& B) {
  if (size() == 0 || B.cols() == 0) return Eigen::MatrixXd(size(), B.cols());
  Eigen::MatrixXd X(size(), B.cols());
  // A reanalysis iterates on each column alone, as solve(b) would.
  if (factorOf_ == FactorOf::Earlier) {
    for (Eigen::Index c = 0; c < B.cols(); ++c) X.col(c) = solve(Eigen::VectorXd(B.col(c)));
    return X;
  }
  PhaseScope t(Phase::Stresses);
  if (factorOf_ != FactorOf::Current) {
    Stopwatch w(times_.factorization);
    factor();
  }
  Stopwatch w(times_.solve);
  if (!factorization_->solve(B, X)) throw ModelError("the sparse solver failed to solve");
  return X;
}

void LinearSystem::multiply(const Eigen::VectorXd& x, Eigen::VectorXd& y) const {
  factorization_->multiply(x, y);
}

bool LinearSystem::reanalyse(const Eigen::VectorXd& b, double scale, Eigen::VectorXd& x) {
  // Conjugate gradients preconditioned by the factor of the earlier values:
  // when few elements changed, K_old^-1 K differs from the identity in a
  // space of low rank and a few iterations reach the tolerance. With the
  // stiffness contrast of soft shells, round-off makes that a few dozen
  // even for one shell, so the attempt is given up early when its rate
  // will not get there in time.
  const double bNorm = b.norm();
  x.setZero(size());
  lastIterations_ = 0;
  if (bNorm == 0.0) return true;
  const double tolerance = options_.reanalysisTolerance * std::max(bNorm, scale);
  // No more iterations (a solve by the factor and a product each) than a
  // factorization takes: a failed attempt costs at most as much again.
  int most = options_.reanalysisIterations;
  if (solveSeconds_ > 0.0 && factorSeconds_ > 0.0)
    most = std::min(most, std::max(2, int(factorSeconds_ / (1.3 * solveSeconds_))));
  Eigen::VectorXd r = b, z, q(size());
  factorization_->solve(r, z);
  Eigen::VectorXd p = z;
  double rz = r.dot(z);
  for (int k = 1; k <= most; ++k) {
    lastIterations_ = k;
    multiply(p, q);
    const double pq = p.dot(q);
    if (!(pq > 0.0)) return false;  // not positive definite to round-off: leave it to the factorization
    const double alpha = rz / pq;
    x += alpha * p;
    r -= alpha * q;
    const double rNorm = r.norm();
    if (rNorm <= tolerance) {
      // The recurrence drifts from the true residual; that one decides.
      multiply(x, q);
      if ((b - q).norm() <= tolerance) return true;
    } else if (k >= 2) {
      const double rate = std::pow(rNorm / bNorm, 1.0 / k);
      if (!(rate < 1.0) || k + std::log(tolerance / rNorm) / std::log(rate) > most) return false;
    }
    factorization_->solve(r, z);
    const double rzNext = r.dot(z);
    p = z + (rzNext / rz) * p;
    rz = rzNext;
  }
  return false;
}

}  // namespace solver

