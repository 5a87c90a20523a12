#include "solver/blas_threads.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace solver {

namespace {

constexpr const char* BlasThreadsVariable = "OPENBLAS_NUM_THREADS";
bool variableSetHere = false;
std::atomic<ThreadPolicy> policy{ThreadPolicy::Untouched};

// OpenBLAS, linked in statically, starts its worker threads as it is
// loaded, before main, and each first reserves a buffer of over 100 MB; under
// an address-space limit that reservation is retried for ever and exit
// waits on it, so even --version would never end. Loaded on one thread it
// starts workers only when a factorization asks for them. This runs before
// OpenBLAS's own start-up (which has no priority); a user's setting stays.
__attribute__((constructor(101))) void OneBlasThreadAtLoad() {
  if (std::getenv(BlasThreadsVariable)) return;
  variableSetHere = setenv(BlasThreadsVariable, "1", 0) == 0;
}

}  // namespace

void SetThreadPolicy(ThreadPolicy chosen) {
  policy = chosen;
  // Read at load; the programs started from here choose for themselves.
  if (variableSetHere) {
    unsetenv(BlasThreadsVariable);
    variableSetHere = false;
  }
}

ThreadPolicy CurrentThreadPolicy() { return policy.load(); }

void SetBlasThreads(int threads) {
  // Each setting costs system calls; skip the ones that change nothing.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  static int current = 0;
  if (threads == current) return;
  current = threads;
  // Found at run time, so any BLAS can stand behind the sparse solver.
  using SetThreads = void (*)(int);
  using Shutdown = int (*)();
  static auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
  static auto shutdown = reinterpret_cast<Shutdown>(dlsym(RTLD_DEFAULT, "blas_thread_shutdown_"));
  if (set) set(threads);
  // Workers that OpenBLAS started wait by spinning; on one thread, stop
  // them (they come back when asked for). Setting the count restarts them,
  // so this comes after it.
  if (threads == 1 && shutdown) shutdown();
}

}  // namespace solver
