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

/// The longest first line a result file can need: the time and 32 values
/// per shell for 100 shells, at 64 characters per value.
inline constexpr size_t MaxResultLineBytes = (1 + 32 * 100) * 64;

/// Reads every result file in `folder` into the shells' PointStress, then
/// sets the means and Mises of every shell. Throws, naming the file, for a
/// missing or empty file, one that is not a regular file, a first line
/// longer than MaxResultLineBytes or too short for the shells it must cover,
/// a value that is not a finite number, or a von Mises stress that overflows.
void ReadStresses(model::Grid& grid, const std::string& folder);

/// The longest first line the node recorder's file can need for
/// `nodeCount` nodes: the time and 6 values per node, at 64 characters per value.
size_t MaxDisplacementLineBytes(int nodeCount);

/// Reads the node recorder's file (DisplacementFileName) in `folder`: the
/// time, then six displacements per node for nodes 1 .. nodeCount. Returns
/// them as Response::Displacements holds them (node k at 6k, slot 0 zero).
/// Throws, naming the file, for a missing or empty file, a first line
/// longer than MaxDisplacementLineBytes(nodeCount), a value that is not a
/// finite number or a short line.
std::vector<double> ReadDisplacements(const std::string& folder, int nodeCount);

/// The first line of the regular file `path`, without its line end; throws
/// as ReadStresses.
std::string ReadFirstLine(const std::string& path);

/// The same for a file of another kind: `kind` names it in messages
/// ("Displacement file"), and a first line longer than `maxBytes` is
/// refused, the message giving `need` as what needs them ("100 shells").
std::string ReadFirstLine(const std::string& path, const std::string& kind, size_t maxBytes,
                          const std::string& need);

/// Reads result file k's first line `line` into shells 100k+1 .. 100k+100
/// (those that exist) and sets their means and Mises; `path` names the file
/// in messages.
void ReadResultLine(model::Grid& grid, int k, std::string_view line, const std::string& path);

/// Sets the means and Mises of every shell from its PointStress.
void SetMeansAndMises(model::Grid& grid);
/// The same for one shell.
void SetMeansAndMises(model::TShell& shell);

/// Plane-stress von Mises equivalent of the components.
double MisesOf(double s11, double s22, double s12);

}  // namespace analysis
