/*
 * Guard compares the count of uncaught exceptions at its start and end, so one taken during
 * unwinding marks the lock only if a further exception leaves it.
 */
#include "avatar/recovering_mutex.h"

#include <cstdio>

namespace pelmor::avatar {

RecoveringMutex::Guard::Guard(RecoveringMutex& mutex)
    : mutex_(mutex), lock_(mutex.mutex_), exceptions_at_start_(std::uncaught_exceptions()) {
  if (mutex_.poisoned_) {
    std::fprintf(stderr, "Recovering from poisoned avatar mutex: %.*s\n", static_cast<int>(mutex_.name_.size()),
                 mutex_.name_.data());
  }
}

RecoveringMutex::Guard::~Guard() {
  if (std::uncaught_exceptions() > exceptions_at_start_) mutex_.poisoned_ = true;
}

}  // namespace pelmor::avatar
