// The optimization as a ParaView time series: one VTK XML unstructured grid
// (.vtu) per published cycle, and a collection (.pvd) that lists them with
// the cycle as the time step.
//
// Every shell is a quad cell (corners N1, N2, N4, N3, counter-clockwise), cell
// index = label - 1; every node is a point at (X, 0, Z), point index =
// label - 1, so displacements warp the plate along the model's own axes.
// Cell data: label, alive (0/1), von_mises, ratio, section (the section tag
// the shell had), von_mises_1 .. von_mises_K with several load cases, and
// sensitivity when a method gives one. Point data:
// displacement (ux uy uz) when the analysis gives it; the rotations stay out,
// as they would add a quarter to a file written every cycle.
//
// Small plates are written as ASCII, which a person can read; above
// AsciiShellLimit shells the arrays go raw into an appended block, which
// costs a copy instead of a number conversion per value.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "model/grid.h"

namespace display {

/// Above this many shells the arrays are written as appended raw binary.
inline constexpr int AsciiShellLimit = 100000;

/// What a cycle adds to the grid's own shell results; empty spans are left out.
struct VtkFields {
  int Cycle = 0;                        ///< written as the grid's TimeValue
  std::span<const double> Sensitivity;  ///< by shell label (slot 0 unused)
  std::span<const double> Displacements;  ///< six per node, node k at 6k .. 6k+5
  /// With several load cases each case's von Mises stress by label (slot 0
  /// unused), written as von_mises_1 .. von_mises_K beside the grid's own
  /// von_mises, the envelope.
  std::vector<std::span<const double>> CaseMises;
};

/// How the arrays are stored.
enum class VtkEncoding {
  Automatic,  ///< ASCII up to AsciiShellLimit shells, else appended raw
  Ascii,
  AppendedRaw,
};

/// The grid's design and results as a .vtu document. Throws esoplate::Error
/// when a field's length does not match the grid.
std::string VtuDocument(const model::Grid& grid, const VtkFields& fields,
                        VtkEncoding encoding = VtkEncoding::Automatic);

/// Writes the .vtu document to `path`, replacing the file whole; throws
/// esoplate::Error as VtuDocument does or when the file cannot be written.
void SaveVtu(const std::string& path, const model::Grid& grid, const VtkFields& fields,
             VtkEncoding encoding = VtkEncoding::Automatic);

/// Writes the files of a series on one grid: the arrays that only depend
/// on its numbering and coordinates (labels, points, cells) are formatted
/// once, and the text of a file is built in the same buffer each time. The
/// files are those SaveVtu writes.
class VtuWriter {
public:
  explicit VtuWriter(const model::Grid& grid, VtkEncoding encoding = VtkEncoding::Automatic);
  /// As SaveVtu, for the grid the writer was made for with its design and
  /// results of the moment; throws esoplate::Error as SaveVtu does, or for
  /// a grid of another size.
  void Save(const std::string& path, const model::Grid& grid, const VtkFields& fields);
  /// The document Save writes, as VtuDocument gives it.
  std::string Text(const model::Grid& grid, const VtkFields& fields);

private:
  VtkEncoding encoding_;
  int nodes_, shells_;
  std::string labels_, geometry_, buffer_;
};

/// One member of a time series.
struct PvdEntry {
  int Cycle = 0;     ///< the time step
  std::string File;  ///< path relative to the .pvd
};

/// A .pvd collection listing `entries` in order.
std::string PvdDocument(const std::vector<PvdEntry>& entries);

}  // namespace display
