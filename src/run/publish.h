// What a run leaves in its results folder: after every good cycle the
// cycle's contour picture with its colour scale and final.png (as the
// picture setting asks), shells.csv, layout.svg, history.csv, history.png
// (see Cycle) and the ParaView series (paraview/cycle-NNN.vtu listed in
// history.pvd, as the series setting asks); when the run ends, however it
// ends, the script and result files of the last good cycle and the CAD
// outline of the last good design (outline.dxf/.svg smoothed,
// outline-stepped.dxf/.svg exact). Every file is replaced whole. A progress
// line per cycle.
//
// The pictures, shells.csv, layout.svg and the series are written on a
// second thread from a copy of the cycle, while the loop goes on with the
// next analysis; history.csv follows them there once the cycle's data files
// (shells.csv, layout.svg, its series file) are written, so it never runs
// ahead of them. history.png and the progress line are written at once. Finish waits for every file, so a run that ends, however it
// ends, leaves all of them at its last good cycle.
#pragma once

#include <chrono>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "analysis/analyzer.h"
#include "commands/plate.h"
#include "display/export.h"
#include "display/palette.h"
#include "display/view.h"
#include "display/vtk_export.h"
#include "run/background.h"
#include "run/history.h"
#include "run/phases.h"

namespace run {

/// Which contour pictures a run writes.
enum class Pictures {
  Every,  ///< cycle-NNN.png of every cycle, and final.png
  Last,   ///< final.png of the last good cycle only, when the run ends
  None    ///< none
};

/// The picture of load case k (from 0) of a run of several: "final-case1.png" ...
std::string CasePictureName(size_t k);

/// The default: every cycle's picture up to this many shells, the last above.
inline constexpr int EveryPictureUpTo = 100000;

/// Which cycles the ParaView series holds.
enum class ParaViewSeries {
  Every,  ///< every published cycle
  Last,   ///< the last published cycle only
  None,   ///< no series
};

/// "every", "last" or "none"; throws esoplate::Error naming --paraview otherwise.
ParaViewSeries ParaViewSeriesFromText(const std::string& text);
/// The option's text for a value.
std::string ParaViewSeriesText(ParaViewSeries series);

/// Where the publisher reads the time: seconds from a fixed start.
class Clock {
public:
  virtual ~Clock() = default;
  virtual double Now() const = 0;
};

/// The steady clock, the programs' default.
const Clock& SteadyClock();

/// A clock that moves only when told to.
class ManualClock final : public Clock {
public:
  double Now() const override { return now_; }
  void Advance(double seconds) { now_ += seconds; }

private:
  double now_ = 0;
};

/// When history.png is redrawn between the run's first cycle and its end,
/// which always draw it.
class PlotCadence {
public:
  virtual ~PlotCadence() = default;
  /// `plotSeconds`: what the plots so far took; `runSeconds`: the run so far.
  virtual bool Due(double plotSeconds, double runSeconds) const = 0;
};

/// The programs' default: as often as it costs at most 3 % of the run, so
/// every cycle when cycles take 30 times a plot (about 0.1 s), else never
/// more than 30 plot times behind.
const PlotCadence& ThriftyPlots();

/// Every cycle.
const PlotCadence& EveryCyclePlots();

class Publisher {
public:
  /// Publishes `plate`'s cycles into `outDir` (which must exist); progress
  /// lines go to `progress`. Series files of an earlier run there are removed.
  /// `clock` and `plots` (which must outlive it) time history.png.
  Publisher(std::string outDir, commands::Plate& plate, std::ostream& progress,
            Pictures pictures = Pictures::Every, ParaViewSeries series = ParaViewSeries::Every,
            const Clock& clock = SteadyClock(), const PlotCadence& plots = ThriftyPlots());
  /// Waits for the files being written beside the loop (their errors are dropped).
  ~Publisher();
  Publisher(const Publisher&) = delete;
  Publisher& operator=(const Publisher&) = delete;

  /// The text of study.json, written with the first published cycle (a run
  /// that publishes none leaves an earlier run's study as it was).
  void SetStudy(std::string json) { study_ = std::move(json); }

  /// Names the method's step parameter in the pictures' captions ("RR" by default).
  void SetStepName(std::string name) { stepName_ = std::move(name); }

  /// Publishes one analysed cycle: draws its contour, writes its files and
  /// adds its row to the history. `response` (may be null) gives the
  /// displacements and `sensitivity` (by shell label, may be empty) the
  /// method's field for the series. The plot history.png is redrawn at the
  /// first cycle and then as the cadence says.
  void Cycle(const HistoryRow& row, const analysis::Response* response = nullptr,
             std::span<const double> sensitivity = {});

