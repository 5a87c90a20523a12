// The multifrontal factorization on a small grid of four-node elements
// (two dofs a node), numbered left part, right part, then the column
// between them, so that the factor's tree has two branches.
#include "solver/frontal_factor.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <cholmod.h>
#include <ostream>
#include <vector>

namespace {

using Sparse = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;

constexpr int kCols = 21, kRows = 14;  // nodes; the bottom row is held

struct Grid {
  std::vector<int> equation;  // 2 per node, -1 when held
  int size = 0;

  Grid() {
    equation.assign(size_t(2 * kCols * kRows), -1);
    auto number = [&](int c0, int c1) {
      for (int r = 1; r < kRows; ++r)
        for (int c = c0; c < c1; ++c)
          for (int d = 0; d < 2; ++d) equation[size_t(2 * (r * kCols + c) + d)] = size++;
    };
    number(0, kCols / 2);
    number(kCols / 2 + 1, kCols);
    number(kCols / 2, kCols / 2 + 1);
  }

  // Lower triangle; element (r, c) weighted by weight(r, c). Each element's
  // matrix 2I - J/4 is positive semidefinite, zero on its rigid shift.
  template <class Weight>
  Sparse Matrix(Weight weight) const {
    std::vector<Eigen::Triplet<double, int>> t;
    for (int r = 0; r + 1 < kRows; ++r)
      for (int c = 0; c + 1 < kCols; ++c) {
        const int nodes[4] = {r * kCols + c, r * kCols + c + 1, (r + 1) * kCols + c + 1, (r + 1) * kCols + c};
        std::vector<int> eq;
        for (int n : nodes)
          for (int d = 0; d < 2; ++d) eq.push_back(equation[size_t(2 * n + d)]);
        for (size_t i = 0; i < 8; ++i)
          for (size_t j = 0; j < 8; ++j) {
            if (eq[i] < 0 || eq[j] < 0 || eq[i] < eq[j]) continue;
            const double k = ((i == j ? 2.0 : 0.0) - 0.25 + 0.1 * ((i + j) % 2 ? -1 : 1) * (i % 2 == j % 2)) *
                             weight(r, c);
            t.emplace_back(eq[i], eq[j], k);
          }
      }
    Sparse A(size, size);
    A.setFromTriplets(t.begin(), t.end());
    A.makeCompressed();
    return A;
  }
};

// The solver's symbolic factor of a pattern, in its own numbering.
struct Symbolic {
  cholmod_common cm;
  cholmod_factor* L = nullptr;
  explicit Symbolic(Sparse& A) {
    cholmod_start(&cm);
    cm.print = 0;
    cm.nmethods = 1;
    cm.method[0].ordering = CHOLMOD_NATURAL;
    cm.postorder = 0;
    cm.supernodal = CHOLMOD_SUPERNODAL;
    cholmod_sparse v{};
    v.nrow = v.ncol = size_t(A.cols());
    v.nzmax = size_t(A.nonZeros());
    v.p = A.outerIndexPtr();
    v.i = A.innerIndexPtr();
    v.x = A.valuePtr();
    v.stype = -1;
    v.itype = CHOLMOD_INT;
    v.xtype = CHOLMOD_REAL;
    v.dtype = CHOLMOD_DOUBLE;
    v.sorted = v.packed = 1;
    L = cholmod_analyze(&v, &cm);
  }
  ~Symbolic() {
    cholmod_free_factor(&L, &cm);
    cholmod_finish(&cm);
  }
  std::vector<double> values() const {
    const double* x = static_cast<const double*>(L->x);
    return {x, x + L->xsize};
  }
  Eigen::VectorXd solve(const Eigen::VectorXd& b) {
    cholmod_dense d{};
    Eigen::VectorXd in = b;
    d.nrow = d.nzmax = d.d = size_t(b.size());
    d.ncol = 1;
    d.x = in.data();
    d.xtype = CHOLMOD_REAL;
    d.dtype = CHOLMOD_DOUBLE;
    cholmod_dense* x = cholmod_solve(CHOLMOD_A, L, &d, &cm);
    Eigen::VectorXd out = Eigen::Map<Eigen::VectorXd>(static_cast<double*>(x->x), b.size());
    cholmod_free_dense(&x, &cm);
    return out;
  }
};

double Uniform(int, int) { return 1.0; }

// Tells the factor which columns differ between two matrices of one pattern.
void MarkChanges(solver::FrontalFactor& f, const Sparse& before, const Sparse& after) {
  for (int j = 0; j < after.cols(); ++j)
    for (int q = after.outerIndexPtr()[j]; q < after.outerIndexPtr()[j + 1]; ++q)
      if (after.valuePtr()[q] != before.valuePtr()[q]) f.changed(j);
}

// How many bytes of update matrices may be kept: none, some, all.
struct Budget {
  const char* name;
  double bytes;
};
void PrintTo(const Budget& b, std::ostream* os) { *os << b.name; }

class FrontalFactorTest : public ::testing::TestWithParam<Budget> {
protected:
  double kept() const { return GetParam().bytes; }
  bool all() const { return GetParam().bytes > 1e6; }
  Grid grid;
};

TEST_P(FrontalFactorTest, SolvesAsADenseCholesky) {
  Sparse A = grid.Matrix([](int r, int c) { return 1.0 + 0.01 * r + 0.003 * c; });
  Symbolic s(A);
  solver::FrontalFactor f(grid.size, A.outerIndexPtr(), A.innerIndexPtr(), s.L, &s.cm, kept());
  ASSERT_GT(f.supernodes(), 3);
  if (all()) {
    EXPECT_EQ(f.keptUpdates(), f.supernodes() - 1);  // all but the root's
  } else if (kept() > 0) {
    EXPECT_GT(f.keptUpdates(), 0);
  } else {
    EXPECT_EQ(f.keptUpdates(), 0);
  }
  ASSERT_EQ(f.factor(A.valuePtr()), -1);
  EXPECT_EQ(f.factored(), f.supernodes());

  const Eigen::MatrixXd dense = Eigen::MatrixXd(A).selfadjointView<Eigen::Lower>();
  const Eigen::VectorXd b = Eigen::VectorXd::LinSpaced(grid.size, -1.0, 2.0);
  const Eigen::VectorXd expected = dense.llt().solve(b);
  EXPECT_LT((s.solve(b) - expected).norm(), 1e-10 * expected.norm());
}

// Shells of the left part going soft, then hard again: what the tool does
// each cycle. The factor must be the fresh one to the last bit, however
// much of it was kept.
TEST_P(FrontalFactorTest, RefactorsToTheFreshFactorExactly) {
  Sparse A = grid.Matrix(Uniform);
  Symbolic s(A);
  solver::FrontalFactor f(grid.size, A.outerIndexPtr(), A.innerIndexPtr(), s.L, &s.cm, kept());
  ASSERT_EQ(f.factor(A.valuePtr()), -1);

  auto soft = [](double factor) {
    return [factor](int r, int c) { return c < 4 && r > 5 && r < 9 ? factor : 1.0; };
  };
  Sparse last = A;
  for (double factor : {4e-7, 0.5, 1.0}) {
    Sparse B = grid.Matrix(soft(factor));
    ASSERT_EQ(B.nonZeros(), A.nonZeros());
    MarkChanges(f, last, B);
    last = B;
    ASSERT_EQ(f.factor(B.valuePtr()), -1);
    if (all()) {
      EXPECT_LT(f.factored(), f.supernodes() / 2) << "the right part was factored again";
    } else if (kept() == 0) {
      EXPECT_EQ(f.factored(), f.supernodes());
    }
    Symbolic fresh(B);
    solver::FrontalFactor g(grid.size, B.outerIndexPtr(), B.innerIndexPtr(), fresh.L, &fresh.cm, kept());
    ASSERT_EQ(g.factor(B.valuePtr()), -1);
    EXPECT_EQ(s.values(), fresh.values()) << "soft factor " << factor;
  }
}

// A matrix that is not positive definite names the column of the first
// pivot that fails; the next factorization starts afresh.
TEST_P(FrontalFactorTest, NamesTheFailingColumnAndRecovers) {
  Sparse A = grid.Matrix(Uniform);
  Symbolic s(A);
  solver::FrontalFactor f(grid.size, A.outerIndexPtr(), A.innerIndexPtr(), s.L, &s.cm, kept());
  ASSERT_EQ(f.factor(A.valuePtr()), -1);

  Sparse bad = A;
  const int column = grid.equation[size_t(2 * (3 * kCols + 2))];  // node (row 3, column 2), x
  bad.coeffRef(column, column) = -1.0;
  MarkChanges(f, A, bad);
  EXPECT_EQ(f.factor(bad.valuePtr()), column);

  // Only row 7 differs from the good matrix; all must be factored again.
  Sparse B = grid.Matrix([](int r, int) { return r == 7 ? 3.0 : 1.0; });
  MarkChanges(f, bad, B);
  ASSERT_EQ(f.factor(B.valuePtr()), -1);
  EXPECT_EQ(f.factored(), f.supernodes());
  Symbolic fresh(B);
  solver::FrontalFactor g(grid.size, B.outerIndexPtr(), B.innerIndexPtr(), fresh.L, &fresh.cm, kept());
  ASSERT_EQ(g.factor(B.valuePtr()), -1);
  EXPECT_EQ(s.values(), fresh.values());
}

INSTANTIATE_TEST_SUITE_P(UpdateMatrices, FrontalFactorTest,
                         ::testing::Values(Budget{"OnAStack", 0}, Budget{"SomeKept", 3000}, Budget{"AllKept", 1e9}),
                         [](const ::testing::TestParamInfo<Budget>& i) { return i.param.name; });

}  // namespace
