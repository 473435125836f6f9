#include "ai/ai_worker_group.h"

#include <system_error>
#include <thread>
#include <utility>

namespace pelmor::ai {

AiWorkerGroup::~AiWorkerGroup() { wait_idle(); }

std::expected<void, std::string> AiWorkerGroup::start(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  try {
    std::thread([this, work = std::move(work)]() mutable {
      work();
      work = nullptr;  // what it holds goes before the group may count this worker ended
      std::lock_guard lock(mutex_);
      --running_;
      idle_.notify_all();
    }).detach();
  } catch (const std::system_error& error) {
    std::lock_guard lock(mutex_);
    --running_;
    return std::unexpected(std::string(error.what()));
  }
  return {};
}

void AiWorkerGroup::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return running_ == 0; });
}

}  // namespace pelmor::ai
