#include "ai/ai_worker_group.h"

#include <utility>

namespace pelmor::ai {

std::expected<void, std::string> AiWorkerGroup::start(std::function<void()> work) {
  // The work sees its own cancellation; the group's stop is for the end of the program.
  return workers_.start([work = std::move(work)](std::stop_token) { work(); });
}

void AiWorkerGroup::wait_idle() { workers_.join_all(); }

}  // namespace pelmor::ai
