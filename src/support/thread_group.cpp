/*
 * Runs work on threads kept in a list, with one mutex guarding the list and the done flags. A
 * thread takes the mutex to mark its worker done as its last act; start() and join_all() later
 * take finished workers out and join them. The destructor asks for a stop, then waits for all.
 */
#include "thread_group.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace pelmor::support {

ThreadGroup::~ThreadGroup() {
  request_stop();
  join_all();
}

void ThreadGroup::reap_finished(std::unique_lock<std::mutex>& lock) {
  std::list<Worker> finished;
  for (auto at = workers_.begin(); at != workers_.end();) {
    const auto next = std::next(at);
    // Splicing moves the list node itself, so references to the worker stay valid.
    if (at->done) finished.splice(finished.end(), workers_, at);
    at = next;
  }
  // Joined outside the lock: a finishing thread takes it once more on its way out.
  lock.unlock();
  for (auto& worker : finished) worker.thread.join();
  lock.lock();
}

std::expected<void, std::string> ThreadGroup::start(std::move_only_function<void(std::stop_token)> work) {
  std::unique_lock lock(mutex_);
  reap_finished(lock);
  Worker& worker = workers_.emplace_back();
  try {
    // The lock is held until the handle is stored, so even very short work cannot be marked done,
    // and reaped, before that.
    worker.thread = std::jthread([this, &worker, work = std::move(work)](std::stop_token stop) mutable {
      work(std::move(stop));
      work = nullptr;  // what it holds goes before the group counts this thread finished
      const std::lock_guard finishing(mutex_);
      worker.done = true;
      finished_.notify_all();
    });
  } catch (const std::system_error& failure) {
    workers_.pop_back();
    return std::unexpected(std::string(failure.what()));
  }
  return {};
}

void ThreadGroup::request_stop() {
  const std::lock_guard lock(mutex_);
  for (auto& worker : workers_) worker.thread.request_stop();
}

void ThreadGroup::join_all() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return std::ranges::all_of(workers_, &Worker::done); });
  reap_finished(lock);
}

std::size_t ThreadGroup::running() const {
  const std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::ranges::count(workers_, false, &Worker::done));
}

}  // namespace pelmor::support
