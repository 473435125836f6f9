#include "ai/api/chatgpt/chatgpt_token.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>

namespace pelmor::ai::chatgpt {

namespace {

// What the waiting caller and the task share; the task's copy keeps it alive past an abandoned wait.
struct TokenWait {
  std::mutex mutex;
  std::condition_variable_any done;
  std::optional<std::expected<std::string, AiError>> answer;
};

}  // namespace

std::expected<std::string, AiError> await_access_token(AccessTokenTask task, const AiCancellationToken& cancel) {
  auto wait = std::make_shared<TokenWait>();
  try {
    std::thread([wait, task = std::move(task)] {
      std::expected<std::string, AiError> answer = std::unexpected(ai_error(error_code::chat_gpt_storage_failed));
      try {
        answer = task();
      } catch (...) {
        // A task that ends abnormally has no token to give.
      }
      const std::lock_guard lock(wait->mutex);
      wait->answer = std::move(answer);
      wait->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return std::unexpected(ai_error(error_code::chat_gpt_storage_failed));
  }
  std::unique_lock lock(wait->mutex);
  if (!wait->done.wait(lock, cancel.stop_token(), [&] { return wait->answer.has_value(); })) {
    return std::unexpected(ai_error(error_code::operation_cancelled));
  }
  return std::move(*wait->answer);
}

}  // namespace pelmor::ai::chatgpt
