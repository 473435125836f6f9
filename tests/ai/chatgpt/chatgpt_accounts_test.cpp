// The account service against the fake issuer, with each test's store in a folder of its own on a
// real keyring daemon (tests/ai/api/with_private_keyring.sh), and a clock the test sets.

#include "ai/chatgpt/chatgpt_accounts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "ai/chatgpt/now.h"
#include "fake_issuer.h"
#include "private_keyring.h"
#include "support/crypto.h"
#include "support/json_record.h"
#include "temporary_folder.h"

namespace pelmor::ai::chatgpt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace test;

// Runs one ChatGptAccounts service through listing, signing in and out, handing out tokens and
// refreshing them. Results are checked from two sides: a second Storage over the same folder shows
// what was kept, and the fake issuer's recorded forms show what was sent. Tests usually plant a
// registry and token files first, then call the service, then read both sides back. Callbacks
// given to the issuer or the browser opener run in the middle of a request, which lets a test
// change the store while the service is waiting.
constexpr std::string_view no_plan_scope = "openid profile email offline_access";

// The fields follow from the id, so expected values can be written out by hand: "acct" gives
// client id "client-acct". Revision 3 is the usual start, so one sign-out shows up as 4.
Registration account(std::string id, bool signed_in, std::uint64_t revision = 3) {
  return Registration{.id = id,
                      .label = id + " label",
                      .email = id + "@example.com",
                      .issuer = "https://issuer.example",
                      .subject = "sub-" + id,
                      .client_id = "client-" + id,
                      .signed_in = signed_in,
                      .session_revision = revision};
}

// "stored-access" cannot be mistaken for the "access-N" values the issuer hands out, so a test can
// tell a stored token from a refreshed one. Passing nullopt as the last argument makes tokens that
// cannot be refreshed.
Tokens stored_tokens(std::uint64_t expires_at, std::optional<std::uint64_t> earliest_refresh_at = std::nullopt,
                     std::optional<std::string> refresh_token = "refresh-1") {
  return Tokens{.access_token = "stored-access",
                .refresh_token = std::move(refresh_token),
                .scopes = std::string(sign_in_scope),
                .expires_at = expires_at,
                .earliest_refresh_at = earliest_refresh_at};
}

// A missing detail reads as empty text, so checks on its content also work for errors that carry
// none.
std::string detail_of(const AiError& error) { return error.detail.value_or(""); }

class ChatGptAccountsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The fixture's members are already built here; the skip keeps the test body from running
    // without its own keyring.
    if (!environment_says("PELMOR_TEST_PRIVATE_KEYRING")) GTEST_SKIP() << "needs with_private_keyring.sh";
  }

  // The clock callback holds the fixture's address, so a service made from these options must not
  // outlive the fixture. The short waits keep the tests quick.
  ChatGptAccountsOptions options(StorageFaults faults = {}) {
    return {.issuer = {.origin = issuer.origin(), .resource = std::string(the_resource)},
            .waits = {.callback = {.limit = 20s, .io_timeout = 200ms},
                      .revocation_backoff = 20ms,
                      .revocation_timeout = 300ms},
            .clock = [this] { return clock.load(); },
            .storage_faults = std::move(faults)};
  }

  // Puts the accounts and the tokens of each into the store, as another instance would have.
  void plant(const std::vector<Registration>& registrations, const std::vector<std::optional<Tokens>>& tokens = {},
             std::string host_id = "urn:uuid:h") {
    // Held until plant returns, so the registry and the tokens are written under one lock. An
    // ASSERT that fails in here leaves plant but not the test that called it.
    const auto lock = store.lock();
    ASSERT_TRUE(lock);
    // This replaces the whole registry: accounts from an earlier plant that are not named again
    // are gone.
    ASSERT_TRUE(store.save_registry(Registry{.host_id = std::move(host_id), .accounts = registrations}));
    // Tokens belong to registrations by position, so the list may be shorter than the
    // registrations but not longer. A nullopt or a missing entry writes nothing and leaves a token
    // file from before where it is.
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (tokens[i]) {
        ASSERT_TRUE(store.save_tokens(registrations[i].id, *tokens[i]));
      }
    }
  }

  // A registry that cannot be read turns into one with the host id "unreadable" and no accounts,
  // so comparisons fail on the value.
  Registry registry() const { return store.registry().value_or(Registry{.host_id = "unreadable"}); }
  // A failed read and absent tokens both come back as nullopt; token_file_exists tells the two
  // apart.
  std::optional<Tokens> tokens_of(std::string_view id) const { return store.tokens(id).value_or(std::nullopt); }
  bool token_file_exists(std::string_view id) const {
    return fs::exists(directory / ("chatgpt-" + std::string(id) + ".bin"));
  }
  // Sign-ins post forms of their own, so filtering on the grant type makes the size of this list
  // the number of refreshes asked for.
  std::vector<Query> refresh_forms() {
    std::vector<Query> refreshes;
    for (auto& form : issuer.forms()) {
      if (value_of(form, "grant_type") == "refresh_token") refreshes.push_back(form);
    }
    return refreshes;
  }
  // The default stop token has no source behind it, so it can never ask the call to give up.
  std::expected<std::string, AiError> token(std::string_view id = "acct", std::stop_token stop = {}) {
    return service->access_token(id, client, stop);
  }

  // Declaration order matters: the browser and the service's options both use the issuer, so it
  // has to be built before them.
  FakeIssuer issuer;
  FakeBrowser browser{issuer};
  std::shared_ptr<const support::HttpClient> client = std::make_shared<const support::HttpClient>(trusting_client());
  TemporaryFolder folder;
  // The two nested folders do not exist yet, which lets a test see whether the service creates
  // anything by itself.
  fs::path directory = folder.path() / "config" / "ai-chatgpt";
  // The service's clock stands still at the start; refreshed tokens expire an hour from the real one.
  const std::uint64_t the_time = now();
  // Atomic because a test may call the service from several threads at once, and those calls read
  // the clock.
  std::atomic<std::uint64_t> clock{the_time};
  Storage store{directory};
  // Last, so it is built from the members above and destroyed before them. Its end waits for a
  // refresh still under way, which may need the issuer, the clock and the folder.
  std::unique_ptr<ChatGptAccounts> service = std::make_unique<ChatGptAccounts>(directory, options());
};

TEST_F(ChatGptAccountsTest, ListsEveryAccountInRegistryOrderAsTheSettingsWindowSeesIt) {
  // Made over a folder that is not there, the service touches nothing until it is asked.
  EXPECT_FALSE(fs::exists(directory));
  const auto empty = service->accounts();
  ASSERT_TRUE(empty);
  // Comparing the written JSON also fixes the names and the order of the fields.
  EXPECT_EQ(support::write_json(*empty), "[]");

  // This account has no email, has its notice acknowledged and gets tokens without the plan scope,
  // so it differs from "a" in each of those columns.
  Registration no_mail = account("c", true);
  no_mail.email.reset();
  no_mail.plan_notice_acknowledged = true;
  Tokens without_plan = stored_tokens(the_time + 3600);
  without_plan.scopes = no_plan_scope;
  // b is signed out; d is signed in but its token file is gone.
  plant({account("a", true), account("b", false), no_mail, account("d", true)},
        {stored_tokens(the_time + 3600), std::nullopt, without_plan, std::nullopt});
  // Being signed in takes both the registry's flag and stored tokens: "d" has the flag but no
  // tokens and shows false. The plan comes from the scopes of the tokens, so "c" is signed in with
  // planEnabled false.
  const auto views = service->accounts();
  ASSERT_TRUE(views);
  EXPECT_EQ(support::write_json(*views),
            R"([{"id":"a","label":"a label","email":"a@example.com","signedIn":true,"planEnabled":true,)"
            R"("planNoticeAcknowledged":false},)"
            R"({"id":"b","label":"b label","email":"b@example.com","signedIn":false,"planEnabled":false,)"
            R"("planNoticeAcknowledged":false},)"
            R"({"id":"c","label":"c label","email":null,"signedIn":true,"planEnabled":false,)"
            R"("planNoticeAcknowledged":true},)"
            R"({"id":"d","label":"d label","email":"d@example.com","signedIn":false,"planEnabled":false,)"
            R"("planNoticeAcknowledged":false}])");

  // One token file that cannot be opened fails the whole list.
  std::ofstream(directory / "chatgpt-c.bin", std::ios::binary | std::ios::trunc) << std::string(40, 'x');
  const auto broken = service->accounts();
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), ai_error(error_code::credential_store_unavailable));
}

