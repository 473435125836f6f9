/*
 * Reads the account list from the account service, if the AI runtime and the service exist, and
 * searches such a list by id without asking the service again.
 */
#include "ai/commands/chatgpt_account_lookup.h"

#include <algorithm>

#include "ai/ai_extension_state.h"
#include "ai/chatgpt/chatgpt_accounts.h"

namespace pelmor::ai {

std::expected<std::vector<chatgpt::ChatGptAccountView>, AiError> list_chatgpt_accounts(const AiExtensionState& ai) {
  const auto accounts = ai.runtime ? ai.runtime->chatgpt_accounts() : nullptr;
  if (!accounts) return std::unexpected(ai_error(error_code::chat_gpt_storage_failed));
  return accounts->accounts();
}

const chatgpt::ChatGptAccountView* find_chatgpt_account(const std::vector<chatgpt::ChatGptAccountView>& accounts,
                                                        std::string_view id) {
  const auto found = std::ranges::find(accounts, id, &chatgpt::ChatGptAccountView::id);
  // Points into the caller's vector, so it is valid only while that vector lives unchanged.
  return found == accounts.end() ? nullptr : &*found;
}

}  // namespace pelmor::ai
