// The four-node shell ShellMITC4: bilinear membrane with a drilling-dof
// penalty, Mindlin plate with MITC4 (Dvorkin-Bathe) transverse shear, 2x2
// Gauss points each with its own plate-fibre section state.
//
// Everything that depends only on the element's shape and section (strain-
// displacement matrices, Jacobians, stiffness) lives in a ShellKernel shared
// by all elements of the same shape and section, so a uniform mesh computes
// its stiffness once.
#pragma once

#include <array>
#include <memory>
#include <unordered_map>

#include <Eigen/Dense>

#include "solver/section.h"

namespace solver {

using Matrix24 = Eigen::Matrix<double, 24, 24>;
using Vector24 = Eigen::Matrix<double, 24, 1>;

/// Shape- and section-dependent matrices of a ShellMITC4, in global dofs
/// (ux, uy, uz, rx, ry, rz per node, nodes in element order).
struct ShellKernel {
  /// Builds the kernel for node positions given relative to the first node.
  ShellKernel(const std::array<Eigen::Vector3d, 4>& X, const PlateFiberSection& section);

  const PlateFiberSection& section;
  Eigen::Matrix3d basis;                           ///< rows e1, e2, e3
  std::array<Eigen::Matrix<double, 8, 24>, 4> B;   ///< generalized strains per Gauss point
  std::array<Vector24, 4> drill;                   ///< drilling strain row per Gauss point
  std::array<double, 4> jacobian;                  ///< det J = weight per Gauss point
  double ktt;                                      ///< drilling penalty
  Matrix24 K;                                      ///< stiffness
};

/// Kernels by section and shape: a mesh of equal shells computes one per
/// section. Shapes are compared by the positions of nodes 2-4 relative to
/// node 1, bit for bit.
class ShellKernelCache {
public:
  /// The kernel for these node positions and this section (which must
  /// outlive the cache).
  const ShellKernel& get(const std::array<Eigen::Vector3d, 4>& X, const PlateFiberSection& section);
  void clear() { kernels_.clear(); }

private:
  struct Key {
    const PlateFiberSection* section;
    std::array<double, 9> shape;
    bool operator==(const Key&) const = default;
  };
  struct Hash {
    std::size_t operator()(const Key& k) const;
  };
  std::unordered_map<Key, std::unique_ptr<ShellKernel>, Hash> kernels_;
};

/// Whether the kernel's Jacobian is positive and finite at every Gauss
/// point (false: a degenerate or non-convex shell, or nodes out of order).
bool ProperShape(const ShellKernel& kernel);

/// 0.5 u^T K u: the strain energy of the kernel's shell for element displacements u.
inline double StrainEnergy(const ShellKernel& kernel, const Vector24& u) { return 0.5 * u.dot(kernel.K * u); }

/// One shell element: its nodes, kernel and per-Gauss-point section state.
/// The state is allocated by the first update: a linear analysis that takes
/// resultants straight from the displacements never needs it (400 bytes a
/// shell, 130 MB on a plate of 320,000).
class ShellMITC4 {
public:
  static constexpr int kPoints = 4;

  ShellMITC4(int tag, const std::array<int, 4>& nodes, const ShellKernel& kernel);
  int tag() const { return tag_; }
  /// Node indices in the domain, in element order.
  const std::array<int, 4>& nodes() const { return nodes_; }
  const ShellKernel& kernel() const { return *kernel_; }
  /// Another kernel of the same shape (another section).
  void setKernel(const ShellKernel& kernel) { kernel_ = &kernel; }
  /// Back to the state at rest: no fibre strain, no resultants.
  void revertToStart() {
    if (state_) *state_ = State{};
  }
  /// Sets the trial state from the element displacements u and returns the
  /// internal force in f.
  void update(const Vector24& u, Vector24& f);
  /// Stress resultants of the last update, 8 per Gauss point, GP1..GP4.
  const std::array<double, 32>& resultants() const { return state_ ? state_->s : kAtRest.s; }

private:
  struct State {
    std::array<double, kPoints * PlateFiberSection::kFibres> eps33{};
    std::array<double, 32> s{};
  };
  static const State kAtRest;

  int tag_;
  std::array<int, 4> nodes_;
  const ShellKernel* kernel_;
  std::unique_ptr<State> state_;  // null: at rest
};

}  // namespace solver
