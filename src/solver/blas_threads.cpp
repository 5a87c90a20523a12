#include "solver/blas_threads.h"

#include <dlfcn.h>
#include <mutex>

namespace solver {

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
  // OpenBLAS starts its worker threads when loaded and they wait by
  // spinning; on one thread, stop them (they come back when asked for).
  // Setting the count restarts them, so this comes after it.
  if (threads == 1 && shutdown) shutdown();
}

}  // namespace solver
