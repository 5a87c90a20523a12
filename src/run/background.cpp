#include "run/background.h"

#include <csignal>
#include <pthread.h>

namespace run {

Background::Background(size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {
  // The thread inherits a mask without the stop signals: their handler runs
  // on the loop's thread, so a stop asked during an analysis is seen when
  // the loop looks next.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  thread_ = std::thread([this] { Run(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

Background::~Background() {
  {
    std::unique_lock lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Background::Rethrow(std::unique_lock<std::mutex>& lock) {
  if (!error_) return;
  std::exception_ptr e = std::move(error_);
  error_ = nullptr;
  lock.unlock();
  std::rethrow_exception(e);
}

void Background::Post(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return jobs_.size() < capacity_ || error_; });
  // After a failure the loop hears of it before it hands over more.
  Rethrow(lock);
  jobs_.push_back(std::move(job));
  changed_.notify_all();
}

void Background::Wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return jobs_.empty() && !running_; });
  Rethrow(lock);
}

void Background::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopped, every job done
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    running_ = true;
    changed_.notify_all();  // room in the queue
    lock.unlock();
    std::exception_ptr failure;
    try {
      job();
    } catch (...) {
      failure = std::current_exception();
    }
    job = nullptr;  // what it held goes before the loop hears it is done
    lock.lock();
    if (failure && !error_) error_ = failure;
    running_ = false;
    changed_.notify_all();
  }
}

}  // namespace run
