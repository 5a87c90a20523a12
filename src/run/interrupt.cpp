#include "run/interrupt.h"

#include <csignal>

namespace run {

namespace {

volatile std::sig_atomic_t stopRequested = 0;
struct sigaction oldInt {}, oldTerm {};

void OnStopSignal(int) { stopRequested = 1; }

}  // namespace

InterruptGuard::InterruptGuard() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &oldInt);
  sigaction(SIGTERM, &sa, &oldTerm);
  stopRequested = 0;
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
}

bool StopRequested() { return stopRequested != 0; }

}  // namespace run