  /// Adds the method's values for the last published cycle (by shell label)
  /// to its series file. From the first call on, each cycle's file waits
  /// for them (or for Finish).
  void Sensitivity(std::span<const double> values);

  /// Writes what belongs to the end of a run: history.png of every good
  /// cycle, the last good cycle's script and result files from `analyzer`,
  /// its final.png when only the last picture is asked for, and the outline
  /// of the last good design; and waits for the files written beside the
  /// loop. Throws the first error of any of them.
  void Finish(analysis::Analyzer& analyzer);

  /// True once a file of a published cycle could not be written (the error
  /// was thrown by Cycle): what failed was the writing, not an analysis.
  bool WritingFailed() const { return writingFailed_; }

  /// The rows published so far.
  const std::vector<HistoryRow>& History() const { return history_; }
  const std::string& Folder() const { return outDir_; }
  /// After Finish: what the outline holds and what it cannot carry, one sentence.
  const std::string& OutlineNote() const { return outlineNote_; }

  /// Where the run's time went; the loop adds its own phases.
  PhaseTimes& Phases() { return phases_; }

private:
  struct Frame;
  struct Pool;
  using FramePtr = std::shared_ptr<const Frame>;
  std::string Path(const std::string& name) const;
  void DrawHistory();
  void ClearEarlierExports();
  FramePtr Snapshot(const HistoryRow& row, const analysis::Response* response);
  // On the second thread only:
  void Apply(const Frame& frame);
  void WriteFrame(const Frame& frame, bool series, std::span<const double> sensitivity,
                  const std::string* history = nullptr);
  void WriteHistoryCsv(const std::string& text);
  void WritePicture(const Frame& frame, bool cycleFile);
  /// final-case1.png ...: the last frame's contour of each load case.
  void WriteCasePictures(const Frame& frame);
  void WriteSeries(const Frame& frame, std::span<const double> sensitivity);
  std::string SeriesFile(int cycle) const;
  void WriteOutline();

  std::string outDir_;
  commands::Plate& plate_;
  std::ostream& progress_;
  Pictures pictures_;
  ParaViewSeries series_;
  std::string stepName_ = "RR";
  std::string study_;
  bool writingFailed_ = false;
  std::vector<HistoryRow> history_;
  std::string historyCsv_;  // the rows of history_ as history.csv has them
  // history.csv up to the last cycle, written once its series file waited for is.
  std::shared_ptr<const std::string> pendingHistory_;
  bool methodValues_ = false;   // the method hands over values for the series
  bool seriesWaiting_ = false;  // the last cycle's series file waits for them
  // history.png: the clock, the cadence, when the run started, the time its
  // plots took, the rows drawn.
  const Clock* clock_;
  const PlotCadence* plots_;
  double start_;
  double plotSeconds_ = 0;
  size_t plotted_ = 0;
  std::string outlineNote_;
  PhaseTimes phases_;
  // The last good cycle as published: for the outline, a final picture and
  // a series file drawn at the end.
  FramePtr last_;
  std::shared_ptr<Pool> pool_;  // frames done with, for the next cycles
  // The second thread's own plate, view and series list: the loop's plate
  // moves on while it draws.
  model::Grid grid_;
  display::View view_;
  display::PaletteTable palette_;
  std::vector<display::PvdEntry> seriesFiles_;
  std::unique_ptr<display::VtuWriter> vtu_;
  std::unique_ptr<display::LayoutWriter> layout_;
  Background background_;  // last: its thread ends before the members it uses
};

/// The history as CSV: cycle, rr, alive, fraction, max_stress, seconds,
/// compliance, corner_contacts, islands, island_shells, and with several
/// load cases compliance_1 .. compliance_K (the rows' CaseCompliances).
std::string HistoryCsv(const std::vector<HistoryRow>& rows);

/// The history plot of the rows (needs a QGuiApplication, for the fonts).
QImage PlotHistory(const std::vector<HistoryRow>& rows);

/// Every shell as CSV: label, alive, mises, ratio, and with several load
/// cases mises_1 .. mises_K, each case's stress by label (slot 0 unused).
std::string ShellsCsv(const model::Grid& grid, std::span<const std::vector<double>> caseMises = {});

/// "cycle-NNN.png".
std::string CycleName(int cycle);

/// The caption of a cycle's picture: cycle, step, alive fraction.
std::vector<std::string> CycleCaption(const HistoryRow& row, int shellCount, const std::string& stepName);

/// The progress line of one cycle.
std::string ProgressLine(const HistoryRow& row, const std::string& stepName = "RR");

/// Shortest text that reads back as `v`, with a period.
std::string Number(double v);

}  // namespace run