TEST_F(ChatGptAccountsTest, AFirstSignInStoresTheHostIdBeforeTheBrowserAndAppendsTheAccount) {
  // The empty host id makes the service create one; the account already there shows that a new one
  // goes behind it.
  plant({account("other", false)}, {}, "");
  std::string host_at_browser;
  const auto opener = browser.opener();
  const auto view = service->connect(
      *client, the_message,
      [&](const std::string& url) {
        // Read from the store at the moment the browser would open, which proves the id was
        // already written by then.
        host_at_browser = registry().host_id;
        return opener(url);
      },
      {}, std::nullopt, false);
  ASSERT_TRUE(view) << view.error().code.text() << " " << detail_of(view.error());
  // An account's id is the SHA-256, in lower-case hex, of issuer, subject and client id joined by
  // line feeds. The same user at the same issuer and client therefore gets the same id at each
  // sign-in.
  const std::string id = support::hex_lower(support::sha256(issuer.origin() + "\nuser-1\nissued-client"));
  EXPECT_EQ(view->id, id);
  EXPECT_TRUE(view->signed_in);
  EXPECT_TRUE(view->plan_enabled);
  EXPECT_TRUE(host_at_browser.starts_with("urn:uuid:"));
  const Registry stored = registry();
  // The id from before the browser is still the stored one, so finishing the sign-in did not make
  // a second.
  EXPECT_EQ(stored.host_id, host_at_browser);
  ASSERT_EQ(stored.accounts.size(), 2u);
  EXPECT_EQ(stored.accounts[0].id, "other");
  EXPECT_EQ(stored.accounts[1].id, id);
  EXPECT_EQ(stored.accounts[1].session_revision, 1u);
  EXPECT_EQ(tokens_of(id)->refresh_token, "refresh-1");
}

TEST_F(ChatGptAccountsTest, AHostIdStoredForASignInThatFailsStays) {
  plant({}, {}, "");
  // An opener that returns false ends the sign-in at the browser step, after the host id was
  // written.
  const auto failed =
      service->connect(*client, the_message, [](const std::string&) { return false; }, {}, std::nullopt, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), ai_error(error_code::chat_gpt_oauth_failed));
  EXPECT_TRUE(registry().host_id.starts_with("urn:uuid:"));
  EXPECT_TRUE(registry().accounts.empty());
}

TEST_F(ChatGptAccountsTest, SigningInAgainReplacesTheAccountInPlaceWithTheNextRevisionAndItsNotice) {
  // Worked out as the service does it, so the coming sign-in matches the planted account instead
  // of adding one.
  const std::string id = support::hex_lower(support::sha256(issuer.origin() + "\nuser-1\nissued-client"));
  Registration known = account(id, false, 4);
  known.issuer = issuer.origin();
  known.subject = "user-1";
  known.client_id = "issued-client";
  known.plan_notice_acknowledged = true;
  // Placed between two others, so a replacement that moved the account to the end would show.
  plant({account("first", false), known, account("last", false)});
  // The new grant lacks the plan scope: signed in all the same, without the plan.
  issuer.change_answer = [](nlohmann::json& answer) { answer["scope"] = no_plan_scope; };
  const auto view = service->connect(*client, the_message, browser.opener(), {}, id, false);
  ASSERT_TRUE(view) << view.error().code.text() << " " << detail_of(view.error());
  // The label is made anew from the email and the first eight characters of the id, while the
  // acknowledged notice is carried over from the old registration.
  EXPECT_EQ(*view, (ChatGptAccountView{.id = id,
                                       .label = "a@example.com (" + id.substr(0, 8) + ")",
                                       .email = "a@example.com",
                                       .signed_in = true,
                                       .plan_enabled = false,
                                       .plan_notice_acknowledged = true}));
  const Registry stored = registry();
  ASSERT_EQ(stored.accounts.size(), 3u);
  EXPECT_EQ(stored.accounts[1].id, id);
  EXPECT_EQ(stored.accounts[1].session_revision, 5u);
  EXPECT_TRUE(stored.accounts[1].signed_in);
  EXPECT_TRUE(stored.accounts[1].plan_notice_acknowledged);
}

