#pragma once
// The access token of a signed-in ChatGPT account, asked of the account manager before every
// request. The manager may read token files and the keyring or refresh the token over the network,
// so its work runs as a task of its own: a caller that is cancelled stops waiting, and the task
// runs on to its end, keeping what it needs alive.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ai/ai_cancellation_token.h"
#include "ai/ai_error.h"
#include "ai/ai_runtime.h"
#include "support/http_client.h"

namespace pelmor::ai::chatgpt {

using AccessTokenTask = std::function<std::expected<std::string, AiError>()>;

// The task's answer; "chatGptStorageFailed" when it ends by throwing or cannot be started, and
// "operationCancelled" as soon as `cancel` is, whether or not the task has ended.
std::expected<std::string, AiError> await_access_token(AccessTokenTask task, const AiCancellationToken& cancel);

// The account's current token from `accounts` (anything with `access_token(account_id, client)`);
// "chatGptSignInRequired" when there is no account manager.
template <class Accounts>
std::expected<std::string, AiError> token_of(std::shared_ptr<Accounts> accounts, std::string account_id,
                                             std::shared_ptr<const support::HttpClient> client,
                                             const AiCancellationToken& cancel) {
  if (!accounts) return std::unexpected(ai_error(error_code::chat_gpt_sign_in_required));
  return await_access_token([accounts = std::move(accounts), account_id = std::move(account_id),
                             client = std::move(client)] { return accounts->access_token(account_id, client); },
                            cancel);
}

// The token from the runtime's account manager, handing it the runtime's client for a refresh.
// A template only so that this header needs the manager's definition where the call is made.
template <class Accounts = ChatGptAccounts>
std::expected<std::string, AiError> token(const AiRuntime& runtime, std::string account_id,
                                          const AiCancellationToken& cancel) {
  std::shared_ptr<Accounts> accounts = runtime.chatgpt_accounts();
  return token_of(std::move(accounts), std::move(account_id), runtime.client(), cancel);
}

}  // namespace pelmor::ai::chatgpt
