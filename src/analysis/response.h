// What one analysis of a plate's design gives back besides the shells'
// stresses (which it writes into the grid): the nodal displacements, every
// shell's strain energy and the work of the loads. Kept apart from the
// analyzers so the optimization methods can read it without them.
#pragma once

#include <vector>

namespace analysis {

/// An analysis that cannot give a part leaves it empty (or 0).
struct Response {
  /// Six per node (ux uy uz rx ry rz), node label k at 6k .. 6k+5 (slot 0 unused).
  std::vector<double> Displacements;
  /// Strain energy of each shell with the section it had, by label (slot 0 unused).
  std::vector<double> Energies;
  /// Work of the loads on the displacements, sum F.u (twice the strain energy).
  double Compliance = 0;
};

}  // namespace analysis
