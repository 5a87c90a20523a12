// The mesh-independent filter of bi-directional evolution (Huang and Xie,
// 2007): values per shell are first averaged onto the grid points, each
// point taking its shells' values weighted by closeness; then each shell
// takes the weighted mean of the point values within the radius of its
// centre, weight (radius - distance). Material can so come back next to
// stressed regions, and a checkerboard of values cannot survive it.
//
// The radius is in shell widths; one that reaches no corner of the shell's
// own (below half a diagonal) leaves the values as they are. The grid is
// regular, so the weights of the second step are kept once, as a stencil,
// with one sum per shell: memory grows with the shells, not with the shells
// times the points in reach, and time with the shells times the stencil.
#pragma once

#include <span>
#include <vector>

#include "model/grid.h"

namespace optimization {

/// The largest filter radius, in shell widths. The usual ones are 1.5 to a
/// few widths; a filter this wide already averages over some 2000 shells
/// for every shell.
inline constexpr double MaxFilterRadius = 25;

/// Throws esoplate::Error, naming --filter-radius and its range, unless
/// 0 <= radius <= MaxFilterRadius.
void CheckFilterRadius(double radius);

class GridFilter {
public:
  /// Weights for the grid's shells and points. Throws esoplate::Error for a
  /// radius out of range (CheckFilterRadius).
  GridFilter(const model::Grid& grid, double radius);

  /// Filters `values` (by shell label, slot 0 unused) into the same layout.
  std::vector<double> Apply(std::span<const double> values) const;

  /// False when the radius leaves every value as it is.
  bool Active() const { return active_; }

private:
  // Compressed rows: for each point its shells, with the weights already
  // divided by their sums.
  struct Rows {
    std::vector<int> start, index;
    std::vector<double> weight;
  };
  // A grid point within the radius of a shell's centre: its row and column
  // from the shell's first corner, and its weight (radius - distance).
  struct Reach {
    int Row, Col;
    double Weight;
  };
  Rows toPoints_;
  std::vector<Reach> stencil_;
  std::vector<double> sum_;  // by shell: the weights of the points within the plate
  int shells_ = 0, points_ = 0, nx_ = 0, ny_ = 0;
  bool active_ = false;
};

}  // namespace optimization
