// The automatic evolution: the full plate is analysed (cycle 0), then a
// method decides each next design from the analysed one until a target of
// alive shells, the cycle limit, the method's own end or an interrupt.
//
// The loop owns the cycles, the stops, publishing and interruption; methods
// (optimization/method.h) and analyses (analysis/analyzer.h) plug into it.
// It refuses a design that would cut a load shell off the supports
// (optimization/connectivity.h) before analysing it: the run then ends
// with an error naming the load points and the last good cycle.
// The analyses run in DIR/.work; after every good cycle its script and
// result files, the pictures, the history and the layout are published into
// DIR, each file replaced whole. A failed analysis or an interrupt therefore
// leaves DIR holding the last good cycle, never a part of a file. Nothing
// changes the process's working folder.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analyzer.h"
#include "commands/commands.h"
#include "model/problem.h"
#include "optimization/method.h"
#include "optimization/registry.h"
#include "run/interrupt.h"
#include "run/publish.h"

namespace run {

/// What `esoplate-batch optimize` is asked to do.
struct OptimizeSettings {
  commands::Fields Fields;      ///< model fields (RR is the method's business)
  /// --method: a method of the registry (optimization/registry.h)
  std::string Method = optimization::DefaultMethod().Name;
  /// The methods' own options given (--rr, --er, --filter-radius ...) by
  /// key; a key left out takes the method's default. Keys of another
  /// method than the one run are kept (a study records them) but unused.
  optimization::OptionValues Options;
  /// Targets count design shells only: solid and void shells are in
  /// neither the fraction nor the count.
  double TargetFraction = 0.5;  ///< --target-fraction: stop at this alive fraction of the design shells (<= 0: none)
  int TargetShells = 0;         ///< --target-shells: stop at this many alive design shells (0: none)
  int MaxCycles = 600;          ///< --max-cycles: cycles after the full plate at most
  /// --stress-limit: the run ends with the last design whose LimitStress is
  /// at most this; none: no limit.
  std::optional<double> StressLimit;
  std::string Out = "run";      ///< --out: where the results go
  bool Keep = true;             ///< keep support and load shells alive (--no-keep: off)
  std::string Program;          ///< --analysis-program: run this program on scripts; empty: analyse in this process
  std::string Pictures;         ///< --pictures every|last|none; empty: every up to EveryPictureUpTo shells, last above
  std::string Folder;           ///< folder that relative paths and "COLOR.BMP" are taken from; empty: the working folder
  /// --paraview: which cycles the ParaView series holds; none given: every
  /// up to EveryPictureUpTo shells, last above (a large plate's series
  /// would take gigabytes).
  std::optional<ParaViewSeries> ParaView;
  /// --problem: the problem to solve (a problem file's); none: the one the
  /// fields describe.
  std::optional<model::Problem> Problem;
  /// --start-design: the file the start design comes from (a shells.csv
  /// as a run writes it), read once the problem is known; a study names the
  /// file it was read from. Empty: every shell alive.
  std::string StartDesignFile;
  /// The start design's alive shells by label, ascending, as read from
  /// StartDesignFile or a study; none: read StartDesignFile, or every shell
  /// alive when there is none.
  std::optional<std::vector<int>> StartAlive;
};

/// The design a run of `problem` starts from: every shell alive, or the
/// settings' start design with support and load shells alive when they are
/// kept and every load shell joined to the supports through the fewest
/// shells that were soft. Throws esoplate::Error naming the file when it
/// does not fit the problem (another shell count, a void shell alive) or a
/// load shell cannot be joined.
model::Design StartDesign(const OptimizeSettings& settings, const model::Problem& problem, const model::Grid& grid);
/// What --stress-limit compares: the largest von Mises stress (with several
/// load cases the envelope) of the alive design shells, leaving out the
/// solid shells and every shell with a corner node held by a support or
/// loaded, whose stress grows without bound as the mesh is refined under a
/// point support or a point load. 0 when no shell is left.
double LimitStress(const model::Grid& grid, const model::Design& design);

/// The alive count of design shells the settings aim at on a plate of
/// `designShells` of them (0: none): the larger of the two targets when both
/// are given, as the first one reached ends the run. A fraction's count goes
/// down to a multiple of `step` (optimization::SymmetricStep), so that a
/// symmetric problem can have a symmetric design; --target-shells is exact.
int TargetCount(const OptimizeSettings& settings, int designShells, int step = 1);

/// The settings with every option of their method, its defaults filled in
/// where they were left out, as the run uses them.
OptimizeSettings WithMethodDefaults(const OptimizeSettings& settings);

/// The method the settings name, with their values or its defaults.
/// Throws esoplate::Error for an unknown method, a value out of the range
/// its description gives, or no target for a method that needs one.
std::unique_ptr<optimization::Method> MakeMethod(const OptimizeSettings& settings);

/// What the loop's owner lends it. Empty members take the programs'
/// defaults: a token nobody asks, the steady clock, thrifty plots.
struct RunContext {
  StopToken* Stop = nullptr;           ///< read after every cycle; asked, the run ends after it
  const Clock* Time = nullptr;         ///< the publisher's clock
  const PlotCadence* Plots = nullptr;  ///< when history.png is redrawn
};

/// Runs the evolution of the settings' problem (or their fields') with their
/// method, analysed in this process or by the analysis program the settings
/// name (one script per load case). A
/// problem or target that cannot run is refused before the results folder
/// is made;
/// progress lines go to `progress`, the closing summary to `out`. Throws
/// esoplate::Error when a cycle fails (DIR then holds the last good cycle)
/// or when another run holds DIR. Returns 0 when the run ended by itself,
/// else the signal that stopped it (see interrupt.h; 0 too when the token
/// was asked without one).
int Optimize(const OptimizeSettings& settings, std::ostream& out, std::ostream& progress,
             const RunContext& context = {});

/// The loop itself with a given method and analysis; locks DIR as Optimize
/// does and returns as it does.
int RunLoop(const OptimizeSettings& settings, optimization::Method& method,
            analysis::Analyzer& analyzer, std::ostream& out, std::ostream& progress,
            const RunContext& context = {});

/// The loop on a given problem instead of the settings' (or their fields'):
/// its supports, load cases and shell roles, which the study file records.
int RunLoop(const OptimizeSettings& settings, const model::Problem& problem, optimization::Method& method,
            analysis::Analyzer& analyzer, std::ostream& out, std::ostream& progress,
            const RunContext& context = {});

}  // namespace run
