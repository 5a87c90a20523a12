#include "optimization/filter.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"

namespace optimization {

GridFilter::GridFilter(const model::Grid& grid, double radius) {
  if (!(radius >= 0)) throw esoplate::Error("The filter radius must be 0 or more, not " + std::to_string(radius));
  shells_ = grid.ShellCount;
  points_ = grid.NodeCount;
  if (shells_ == 0) return;
  const auto& nodes = grid.Nodes;
  const model::TShell& first = grid.Shells[1];
  const double width = std::hypot(nodes[size_t(first.N2)].X - nodes[size_t(first.N1)].X,
                                  nodes[size_t(first.N2)].Z - nodes[size_t(first.N1)].Z);
  const double r = radius * width;
  // A radius below half a diagonal reaches no point (the tolerance keeps
  // a radius of exactly that from depending on rounding).
  active_ = r > width * std::sqrt(0.5) * (1 + 1e-12);
  if (!active_) return;

  auto centre = [&](const model::TShell& s, double& x, double& z) {
    x = (nodes[size_t(s.N1)].X + nodes[size_t(s.N2)].X + nodes[size_t(s.N3)].X + nodes[size_t(s.N4)].X) / 4;
    z = (nodes[size_t(s.N1)].Z + nodes[size_t(s.N2)].Z + nodes[size_t(s.N3)].Z + nodes[size_t(s.N4)].Z) / 4;
  };

  // Shells around each point, weighted 1/(M-1) (1 - r_e / sum r) (1 for a
  // point with one shell): closer shells count more, and the weights add to 1.
  std::vector<std::vector<int>> around(size_t(points_) + 1);
  for (int e = 1; e <= shells_; ++e) {
    const model::TShell& s = grid.Shells[size_t(e)];
    for (int n : {s.N1, s.N2, s.N3, s.N4}) around[size_t(n)].push_back(e);
  }
  toPoints_.start.assign(1, 0);
  std::vector<double> dist;
  for (int n = 0; n <= points_; ++n) {
    const auto& list = around[size_t(n)];
    dist.clear();
    double sum = 0;
    for (int e : list) {
      double x, z;
      centre(grid.Shells[size_t(e)], x, z);
      dist.push_back(std::hypot(x - nodes[size_t(n)].X, z - nodes[size_t(n)].Z));
      sum += dist.back();
    }
    const size_t m = list.size();
    for (size_t i = 0; i < m; ++i) {
      toPoints_.index.push_back(list[i]);
      toPoints_.weight.push_back(m == 1 ? 1.0 : (1 - dist[i] / sum) / double(m - 1));
    }
    toPoints_.start.push_back(int(toPoints_.index.size()));
  }

  // Points within the radius of each shell's centre, weighted (r - distance).
  // The grid is regular, so the candidates are a box of rows and columns.
  const int reach = int(std::ceil(radius)) + 1;
  toShells_.start.assign(1, 0);
  toShells_.index.assign(0, 0);
  toShells_.weight.assign(0, 0.0);
  for (int e = 0; e <= shells_; ++e) {
    if (e == 0) {
      toShells_.start.push_back(0);
      continue;
    }
    const model::TShell& s = grid.Shells[size_t(e)];
    double x, z;
    centre(s, x, z);
    const int row = (s.N1 - 1) / (grid.Nx + 1), col = (s.N1 - 1) % (grid.Nx + 1);
    const size_t begin = toShells_.index.size();
    double sum = 0;
    for (int i = std::max(0, row - reach + 1); i <= std::min(grid.Ny, row + reach); ++i)
      for (int j = std::max(0, col - reach + 1); j <= std::min(grid.Nx, col + reach); ++j) {
        const int n = i * (grid.Nx + 1) + j + 1;
        const double d = std::hypot(nodes[size_t(n)].X - x, nodes[size_t(n)].Z - z);
        if (d >= r) continue;
        toShells_.index.push_back(n);
        toShells_.weight.push_back(r - d);
        sum += r - d;
      }
    for (size_t k = begin; k < toShells_.index.size(); ++k) toShells_.weight[k] /= sum;
    toShells_.start.push_back(int(toShells_.index.size()));
  }
}

std::vector<double> GridFilter::Apply(std::span<const double> values) const {
  if (values.size() != size_t(shells_) + 1)
    throw esoplate::Error("The filter expects " + std::to_string(shells_ + 1) + " values, got " +
                          std::to_string(values.size()));
  std::vector<double> out(values.begin(), values.end());
  if (!active_) return out;
  std::vector<double> point(size_t(points_) + 1, 0.0);
  for (int n = 1; n <= points_; ++n) {
    double v = 0;
    for (int k = toPoints_.start[size_t(n)]; k < toPoints_.start[size_t(n) + 1]; ++k)
      v += toPoints_.weight[size_t(k)] * values[size_t(toPoints_.index[size_t(k)])];
    point[size_t(n)] = v;
  }
  for (int e = 1; e <= shells_; ++e) {
    double v = 0;
    for (int k = toShells_.start[size_t(e)]; k < toShells_.start[size_t(e) + 1]; ++k)
      v += toShells_.weight[size_t(k)] * point[size_t(toShells_.index[size_t(k)])];
    out[size_t(e)] = v;
  }
  return out;
}

}  // namespace optimization
