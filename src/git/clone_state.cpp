/*
 * Marks the slot as running, and as free again, under its mutex; a second caller is refused, not
 * queued.
 */
#include "clone_state.h"

namespace pelmor::git {

SingleFlightGuard::~SingleFlightGuard() {
  if (slot_ == nullptr) return;
  const std::lock_guard lock(slot_->mutex);
  slot_->running = false;
}

std::expected<SingleFlightGuard, LocalCopyError> acquire_single_flight(LocalCopyOperation& slot) {
  const std::lock_guard lock(slot.mutex);
  if (slot.running) return std::unexpected(LocalCopyError{.code = LocalCopyErrorCode::busy});
  slot.running = true;
  // This temporary guard is destroyed while the lock is still held. Moving it into the result has
  // set its slot_ to null, so its destructor does not lock the mutex a second time.
  return SingleFlightGuard(slot);
}

}  // namespace pelmor::git
