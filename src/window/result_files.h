// What the window reads back from files others wrote: the mesh size of the
// script the folder's results were made from, and the files an optimization
// run publishes after each cycle (history.csv, shells.csv).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "display/export.h"
#include "run/history.h"
#include "model/grid.h"

namespace window {

/// A mesh size, shells across and up.
struct MeshSize {
  int Nx = 0, Ny = 0;
  bool operator==(const MeshSize&) const = default;
};

/// Mesh size of the plate that "CO.TCL" in `folder` describes, from its last
/// node line (the top-right corner of the grid). Reads only the node lines.
/// Empty when there is no such script or it is not laid out as ours are.
std::optional<MeshSize> ScriptMeshSize(const std::string& folder);

/// Throws "The results in this folder are for a 40 × 80 plate; press Gen
/// Model for 20 × 40" when the folder's script is for another mesh size
/// than `fields`; says nothing when there is no script to compare with.
void CheckResultsBelongTo(const std::string& folder, MeshSize fields);

/// The last row of a "history.csv" as the optimization writes it, by the
/// names in its header; columns it does not have stay zero. False when the
/// file cannot be read or has no rows.
bool ReadLastHistoryRow(const std::string& path, run::HistoryRow& row);

/// Every row of a "history.csv", as ReadLastHistoryRow reads one; none
/// when the file cannot be read.
std::vector<run::HistoryRow> ReadHistoryRows(const std::string& path);

/// The last of `rows` that describes the cycle a "shells.csv" is of: its
/// alive count and its largest stress; null when none does (the history
/// has not caught up with it yet).
const run::HistoryRow* RowOfShells(const std::vector<run::HistoryRow>& rows, int alive, double misesMax);

/// Reads a "shells.csv" (label,alive,mises,ratio) into the grid's shells:
/// Alive, Mises and Ratio. Throws esoplate::Error naming the file when it
/// cannot be read or does not hold every shell of the grid. Returns the
/// number of alive shells.
int ReadShellsCsv(const std::string& path, model::Grid& grid);

/// The same, the stress from column `misesColumn` ("mises", the envelope
/// over the load cases, or "mises_1" … of one case, 1-based in the
/// problem's order). Columns beyond the first four are allowed. A case's
/// ratios are to the largest stress of its alive shells.
int ReadShellsCsv(const std::string& path, model::Grid& grid, const std::string& misesColumn);

/// How many load cases a "shells.csv" has columns for (mises_1 … mises_K,
/// written when there are several); 0 when it has none or cannot be read.
int ShellsCsvCases(const std::string& path);

}  // namespace window
