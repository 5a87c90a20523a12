// What one analysis of a plate's design gives back besides the shells'
// stresses (which it writes into the grid): per load case the nodal
// displacements, every shell's strain energy and the work of the loads,
// and over the cases their weighted sums. Kept apart from the analyzers so
// the optimization methods can read it without them.
#pragma once

#include <string>
#include <vector>

namespace analysis {

/// One load case's results. An analysis that cannot give a part leaves it empty (or 0).
struct CaseResponse {
  std::string Name;
  double Weight = 1;
  /// Six per node (ux uy uz rx ry rz), node label k at 6k .. 6k+5 (slot 0 unused).
  std::vector<double> Displacements;
  /// Strain energy of each shell with the section it had, by label (slot 0 unused).
  std::vector<double> Energies;
  /// Von Mises stress of each shell's mean membrane resultants, by label
  /// (slot 0 unused), filled when there are several cases. The grid then
  /// holds, shell by shell, the stresses of the case that stresses it most:
  /// its Mises is the envelope, the largest over the cases.
  std::vector<double> Mises;
  /// Work of the case's loads on its displacements, sum F.u.
  double Compliance = 0;
};

struct Response {
  /// The first load case's displacements (the exports show that case).
  std::vector<double> Displacements;
  /// Weighted sum over the cases of each shell's strain energy, by label (slot 0 unused).
  std::vector<double> Energies;
  /// Weighted sum over the cases of the work of the loads.
  double Compliance = 0;
  /// Every case's own results, in the problem's order.
  std::vector<CaseResponse> Cases;
};

/// Fills the response's own parts from its cases: the first case's
/// displacements, and the weighted sums of the energies of its
/// `shellCount` shells and of the compliance.
inline void SumCases(Response& r, int shellCount) {
  r.Displacements = r.Cases.at(0).Displacements;
  r.Energies.assign(size_t(shellCount) + 1, 0.0);
  r.Compliance = 0;
  for (const CaseResponse& c : r.Cases) {
    for (size_t e = 1; e < r.Energies.size(); ++e) r.Energies[e] += c.Weight * c.Energies[e];
    r.Compliance += c.Weight * c.Compliance;
  }
}

}  // namespace analysis
