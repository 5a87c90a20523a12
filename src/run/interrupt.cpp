#include "run/interrupt.h"

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "analysis/launch.h"

namespace run {

namespace {

volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t stopSignal = 0;
volatile std::sig_atomic_t analysisEnded = 0;
struct sigaction oldInt {}, oldTerm {};

void OnStopSignal(int sig) {
  if (!stopRequested) {
    stopRequested = 1;
    stopSignal = sig;
    return;
  }
  // Asked again: the user will not wait for the cycle. The analysis runs in
  // its own process group, which the terminal's signal does not reach.
  const pid_t pid = analysis::AnalysisBeingWaitedFor();
  if (pid > 0 && (::kill(-pid, SIGKILL) == 0 || ::kill(pid, SIGKILL) == 0)) {
    analysisEnded = 1;
    return;
  }
  static const char note[] = "\nStopping after the running cycle: an analysis in this process cannot be cut short.\n";
  (void)!::write(STDERR_FILENO, note, sizeof note - 1);
}

}  // namespace

InterruptGuard::InterruptGuard() {
  stopRequested = 0;
  stopSignal = 0;
  analysisEnded = 0;
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &oldInt);
  sigaction(SIGTERM, &sa, &oldTerm);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
}

bool StopRequested() { return stopRequested != 0; }

int StopSignal() { return stopSignal; }

bool AnalysisEndedByStop() { return analysisEnded != 0; }

}  // namespace run
