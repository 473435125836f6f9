#pragma once
// The AI runs the user can stop, by the operation id the page chose for each. A run registers
// itself first and removes itself when it ends, whatever the outcome; the cancel command stops one
// run by its id, the ChatGPT sign-out every run that uses the profile being signed out.

#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ai/ai_cancellation_token.h"
#include "ai/ai_error.h"

namespace pelmor::ai {

struct AiOperation {
  AiCancellationToken token;
  std::optional<std::string> profile;  // the AI profile the run uses, once it is known
};

// 1 to 128 ASCII letters, digits, "_" or "-".
bool is_valid_operation_id(std::string_view id);

class AiOperationRegistry {
 public:
  // The new run's token; "invalidOperationId" or "operationAlreadyActive" (ids are compared byte
  // for byte).
  std::expected<AiCancellationToken, AiError> begin(std::string_view id);
  // Removes the run without cancelling it; an unknown id is no fault.
  void finish(std::string_view id);
  // Cancels the run, which stays registered until it finishes; "operationNotFound".
  std::expected<void, AiError> cancel(std::string_view id);
  // "operationNotFound".
  std::expected<void, AiError> attach_profile(std::string_view id, std::string_view profile_id);
  // Cancels every run of the profile; succeeds when there is none.
  std::expected<void, AiError> cancel_profile(std::string_view profile_id);

 private:
  std::mutex mutex_;
  std::map<std::string, AiOperation, std::less<>> operations_;
};

}  // namespace pelmor::ai
