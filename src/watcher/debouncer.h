#pragma once
// Turns a burst of changes into one call, made once the burst has been quiet for a while, on a
// thread of its own.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "watcher/debounce_clock.h"

namespace pelmor::watcher {

class Debouncer {
 public:
  // Calls `settled` once `quiet` has passed since the last `notify` of a burst; a steady stream of
  // notifications less than `quiet` apart postpones the call until the stream pauses. Time is
  // `clock`'s, which must outlive the debouncer.
  Debouncer(std::chrono::milliseconds quiet, std::function<void()> settled,
            DebounceClock& clock = steady_debounce_clock());
  // Stops and joins the thread; a pending call is dropped, one in progress is waited for.
  ~Debouncer();
  Debouncer(const Debouncer&) = delete;
  Debouncer& operator=(const Debouncer&) = delete;

  // Safe from any thread.
  void notify();

 private:
  void run();

  const std::chrono::milliseconds quiet_;
  const std::function<void()> settled_;
  DebounceClock& clock_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool stopping_ = false;
  DebounceClock::time_point last_change_;
  std::thread thread_;
};

}  // namespace pelmor::watcher
