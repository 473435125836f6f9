/*
 * One flag under a mutex marks the permit as taken; the lock must outlive its permits, which point
 * back to it.
 */
#include "ai/ai_account_lock.h"

namespace pelmor::ai {

AiAccountLock::Permit::~Permit() {
  // A moved-from permit holds null and gives nothing back.
  if (lock_ == nullptr) return;
  {
    std::lock_guard guard(lock_->mutex_);
    lock_->held_ = false;
  }
  lock_->released_.notify_one();
}

std::optional<AiAccountLock::Permit> AiAccountLock::acquire(std::stop_token stop) {
  std::unique_lock guard(mutex_);
  // A free permit is granted even when the stop was already requested.
  if (!released_.wait(guard, stop, [&] { return !held_; })) return std::nullopt;
  held_ = true;
  return Permit(this);
}

std::optional<AiAccountLock::Permit> AiAccountLock::try_acquire() {
  std::lock_guard guard(mutex_);
  if (held_) return std::nullopt;
  held_ = true;
  return Permit(this);
}

}  // namespace pelmor::ai
