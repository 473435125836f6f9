#pragma once
// The ChatGPT account service: the one user of the account store. It lists the stored accounts,
// signs one in (the browser sign-in between two store steps) or out (the revocation between two),
// records the plan notice, gives an account's revision and a usable access token, refreshing it
// when due, and keeps each account's model list for the life of the process.
//
// Every call blocks on the store (files, the keyring) and belongs on a task-pool thread; each store
// step takes the store lock by itself and never keeps it across a network request or the browser.
// The ChatGPT account lock of the AI state orders sign-in and sign-out; this service takes none of
// its own. Tokens are read from the store on every call and never kept in memory between calls;
// no token ever reaches an error, a detail or a log line.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ai/ai_error.h"
#include "ai/chatgpt/account_records.h"
#include "ai/chatgpt/chatgpt_account_view.h"
#include "ai/chatgpt/oauth.h"
#include "ai/chatgpt/storage.h"
#include "support/http_client.h"

namespace pelmor::ai::chatgpt {

// What tests replace; the defaults are the program's own.
struct ChatGptAccountsOptions {
  Issuer issuer = official_issuer();
  SignInWaits waits{};
  std::function<std::uint64_t()> clock{};  // absent: now()
  StorageFaults storage_faults{};
};

class ChatGptAccounts {
 public:
  // Touches no file or folder: the store is created by the first step that locks it.
  explicit ChatGptAccounts(std::filesystem::path directory, ChatGptAccountsOptions options = {});
  // Waits for a refresh still running, so that its tokens are saved or its account signed out.
  ~ChatGptAccounts();
  ChatGptAccounts(const ChatGptAccounts&) = delete;
  ChatGptAccounts& operator=(const ChatGptAccounts&) = delete;

  // Every stored account in registry order; an empty or missing store gives none. A token file
  // that cannot be read fails the whole list.
  std::expected<std::vector<ChatGptAccountView>, AiError> accounts() const;

  // Signs an account in through the browser and stores it: a new id is appended, a known one
  // replaced in place with its revision raised by one and its plan notice kept. With a previous
  // account, its revision must not change during the sign-in ("operationCancelled").
  std::expected<ChatGptAccountView, AiError> connect(const support::HttpClient& client, std::string_view message,
                                                     const BrowserOpener& open_browser, std::stop_token stop,
                                                     const std::optional<std::string>& previous_account_id,
                                                     bool reconsent);

  // Signs the account out (revision raised, token file deleted, model list forgotten); whether the
  // issuer confirmed the revocation of its refresh token.
  std::expected<bool, AiError> sign_out(std::string_view account_id, const support::HttpClient& client);

  // Records that the plan notice was seen; the revision stays.
  std::expected<void, AiError> acknowledge_plan(std::string_view account_id);

  // The account's revision, read without the store lock; "chatGptSignInRequired" unless it is
  // stored and signed in.
  std::expected<std::uint64_t, AiError> session_revision(std::string_view account_id) const;

  // An access token usable now: the stored one while it is fresh, else one refreshed at the issuer
  // through `client`. One refresh per account runs at a time, on a thread of this service: callers
  // asking meanwhile share its outcome, and a caller whose `stop` fires returns
  // "operationCancelled" at once while the refresh runs on to save its tokens or sign out.
  std::expected<std::string, AiError> access_token(std::string_view account_id,
                                                   std::shared_ptr<const support::HttpClient> client,
                                                   std::stop_token stop = {});

  // The model list last discovered for an account, kept in memory only.
  void cache_catalogue(std::string account_id, std::vector<std::string> models);
  std::optional<std::vector<std::string>> cached_catalogue(std::string_view account_id) const;
  void forget_catalogue(std::string_view account_id);

 private:
  struct Flight;

  std::uint64_t clock() const;
  IssuerAccess access(const support::HttpClient& client) const;
  // One refresh of the account, with its one retry when another holder rotated the tokens.
  std::expected<std::string, AiError> refresh_account(const std::string& account_id, const support::HttpClient& client);
  std::expected<std::string, AiError> await_refresh(std::string_view account_id,
                                                    std::shared_ptr<const support::HttpClient> client,
                                                    std::stop_token stop);

  Storage store_;
  ChatGptAccountsOptions options_;
  mutable std::mutex catalogue_mutex_;  // held for one map operation, never across a wait
  std::map<std::string, std::vector<std::string>, std::less<>> catalogue_;
  std::mutex flights_mutex_;
  std::map<std::string, std::shared_ptr<Flight>, std::less<>> flights_;
  std::vector<std::pair<std::thread, std::shared_ptr<Flight>>> refreshers_;
};

// The factory start-up hands the AI state: the service over the store folder.
std::shared_ptr<ChatGptAccounts> make_chatgpt_accounts(std::filesystem::path directory);

}  // namespace pelmor::ai::chatgpt
