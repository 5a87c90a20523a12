// What a run leaves in its results folder: after every good cycle the
// cycle's contour picture and final.png (as the picture setting asks),
// shells.csv, layout.svg, history.csv and history.png (see Cycle); when the
// run ends, however it ends, the script and result files of the last good
// cycle. Every file is replaced whole. A progress line per cycle.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "analysis/analyzer.h"
#include "commands/plate.h"
#include "display/export.h"

namespace run {

/// Which contour pictures a run writes.
enum class Pictures {
  Every,  ///< cycle-NNN.png of every cycle, and final.png
  Last,   ///< final.png of the last good cycle only, when the run ends
  None    ///< none
};

/// The default: every cycle's picture up to this many shells, the last above.
inline constexpr int EveryPictureUpTo = 100000;

class Publisher {
public:
  /// Publishes `plate`'s cycles into `outDir` (which must exist); progress
  /// lines go to `progress`.
  Publisher(std::string outDir, commands::Plate& plate, std::ostream& progress,
            Pictures pictures = Pictures::Every);

  /// Publishes one analysed cycle: draws its contour, writes its files and
  /// adds its row to the history. The plot history.png is redrawn at the
  /// first cycle and then as often as it costs at most a tenth of the run:
  /// every cycle when cycles take ten times a plot (about 30 ms), else
  /// never more than ten plot times behind.
  void Cycle(const display::HistoryRow& row);

  /// Writes what belongs to the end of a run: history.png of every good
  /// cycle, the last good cycle's script and result files from `analyzer`
  /// and its final.png when only the last picture is asked for.
  void Finish(analysis::Analyzer& analyzer);

  /// The rows published so far.
  const std::vector<display::HistoryRow>& History() const { return history_; }
  const std::string& Folder() const { return outDir_; }

private:
  std::string Path(const std::string& name) const;
  void DrawHistory();

  std::string outDir_;
  commands::Plate& plate_;
  std::ostream& progress_;
  Pictures pictures_;
  std::vector<display::HistoryRow> history_;
  // history.png: when the run started, the time its plots took, the rows drawn.
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  double plotSeconds_ = 0;
  size_t plotted_ = 0;
  // The last good cycle's design and stresses, for a final picture drawn at the end.
  std::vector<char> lastAlive_;
  std::vector<double> lastMises_;
  double lastMax_ = 0;
};

/// The history as CSV: cycle, rr, alive, fraction, max_stress, seconds,
/// compliance, corner_contacts, islands, island_shells.
std::string HistoryCsv(const std::vector<display::HistoryRow>& rows);

/// Every shell as CSV: label, alive, mises, ratio.
std::string ShellsCsv(const model::Grid& grid);

/// "cycle-NNN.png".
std::string CycleName(int cycle);

/// The progress line of one cycle.
std::string ProgressLine(const display::HistoryRow& row);

/// Shortest text that reads back as `v`, with a period.
std::string Number(double v);

}  // namespace run
