#pragma once
// The access token of a signed-in ChatGPT account, asked of the account manager before every
// request. The manager reads the token file and the keyring on the caller's thread and refreshes
// a due token on a thread of its own: a caller that is cancelled stops waiting at once, and the
// refresh runs on to its end.

#include <expected>
#include <string>

#include "ai/ai_cancellation_token.h"
#include "ai/ai_error.h"
#include "ai/ai_runtime.h"

namespace pelmor::ai::chatgpt {

// The token from the runtime's account manager, handing it the runtime's client for a refresh;
// "chatGptSignInRequired" when there is no account manager, "operationCancelled" as soon as
// `cancel` is.
std::expected<std::string, AiError> token(const AiRuntime& runtime, const std::string& account_id,
                                          const AiCancellationToken& cancel);

}  // namespace pelmor::ai::chatgpt
