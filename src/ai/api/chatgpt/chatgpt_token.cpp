/*
 * Gets an access token from the runtime's account manager, handing on the caller's cancellation as
 * a stop token, and fails with a sign-in error when there is no manager.
 */
#include "ai/api/chatgpt/chatgpt_token.h"

#include "ai/chatgpt/chatgpt_accounts.h"

namespace pelmor::ai::chatgpt {

std::expected<std::string, AiError> token(const AiRuntime& runtime, const std::string& account_id,
                                          const AiCancellationToken& cancel) {
  const auto accounts = runtime.chatgpt_accounts();
  if (!accounts) return std::unexpected(ai_error(error_code::chat_gpt_sign_in_required));
  return accounts->access_token(account_id, runtime.client(), cancel.stop_token());
}

}  // namespace pelmor::ai::chatgpt
