/*
 * Keeps a running count and a queue for each kind under one mutex. A submitted task either takes a
 * slot and goes to the pool inside a runner, or is queued; the runner then works through the queue
 * on its own thread and gives the slot up when nothing waits.
 */
#include "capped_kinds.h"

#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace pelmor::support {

struct CappedKindsShared {
  struct Kind {
    unsigned cap = 1;
    unsigned running = 0;
    std::deque<std::function<void(std::stop_token)>> waiting;
  };
  std::mutex mutex;
  std::vector<Kind> kinds;

  // Runs tasks of the kind until none waits; the slot it holds passes from one to the next.
  void run(std::size_t kind, std::function<void(std::stop_token)> task, const std::stop_token& stop) {
    for (;;) {
      task(stop);
      task = nullptr;
      // Declared outside the lock's scope so that dropped tasks are destroyed after the mutex is
      // released, as their destructors may run other code.
      std::deque<std::function<void(std::stop_token)>> dropped;
      {
        const std::lock_guard lock(mutex);
        Kind& entry = kinds[kind];
        if (stop.stop_requested()) dropped.swap(entry.waiting);
        // Also true after the swap above. The count drops under the same lock that found no task,
        // so a concurrent submit() cannot queue one that nobody picks up.
        if (entry.waiting.empty()) {
          --entry.running;
          return;
        }
        task = std::move(entry.waiting.front());
        entry.waiting.pop_front();
      }
    }
  }
};

CappedKinds::CappedKinds(TaskPool& pool, std::span<const unsigned> caps)
    : pool_(pool), shared_(std::make_shared<CappedKindsShared>()) {
  for (const unsigned cap : caps) shared_->kinds.push_back({.cap = cap == 0 ? 1 : cap});
}

void CappedKinds::submit(std::size_t kind, std::function<void(std::stop_token)> task) {
  {
    const std::lock_guard lock(shared_->mutex);
    CappedKindsShared::Kind& entry = shared_->kinds.at(kind);
    if (entry.running >= entry.cap) {
      entry.waiting.push_back(std::move(task));
      return;
    }
    ++entry.running;
  }
  pool_.submit([shared = shared_, kind, task = std::move(task)](std::stop_token stop) mutable {
    shared->run(kind, std::move(task), stop);
  });
}

}  // namespace pelmor::support
