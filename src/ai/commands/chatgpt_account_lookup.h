#pragma once
// The ChatGPT accounts as the configuration code sees them: listed through the process's account
// service, and one found by its id.

#include <expected>
#include <string_view>
#include <vector>

#include "ai/ai_error.h"
#include "ai/chatgpt/chatgpt_account_view.h"

namespace pelmor::ai {

struct AiExtensionState;

// chatGptStorageFailed when the process has no account service (no AI runtime, or it was never
// set up); else the service's listing, which reads the account store inline.
std::expected<std::vector<chatgpt::ChatGptAccountView>, AiError> list_chatgpt_accounts(const AiExtensionState& ai);

// The first listed account whose id is exactly `id`, or null.
const chatgpt::ChatGptAccountView* find_chatgpt_account(const std::vector<chatgpt::ChatGptAccountView>& accounts,
                                                        std::string_view id);

}  // namespace pelmor::ai
