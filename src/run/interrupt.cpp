#include "run/interrupt.h"

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "analysis/launch.h"

namespace run {

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
std::atomic<StopToken*> routed{nullptr};
struct sigaction earlier[std::size(StopSignals)];

void OnStopSignal(int sig) {
  StopToken* token = routed.load();
  if (!token || token->RequestStop(sig)) return;
  // A broken pipe repeats with every write and a hang-up is no user asking
  // again: only SIGINT and SIGTERM end the analysis at once.
  if (sig != SIGINT && sig != SIGTERM) return;
  // Asked again: the user will not wait for the cycle. The analysis runs in
  // its own process group, which the terminal's signal does not reach.
  const pid_t pid = analysis::AnalysisBeingWaitedFor();
  if (pid > 0 && (::kill(-pid, SIGKILL) == 0 || ::kill(pid, SIGKILL) == 0)) {
    token->AnalysisEnded();
    return;
  }
  static const char note[] = "\nStopping after the running cycle: an analysis in this process cannot be cut short.\n";
  (void)!::write(STDERR_FILENO, note, sizeof note - 1);
}

}  // namespace

StopToken& NeverStop() {
  static StopToken never;
  return never;
}

InterruptGuard::InterruptGuard(StopToken& token) {
  routed.store(&token);
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : StopSignals) sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(StopSignals); ++i) sigaction(StopSignals[i], &sa, &earlier[i]);
}

InterruptGuard::~InterruptGuard() {
  for (size_t i = 0; i < std::size(StopSignals); ++i) sigaction(StopSignals[i], &earlier[i], nullptr);
  routed.store(nullptr);
}

}  // namespace run
