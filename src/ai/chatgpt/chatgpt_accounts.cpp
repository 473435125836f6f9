/*
 * Serves account requests by reading and rewriting a stored registry and one set of tokens per
 * account, each time inside a short step under the store lock. Network requests and the browser
 * sign-in run between such steps, so a later step compares the account's session revision with the
 * one read earlier and drops its work if they differ. A token request returns the stored token
 * while it is fresh; otherwise it joins or starts a refresh on a background thread, whose outcome
 * reaches the waiting callers through a shared Flight. The model lists live apart from this,
 * behind their own mutex.
 */
#include "ai/chatgpt/chatgpt_accounts.h"

#include <algorithm>
#include <condition_variable>
#include <system_error>
#include <utility>

#include "ai/chatgpt/host_id.h"
#include "ai/chatgpt/now.h"
#include "support/saturating_add.h"

namespace pelmor::ai::chatgpt {
namespace {

// Tokens within this many seconds of their expiry are refreshed.
constexpr std::uint64_t refresh_margin = 60;
// A refresh answer must hand out a new refresh token; the previous one is never carried over.
constexpr bool refresh_requires_new_refresh_token = true;

AiError sign_in_required() { return ai_error(error_code::chat_gpt_sign_in_required); }

// One store step: a step that ends by throwing has no result to give.
template <typename Step>
auto store_step(Step&& step) -> decltype(step()) {
  // Errors the step returns pass through unchanged. An exception of any type becomes the storage
  // failure, so the step's return type must be a std::expected with AiError.
  try {
    return step();
  } catch (...) {
    return std::unexpected(ai_error(error_code::chat_gpt_storage_failed));
  }
}

// The first account with the id, signed in or not.
Registration* find_account(Registry& registry, std::string_view id) {
  const auto found = std::ranges::find(registry.accounts, id, &Registration::id);
  return found == registry.accounts.end() ? nullptr : &*found;
}

// Both conditions are part of the search, so callers cannot tell a signed-out account from an
// unknown one: either gives null. The pointer points into the registry passed in and is valid only
// as long as that is.
const Registration* find_signed_in(const Registry& registry, std::string_view id) {
  const auto found = std::ranges::find_if(
      registry.accounts, [&](const Registration& account) { return account.id == id && account.signed_in; });
  return found == registry.accounts.end() ? nullptr : &*found;
}

// A signed-in account and its tokens as one reading step found them.
struct Signed {
  Registration registration;
  Tokens tokens;
};

// Registry and tokens are read under one lock, so the session revision in the result belongs to
// the tokens beside it. refresh_account relies on that pair when it later decides whether the
// session is still the same.
std::expected<Signed, AiError> read_signed_in(const Storage& store, std::string_view account_id) {
  return store_step([&]() -> std::expected<Signed, AiError> {
    const auto lock = store.lock();
    if (!lock) return std::unexpected(lock.error());
    const auto registry = store.registry();
    if (!registry) return std::unexpected(registry.error());
    const Registration* account = find_signed_in(*registry, account_id);
    if (!account) return std::unexpected(sign_in_required());
    auto tokens = store.tokens(account_id);
    if (!tokens) return std::unexpected(tokens.error());
    // An account marked as signed in but without stored tokens cannot be used and asks for a new
    // sign-in, just like a signed-out one.
    if (!*tokens) return std::unexpected(sign_in_required());
    // The registration is copied because the pointer leads into the local registry, which ends
    // with this step.
    return Signed{.registration = *account, .tokens = std::move(**tokens)};
  });
}

// With now at 1000, a token expiring at 1061 is fresh and one expiring at 1060 is not. The second
// rule accepts a token inside the margin while its earliest refresh time is still ahead: expiry
// 1030 and earliest refresh 1010 pass, but an expiry of 1000 never does. The saturating sum keeps
// a very large clock value from wrapping to a small one.
bool fresh(const Tokens& tokens, std::uint64_t now) {
  if (tokens.expires_at > support::saturating_add(now, refresh_margin)) return true;
  return tokens.earliest_refresh_at && *tokens.earliest_refresh_at > now && tokens.expires_at > now;
}

}  // namespace

// The refresh of one account that callers share while it runs.
struct ChatGptAccounts::Flight {
  // Guards outcome, which is empty while the refresh runs and is set once at its end. The
  // condition variable is the _any kind because only that one can wait with a stop token.
  std::mutex mutex;
  std::condition_variable_any done;
  std::optional<std::expected<std::string, AiError>> outcome;
};

// Members are built in the order the class declares them, so store_ takes storage_faults out of
// the options before options_ takes the rest. Swapping the two declarations would hand store_ a
// moved-from value.
ChatGptAccounts::ChatGptAccounts(std::filesystem::path directory, ChatGptAccountsOptions options)
    : store_(std::move(directory), std::move(options.storage_faults)), options_(std::move(options)) {}

ChatGptAccounts::~ChatGptAccounts() {
  std::vector<std::pair<std::thread, std::shared_ptr<Flight>>> running;
  {
    // The list is moved out under the mutex, but the joins run without it: a refresh thread takes
    // flights_mutex_ to remove its entry before it ends, so joining while holding the mutex would
    // deadlock.
    const std::lock_guard lock(flights_mutex_);
    running = std::move(refreshers_);
  }
  for (auto& [thread, flight] : running) thread.join();
}

std::uint64_t ChatGptAccounts::clock() const { return options_.clock ? options_.clock() : now(); }

IssuerAccess ChatGptAccounts::access(const support::HttpClient& client) const {
  return IssuerAccess{.client = client, .issuer = options_.issuer, .waits = options_.waits};
}

std::expected<std::vector<ChatGptAccountView>, AiError> ChatGptAccounts::accounts() const {
  return store_step([&]() -> std::expected<std::vector<ChatGptAccountView>, AiError> {
    // Held until the last view is built, so that the registry and what the views read come from
    // one state of the store.
    const auto lock = store_.lock();
    if (!lock) return std::unexpected(lock.error());
    const auto registry = store_.registry();
    if (!registry) return std::unexpected(registry.error());
    std::vector<ChatGptAccountView> views;
    views.reserve(registry->accounts.size());
    for (const auto& account : registry->accounts) {
      auto view = store_.view(account);
      if (!view) return std::unexpected(view.error());
      views.push_back(std::move(*view));
    }
    return views;
  });
}

std::expected<ChatGptAccountView, AiError> ChatGptAccounts::connect(
    const support::HttpClient& client, std::string_view message, const BrowserOpener& open_browser,
    std::stop_token stop, const std::optional<std::string>& previous_account_id, bool reconsent) {
  // What the first store step hands on across the browser sign-in, when no lock is held. These are
  // copies, so the last step can compare them with what is stored by then.
  struct Prepared {
    std::string host_id;
    std::optional<Registration> previous;
    std::optional<Tokens> previous_tokens;
  };
  const auto prepared = store_step([&]() -> std::expected<Prepared, AiError> {
    const auto lock = store_.lock();
    if (!lock) return std::unexpected(lock.error());
    auto registry = store_.registry();
    if (!registry) return std::unexpected(registry.error());
    // Created once and saved at once, before the browser opens, so a sign-in that fails or is
    // cancelled afterwards still leaves the same id for the next attempt.
    if (registry->host_id.empty()) {
      auto fresh_id = host_id();
      if (!fresh_id) return std::unexpected(fresh_id.error());
      registry->host_id = std::move(*fresh_id);
      if (auto saved = store_.save_registry(*registry); !saved) return std::unexpected(saved.error());
    }
    Prepared out{.host_id = registry->host_id};
    if (previous_account_id) {
      // A signed-out account is accepted as the previous one; only an id missing from the registry
      // is refused. Its tokens may be absent, and the hint for them is then null.
      const Registration* previous = find_account(*registry, *previous_account_id);
      if (!previous) return std::unexpected(sign_in_required());
      out.previous = *previous;
      auto tokens = store_.tokens(previous->id);
      if (!tokens) return std::unexpected(tokens.error());
      out.previous_tokens = std::move(*tokens);
    }
    return out;
  });
  if (!prepared) return std::unexpected(prepared.error());

  // The pointers lead into prepared, which outlives the call below.
  const PreviousAccount hints{.registration = prepared->previous ? &*prepared->previous : nullptr,
                              .tokens = prepared->previous_tokens ? &*prepared->previous_tokens : nullptr,
                              .reconsent = reconsent};
  auto signed_in = authorise(access(client), message, open_browser, prepared->host_id, stop, hints);
  if (!signed_in) return std::unexpected(std::move(signed_in.error()));
  // A stop that arrives as the browser sign-in ends is caught here and again once the lock is
  // held. After that second check the new account is stored whatever the stop token says.
  if (stop.stop_requested()) return std::unexpected(ai_error(error_code::operation_cancelled));

  return store_step([&]() -> std::expected<ChatGptAccountView, AiError> {
    const auto lock = store_.lock();
    if (!lock) return std::unexpected(lock.error());
    auto registry = store_.registry();
    if (!registry) return std::unexpected(registry.error());
    if (stop.stop_requested()) return std::unexpected(ai_error(error_code::operation_cancelled));
    Registration record = signed_in->registration;
    if (prepared->previous) {
      const Registration* stored = find_account(*registry, prepared->previous->id);
      // The previous account must still exist with the revision seen at the start. If it was 4 and
      // a sign-out meanwhile made it 5, the new sign-in is dropped and nothing is stored.
      if (!stored) return std::unexpected(sign_in_required());
      if (stored->session_revision != prepared->previous->session_revision) {
        return std::unexpected(ai_error(error_code::operation_cancelled));
      }
      // The acknowledgement carries over even if the user signed in under another id in the
      // browser. In that case the previous account's own entry stays in the registry as it is.
      record.plan_notice_acknowledged = stored->plan_notice_acknowledged;
    }
    // The lookup is by the id that actually signed in, which need not be the previous one. The
    // acknowledgement of an entry with that id overrides the one taken above.
    if (Registration* stored = find_account(*registry, record.id)) {
      // The raise makes a refresh begun under the old session fail its revision check: one that
      // read revision 4 finds 5 and does not save its tokens over the new ones.
      record.session_revision = support::saturating_add(stored->session_revision, 1);
      record.plan_notice_acknowledged = stored->plan_notice_acknowledged;
      *stored = record;
    } else {
      registry->accounts.push_back(record);
    }
    // Tokens go first: if they cannot be saved, the step ends before the registry is written, so
    // no new entry appears as signed in without them.
    if (auto saved = store_.save_tokens(record.id, signed_in->tokens); !saved) return std::unexpected(saved.error());
    if (auto saved = store_.save_registry(*registry); !saved) return std::unexpected(saved.error());
    return store_.view(record);
  });
}

std::expected<bool, AiError> ChatGptAccounts::sign_out(std::string_view account_id, const support::HttpClient& client) {
  // The refresh token is kept in memory here because the revocation needs it after the first step
  // has ended.
  struct SignedOut {
    Registration record;
    std::optional<std::string> refresh_token;
  };
  const auto first = store_step([&]() -> std::expected<SignedOut, AiError> {
    const auto lock = store_.lock();
    if (!lock) return std::unexpected(lock.error());
    auto registry = store_.registry();
    if (!registry) return std::unexpected(registry.error());
    Registration* account = find_account(*registry, account_id);
    if (!account) return std::unexpected(sign_in_required());
    // A token file that cannot be read does not keep the account signed in: it only means that
    // there is nothing to revoke.
    const auto tokens = store_.tokens(account_id);
    // The account counts as signed out before the issuer is contacted, so a slow or failing
    // network cannot keep it signed in. The raised revision also stops a running refresh from
    // saving its tokens. An account that is already signed out is not refused here; its revision
    // rises again.
    account->signed_in = false;
    account->session_revision = support::saturating_add(account->session_revision, 1);
    SignedOut out{.record = *account};
    if (tokens && *tokens) out.refresh_token = (*tokens)->refresh_token;
    if (auto saved = store_.save_registry(*registry); !saved) return std::unexpected(saved.error());
    return out;
  });
  if (!first) return std::unexpected(first.error());

  // Without a refresh token no request is sent and the result is false. A failed revocation does
  // not stop the sign-out; it only shows in the returned value.
  const bool revoked = first->refresh_token && revoke(access(client), *first->refresh_token, first->record.client_id);

  const auto second = store_step([&]() -> std::expected<void, AiError> {
    const auto lock = store_.lock();
    if (!lock) return std::unexpected(lock.error());
    return store_.clear_tokens(account_id);
  });
  // If clearing fails, the caller gets the error and the model list stays cached, although the
  // registry already shows the account as signed out.
  if (!second) return std::unexpected(second.error());
  forget_catalogue(account_id);
  return revoked;
}

std::expected<void, AiError> ChatGptAccounts::acknowledge_plan(std::string_view account_id) {
  return store_step([&]() -> std::expected<void, AiError> {
    const auto lock = store_.lock();
    if (!lock) return std::unexpected(lock.error());
    auto registry = store_.registry();
    if (!registry) return std::unexpected(registry.error());
    Registration* account = find_account(*registry, account_id);
    // A signed-out account may be acknowledged too. As the revision is left alone, a refresh
    // running at this moment can still save its tokens.
    if (!account) return std::unexpected(sign_in_required());
    account->plan_notice_acknowledged = true;
    return store_.save_registry(*registry);
  });
}

std::expected<std::uint64_t, AiError> ChatGptAccounts::session_revision(std::string_view account_id) const {
  return store_step([&]() -> std::expected<std::uint64_t, AiError> {
    auto registry = store_.registry();
    if (!registry) return std::unexpected(registry.error());
    const Registration* account = find_account(*registry, account_id);
    // Unknown and signed-out accounts give the same error, so a caller never receives the revision
    // of an ended session.
    if (!account || !account->signed_in) return std::unexpected(sign_in_required());
    return account->session_revision;
  });
}

std::expected<std::string, AiError> ChatGptAccounts::access_token(std::string_view account_id,
                                                                  std::shared_ptr<const support::HttpClient> client,
                                                                  std::stop_token stop) {
  const auto read = read_signed_in(store_, account_id);
  if (!read) return std::unexpected(read.error());
  // Checked before freshness: a token that is still valid is withheld when the plan is not
  // enabled, and no refresh is started.
  if (!read->tokens.plan_enabled()) return std::unexpected(ai_error(error_code::chat_gpt_plan_disabled));
  if (fresh(read->tokens, clock())) return read->tokens.access_token;
  return await_refresh(account_id, std::move(client), stop);
}

// The caller either joins the flight already registered for the account or registers a new one,
// all under flights_mutex_, so two callers cannot both start a thread. It then waits on the
// flight's own mutex, with flights_mutex_ released.
std::expected<std::string, AiError> ChatGptAccounts::await_refresh(std::string_view account_id,
                                                                   std::shared_ptr<const support::HttpClient> client,
                                                                   std::stop_token stop) {
  std::shared_ptr<Flight> flight;
  {
    const std::lock_guard lock(flights_mutex_);
    if (const auto running = flights_.find(account_id); running != flights_.end()) {
      flight = running->second;
    } else {
      // Threads of refreshes that have ended are joined here, so that they do not pile up.
      std::erase_if(refreshers_, [](auto& refresher) {
        // An outcome is published only after the thread's last use of flights_mutex_, so joining
        // here while holding that mutex cannot deadlock. A thread without an outcome is left for a
        // later sweep or the destructor.
        const std::lock_guard ended(refresher.second->mutex);
        if (!refresher.second->outcome) return false;
        refresher.first.join();
        return true;
      });
      flight = std::make_shared<Flight>();
      // The thread needs its own copy of the id, and shared ownership of the client, because a
      // caller whose stop fires returns while the refresh is still running.
      const std::string id(account_id);
      try {
        std::thread thread([this, flight, id, client = std::move(client)] {
          // Preset so that waiters get an error, and are still woken, even if the refresh throws.
          std::expected<std::string, AiError> outcome = std::unexpected(ai_error(error_code::chat_gpt_storage_failed));
          try {
            outcome = refresh_account(id, *client);
          } catch (...) {  // NOLINT(bugprone-empty-catch): the outcome stays the storage failure
            // A refresh that ends abnormally has no token to give.
          }
          {
            // The entry is removed before the outcome is published. A caller arriving in between
            // starts a new flight, which reads the store again and finds the tokens just saved, so
            // it normally sends no second request.
            const std::lock_guard ended(flights_mutex_);
            flights_.erase(id);
          }
          // Taken after flights_mutex_ has been released, never inside it. Setting the outcome
          // under this mutex means a waiter cannot miss the wake-up between its check and its
          // wait.
          const std::lock_guard told(flight->mutex);
          flight->outcome = std::move(outcome);
          flight->done.notify_all();
        });
        refreshers_.emplace_back(std::move(thread), flight);
      } catch (const std::system_error&) {
        // The thread could not be started. No flight has been registered yet, so the next caller
        // simply tries again.
        return std::unexpected(ai_error(error_code::chat_gpt_storage_failed));
      }
      // Registering after the thread has started is sound because flights_mutex_ is still held:
      // even a refresh that ends at once must wait for it before it can erase the entry.
      flights_.emplace(id, flight);
    }
  }
  std::unique_lock lock(flight->mutex);
  // The wait gives false only if the stop came while there was no outcome; an outcome that is
  // already there is returned despite a stop.
  if (!flight->done.wait(lock, stop, [&] { return flight->outcome.has_value(); })) {
    return std::unexpected(ai_error(error_code::operation_cancelled));
  }
  // Returned as a copy, since other callers may be reading the same outcome.
  return *flight->outcome;
}

std::expected<std::string, AiError> ChatGptAccounts::refresh_account(const std::string& account_id,
                                                                     const support::HttpClient& client) {
  // Runs at most twice: attempt 0 may continue to attempt 1, and every other path returns.
  for (int attempt = 0;; ++attempt) {
    // Read again: the caller's view may predate a refresh that has just ended.
    const auto read = read_signed_in(store_, account_id);
    if (!read) return std::unexpected(read.error());
    if (!read->tokens.plan_enabled()) return std::unexpected(ai_error(error_code::chat_gpt_plan_disabled));
    if (fresh(read->tokens, clock())) return read->tokens.access_token;

    const auto refreshed = [&]() -> std::expected<Tokens, AiError> {
      // Treated like a refusal by the issuer: the step further down finds both refresh tokens
      // absent, which compare equal, and signs the session out.
      if (!read->tokens.refresh_token) return std::unexpected(sign_in_required());
      auto answer = token_request(access(client), {{"grant_type", "refresh_token"},
                                                   {"client_id", read->registration.client_id},
                                                   {"refresh_token", *read->tokens.refresh_token},
                                                   {"resource", options_.issuer.resource}});
      if (!answer) return std::unexpected(std::move(answer.error()));
      // This is not a sign-in error, so the account stays signed in and its stored tokens are not
      // replaced.
      if (refresh_requires_new_refresh_token && (!answer->refresh_token || answer->refresh_token->empty())) {
        return std::unexpected(ai_error(error_code::chat_gpt_oauth_failed));
      }
      return into_tokens(std::move(*answer), &read->tokens);
    }();

    if (refreshed) {
      // Saved only for the session that was refreshed: a sign-out or a new sign-in meanwhile wins.
      return store_step([&]() -> std::expected<std::string, AiError> {
        const auto lock = store_.lock();
        if (!lock) return std::unexpected(lock.error());
        const auto registry = store_.registry();
        if (!registry) return std::unexpected(registry.error());
        const Registration* account = find_signed_in(*registry, account_id);
        // If the revision read before the request was 3 and is now 4, the new tokens are dropped,
        // because they belong to a session that has ended.
        if (!account || account->session_revision != read->registration.session_revision) {
          return std::unexpected(sign_in_required());
        }
        // Saved before the plan is checked, so the new refresh token is kept even when the caller
        // gets the plan error instead of an access token.
        if (auto saved = store_.save_tokens(account_id, *refreshed); !saved) return std::unexpected(saved.error());
        if (!refreshed->plan_enabled()) return std::unexpected(ai_error(error_code::chat_gpt_plan_disabled));
        return refreshed->access_token;
      });
    }
    // Other failures, such as a network error, say nothing about the session, so the account stays
    // signed in and a later call can try again.
    if (refreshed.error().code != error_code::chat_gpt_sign_in_required) return std::unexpected(refreshed.error());

    // Refused: sign out only the session whose refresh token was refused. Tokens rotated by another
    // holder, or a new sign-in, meanwhile get one more try with what is stored now.
    enum class Refused { signed_out, retry, gone };
    const auto signed_out = store_step([&]() -> std::expected<Refused, AiError> {
      const auto lock = store_.lock();
      if (!lock) return std::unexpected(lock.error());
      auto registry = store_.registry();
      if (!registry) return std::unexpected(registry.error());
      Registration* account = find_account(*registry, account_id);
      if (!account || !account->signed_in) return Refused::gone;
      const auto stored = store_.tokens(account_id);
      // The revision alone is not enough: a refresh by another holder of the store replaces the
      // tokens without raising it, so the refresh tokens are compared as well. Tokens that cannot
      // be read or are missing also count as another session.
      const bool same_session = account->session_revision == read->registration.session_revision && stored && *stored &&
                                (*stored)->refresh_token == read->tokens.refresh_token;
      if (!same_session) return Refused::retry;
      // The registry is saved before the tokens are cleared, so if clearing fails the account is
      // already recorded as signed out.
      account->signed_in = false;
      account->session_revision = support::saturating_add(account->session_revision, 1);
      if (auto saved = store_.save_registry(*registry); !saved) return std::unexpected(saved.error());
      if (auto cleared = store_.clear_tokens(account_id); !cleared) return std::unexpected(cleared.error());
      return Refused::signed_out;
    });
    if (!signed_out) return std::unexpected(signed_out.error());
    // A second retry result is not followed: the caller gets the refusal, and the account stays
    // signed in with the tokens now stored.
    if (*signed_out == Refused::retry && attempt == 0) continue;
    if (*signed_out == Refused::signed_out) forget_catalogue(account_id);
    return std::unexpected(refreshed.error());
  }
}

void ChatGptAccounts::cache_catalogue(std::string account_id, std::vector<std::string> models) {
  const std::lock_guard lock(catalogue_mutex_);
  // Replaces the earlier list as a whole; the two are not merged.
  catalogue_.insert_or_assign(std::move(account_id), std::move(models));
}

// The copy lets the caller use the list after the mutex is released. No value means nothing was
// cached, while a cached empty list comes back as an empty list.
std::optional<std::vector<std::string>> ChatGptAccounts::cached_catalogue(std::string_view account_id) const {
  const std::lock_guard lock(catalogue_mutex_);
  const auto found = catalogue_.find(account_id);
  if (found == catalogue_.end()) return std::nullopt;
  return found->second;
}

void ChatGptAccounts::forget_catalogue(std::string_view account_id) {
  const std::lock_guard lock(catalogue_mutex_);
  // An id without a cached list is ignored, so sign-out and refresh can call this without checking
  // first.
  if (const auto found = catalogue_.find(account_id); found != catalogue_.end()) catalogue_.erase(found);
}

std::shared_ptr<ChatGptAccounts> make_chatgpt_accounts(std::filesystem::path directory) {
  return std::make_shared<ChatGptAccounts>(std::move(directory));
}

}  // namespace pelmor::ai::chatgpt
