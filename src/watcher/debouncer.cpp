/*
 * One thread sleeps until a change is noted, waits out the quiet time and makes the call; the
 * mutex guards the flags and the last change's time.
 */
#include "watcher/debouncer.h"

#include "watcher/watcher_thread.h"

namespace pelmor::watcher {

Debouncer::Debouncer(std::chrono::milliseconds quiet, std::function<void()> settled, DebounceClock& clock)
    : quiet_(quiet), settled_(std::move(settled)), clock_(clock), thread_(start_watcher_thread([this] { run(); })) {}

Debouncer::~Debouncer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Debouncer::notify() {
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
    last_change_ = clock_.now();
  }
  wake_.notify_one();
}

void Debouncer::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!pending_) {
      wake_.wait(lock, [this] { return stopping_ || pending_; });
      continue;
    }
    // With 200 ms of quiet, changes at 0 and 150 move the due time from 200 to 350.
    const auto due = last_change_ + quiet_;
    // Woken early by a later change or by the stop: look again.
    if (clock_.wait_until(wake_, lock, due, [this, due] { return stopping_ || last_change_ + quiet_ > due; })) continue;
    // Cleared before the call, so a change arriving during it starts a new burst.
    pending_ = false;
    lock.unlock();
    settled_();
    lock.lock();
  }
}

}  // namespace pelmor::watcher
