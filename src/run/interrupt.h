// Interrupting a run: SIGINT and SIGTERM during a run ask it to stop after
// the running cycle, so the results on disk are always a whole cycle. A
// second one ends a running analysis program at once; the cycle before it
// stays. An analysis in this process cannot be cut short from a signal
// handler: the run then stops after it, as after the first.
#pragma once

#include "base/error.h"

namespace run {

/// A run that an interrupt ended before its first cycle was written.
class Interrupted : public esoplate::Error {
public:
  Interrupted(int signal, const std::string& message) : esoplate::Error(message), signal_(signal) {}
  /// As StopSignal().
  int Signal() const { return signal_; }

private:
  int signal_;
};

/// Installs the stop handlers for its lifetime and clears an earlier request.
class InterruptGuard {
public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
};

/// True once a stop was asked for during the current run.
bool StopRequested();

/// The signal of the first stop request of the current (or last) run:
/// SIGINT or SIGTERM; 0 when none came.
int StopSignal();

/// True when a second stop request ended a running analysis program.
bool AnalysisEndedByStop();

}  // namespace run
