#include "optimization/compliance.h"

#include <cmath>

#include "analysis/script_writer.h"

namespace optimization {

namespace {

// Area of the shell's quadrilateral N1 N2 N4 N3.
double Area(const model::TShell& s) {
  const model::TNode* n[4] = {&model::Nodes[s.N1], &model::Nodes[s.N2], &model::Nodes[s.N4],
                              &model::Nodes[s.N3]};
  double twice = 0;
  for (int i = 0; i < 4; ++i) {
    const model::TNode& a = *n[i];
    const model::TNode& b = *n[(i + 1) % 4];
    twice += a.X * b.Z - b.X * a.Z;
  }
  return std::abs(twice) / 2;
}

}  // namespace

double ShellCompliance(const model::TShell& shell, double modulus) {
  const double nu = analysis::Poisson;
  const double stiffness = modulus * analysis::Thickness;
  // Each of the 2 x 2 Gauss points stands for a quarter of the area.
  const double weight = Area(shell) / 4;
  double sum = 0;
  for (const auto& p : shell.PointStress) {
    const double n11 = p[0], n22 = p[1], n12 = p[2];
    // N . C^-1 N with C = E h / (1 - nu^2) [1 nu 0; nu 1 0; 0 0 (1 - nu) / 2].
    sum += (n11 * n11 + n22 * n22 - 2 * nu * n11 * n22 + 2 * (1 + nu) * n12 * n12) / stiffness;
  }
  return weight * sum;
}

double Compliance() {
  double total = 0;
  for (int e = 1; e <= model::ShellCount; ++e) {
    const model::TShell& s = model::Shells[e];
    total += ShellCompliance(s, s.Alive ? analysis::StiffModulus : analysis::SoftModulus);
  }
  return total;
}

}  // namespace optimization
