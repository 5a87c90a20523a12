// Splitting independent work (elements, recorders) over the two cores the
// program may use; the calling thread takes the first share.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace solver {

/// Threads ParallelFor uses at most.
inline int WorkerCount() {
  const unsigned hw = std::thread::hardware_concurrency();
  return hw >= 2 ? 2 : 1;
}

/// Calls body(begin, end, worker) on disjoint ranges covering [0, n), one per
/// worker; small n runs on the calling thread only. The first exception of
/// any worker is rethrown after all have finished.
template <class Body>
void ParallelFor(std::size_t n, std::size_t minimumPerWorker, const Body& body) {
  const int workers = int(std::min<std::size_t>(std::size_t(WorkerCount()), std::max<std::size_t>(1, n / minimumPerWorker)));
  if (workers <= 1) {
    body(std::size_t(0), n, 0);
    return;
  }
  std::vector<std::exception_ptr> errors{std::size_t(workers)};
  std::vector<std::thread> threads;
  auto run = [&](int w) {
    try {
      body(n * std::size_t(w) / std::size_t(workers), n * std::size_t(w + 1) / std::size_t(workers), w);
    } catch (...) {
      errors[std::size_t(w)] = std::current_exception();
    }
  };
  for (int w = 1; w < workers; ++w) threads.emplace_back(run, w);
  run(0);
  for (auto& t : threads) t.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace solver
