#pragma once
// Admission in front of a task pool for work of several kinds: each kind has at most its cap of tasks
// on the pool at once and keeps the rest in a queue of its own, so that a pile of one kind never
// stands in the pool's queue before a task of another.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>

#include "task_pool.h"

namespace pelmor::support {

struct CappedKindsShared;

class CappedKinds {
 public:
  // caps[k] is how many tasks of kind k may run at once; each at least one.
  CappedKinds(TaskPool& pool, std::span<const unsigned> caps);
  CappedKinds(const CappedKinds&) = delete;
  CappedKinds& operator=(const CappedKinds&) = delete;

  // Starts the task on the pool if its kind is below its cap, or else queues it behind the earlier
  // ones of its kind, to run on the thread of one of them when that returns. Queued tasks are
  // dropped unrun when the pool stops the task they wait behind.
  void submit(std::size_t kind, std::function<void(std::stop_token)> task);

 private:
  TaskPool& pool_;
  std::shared_ptr<CappedKindsShared> shared_;
};

}  // namespace pelmor::support
