// The analysis script "CO.TCL": the plate as an in-plane problem for the
// analysis program.
//
// Alive shells get the stiff plate section 701, the others the soft section
// 702, so numbering never changes between cycles. One element recorder per
// block of 100 labels writes ele<j>.out; the last block always spans a full
// hundred. Lines end in CR LF; numbers use a period whatever the locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/design.h"
#include "model/grid.h"
#include "model/problem.h"

namespace analysis {

/// File name of the script, in the plate's folder.
inline constexpr const char* ScriptFileName = "CO.TCL";

/// Load directions, the items of the window's direction list.
enum Direction { UX = 0, UZ = 1, UXUZ = 2 };

/// Captions of the direction list, in item order.
inline const std::vector<std::string> DirectionCaptions = {"UX", "UZ", "UX+UZ"};

/// Item index of a direction caption ("UX", "UZ", "UX+UZ"); throws otherwise.
int DirectionFromCaption(const std::string& caption);

/// A list of text lines kept as one block of CR LF ended text, so a script
/// of a million lines costs no allocation per line.
class LineList {
public:
  void Clear();                        ///< removes every line
  void Reserve(size_t lines, size_t bytes);  ///< room for that much, to avoid regrowth
  void Add(std::string_view line);     ///< appends one line (without its line end)
  size_t Count() const { return starts_.size(); }  ///< number of lines
  std::string_view operator[](size_t i) const;     ///< line i, without its line end
  const std::string& Text() const { return text_; }  ///< all lines, each ended by CR LF
  void SaveToFile(const std::string& path) const;  ///< replaces `path` atomically

private:
  std::string text_;
  std::vector<size_t> starts_;
};

/// File name of the node recorder's displacements, in the working folder.
inline constexpr const char* DisplacementFileName = "disp.out";

/// What a script holds beyond the window's "Gen Model" script.
struct ScriptOptions {
  /// Adds a node recorder of every node's six displacements
  /// (DisplacementFileName) to 17 digits, which the optimization runs read
  /// back: the work of the loads and the energies are then those of the
  /// analysis to round-off.
  bool RecordDisplacements = false;
  /// The problem's load case the script applies: a script holds one (the
  /// whole model with that case's loads).
  int LoadCase = 0;
};

/// Number of result files (and recorders) for `shellCount` shells.
int ResultFileCount(int shellCount);

/// Fills `script` with the problem on the grid's nodes and shells, the
/// design's alive shells stiff, and the options' load case. The window's
/// problem (model::ProblemOf) without options gives the window's script,
/// byte for byte. Supports that hold X or Z only write their fix lines with
/// the other in-plane dofs free. Throws esoplate::Error for a load case the
/// problem does not have.
void BuildModelScript(const model::Problem& problem, const model::Design& design, const model::Grid& grid,
                      LineList& script, const ScriptOptions& options = {});

/// The script of the grid's own marks and Alive flags for the direction
/// list's item index (any other index writes no load line).
void BuildModelScript(const model::Grid& grid, int direction, LineList& script,
                      const ScriptOptions& options = {});

/// BuildModelScript, then replaces "CO.TCL" in `folder` whole: a failed write
/// keeps the previous file.
void WriteModelScript(const model::Grid& grid, int direction, LineList& script,
                      const std::string& folder, const ScriptOptions& options = {});
void WriteModelScript(const model::Problem& problem, const model::Design& design, const model::Grid& grid,
                      LineList& script, const std::string& folder, const ScriptOptions& options = {});

}  // namespace analysis
