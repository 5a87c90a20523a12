// Reading the element result files ele0.out, ele1.out ... that the analysis
// program leaves in the plate's folder, into every shell's stresses.
//
// Only the first line of each file is used: the time, then 32 values per
// shell (eight per integration point, points 1..4); the first three of each
// eight are S11, S22, S12. File k covers shells 100k+1 .. 100k+100.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/grid.h"

namespace analysis {

/// Splits at single blanks into `tokens`, which point into `line`: two
/// blanks in a row give an empty token, and a trailing blank an empty last
/// token. Control characters and blanks around each token are removed.
void SplitLine(std::string_view line, std::vector<std::string_view>& tokens);

/// Name of result file k ("ele<k>.out").
std::string ResultFileName(int k);

/// Reads every result file in `folder` into the shells' PointStress, then
/// sets the means and Mises of every shell. Throws for a missing or empty
/// file, a non-number, or a line too short for the shells it must cover.
void ReadStresses(model::Grid& grid, const std::string& folder);

/// Reads the node recorder's file (DisplacementFileName) in `folder`: the
/// time, then six displacements per node for nodes 1 .. nodeCount. Returns
/// them as Response::Displacements holds them (node k at 6k, slot 0 zero).
/// Throws for a missing or empty file, a non-number or a short line.
std::vector<double> ReadDisplacements(const std::string& folder, int nodeCount);

/// Sets the means and Mises of every shell from its PointStress.
void SetMeansAndMises(model::Grid& grid);

/// Plane-stress von Mises equivalent of the components.
double MisesOf(double s11, double s22, double s12);

}  // namespace analysis