TEST_F(ChatGptAccountsTest, ASignInDuringWhichAnotherInstanceChangedTheAccountStoresNothing) {
  const std::string id = support::hex_lower(support::sha256(issuer.origin() + "\nuser-1\nissued-client"));
  Registration known = account(id, true, 4);
  known.issuer = issuer.origin();
  known.subject = "user-1";
  known.client_id = "issued-client";
  plant({known}, {stored_tokens(the_time + 3600)});
  const auto opener = browser.opener();
  // The opener acts as the other instance: it signs the account out and raises the revision from 4
  // to 5 after the service has begun. The sign-in then goes on normally at the issuer, so the
  // failure can only come from the changed account.
  const auto view = service->connect(
      *client, the_message,
      [&](const std::string& url) {
        Registration signed_out = known;
        signed_out.signed_in = false;
        signed_out.session_revision = 5;
        plant({signed_out}, {stored_tokens(the_time + 3600)});
        return opener(url);
      },
      {}, id, false);
  ASSERT_FALSE(view);
  EXPECT_EQ(view.error(), ai_error(error_code::operation_cancelled));
  EXPECT_EQ(registry().accounts[0].session_revision, 5u);
  // A sign-in that had stored its result over revision 4 would also leave 5, so the flag and the
  // old access token are what show that nothing was written.
  EXPECT_FALSE(registry().accounts[0].signed_in);
  EXPECT_EQ(tokens_of(id)->access_token, "stored-access");

  // A previous account the store does not hold ends the sign-in before the browser.
  const auto unknown = service->connect(*client, the_message, browser.opener(), {}, "gone", false);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), ai_error(error_code::chat_gpt_sign_in_required));
  // The one entry is from the first sign-in; the second added none.
  EXPECT_EQ(browser.opened.size(), 1u);
}

TEST_F(ChatGptAccountsTest, SigningOutRevokesTheRefreshTokenAndForgetsTheAccountsTokensAndModels) {
  // One account for each path: a refresh token to revoke, none to revoke, and a token file that is
  // spoiled just below.
  plant({account("acct", true), account("bare", true), account("broken", true)},
        {stored_tokens(the_time + 3600), stored_tokens(the_time + 3600, std::nullopt, std::nullopt),
         stored_tokens(the_time + 3600)});
  std::ofstream(directory / "chatgpt-broken.bin", std::ios::binary | std::ios::trunc) << std::string(40, 'x');
  service->cache_catalogue("acct", {"m1"});

  // The value tells whether the revocation went through; false is still a successful sign-out,
  // unlike the error for an unknown account.
  EXPECT_EQ(service->sign_out("acct", *client), true);
  ASSERT_EQ(issuer.revocation_forms.size(), 1u);
  EXPECT_EQ(issuer.revocation_forms[0],
            (Query{{"token", "refresh-1"}, {"token_type_hint", "refresh_token"}, {"client_id", "client-acct"}}));
  // Without a refresh token, or with a token file that cannot be read, nothing is sent; the
  // account is signed out all the same.
  EXPECT_EQ(service->sign_out("bare", *client), false);
  EXPECT_EQ(service->sign_out("broken", *client), false);
  EXPECT_EQ(issuer.revocation_forms.size(), 1u);
  // Each account went from revision 3 to 4, and the unreadable token file was removed like the
  // others.
  for (const auto& stored : registry().accounts) {
    EXPECT_FALSE(stored.signed_in) << stored.id;
    EXPECT_EQ(stored.session_revision, 4u) << stored.id;
    EXPECT_FALSE(token_file_exists(stored.id)) << stored.id;
  }
  EXPECT_EQ(service->cached_catalogue("acct"), std::nullopt);

  // Compared as a whole, so a failed sign-out may not touch another account either.
  const Registry before = registry();
  const auto unknown = service->sign_out("nobody", *client);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), ai_error(error_code::chat_gpt_sign_in_required));
  EXPECT_EQ(registry(), before);
}

