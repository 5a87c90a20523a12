// How the alive shells hang together. Two shells are joined when they share
// an edge; a shared corner alone carries nothing in a real part (it is a
// hinge), so it joins nothing here and is counted as a defect.
//
// The load path holds when, in every load case, each load shell is alive
// and joined, through alive shells, to an alive support shell, and each
// loaded node besides has such a shell around it. Shells around a supported
// node join the supports as support shells do (model::LoadPathEnds); a grid
// without those ends judges its Support and Load marks alone. Alive shells
// joined to no support shell are islands: they carry nothing and the soft
// section is all that holds them in the model.
#pragma once

#include <span>
#include <vector>

#include "model/grid.h"

namespace optimization {

struct Connectivity {
  /// Edge-joined group of each shell by label, numbered from 1; 0 for soft
  /// shells and slot 0.
  std::vector<int> Group;
  /// Whether each group (by number, slot 0 unused) holds an alive support shell.
  std::vector<char> Supported;
  /// Load shells (by label, ascending) not joined to a support shell.
  std::vector<int> CutLoads;
  /// Per load case whose load is cut (the grid's ends' order): its load
  /// shells and loaded nodes that reach no support.
  struct CutCase {
    int Case = 0;  ///< index into grid.Ends.Cases
    std::vector<int> Shells, Nodes;
  };
  std::vector<CutCase> CutCases;
  /// Whether some load of some case reaches no support.
  bool LoadPathCut() const { return !CutLoads.empty() || !CutCases.empty(); }
  int Islands = 0;       ///< groups without a support shell
  int IslandShells = 0;  ///< shells in those groups
  /// Grid points where two alive shells meet only at that corner (the two
  /// other shells around the point are soft).
  int CornerContacts = 0;
};

/// The alive set by label as the methods hand it over (slot 0 unused).
std::vector<char> AliveOf(const model::Grid& grid);

/// Inspects the design `alive` (by label, slot 0 unused) on the grid's
/// supports and loads. A plate without support shells has no load path to
/// judge: nothing is cut and nothing is an island.
Connectivity Inspect(const model::Grid& grid, std::span<const char> alive);

/// Whether taking the alive shell `label` out of `alive` keeps the layout's
/// topology: its alive neighbours stay one edge-joined piece around it
/// (no member is cut, no shell left hanging) and its soft neighbours, by
/// edge or corner with the plate's outside counting as soft, are at most
/// one region (no two holes, nor a hole and the outside, merge). Opening a
/// new hole inside solid material keeps it too. The last shell of a piece
/// does not.
bool KeepsTopology(const model::Grid& grid, std::span<const char> alive, int label);

/// Calls f(p, q, a, b) for each corner-only contact of `alive` (by label):
/// alive shells p and q meet at an interior grid point whose two other
/// shells, a and b, are soft.
template <class F>
void ForEachCornerContact(const model::Grid& grid, std::span<const char> alive, F f) {
  const int nx = grid.Nx;
  for (int row = 1; row < grid.Ny; ++row)
    for (int col = 1; col < nx; ++col) {
      const int bl = (row - 1) * nx + col, br = bl + 1, tl = bl + nx, tr = tl + 1;
      if (alive[size_t(bl)] && alive[size_t(tr)] && !alive[size_t(br)] && !alive[size_t(tl)]) f(bl, tr, br, tl);
      else if (alive[size_t(br)] && alive[size_t(tl)] && !alive[size_t(bl)] && !alive[size_t(tr)]) f(br, tl, bl, tr);
    }
}

/// Adds to `added` the soft shell that closes the corner contact whose soft
/// shells are a and b: the one of the higher `value` that is not `frozen`,
/// both when their values are alike (within `tolerance` of the larger), so
/// mirror contacts close alike; none when both are frozen.
void CloseCorner(int a, int b, const std::vector<double>& value, const std::vector<char>& frozen, double tolerance,
                 std::vector<int>& added);

}  // namespace optimization
