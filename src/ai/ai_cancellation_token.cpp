/*
 * Cancels along two channels of one shared state: a flag with a condition variable for timed
 * waits, and a stop source for stoppable steps.
 */
#include "ai/ai_cancellation_token.h"

namespace pelmor::ai {

void AiCancellationToken::cancel() const {
  {
    // Set under the mutex, so a waiter between its check and its sleep cannot miss the wake-up.
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
  }
  state_->changed.notify_all();
  // Runs the stop callbacks on this thread, so the mutex must be free: a callback may call
  // cancelled().
  state_->stop.request_stop();
}

bool AiCancellationToken::cancelled() const {
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

bool AiCancellationToken::wait_for(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return state_->cancelled; });
}

std::stop_token AiCancellationToken::stop_token() const { return state_->stop.get_token(); }

}  // namespace pelmor::ai
