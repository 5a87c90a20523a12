// The problem an optimization solves, as data: the plate's mesh and shell
// size, its section and material, the supports (node sets and the in-plane
// directions they hold), the load cases (named lists of nodal forces with a
// weight) and what each shell may be (designable, always solid, always void).
//
// The window's fields (four support labels, four load labels, a direction,
// Nx, Ny) are one way to build it (ProblemOf); the problem itself knows no
// fields. Nodes and shells are numbered as the grid numbers them
// (model/grid.h), both from 1.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/grid.h"
#include "model/sections.h"

namespace model {

/// What a support holds. X and Z are the in-plane translations; the
/// out-of-plane dofs (uy, rx, rz) are held at every node anyway. Clamped
/// holds all six dofs, the drilling rotation ry too.
enum class Hold { X, Z, XZ, Clamped };

struct Support {
  std::vector<int> Nodes;  ///< node labels
  Hold Holds = Hold::Clamped;
  friend bool operator==(const Support&, const Support&) = default;
};

struct NodalForce {
  int Node = 0;    ///< node label
  double Fx = 0;   ///< force along X
  double Fz = 0;   ///< force along Z
  friend bool operator==(const NodalForce&, const NodalForce&) = default;
};

struct LoadCase {
  std::string Name;
  double Weight = 1;  ///< share of this case in the weighted compliance
  std::vector<NodalForce> Forces;
  friend bool operator==(const LoadCase&, const LoadCase&) = default;
};

/// What a shell may be: switched by the method, or fixed stiff or soft.
enum class Role : char { Design, Solid, Void };

struct Problem {
  int Nx = 0, Ny = 0;          ///< shells across (X) and up (Z)
  double Width = 100;          ///< a shell's size along X
  double Height = 100;         ///< a shell's size along Z
  double Thickness = model::Thickness;
  double Poisson = model::Poisson;
  double StiffModulus = StiffSection.Modulus;  ///< E of the stiff section (alive shells)
  double SoftModulus = SoftSection.Modulus;    ///< E of the soft section (rejected shells)
  std::vector<Support> Supports;
  std::vector<LoadCase> Cases;
  /// By shell label (slot 0 unused); empty: every shell is designable.
  std::vector<Role> Roles;
  /// Shells named as support and load points: the connectivity check's
  /// ends of the load path and what "keep" keeps alive. By label, ascending.
  std::vector<int> SupportShells, LoadShells;

  int ShellCount() const { return Nx * Ny; }
  int NodeCount() const { return (Nx + 1) * (Ny + 1); }
  Role RoleOf(int label) const { return Roles.empty() ? Role::Design : Roles[size_t(label)]; }
  /// Whether the problem is the one the window's fields describe: only
  /// clamped supports, one case of weight 1, the sections of sections.h and
  /// 100 x 100 shells. Such a problem's script is the window's, byte for byte.
  bool IsFieldsForm() const;
  friend bool operator==(const Problem&, const Problem&) = default;
};

/// The fixed dofs of every node (6 per node, node label k at 6(k-1)), as
/// the supports hold them: the out-of-plane ones everywhere, the rest as
/// the supports say.
std::vector<std::array<bool, 6>> FixedDofs(const Problem& problem);

/// Per case, the force on each loaded node summed, in ascending node order.
std::vector<std::vector<NodalForce>> NodalLoads(const Problem& problem);

/// Checks labels and numbers; throws esoplate::Error naming what is wrong.
void CheckProblem(const Problem& problem);

/// CheckProblem, and no force on a node whose shells are all void: what
/// an edit may make. (A file may load such a node; its soft shells carry it.)
void CheckLoadsOnStiffShells(const Problem& problem);

/// The force on each loaded node of the fields' direction list's item
/// index: 1e5 along X (0 UX), -1e5 along Z (1 UZ), both (2 UX+UZ); another
/// index gives none.
NodalForce FieldsForce(int direction);

/// The window's plate: Nx x Ny shells, the corner nodes of the support
/// shells clamped, one case "fields" of 1e5 per corner node of the load
/// shells in the direction (0 UX, 1 UZ -Z, 2 UX+UZ; another index: no force).
/// The labels are checked as ApplySupportsAndLoads checks them.
Problem ProblemOf(int nx, int ny, const std::array<std::string, 4>& supports,
                  const std::array<std::string, 4>& loads, int direction);

/// Makes the grid's tables for the problem: mesh, node coordinates, shells
/// (all alive), the support/load marks on shells and nodes and the load
/// path's ends (SetLoadPathEnds).
void BuildGrid(const Problem& problem, Grid& grid);

/// Sets grid.Ends from the problem: the shells around supported nodes that
/// no support shell holds, and per case its load shells (those with a
/// corner loaded in the case) and its other loaded nodes. A load shell that
/// no case loads counts for the first case.
void SetLoadPathEnds(const Problem& problem, Grid& grid);

}  // namespace model
