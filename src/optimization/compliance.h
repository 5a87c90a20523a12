// Compliance of the analysed plate: twice its strain energy, worked out from
// every shell's membrane stress resultants at its four integration points and
// the plate section the shell had in the analysed script. For a linear model
// it equals the work of the loads, so a falling compliance at equal volume
// means a stiffer layout.
#pragma once

#include "model/grid.h"

namespace optimization {

/// Twice the membrane strain energy of one shell, given the modulus of its
/// section; uses its PointStress (N11, N22, N12 per unit width).
double ShellCompliance(const model::Grid& grid, const model::TShell& shell, double modulus);

/// Sum over all shells, stiff section for alive shells, soft for the others.
double Compliance(const model::Grid& grid);

}  // namespace optimization
