// One thread that does a run's slow writes beside the loop, in the order they
// were handed over. At most a few jobs wait: the loop is held up only when
// it runs that far ahead. A failed job's error reaches the loop at its next
// hand-over or Wait; the jobs after it still run, so what is written stays
// the latest whole state.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace run {

class Background {
public:
  /// At most `capacity` jobs wait besides the one running.
  explicit Background(size_t capacity);
  /// Finishes the waiting jobs (their errors are dropped) and ends the thread.
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  /// Queues a job, first waiting while `capacity` jobs wait. Rethrows the
  /// error of an earlier job that failed since the last report instead.
  void Post(std::function<void()> job);
  /// Waits until every job handed over has run; rethrows as Post.
  void Wait();

private:
  void Run();
  void Rethrow(std::unique_lock<std::mutex>& lock);

  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;  // a job is running
  bool stop_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace run
