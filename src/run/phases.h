// Where a run's time goes outside the analysis: each part of a cycle adds
// its wall time and its thread's processor time to its phase (on a busy
// machine the second is the steadier measure of what a part costs). Printed
// after the run when the environment variable ESOPLATE_PHASES is set, for
// the optimization benchmark.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <iosfwd>

namespace run {

enum class Phase {
  Analysis,      ///< the analysis itself
  Assembly,      ///< of it: the stiffness assembled (in this process)
  Factorization, ///< of it: the numeric factorization
  Solve,         ///< of it: the solves
  Stresses,      ///< of it: resultants and energies from the displacements
  Results,       ///< the analysis's results into the grid and the response
  Evaluate,      ///< largest stress, ratios, counts, checks, defects
  Method,        ///< the method's next design
  LoadPath,      ///< the next design's load path
  Snapshot,      ///< the cycle copied for the files written beside the loop
  Layout,        ///< layout.svg
  Series,        ///< the ParaView series (.vtu, .pvd)
  Render,        ///< the contour picture drawn with its scale
  Encode,        ///< the picture as PNG
  PictureFiles,  ///< cycle-NNN.png and final.png written
  ShellsCsv,     ///< shells.csv
  HistoryCsv,    ///< history.csv
  HistoryPlot,   ///< history.png
  Progress,      ///< the progress line
  Waiting,       ///< the loop waiting for room beside it
  Finish,        ///< the end: result files, outline, last pictures
  Count
};

/// Processor time of the calling thread so far, in seconds.
double ThreadSeconds();

/// Seconds per phase; phases may be added from more than one thread.
class PhaseTimes {
public:
  PhaseTimes() {
    for (auto& s : wall_) s = 0;
    for (auto& s : processor_) s = 0;
  }
  /// Adds wall and processor seconds to a phase.
  void Add(Phase phase, double wall, double processor) {
    wall_[size_t(phase)] += (long long)(wall * 1e9);
    processor_[size_t(phase)] += (long long)(processor * 1e9);
  }
  double Seconds(Phase phase) const { return double(wall_[size_t(phase)].load()) * 1e-9; }
  double ProcessorSeconds(Phase phase) const { return double(processor_[size_t(phase)].load()) * 1e-9; }
  /// A table: phase, wall ms per cycle, processor ms per cycle, share of
  /// the run's wall `seconds`.
  void Print(std::ostream& out, int cycles, double seconds) const;
  /// True when ESOPLATE_PHASES is set.
  static bool Wanted();

private:
  std::array<std::atomic<long long>, size_t(Phase::Count)> wall_, processor_;
};

/// Adds the time from its construction to its destruction (or Stop) to a phase.
class PhaseTimer {
public:
  PhaseTimer(PhaseTimes& times, Phase phase) : times_(times), phase_(phase) {}
  ~PhaseTimer() { Stop(); }
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;
  void Stop() {
    if (stopped_) return;
    stopped_ = true;
    times_.Add(phase_, std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(),
               ThreadSeconds() - processor_);
  }

private:
  PhaseTimes& times_;
  Phase phase_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  double processor_ = ThreadSeconds();
  bool stopped_ = false;
};

}  // namespace run
