#pragma once
// A debouncer's clock that moves only when the test moves it, and that tells the test when the
// debouncer has taken the time of a change since it last moved.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "watcher/debounce_clock.h"

namespace pelmor::test {

class ManualClock final : public watcher::DebounceClock {
 public:
  time_point now() override {
    {
      std::lock_guard lock(mutex_);
      read_ = true;
    }
    read_changed_.notify_all();
    return time_point(std::chrono::milliseconds(now_.load()));
  }

  // Woken by advance. The test moves the clock without the debouncer's lock, so a wake-up can come
  // between the look at the time and the wait: the wait looks again now and then.
  bool wait_until(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, time_point due,
                  const std::function<bool()>& done) override {
    {
      std::lock_guard waiting(mutex_);
      waiting_.push_back(&wake);
    }
    bool ended = true;
    while (!done()) {
      if (time_point(std::chrono::milliseconds(now_.load())) >= due) {
        ended = false;
        break;
      }
      wake.wait_for(lock, std::chrono::milliseconds(20));
    }
    std::lock_guard waiting(mutex_);
    std::erase(waiting_, &wake);
    return ended;
  }

  void advance(std::chrono::milliseconds by) {
    std::lock_guard lock(mutex_);
    now_ += by.count();
    read_ = false;
    for (std::condition_variable* wake : waiting_) wake->notify_all();
  }

  // True once the time has been read since the clock last moved, false when `timeout` passes first.
  bool wait_for_read(std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    return read_changed_.wait_for(lock, timeout, [this] { return read_; });
  }

 private:
  std::atomic<std::chrono::milliseconds::rep> now_{1'000'000};
  std::mutex mutex_;
  std::condition_variable read_changed_;
  bool read_ = false;
  std::vector<std::condition_variable*> waiting_;  // the debouncers inside wait_until
};

}  // namespace pelmor::test
