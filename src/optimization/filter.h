// The mesh-independent filter of bi-directional evolution (Huang and Xie,
// 2007): values per shell are first averaged onto the grid points, each
// point taking its shells' values weighted by closeness; then each shell
// takes the weighted mean of the point values within the radius of its
// centre, weight (radius - distance). Material can so come back next to
// stressed regions, and a checkerboard of values cannot survive it.
//
// The radius is in shell widths; one that reaches no corner of the shell's
// own (below half a diagonal) leaves the values as they are.
#pragma once

#include <span>
#include <vector>

#include "model/grid.h"

namespace optimization {

class GridFilter {
public:
  /// Weights for the grid's shells and points. Throws esoplate::Error for a
  /// negative radius.
  GridFilter(const model::Grid& grid, double radius);

  /// Filters `values` (by shell label, slot 0 unused) into the same layout.
  std::vector<double> Apply(std::span<const double> values) const;

  /// False when the radius leaves every value as it is.
  bool Active() const { return active_; }

private:
  // Compressed rows: for each point its shells, for each shell its points,
  // with the weights already divided by their sums.
  struct Rows {
    std::vector<int> start, index;
    std::vector<double> weight;
  };
  Rows toPoints_, toShells_;
  int shells_ = 0, points_ = 0;
  bool active_ = false;
};

}  // namespace optimization