TEST_F(ChatGptAccountsTest, ThePlanNoticeAndTheRevisionOfAnAccount) {
  plant({account("in", true, 7), account("out", false, 2)}, {stored_tokens(the_time + 3600)});
  EXPECT_EQ(service->session_revision("in"), 7u);
  // A signed-out account and an unknown one give the same error, so a revision is handed out just
  // for a session that exists.
  for (const std::string id : {"out", "nobody"}) {
    const auto revision = service->session_revision(id);
    ASSERT_FALSE(revision) << id;
    EXPECT_EQ(revision.error(), ai_error(error_code::chat_gpt_sign_in_required)) << id;
  }
  // Acknowledging works while signed out and leaves the revision at 2, since it does not change
  // the session.
  ASSERT_TRUE(service->acknowledge_plan("out"));
  EXPECT_TRUE(registry().accounts[1].plan_notice_acknowledged);
  EXPECT_EQ(registry().accounts[1].session_revision, 2u);
  const auto unknown = service->acknowledge_plan("nobody");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), ai_error(error_code::chat_gpt_sign_in_required));
}

TEST_F(ChatGptAccountsTest, AStoreStepThatThrowsFailsWithTheStorageCode) {
  plant({account("acct", false)});
  // The planting above went through the fixture's own store, which has no fault, so just the
  // service's write meets the exception. It must come back as an error and not escape to the
  // caller.
  service = std::make_unique<ChatGptAccounts>(
      directory, options({.before_rename = [](const fs::path&) -> std::expected<void, std::string> {
        throw std::runtime_error("disk");
      }}));
  const auto thrown = service->acknowledge_plan("acct");
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error(), ai_error(error_code::chat_gpt_storage_failed));
}

// Needs no fixture or keyring: the lists live in memory, and the last check shows that the folder
// was not created.
TEST(ChatGptAccountsCatalogue, KeepsTheLastListOfEachAccount) {
  ChatGptAccounts service("/nonexistent/ai-chatgpt");
  EXPECT_EQ(service.cached_catalogue("a"), std::nullopt);
  service.cache_catalogue("a", {"m1", "m2"});
  service.cache_catalogue("a", {"m3"});
  service.cache_catalogue("b", {});
  EXPECT_EQ(service.cached_catalogue("a"), (std::vector<std::string>{"m3"}));
  // An empty list is a stored answer and differs from nullopt, which means no list is held.
  EXPECT_EQ(service.cached_catalogue("b"), std::vector<std::string>{});
  service.forget_catalogue("a");
  service.forget_catalogue("never");
  EXPECT_EQ(service.cached_catalogue("a"), std::nullopt);
  EXPECT_EQ(service.cached_catalogue("b"), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists("/nonexistent"));
}

// A token is due once 60 seconds or less remain and its earliest refresh time, if it has one, has
// come. An expired token is refreshed whatever that time says.
TEST_F(ChatGptAccountsTest, TheStoredTokenIsGivenWhileFreshAndRefreshedWhenDue) {
  struct Case {
    std::int64_t expires_in;
    std::optional<std::int64_t> earliest_in;
    bool refreshes;
  };
  // With 61 seconds left the stored token is given, with 60 it is refreshed. With 30 left, an
  // earliest time 10 seconds ahead holds the refresh back and one at 0 allows it. With 0 left, the
  // 10 seconds no longer count.
  const Case cases[] = {
      {61, std::nullopt, false}, {60, std::nullopt, true}, {30, 10, false}, {30, 0, true}, {0, 10, true},
  };
  int refreshes = 0;
  for (const auto& row : cases) {
    SCOPED_TRACE("expires in " + std::to_string(row.expires_in) + ", earliest refresh in " +
                 (row.earliest_in ? std::to_string(*row.earliest_in) : "none"));
    const std::optional<std::uint64_t> earliest =
        row.earliest_in ? std::optional<std::uint64_t>(the_time + *row.earliest_in) : std::nullopt;
    // Each refresh replaces the issuer's refresh token, so it is set back to match the one planted
    // for this row.
    issuer.current_refresh = "refresh-1";
    plant({account("acct", true)}, {stored_tokens(the_time + row.expires_in, earliest)});
    const auto given = token();
    ASSERT_TRUE(given) << given.error().code.text();
    refreshes += row.refreshes ? 1 : 0;
    // The count runs across rows because the issuer numbers its answers: the second row expects
    // access-2, the fourth access-3 and the fifth access-4.
    EXPECT_EQ(*given, row.refreshes ? "access-" + std::to_string(refreshes + 1) : "stored-access");
    EXPECT_EQ(refresh_forms().size(), static_cast<std::size_t>(refreshes));
    if (row.refreshes) {
      EXPECT_EQ(tokens_of("acct")->access_token, *given);
    }
  }
  ASSERT_FALSE(refresh_forms().empty());
  EXPECT_EQ(refresh_forms().back(), (Query{{"grant_type", "refresh_token"},
                                           {"client_id", "client-acct"},
                                           {"refresh_token", "refresh-1"},
                                           {"resource", std::string(the_resource)}}));
  // The replacement refresh token must be kept, because the next refresh has to send it.
  EXPECT_EQ(tokens_of("acct")->refresh_token, issuer.current_refresh);
  EXPECT_TRUE(registry().accounts[0].signed_in);
  // A refresh continues the same session, so the revision stays at 3.
  EXPECT_EQ(registry().accounts[0].session_revision, 3u);
}

