#pragma once
// Threads started one at a time for work that may outlast its caller (a connection served, an AI
// operation, a search), all owned here: none is detached, and the group's owner ends them all at
// shutdown. A thread that has finished is joined when the next one starts, or at the end.

#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace pelmor::support {

class ThreadGroup {
 public:
  ThreadGroup() = default;
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;
  // Asks every thread to stop and joins them all.
  ~ThreadGroup();

  // Runs `work` on a thread of its own, its token raised by request_stop(); the system's text when
  // no thread can be started.
  std::expected<void, std::string> start(std::move_only_function<void(std::stop_token)> work);
  // Raises the stop token of every running thread.
  void request_stop();
  // Waits until no thread runs, then joins them all.
  void join_all();
  // How many threads have not finished their work.
  std::size_t running() const;

 private:
  struct Worker {
    std::jthread thread;
    bool done = false;  // under the group's mutex
  };
  // Joins and forgets the workers that have finished; the caller holds the lock.
  void reap_finished(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable finished_;
  std::list<Worker> workers_;  // a list: a worker's place stays put while its thread runs
};

}  // namespace pelmor::support
