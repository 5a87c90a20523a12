#include "optimization/symmetry.h"

#include <algorithm>
#include <cmath>

namespace optimization {

int MirrorOf(const model::Grid& grid, Mirror mirror, int label) {
  const int row = (label - 1) / grid.Nx, col = (label - 1) % grid.Nx;
  return mirror == Mirror::LeftRight ? row * grid.Nx + (grid.Nx - 1 - col) + 1
                                     : (grid.Ny - 1 - row) * grid.Nx + col + 1;
}

bool IsSymmetric(const model::Grid& grid, Mirror mirror, std::span<const char> alive,
                 std::span<const double> values, double tolerance) {
  double largest = 0;
  for (int e = 1; e <= grid.ShellCount; ++e) largest = std::max(largest, std::abs(values[size_t(e)]));
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const int m = MirrorOf(grid, mirror, e);
    if (alive[size_t(e)] != alive[size_t(m)]) return false;
    if (std::abs(values[size_t(e)] - values[size_t(m)]) > tolerance * largest) return false;
  }
  return true;
}

void AverageMirror(const model::Grid& grid, Mirror mirror, std::span<double> values) {
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const int m = MirrorOf(grid, mirror, e);
    if (m <= e) continue;
    const double mean = (values[size_t(e)] + values[size_t(m)]) / 2;
    values[size_t(e)] = values[size_t(m)] = mean;
  }
}

}  // namespace optimization
