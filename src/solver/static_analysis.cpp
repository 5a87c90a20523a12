/*
 * Raises the load by one increment and solves for the displacements that balance it, on a
 * LinearSystem kept between steps. step() first brings that system up to the domain's structure
 * and values versions, then repeats solve, displacement update and residual() until the
 * convergence test passes or its iterations run out. residual() also updates the elements from the
 * nodes, so it has to run after these are moved. When prepare() built the system earlier,
 * assembled_ tells step() that the values are still to come.
 */
#include "solver/static_analysis.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "solver/error.h"
#include "solver/parallel.h"
#include "solver/phase_timer.h"

namespace solver {

// The caller passes the residual left after dU was applied, so EnergyIncr pairs a correction with
// the imbalance that remains: dU = (0.002, 0) and R = (3, 5) give 0.5 * 0.006 = 0.003.
double ConvergenceTest::norm(const Eigen::VectorXd& dU, const Eigen::VectorXd& R) const {
  switch (kind) {
    case Kind::EnergyIncr: return 0.5 * std::fabs(dU.dot(R));
    case Kind::NormDispIncr: return dU.norm();
    case Kind::NormUnbalance: return R.norm();
  }
  return 0.0;
}

const char* ConvergenceTest::name() const {
  switch (kind) {
    case Kind::EnergyIncr: return "EnergyIncr";
    case Kind::NormDispIncr: return "NormDispIncr";
    case Kind::NormUnbalance: return "NormUnbalance";
  }
  return "?";
}

void StaticAnalysis::residual(Eigen::VectorXd& R, bool atRest) {
  PhaseScope t(Phase::Stresses);
  const LinearSystem& sys = *system_;
  R.setZero(sys.size());
  for (const auto& p : domain_.patterns()) {
    // A linear pattern scales with the domain time, so at 0.5 it applies half its forces; the
    // others stay at full size.
    const double factor = p.linear ? domain_.time : 1.0;
    for (const auto& load : p.loads)
      for (int d = 0; d < 6; ++d) {
        const int e = sys.equation(load.node, d);
        if (e >= 0) R[e] += factor * load.force[size_t(d)];
      }
  }
  if (atRest) return;
  // Elements are independent: the workers update them, then their forces
  // are summed in element order, so the sums (and the results) do not
  // depend on how many workers there were.
  const auto& nodes = domain_.nodes();
  auto& elements = domain_.elements();
  forces_.resize(elements.size());
  ParallelFor(elements.size(), kElementsPerWorker, [&](size_t begin, size_t end, int) {
    Vector24 u;
    for (size_t i = begin; i < end; ++i) {
      ShellMITC4& el = elements[i];
      for (int a = 0; a < 4; ++a) {
        const Node& n = nodes[size_t(el.nodes()[size_t(a)])];
        for (int d = 0; d < 6; ++d) u(6 * a + d) = n.disp[size_t(d)];
      }
      // Each worker writes just elements[i] and forces_[i] of its own range, and forces_ got its
      // size beforehand, so no lock is needed.
      el.update(u, forces_[i]);
    }
  });
  Eigen::VectorXd internal = Eigen::VectorXd::Zero(sys.size());
  for (size_t i = 0; i < elements.size(); ++i)
    for (int a = 0; a < 4; ++a)
      for (int d = 0; d < 6; ++d) {
        const int e = sys.equation(elements[i].nodes()[size_t(a)], d);
        if (e >= 0) internal[e] += forces_[i](6 * a + d);
      }
  R -= internal;
}

void StaticAnalysis::prepare() {
  if (system_ && builtFor_ == domain_.structureVersion()) return;
  // Released first, so the old and the new system are not in memory together, and a constructor
  // that throws leaves a null pointer that makes the next call build again.
  system_.reset();
  system_ = std::make_unique<LinearSystem>(domain_, solverOptions, false);
  builtFor_ = domain_.structureVersion();
  assembled_ = false;
}

void StaticAnalysis::step(const Eigen::MatrixXd* more, Eigen::MatrixXd* moreSolutions) {
  if (!system_ || builtFor_ != domain_.structureVersion()) {
    system_.reset();
    system_ = std::make_unique<LinearSystem>(domain_, solverOptions);
    builtFor_ = domain_.structureVersion();
    valuesFor_ = domain_.valuesVersion();
    assembled_ = true;
  } else if (!assembled_ || valuesFor_ != domain_.valuesVersion()) {
    system_->update();
    valuesFor_ = domain_.valuesVersion();
    assembled_ = true;
  }
  LinearSystem& sys = *system_;
  auto& nodes = domain_.nodes();

  const double committedTime = domain_.time;
  std::vector<std::array<double, 6>> committed(nodes.size());
  for (size_t n = 0; n < nodes.size(); ++n) committed[n] = nodes[n].disp;

  domain_.time += loadIncrement;
  Eigen::VectorXd R, dU;
  bool atRest = true;
  for (const Node& n : nodes)
    for (double u : n.disp) atRest = atRest && u == 0.0;
  residual(R, atRest);
  // Corrections solve for round-off of the load; they need no more accuracy than the first solve.
  const double loadNorm = R.norm();
  double norm = 0.0;
  for (int iteration = 1; iteration <= test.maxIterations; ++iteration) {
    lastIterations_ = iteration;
    if (iteration == 1 && more && more->cols() > 0) {
      // Column 0 is this step's residual and column k + 1 is column k of more, which therefore
      // needs sys.size() rows; moreSolutions must not be null here.
      Eigen::MatrixXd B(sys.size(), 1 + more->cols());
      B.col(0) = R;
      B.rightCols(more->cols()) = *more;
      const Eigen::MatrixXd X = sys.solve(B);
      dU = X.col(0);
      *moreSolutions = X.rightCols(more->cols());
    } else {
      dU = sys.solve(R, loadNorm);
    }
    for (size_t n = 0; n < nodes.size(); ++n)
      for (int d = 0; d < 6; ++d) {
        const int e = sys.equation(int(n), d);
        if (e >= 0) nodes[n].disp[size_t(d)] += dU[e];
      }
    if (!newton && !updateElements) return;
    residual(R);
    norm = test.norm(dU, R);
    // Linear stops after one solve whatever the norm. A NaN norm fails the comparison and counts
    // as not converged.
    if (!newton || norm <= test.tolerance) return;
  }
  // Takes back the load increment and the corrections added to the nodes in this step.
  domain_.time = committedTime;
  for (size_t n = 0; n < nodes.size(); ++n) nodes[n].disp = committed[n];
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", norm);
  throw ModelError("the analysis did not converge: test " + std::string(test.name()) + " norm " +
                   buf + " after " + std::to_string(test.maxIterations) + " iterations");
}

}  // namespace solver
