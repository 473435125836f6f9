/*
 * Supplies the real-time clock for debouncing, whose wait ends at the due time or as soon as the
 * caller's condition holds.
 */
#include "watcher/debounce_clock.h"

namespace pelmor::watcher {
namespace {

class SteadyDebounceClock final : public DebounceClock {
 public:
  time_point now() override { return std::chrono::steady_clock::now(); }
  bool wait_until(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, time_point due,
                  const std::function<bool()>& done) override {
    return wake.wait_until(lock, due, done);
  }
};

}  // namespace

DebounceClock& steady_debounce_clock() {
  // Built on first use, which the language makes thread-safe.
  static SteadyDebounceClock clock;
  return clock;
}

}  // namespace pelmor::watcher
