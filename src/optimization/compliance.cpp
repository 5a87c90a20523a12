#include "optimization/compliance.h"

#include <cmath>

#include "model/sections.h"

namespace optimization {

namespace {

// Area of the shell's quadrilateral N1 N2 N4 N3.
double Area(const model::Grid& grid, const model::TShell& s) {
  const auto& Nodes = grid.Nodes;
  const model::TNode* n[4] = {&Nodes[s.N1], &Nodes[s.N2], &Nodes[s.N4], &Nodes[s.N3]};
  double twice = 0;
  for (int i = 0; i < 4; ++i) {
    const model::TNode& a = *n[i];
    const model::TNode& b = *n[(i + 1) % 4];
    twice += a.X * b.Z - b.X * a.Z;
  }
  return std::abs(twice) / 2;
}

}  // namespace

double ShellCompliance(const model::Grid& grid, const model::TShell& shell, double modulus) {
  const double nu = model::Poisson;
  const double stiffness = modulus * model::Thickness;
  // Each of the 2 x 2 Gauss points stands for a quarter of the area.
  const double weight = Area(grid, shell) / 4;
  double sum = 0;
  for (const auto& p : shell.PointStress) {
    const double n11 = p[0], n22 = p[1], n12 = p[2];
    // N . C^-1 N with C = E h / (1 - nu^2) [1 nu 0; nu 1 0; 0 0 (1 - nu) / 2].
    sum += (n11 * n11 + n22 * n22 - 2 * nu * n11 * n22 + 2 * (1 + nu) * n12 * n12) / stiffness;
  }
  return weight * sum;
}

double Compliance(const model::Grid& grid) {
  double total = 0;
  for (int e = 1; e <= grid.ShellCount; ++e) {
    const model::TShell& s = grid.Shells[e];
    total += ShellCompliance(grid, s, s.Alive ? model::StiffSection.Modulus : model::SoftSection.Modulus);
  }
  return total;
}

}  // namespace optimization
