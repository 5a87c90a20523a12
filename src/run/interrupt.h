// Interrupting a run: SIGINT and SIGTERM during a run ask it to stop after
// the running cycle, so the results on disk are always a whole cycle.
#pragma once

namespace run {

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

}  // namespace run
