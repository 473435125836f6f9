#pragma once
// Counts calls that arrive on other threads and lets a test wait for them.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace pelmor::test {

class EventLog {
 public:
  using Clock = std::chrono::steady_clock;

  void record() {
    {
      std::lock_guard lock(mutex_);
      times_.push_back(Clock::now());
    }
    changed_.notify_all();
  }

  std::size_t count() {
    std::lock_guard lock(mutex_);
    return times_.size();
  }

  std::vector<Clock::time_point> times() {
    std::lock_guard lock(mutex_);
    return times_;
  }

  // True once at least `count` calls have arrived, false when `timeout` passes first.
  bool wait_for(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return times_.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Clock::time_point> times_;
};

}  // namespace pelmor::test
