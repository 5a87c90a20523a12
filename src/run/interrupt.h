// Interrupting a run: SIGINT and SIGTERM during a run ask it to stop after
// the running cycle, so the results on disk are always a whole cycle. A
// second one ends the running analysis at once; the cycle before it stays.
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
/// SIGINT or SIGTERM; 0 when none came or the stop came from RequestStop.
int StopSignal();

/// True when a second stop request ended a running analysis.
bool AnalysisEndedByStop();

/// Asks a running optimization to stop after the running cycle (as SIGINT
/// and SIGTERM do).
void RequestStop();

}  // namespace run
