/*
 * Keeps a map from operation id to cancellation token behind one mutex, so that a run can be
 * stopped by callers who know only its id or its profile. An entry lives from begin to finish;
 * cancelling leaves it in place, and attach_profile must have run before cancel_profile can reach
 * it.
 */
#include "ai/ai_operation_registry.h"

#include <algorithm>

namespace pelmor::ai {

namespace {

constexpr std::size_t longest_operation_id = 128;

bool allowed(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
}

}  // namespace

bool is_valid_operation_id(std::string_view id) {
  // The empty check is needed because all_of holds for an empty range.
  return !id.empty() && id.size() <= longest_operation_id && std::ranges::all_of(id, allowed);
}

std::expected<AiCancellationToken, AiError> AiOperationRegistry::begin(std::string_view id) {
  if (!is_valid_operation_id(id)) return std::unexpected(ai_error(error_code::invalid_operation_id));
  std::lock_guard lock(mutex_);
  // Check and insertion share one lock, so two threads beginning the same id cannot both find it
  // free.
  if (operations_.contains(id)) return std::unexpected(ai_error(error_code::operation_already_active));
  AiCancellationToken token;
  operations_.emplace(std::string(id), AiOperation{.token = token, .profile = std::nullopt});
  return token;
}

void AiOperationRegistry::finish(std::string_view id) {
  std::lock_guard lock(mutex_);
  if (const auto found = operations_.find(id); found != operations_.end()) operations_.erase(found);
}

std::expected<void, AiError> AiOperationRegistry::cancel(std::string_view id) {
  std::lock_guard lock(mutex_);
  const auto found = operations_.find(id);
  if (found == operations_.end()) return std::unexpected(ai_error(error_code::operation_not_found));
  found->second.token.cancel();
  return {};
}

std::expected<void, AiError> AiOperationRegistry::attach_profile(std::string_view id, std::string_view profile_id) {
  std::lock_guard lock(mutex_);
  const auto found = operations_.find(id);
  if (found == operations_.end()) return std::unexpected(ai_error(error_code::operation_not_found));
  found->second.profile = std::string(profile_id);
  return {};
}

std::expected<void, AiError> AiOperationRegistry::cancel_profile(std::string_view profile_id) {
  std::lock_guard lock(mutex_);
  for (auto& [id, operation] : operations_) {
    // A run with no profile attached holds nullopt, which equals no string, so it is passed over.
    if (operation.profile == profile_id) operation.token.cancel();
  }
  return {};
}

}  // namespace pelmor::ai
