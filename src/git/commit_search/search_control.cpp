/*
 * Counts wakes under a mutex in a queue that both ends share. Sending raises the count, receiving
 * waits until it is above zero and lowers it by one, so two sends let two receives through.
 */
#include "search_control.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace pelmor::git::commit_search {

struct SearchControlQueue {
  std::mutex mutex;
  std::condition_variable woken;
  std::size_t wakes = 0;      // under mutex
  bool receiver_open = true;  // under mutex
};

bool SearchControlSender::send() const {
  {
    std::lock_guard lock(queue_->mutex);
    if (!queue_->receiver_open) return false;
    ++queue_->wakes;
  }
  // Notifying after the lock is released spares the woken receiver a wait for the mutex.
  queue_->woken.notify_one();
  return true;
}

SearchControlReceiver::~SearchControlReceiver() {
  // A receiver that was moved from has no queue left, so its end does not close the channel for
  // the one that took over.
  if (!queue_) return;
  std::lock_guard lock(queue_->mutex);
  queue_->receiver_open = false;
}

void SearchControlReceiver::receive() {
  std::unique_lock lock(queue_->mutex);
  queue_->woken.wait(lock, [this] { return queue_->wakes > 0; });
  --queue_->wakes;
}

std::pair<SearchControlSender, SearchControlReceiver> make_search_control_channel() {
  auto queue = std::make_shared<SearchControlQueue>();
  return {SearchControlSender(queue), SearchControlReceiver(queue)};
}

}  // namespace pelmor::git::commit_search
