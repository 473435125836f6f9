#pragma once
// The time a debouncer measures quiet by: the steady clock in the program. A test gives it a clock
// of its own that moves only when the test moves it, so that what settles when does not depend on
// how fast the machine runs.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace pelmor::watcher {

class DebounceClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;

  virtual ~DebounceClock() = default;
  virtual time_point now() = 0;
  // Waits on `wake`, with `lock` held, until `done()` or until `due` by this clock; returns `done()`.
  virtual bool wait_until(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, time_point due,
                          const std::function<bool()>& done) = 0;
};

// The steady clock's, shared by every debouncer of the program.
DebounceClock& steady_debounce_clock();

}  // namespace pelmor::watcher
