#pragma once
// The threads that run the work of AI operations. A frame that stops waiting (a cancel, the
// deadline) leaves its worker to end on its own once it sees the stop; the group waits for every
// such worker before the state it reaches goes away.

#include <expected>
#include <functional>
#include <string>

#include "support/thread_group.h"

namespace pelmor::ai {

class AiWorkerGroup {
 public:
  AiWorkerGroup() = default;
  AiWorkerGroup(const AiWorkerGroup&) = delete;
  AiWorkerGroup& operator=(const AiWorkerGroup&) = delete;
  // Waits for every worker still running.
  ~AiWorkerGroup() = default;

  // Runs `work` on a thread of its own; the system's text when no thread can be started.
  std::expected<void, std::string> start(std::function<void()> work);
  // Waits until no worker runs.
  void wait_idle();

 private:
  support::ThreadGroup workers_;
};

}  // namespace pelmor::ai
