// What a run leaves in its results folder after every good cycle: the
// analysed script and its result files, the cycle's contour picture and
// final.png, shells.csv, layout.svg, history.csv and history.png, each file
// replaced whole. A progress line per cycle.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "analysis/analyzer.h"
#include "commands/plate.h"
#include "display/export.h"

namespace run {

class Publisher {
public:
  /// Publishes `plate`'s cycles into `outDir` (which must exist); progress
  /// lines go to `progress`.
  Publisher(std::string outDir, commands::Plate& plate, std::ostream& progress);

  /// Publishes one analysed cycle: draws its contour, writes its files and
  /// adds its row to the history and its plot.
  void Cycle(const display::HistoryRow& row, analysis::Analyzer& analyzer);

  /// Draws history.png from the rows so far.
  void Finish();

  /// The rows published so far.
  const std::vector<display::HistoryRow>& History() const { return history_; }
  const std::string& Folder() const { return outDir_; }

private:
  std::string Path(const std::string& name) const;

  std::string outDir_;
  commands::Plate& plate_;
  std::ostream& progress_;
  std::vector<display::HistoryRow> history_;
};

/// The history as CSV: cycle, rr, alive, fraction, max_stress, seconds, compliance.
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
