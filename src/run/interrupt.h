// Stopping a run: a StopToken asked to stop ends the run after its running
// cycle, so the results on disk are always a whole cycle. The loop reads
// only the token; who asks is the owner's business: the window's Stop
// reaches the run as SIGINT, and the batch program installs an
// InterruptGuard whose signal handler only sets the token.
//
// SIGINT, SIGTERM, SIGHUP (the terminal went away) and SIGPIPE (whoever
// read the progress went away) all stop a run that way. A second SIGINT or
// SIGTERM ends a running analysis program at once; the cycle before it
// stays. An analysis in this process cannot be cut short from a signal
// handler: the run then stops after it, as after the first.
#pragma once

#include <atomic>

#include "base/error.h"

namespace run {

/// A run that a stop ended before its first cycle was written.
class Interrupted : public esoplate::Error {
public:
  Interrupted(int signal, const std::string& message) : esoplate::Error(message), signal_(signal) {}
  /// As StopToken::Signal().
  int Signal() const { return signal_; }

private:
  int signal_;
};

/// Whether and why a run was asked to stop. Every member may be used from
/// a signal handler (lock-free atomics only).
class StopToken {
public:
  StopToken() = default;
  StopToken(const StopToken&) = delete;
  StopToken& operator=(const StopToken&) = delete;

  /// Asks for a stop after the running cycle; `signal` (0 when none) is
  /// kept from the first request only. True when this was the first.
  bool RequestStop(int signal = 0) {
    bool expected = false;
    if (!requested_.compare_exchange_strong(expected, true)) return false;
    signal_.store(signal);
    return true;
  }
  /// True once a stop was asked for.
  bool StopRequested() const { return requested_.load(); }
  /// The signal of the first request; 0 when none came or it came without one.
  int Signal() const { return signal_.load(); }
  /// Notes that a further request ended the running analysis program.
  void AnalysisEnded() { analysisEnded_.store(true); }
  /// True when a further request ended a running analysis program.
  bool AnalysisEndedByStop() const { return analysisEnded_.load(); }

private:
  std::atomic<bool> requested_{false};
  std::atomic<int> signal_{0};
  std::atomic<bool> analysisEnded_{false};
  static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
};

/// A token nobody asks: for runs that cannot be stopped.
StopToken& NeverStop();

/// Routes SIGINT, SIGTERM, SIGHUP and SIGPIPE to `token` for its lifetime
/// and restores the earlier handlers after. One at a time per process.
class InterruptGuard {
public:
  explicit InterruptGuard(StopToken& token);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
};

}  // namespace run
