/*
 * Computes the stiffness and internal force of a four-node shell. ShellKernelCache looks up a
 * kernel by section and relative node positions and builds it on a miss; the ShellKernel
 * constructor does all the shape-dependent work. Elements keep only a pointer to their kernel and
 * their own section state. ShellMITC4::update applies the kernel's matrices to the displacements,
 * gets the stresses from the section and must keep the sign and weight conventions that the
 * constructor used for K.
 */
#include "solver/shell_mitc4.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace solver {

namespace {

constexpr double kXi[4] = {-1.0, 1.0, 1.0, -1.0};
constexpr double kEta[4] = {-1.0, -1.0, 1.0, 1.0};

using Row24 = Eigen::Matrix<double, 1, 24>;

// Covariant transverse shear at the middle of edge i -> k, in local dofs:
// (w_k - w_i)/2 + [(x_k - x_i)(th2_i + th2_k) - (y_k - y_i)(th1_i + th1_k)]/4.
Row24 EdgeShear(int i, int k, const double x[4], const double y[4]) {
  Row24 r = Row24::Zero();
  r(6 * k + 2) += 0.5;
  r(6 * i + 2) -= 0.5;
  // An edge along x of length 2 with th2 = 1 at both ends and equal w gives dx = 0.5 and a shear
  // of 1, the rotation times half the length.
  const double dx = 0.25 * (x[k] - x[i]), dy = 0.25 * (y[k] - y[i]);
  r(6 * i + 4) += dx;
  r(6 * k + 4) += dx;
  r(6 * i + 3) -= dy;
  r(6 * k + 3) -= dy;
  return r;
}

}  // namespace

ShellKernel::ShellKernel(const std::array<Eigen::Vector3d, 4>& X, const PlateFiberSection& sec)
    : section(sec) {
  // Local basis from the mid-side vectors.
  const Eigen::Vector3d v1 = 0.5 * ((X[2] + X[1]) - X[3] - X[0]);
  const Eigen::Vector3d v2 = 0.5 * ((X[3] + X[2]) - X[1] - X[0]);
  // e1 follows the mean xi direction and e2 is v2 with its e1 part removed. Coincident nodes can
  // make a norm zero; the NaN then reaches the Jacobian, where ProperShape rejects it.
  const Eigen::Vector3d e1 = v1 / v1.norm();
  Eigen::Vector3d e2 = v2 - v2.dot(e1) * e1;
  e2 /= e2.norm();
  const Eigen::Vector3d e3 = e1.cross(e2);
  basis.row(0) = e1;
  basis.row(1) = e2;
  basis.row(2) = e3;

  double x[4], y[4];
  for (int a = 0; a < 4; ++a) {
    x[a] = X[a].dot(e1);
    y[a] = X[a].dot(e2);
  }

  // MITC4 geometry.
  const double Ax = -x[0] + x[1] + x[2] - x[3], Bx = x[0] - x[1] + x[2] - x[3],
               Cx = -x[0] - x[1] + x[2] + x[3];
  const double Ay = -y[0] + y[1] + y[2] - y[3], By = y[0] - y[1] + y[2] - y[3],
               Cy = -y[0] - y[1] + y[2] + y[3];
  const double pi = 3.141592653589793;
  const double alpha = std::atan(Ay / Ax);
  // Angles of the element's xi and eta axes from e1. For a rectangle alpha is 0 and beta is pi/2,
  // so rows 6 and 7 of Bl reduce to sXi and sEta.
  const double beta = 0.5 * pi - std::atan(Cx / Cy);
  const double sinA = std::sin(alpha), cosA = std::cos(alpha);
  const double sinB = std::sin(beta), cosB = std::cos(beta);
  const Row24 gA = EdgeShear(0, 1, x, y), gC = EdgeShear(3, 2, x, y);
  const Row24 gD = EdgeShear(0, 3, x, y), gB = EdgeShear(1, 2, x, y);

  ktt = sec.drillingStiffness();
  const double g = 1.0 / std::sqrt(3.0);
  const double gpXi[4] = {-g, g, g, -g}, gpEta[4] = {-g, -g, g, g};

  // Local (u1, u2, w, th1, th2, th3) -> global dofs, per node.
  Eigen::Matrix<double, 24, 24> T = Eigen::Matrix<double, 24, 24>::Zero();
  for (int b = 0; b < 8; ++b) T.block<3, 3>(3 * b, 3 * b) = basis;

  Matrix8 SD = sec.tangent();
  // The section's bending block is negative; flipping the moment rows makes its contribution to K
  // positive. update flips the moments in the same way.
  SD.middleRows<3>(3) *= -1.0;

  K.setZero();
  for (int p = 0; p < 4; ++p) {
    const double xi = gpXi[p], eta = gpEta[p];
    double N[4], dNxi[4], dNeta[4];
    for (int a = 0; a < 4; ++a) {
      N[a] = 0.25 * (1.0 + kXi[a] * xi) * (1.0 + kEta[a] * eta);
      dNxi[a] = 0.25 * kXi[a] * (1.0 + kEta[a] * eta);
      dNeta[a] = 0.25 * kEta[a] * (1.0 + kXi[a] * xi);
    }
    double xxi = 0, xeta = 0, yxi = 0, yeta = 0;
    for (int a = 0; a < 4; ++a) {
      xxi += dNxi[a] * x[a];
      xeta += dNeta[a] * x[a];
      yxi += dNxi[a] * y[a];
      yeta += dNeta[a] * y[a];
    }
    const double j = xxi * yeta - xeta * yxi;
    // The 2x2 Gauss weights are 1, so j alone is the area weight: a 2 by 1 rectangle has 0.5 at
    // each point, 2 in total.
    jacobian[p] = j;
    double Nx[4], Ny[4];
    for (int a = 0; a < 4; ++a) {
      Nx[a] = (dNxi[a] * yeta - dNeta[a] * yxi) / j;
      Ny[a] = (-dNxi[a] * xeta + dNeta[a] * xxi) / j;
    }

    Eigen::Matrix<double, 8, 24> Bl = Eigen::Matrix<double, 8, 24>::Zero();
    Row24 bl = Row24::Zero();
    for (int a = 0; a < 4; ++a) {
      const int o = 6 * a;
      Bl(0, o + 0) = Nx[a];
      Bl(1, o + 1) = Ny[a];
      Bl(2, o + 0) = Ny[a];
      Bl(2, o + 1) = Nx[a];
      Bl(3, o + 4) = -Nx[a];
      Bl(4, o + 3) = Ny[a];
      Bl(5, o + 3) = Nx[a];
      Bl(5, o + 4) = -Ny[a];
      // Half of (dv/dx - du/dy) minus th3: a rigid rotation about e3 gives zero, so the penalty
      // does not resist it.
      bl(o + 0) = -0.5 * Ny[a];
      bl(o + 1) = 0.5 * Nx[a];
      bl(o + 5) = -N[a];
    }
    const double lEta = std::sqrt((Cx + xi * Bx) * (Cx + xi * Bx) + (Cy + xi * By) * (Cy + xi * By));
    const double lXi =
        std::sqrt((Ax + eta * Bx) * (Ax + eta * Bx) + (Ay + eta * By) * (Ay + eta * By));
    // Interpolates between the two edges parallel to xi and scales to physical shear. On a 2 by 1
    // rectangle lEta is 2 and j is 0.5, so the factor is 0.5.
    const Row24 sXi = ((1.0 - eta) * gA + (1.0 + eta) * gC) * (lEta / (8.0 * j));
    const Row24 sEta = ((1.0 - xi) * gD + (1.0 + xi) * gB) * (lXi / (8.0 * j));
    Bl.row(6) = sinB * sXi - sinA * sEta;
    Bl.row(7) = -cosB * sXi + cosA * sEta;

    B[p] = Bl * T;
    drill[p] = (bl * T).transpose();
    K.noalias() += j * (B[p].transpose() * SD * B[p]);
    K.noalias() += (j * ktt) * (drill[p] * drill[p].transpose());
  }
  // Symmetric up to round-off; use one triangle for both.
  for (int c = 0; c < 24; ++c)
    for (int r = c + 1; r < 24; ++r) K(r, c) = K(c, r);
}

