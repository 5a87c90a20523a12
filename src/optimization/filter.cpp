#include "optimization/filter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/error.h"

namespace optimization {

void CheckFilterRadius(double radius) {
  if (!(radius >= 0)) throw esoplate::Error("The filter radius must be 0 or more");
  if (!(radius <= MaxFilterRadius)) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", radius);
    throw esoplate::Error("The filter radius --filter-radius must be between 0 and " +
                          std::to_string(int(MaxFilterRadius)) + " shell widths, not " + text);
  }
}

GridFilter::GridFilter(const model::Grid& grid, double radius) {
  CheckFilterRadius(radius);
  shells_ = grid.ShellCount;
  points_ = grid.NodeCount;
  nx_ = grid.Nx;
  ny_ = grid.Ny;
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

  // Points within the radius of a shell's centre, weighted (r - distance):
  // on the regular grid (shells and points row by row from the bottom left)
  // the same rows and columns from every shell's first corner, a box of them checked against the radius once. The radius is
  // at most MaxFilterRadius, so the box's size is a small int; beyond the
  // plate it reaches no point anyway.
  const int reach = std::min(int(std::ceil(radius)), std::max(nx_, ny_)) + 1;
  for (int i = 1 - reach; i <= reach; ++i)
    for (int j = 1 - reach; j <= reach; ++j) {
      // From the centre, half a width up and right of the first corner.
      const double d = std::hypot(j * width - width / 2, i * width - width / 2);
      if (d < r) stencil_.push_back({i, j, r - d});
    }
  sum_.assign(size_t(shells_) + 1, 0.0);
  for (int e = 1; e <= shells_; ++e) {
    const int row = (e - 1) / nx_, col = (e - 1) % nx_;
    double sum = 0;
    for (const Reach& p : stencil_) {
      const int i = row + p.Row, j = col + p.Col;
      if (i >= 0 && i <= ny_ && j >= 0 && j <= nx_) sum += p.Weight;
    }
    sum_[size_t(e)] = sum;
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
    const int row = (e - 1) / nx_, col = (e - 1) % nx_;
    const double sum = sum_[size_t(e)];
    double v = 0;
    for (const Reach& p : stencil_) {
      const int i = row + p.Row, j = col + p.Col;
      if (i < 0 || i > ny_ || j < 0 || j > nx_) continue;
      v += (p.Weight / sum) * point[size_t(i) * size_t(nx_ + 1) + size_t(j) + 1];
    }
    out[size_t(e)] = v;
  }
  return out;
}

}  // namespace optimization
