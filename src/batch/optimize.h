// The automatic evolution: "Gen Model", then "Testing" cycles, each waiting
// for its analysis, under the rejection-ratio schedule: RR starts at RR0 and
// rises by ER after every cycle that rejects no further shell (a steady
// state), until a target of alive shells or the cycle limit is reached.
//
// The analysis runs in DIR/.work; after every good cycle its script and
// result files, the pictures, the history and the layout are published into
// DIR, each file replaced whole. A failed analysis or an interrupt therefore
// leaves DIR holding the last good cycle, never a part of a file.
#pragma once

#include <iosfwd>
#include <string>

#include "commands/commands.h"

namespace batch {

/// What `esoplate-batch optimize` is asked to do.
struct OptimizeSettings {
  commands::Fields Fields;      ///< model fields; RR is set by the schedule
  double RR0 = 0.01;            ///< --rr: first reject ratio
  double ER = 0.01;             ///< --er: evolution rate, added at each steady state
  double TargetFraction = 0.5;  ///< --target-fraction: stop at this alive fraction (<= 0: none)
  int TargetShells = 0;         ///< --target-shells: stop at this alive count (0: none)
  int MaxCycles = 200;          ///< --max-cycles: "Testing" cycles at most
  std::string Out = "run";      ///< --out: where the results go
  bool Keep = true;             ///< keep support and load shells alive (--no-keep: off)
};

/// Runs the evolution; progress lines go to `progress`, the closing summary
/// to `out`. Throws esoplate::Error when a cycle fails (DIR then holds the
/// last good cycle).
void Optimize(const OptimizeSettings& settings, std::ostream& out, std::ostream& progress);

/// Set by SIGINT/SIGTERM during Optimize: stop after the running cycle.
void RequestStop();

}  // namespace batch