TEST_F(ChatGptAccountsTest, DueWithoutARefreshTokenSignsOutWithoutAsking) {
  // Expires exactly now and has no refresh token, so there is nothing to ask the issuer with. The
  // account ends as after a sign-out: revision 4, no token file, no cached list.
  plant({account("acct", true)}, {stored_tokens(the_time, std::nullopt, std::nullopt)});
  service->cache_catalogue("acct", {"m"});
  const auto given = token();
  ASSERT_FALSE(given);
  EXPECT_EQ(given.error(), ai_error(error_code::chat_gpt_sign_in_required));
  EXPECT_TRUE(refresh_forms().empty());
  EXPECT_FALSE(registry().accounts[0].signed_in);
  EXPECT_EQ(registry().accounts[0].session_revision, 4u);
  EXPECT_FALSE(token_file_exists("acct"));
  EXPECT_EQ(service->cached_catalogue("acct"), std::nullopt);
}

TEST_F(ChatGptAccountsTest, ARefusedOrUnusableRefreshEndsAsTheIssuerSaid) {
  struct Case {
    std::string name;
    std::function<void(httplib::Response&)> refusal;                       // none: the issuer accepts
    std::function<void(nlohmann::json&)> change = [](nlohmann::json&) {};  // of an accepted answer
    AiErrorCode code;
    bool detail;
    bool signs_out;
  };
  // Status and body are captured by value, because the returned function runs long after this call
  // has ended. The request id is there to be looked for in the error's detail.
  const auto refuse = [](int status, std::string body) {
    return [status, body](httplib::Response& res) {
      res.status = status;
      res.set_header("x-request-id", "req-7");
      res.set_content(body, "application/json");
    };
  };
  // The account is signed out just for the exact codes invalid_grant and refresh_token_reused,
  // whether the error is plain text or an object with a code. The same word in capitals leaves it
  // signed in. The oversized body is 64 KiB plus one byte. An accepted answer without a usable
  // refresh token is an error too, and the stored tokens stay.
  const Case cases[] = {
      {"invalid_grant",
       refuse(400, R"({"error":"invalid_grant"})"),
       {},
       error_code::chat_gpt_sign_in_required,
       true,
       true},
      {"reused",
       refuse(401, R"({"error":{"code":"refresh_token_reused"}})"),
       {},
       error_code::chat_gpt_sign_in_required,
       true,
       true},
      {"invalid_client",
       refuse(400, R"({"error":"invalid_client"})"),
       {},
       error_code::chat_gpt_configuration_invalid,
       true,
       false},
      {"capitals", refuse(400, R"({"error":"INVALID_GRANT"})"), {}, error_code::chat_gpt_unavailable, true, false},
      {"too large", refuse(200, std::string(65'537, ' ')), {}, error_code::response_too_large, false, false},
      {"no refresh token",
       {},
       [](nlohmann::json& answer) { answer.erase("refresh_token"); },
       error_code::chat_gpt_oauth_failed,
       false,
       false},
      {"empty refresh token",
       {},
       [](nlohmann::json& answer) { answer["refresh_token"] = ""; },
       error_code::chat_gpt_oauth_failed,
       false,
       false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    issuer.current_refresh = "refresh-1";
    // A row that writes {} for change gets an empty function and not the default of the field, and
    // calling that would throw; hence the fallback.
    issuer.change_refresh_answer = row.change ? row.change : [](nlohmann::json&) {};
    if (row.refusal) issuer.refusals.push_back(row.refusal);
    // Ten seconds left is inside the 60-second window, so the call has to go to the issuer.
    plant({account("acct", true)}, {stored_tokens(the_time + 10)});
    service->cache_catalogue("acct", {"m"});
    const auto given = token();
    ASSERT_FALSE(given);
    EXPECT_EQ(given.error().code, row.code);
    const std::string detail = detail_of(given.error());
    EXPECT_EQ(!detail.empty(), row.detail) << detail;
    if (row.detail) {
      EXPECT_NE(detail.find("request=req-7"), std::string::npos) << detail;
    }
    // No token may leak into the detail. The hyphen matters: the issuer's code
    // refresh_token_reused may appear there, a token such as refresh-1 may not.
    EXPECT_EQ(detail.find("refresh-"), std::string::npos) << detail;
    EXPECT_EQ(detail.find("access"), std::string::npos) << detail;
    const Registration stored = registry().accounts[0];
    EXPECT_EQ(stored.signed_in, !row.signs_out);
    EXPECT_EQ(stored.session_revision, row.signs_out ? 4u : 3u);
    EXPECT_EQ(token_file_exists("acct"), !row.signs_out);
    if (!row.signs_out) {
      // A failure that does not sign out leaves the tokens exactly as planted, so a later call can
      // try again with them.
      EXPECT_EQ(tokens_of("acct"), stored_tokens(the_time + 10));
    }
    EXPECT_EQ(service->cached_catalogue("acct").has_value(), !row.signs_out);
  }
}

TEST_F(ChatGptAccountsTest, TokensWithoutThePlanAreRefusedBeforeAndAfterARefresh) {
  // These are long expired as well, so the absence of a refresh form shows that the plan is
  // checked first.
  Tokens expired_without_plan = stored_tokens(the_time - 100);
  expired_without_plan.scopes = no_plan_scope;
  plant({account("acct", true)}, {expired_without_plan});
  const auto before = token();
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error(), ai_error(error_code::chat_gpt_plan_disabled));
  EXPECT_TRUE(refresh_forms().empty());

  plant({account("acct", true)}, {stored_tokens(the_time)});
  issuer.change_refresh_answer = [](nlohmann::json& answer) { answer["scope"] = no_plan_scope; };
  const auto after = token();
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error(), ai_error(error_code::chat_gpt_plan_disabled));
  // The new tokens are stored although the caller is refused, since the old refresh token has
  // already been used up.
  EXPECT_EQ(tokens_of("acct")->access_token, "access-2");
  EXPECT_EQ(tokens_of("acct")->scopes, no_plan_scope);

  for (const std::string id : {"nobody", "out"}) {
    plant({account("out", false)});
    const auto refused = token(id);
    ASSERT_FALSE(refused) << id;
    EXPECT_EQ(refused.error(), ai_error(error_code::chat_gpt_sign_in_required)) << id;
  }
}

TEST_F(ChatGptAccountsTest, ACallerThatGivesUpLeavesTheRefreshToFinish) {
  struct Case {
    std::string name;
    bool refused;
  };
  for (const Case& row : {Case{"accepted", false}, Case{"refused", true}}) {
    SCOPED_TRACE(row.name);
    plant({account("acct", true)}, {stored_tokens(the_time)});
    std::stop_source stop;
    std::promise<void> returned;
    // Lets the issuer's handler wait until the caller below has returned.
    const std::shared_future<void> caller_returned = returned.get_future().share();
    // The caller gives up while the issuer is working on the request, and the issuer answers only
    // once the caller has gone.
    issuer.refusals.push_back([&](httplib::Response& res) {
      // Asking to stop from inside the handler guarantees that the request is already under way.
      // The wait is bounded, so a caller that wrongly stayed would fail the test and not hang it.
      stop.request_stop();
      caller_returned.wait_for(60s);
      res.status = row.refused ? 400 : 200;
      res.set_content(row.refused ? R"({"error":"invalid_grant"})"
                                  : R"({"access_token":"late","refresh_token":"refresh-late","token_type":"Bearer",)"
                                    R"("expires_in":3600,"scope":"chatgpt.tokens.use.direct"})",
                      "application/json");
    });
    const auto given = token("acct", stop.get_token());
    returned.set_value();
    ASSERT_FALSE(given);
    EXPECT_EQ(given.error(), ai_error(error_code::operation_cancelled));
    // Ending the service waits for the refresh.
    service = std::make_unique<ChatGptAccounts>(directory, options());
    if (row.refused) {
      EXPECT_FALSE(registry().accounts[0].signed_in);
      EXPECT_FALSE(token_file_exists("acct"));
    } else {
      // The late answer is good for an hour, so it is now given from the store, which proves the
      // abandoned refresh was saved.
      EXPECT_EQ(token(), "late");
    }
  }
}

TEST_F(ChatGptAccountsTest, CallersAtTheSameTimeShareOneRefresh) {
  plant({account("acct", true)}, {stored_tokens(the_time)});
  // Keeps the first refresh open long enough for the other callers to arrive during it.
  issuer.token_delay = 200ms;
  // Starts each slot as an error, so a thread that wrote nothing fails the check. The size is
  // fixed beforehand, so the references the threads write through stay valid.
  std::vector<std::expected<std::string, AiError>> given(4, std::unexpected(ai_error(error_code::network)));
  std::vector<std::thread> callers;
  for (auto& answer : given) callers.emplace_back([&] { answer = token(); });
  for (auto& caller : callers) caller.join();
  for (const auto& answer : given) EXPECT_EQ(answer, "access-2");
  EXPECT_EQ(refresh_forms().size(), 1u);
  EXPECT_TRUE(registry().accounts[0].signed_in);
  EXPECT_EQ(tokens_of("acct")->refresh_token, "refresh-2");
}

TEST_F(ChatGptAccountsTest, ARefreshEndingAfterASignOutDoesNotBringTheTokensBack) {
  plant({account("acct", true)}, {stored_tokens(the_time)});
  // Another instance signs the account out while the refresh is under way.
  issuer.change_refresh_answer = [&](nlohmann::json&) {
    Registration out = account("acct", false, 4);
    plant({out});
    // Taken after plant has released its own lock. Plant leaves token files alone, so the sign-out
    // has to clear this one separately.
    const auto lock = store.lock();
    ASSERT_TRUE(store.clear_tokens("acct"));
  };
  // The issuer accepts this refresh, but the account has moved from revision 3 to 4 and is signed
  // out, so the new tokens must be dropped.
  const auto given = token();
  ASSERT_FALSE(given);
  EXPECT_EQ(given.error(), ai_error(error_code::chat_gpt_sign_in_required));
  EXPECT_FALSE(token_file_exists("acct"));
  EXPECT_FALSE(registry().accounts[0].signed_in);
}

TEST_F(ChatGptAccountsTest, ARefusalAfterAnotherHolderReplacedTheTokensTriesOnceMoreInsteadOfSigningOut) {
  struct Case {
    std::string name;
    std::uint64_t revision_meanwhile;  // 3: tokens rotated by a refresh elsewhere; 4: a new sign-in
  };
  // With "rotated" the revision stays at 3, so comparing revisions is not enough: the service also
  // has to notice that the stored tokens are no longer the ones it sent.
  for (const Case& row : {Case{"rotated", 3}, Case{"signed in again", 4}}) {
    SCOPED_TRACE(row.name);
    plant({account("acct", true)}, {stored_tokens(the_time)});
    issuer.refusals.push_back([&](httplib::Response& res) {
      // Fresh for an hour, so the second try finds a usable token in the store and needs no
      // further refresh.
      Tokens replaced = stored_tokens(the_time + 3600, std::nullopt, "refresh-elsewhere");
      replaced.access_token = "access-elsewhere";
      plant({account("acct", true, row.revision_meanwhile)}, {replaced});
      res.status = 401;
      res.set_content(R"({"error":{"code":"refresh_token_reused"}})", "application/json");
    });
    // The refusal was about the old refresh token. Signing out on it would throw away the valid
    // session the other holder had just stored.
    EXPECT_EQ(token(), "access-elsewhere");
    EXPECT_TRUE(registry().accounts[0].signed_in);
    EXPECT_EQ(registry().accounts[0].session_revision, row.revision_meanwhile);
    EXPECT_EQ(tokens_of("acct")->refresh_token, "refresh-elsewhere");
  }
}

}  // namespace
}  // namespace pelmor::ai::chatgpt
