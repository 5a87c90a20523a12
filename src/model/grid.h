// The plate: node and shell tables of an Nx x Ny grid of four-node shells in
// the X-Z plane, spacing 100, and the support/load flags on them.
//
// Numbering (rows from the bottom, columns from the left, both from 0):
//   node  of row i, column j: i*(Nx+1) + j + 1, at X = 100 j, Z = 100 i
//   shell of row i, column j: i*Nx + j + 1, corners N1 (bottom-left),
//   N2 = N1+1, N3 (top-left) = N1 + Nx + 1, N4 = N3 + 1.
// N1 -> N2 -> N4 -> N3 is counter-clockwise; every consumer walks that order.
//
// Both tables are 1-based; slot 0 is a spare that no number refers to, so a
// support or load given as label 0 lands there and changes nothing.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace model {

/// One grid point.
struct TNode {
  double X = 0;         ///< horizontal coordinate
  double Z = 0;         ///< vertical coordinate
  /// Marked as loaded and as supported: drawn red and blue, and the loaded
  /// and clamped nodes of the problem the marks describe
  /// (analysis::ProblemOfGrid); a model::Problem says itself what it holds.
  bool Loaded = false;
  bool Fixed = false;
};

/// One four-node shell and its results.
struct TShell {
  int N1 = 0, N2 = 0, N3 = 0, N4 = 0;  ///< bottom-left, bottom-right, top-left, top-right node
  double PointStress[4][3] = {};       ///< S11, S22, S12 at integration points 1..4
  double MeanS11 = 0, MeanS22 = 0, MeanS12 = 0;  ///< mean over the four points
  double Mises = 0;      ///< equivalent stress of the mean components
  double Ratio = 0;      ///< Mises / largest Mises of the model
  bool Alive = false;    ///< shown alive: the window's rejection and the loop's design (model/design.h)
  bool Support = false;  ///< named by the user as a support point
  bool Load = false;     ///< named by the user as a load point
};

/// The ends of the load path as a problem gives them (model::BuildGrid
/// fills them): supports and loads on bare nodes, and which loads belong
/// to which case. Empty: the Support and Load marks alone are the ends.
struct LoadPathEnds {
  /// Shells around a supported node that is no support shell's corner: they
  /// join the supports as the marked support shells do. By label, ascending.
  std::vector<int> SupportShells;
  struct Case {
    std::string Name;
    /// The case's load shells (a corner loaded in the case): each must
    /// reach a support.
    std::vector<int> Shells;
    /// The case's loaded nodes that are none of its load shells' corners:
    /// one shell around each must reach a support.
    std::vector<int> Nodes;
  };
  std::vector<Case> Cases;  ///< in the problem's order
  /// A held node and what it holds in the plate's plane: X, Z, the turn.
  struct Restraint {
    int Node = 0;
    bool X = false, Z = false, Turn = false;
  };
  /// Every held node, by label ascending (empty: the marks alone tell).
  std::vector<Restraint> Restraints;
  /// By label (slot 0 unused; empty: none): the shells around a loaded node
  /// of some case's Nodes. A method that keeps its load shells keeps these
  /// too, so a load on a node keeps its material as a load shell does.
  std::vector<char> AroundLoads;
};

/// Largest mesh size in either direction: beyond it the script's four-digit
/// coordinates would no longer be exact.
constexpr int MaxMeshSize = 9999;

/// The plate's tables. Nx and Ny are set from the fields, the counts and
/// tables by BuildNodes and BuildShells, the flags by ApplySupportsAndLoads
/// and the results by the stress and rejection passes.
struct Grid {
  int Nx = 0;          ///< shells across (X)
  int Ny = 0;          ///< shells up (Z)
  double Width = 100;  ///< a shell's size along X
  double Height = 100; ///< a shell's size along Z
  int NodeCount = 0;   ///< (Nx+1)(Ny+1)
  int ShellCount = 0;  ///< Nx*Ny
  std::vector<TNode> Nodes = std::vector<TNode>(1);    ///< NodeCount+1 slots
  std::vector<TShell> Shells = std::vector<TShell>(1);  ///< ShellCount+1 slots
  LoadPathEnds Ends;   ///< beyond the marks, per load case (model::BuildGrid)
};

/// Converts and checks a mesh size field; throws for non-integers and for
/// sizes outside 1 .. MaxMeshSize. `name` is "Nx" or "Ny" for the message.
int ReadMeshSize(const std::string& text, const char* name);

/// Sets NodeCount and writes every node (Width and Height apart) with cleared flags.
void BuildNodes(Grid& grid);

/// Sets ShellCount and writes every shell's corners, all alive. Stress fields
/// and Support/Load keep what a surviving slot held (new slots are zero).
void BuildShells(Grid& grid);

/// Clears Support/Load, converts the eight labels (supports first), refuses
/// labels outside 0 .. ShellCount, then flags the shells and their corner nodes.
void ApplySupportsAndLoads(Grid& grid, const std::array<std::string, 4>& supports,
                           const std::array<std::string, 4>& loads);

}  // namespace model