std::size_t ShellKernelCache::Hash::operator()(const Key& k) const {
  std::size_t h = std::hash<const void*>()(k.section);
  for (double v : k.shape) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    h ^= std::hash<std::uint64_t>()(bits) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
  return h;
}

const ShellKernel& ShellKernelCache::get(const std::array<Eigen::Vector3d, 4>& X,
                                         const PlateFiberSection& section) {
  std::array<Eigen::Vector3d, 4> relative;
  Key key{&section, {}};
  for (int a = 0; a < 4; ++a) {
    // Subtracting the first node lets equal shapes at different places share a key. Node 0 is then
    // zero and stays out of it.
    relative[size_t(a)] = X[size_t(a)] - X[0];
    if (a > 0)
      for (int c = 0; c < 3; ++c) key.shape[size_t(3 * (a - 1) + c)] = relative[size_t(a)](c);
  }
  auto it = kernels_.find(key);
  if (it != kernels_.end()) return *it->second;
  auto k = std::make_unique<ShellKernel>(relative, section);
  // Taken before the move. The map owns kernels through pointers, so a rehash leaves this
  // reference valid until clear().
  const ShellKernel& ref = *k;
  kernels_.emplace(key, std::move(k));
  return ref;
}

bool ProperShape(const ShellKernel& kernel) {
  // The negated comparison also catches NaN.
  for (double j : kernel.jacobian)
    if (!(j > 0.0) || !std::isfinite(j)) return false;
  return true;
}

const ShellMITC4::State ShellMITC4::kAtRest{};

ShellMITC4::ShellMITC4(int tag, const std::array<int, 4>& nodes, const ShellKernel& kernel)
    : tag_(tag), nodes_(nodes), kernel_(&kernel) {}

void ShellMITC4::update(const Vector24& u, Vector24& f) {
  const ShellKernel& k = *kernel_;
  if (!state_) state_ = std::make_unique<State>();
  f.setZero();
  for (int p = 0; p < kPoints; ++p) {
    const Vector8 e = k.B[p] * u;
    double* s = &state_->s[8 * p];
    k.section.resultants(e.data(), &state_->eps33[PlateFiberSection::kFibres * p], s);
    Vector8 ss;
    for (int i = 0; i < 8; ++i) ss(i) = s[i];
    // Only the copy is flipped; the stored resultants keep the section's own sign.
    ss.segment<3>(3) *= -1.0;
    const double j = k.jacobian[p];
    f.noalias() += k.B[p].transpose() * (j * ss);
    // The drilling penalty's share of the force, matching the ktt term in K.
    f += (j * k.ktt * k.drill[p].dot(u)) * k.drill[p];
  }
}

}  // namespace solver
