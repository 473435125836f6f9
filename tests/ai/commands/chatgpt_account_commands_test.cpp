// The ChatGPT account commands against the fake issuer and its browser, with the account store in
// a folder of the test's own on a real keyring daemon (tests/ai/api/with_private_keyring.sh), and
// the account's requests answered by a stand-in at the fixed host: what each command links,
// stores, revokes and announces, and how it meets the account permit and the operation registry.
#include "ai/commands/chatgpt_account_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ai/ai_public_endpoints.h"
#include "ai/chatgpt/chatgpt_accounts.h"
#include "ai/chatgpt/storage.h"
#include "ai/commands/connection_commands.h"
#include "ai_commands_fixture.h"
#include "fake_issuer.h"
#include "private_keyring.h"
#include "scripted_ai_provider.h"
#include "support/json_writer.h"

namespace pelmor::ai {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pelmor::test::FakeBrowser;
using pelmor::test::FakeIssuer;

// The fixture's connect helper passes this as the callback message; the test without a runtime
// sends a text of its own.
constexpr std::string_view the_message = "Signed in. You may close this page.";

// make_profile leaves the route fields at their defaults, so the fixed ChatGPT route is filled in
// here. Both models are non-empty, which lets a test see when a command clears them.
AiProfile chatgpt_profile(std::string id, std::string model = "gpt-5") {
  AiProfile profile = test::make_profile({.id = std::move(id), .provider = AiProvider::chat_gpt, .model = model});
  profile.endpoint = std::string(public_endpoint::open_ai);
  profile.api_style = AiApiStyle::responses;
  profile.request_path = "/responses";
  profile.models_path = "/models";
  profile.auth_header = "Authorization";
  profile.commit_message_model = "gpt-5-mini";
  return profile;
}

// Success becomes "ok", so one comparison covers both outcomes whatever value the expected holds.
std::string code_of(const auto& outcome) { return outcome ? "ok" : std::string(outcome.error().code.text()); }

// A file that cannot be opened gives an empty string, so a search in the text then fails at the
// test's own check.
std::string file_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The base is built first, so its folder, settings store and keys exist when the members below are
// initialised. Tests run the commands through connect and disconnect, then compare the stored
// settings, the accounts in the service and the base's list of announcements.
class ChatGptAccountCommands : public testing::Test, public test::AiCommandsFixture {
 protected:
  // The base has already made a state whose runtime factory fails with a network error; this body
  // replaces it with one that has a runtime. The environment goes to both, so the overrides agree.
  // The lambdas capture this, and the members they read are initialised by the time the body runs.
  explicit ChatGptAccountCommands(const EnvironmentPairs& environment = {}) : AiCommandsFixture(environment) {
    AiExtensionOptions options{
        .launch_overrides = AiLaunchOverrides::from_values(environment, folder.path()),
        .runtime_factory =
            [this] {
              // Connections for api.openai.com go to the scripted service, which speaks TLS, so
              // the runtime is given the test certificate authority as well.
              return AiRuntime::create({.certificate_authority = pelmor::test::test_certificate_authority(),
                                        .connect_to = {service.connect_to("api.openai.com")}});
            },
        .credential_store = keys};
    // The new state shares the base's keys object, so `keys` still shows what the commands read or
    // wrote.
    ai = std::make_unique<AiExtensionState>(std::move(options));
    // The factory receives the folder and points the accounts at the fake issuer. The revocation
    // waits are in milliseconds, so a disconnect is not held up by long retries, while the sign-in
    // callback may take up to 20 seconds.
    ai->initialise_chatgpt(directory, [this](fs::path where) {
      return std::make_shared<chatgpt::ChatGptAccounts>(
          std::move(where),
          chatgpt::ChatGptAccountsOptions{
              .issuer = {.origin = issuer.origin(), .resource = std::string(pelmor::test::the_resource)},
              .waits = {.callback = {.limit = 20s, .io_timeout = 200ms},
                        .revocation_backoff = 20ms,
                        .revocation_timeout = 300ms}});
    });
  }

  // A skip in SetUp keeps the test body from running, here and in the derived fixture. The last
  // test of the file uses the plain fixture and runs without the keyring.
  void SetUp() override {
    if (!pelmor::test::environment_says("PELMOR_TEST_PRIVATE_KEYRING")) GTEST_SKIP() << "needs with_private_keyring.sh";
  }

  // An empty opener falls back to the fake browser. A test gives its own opener to act in the
  // middle of a sign-in, and its own operation id to meet the registry.
  std::expected<AiConfigurationView, AiError> connect(std::string profile_id, std::string operation_id = "op-1",
                                                      chatgpt::BrowserOpener opener = {}) {
    return connect_chatgpt(*ai, git, events(), opener ? opener : browser.opener(),
                           {.profile_id = std::move(profile_id),
                            .callback_message = std::string(the_message),
                            .operation_id = std::move(operation_id)});
  }
  std::expected<ChatGptSignOutResult, AiError> disconnect(std::string_view profile_id) {
    return disconnect_chatgpt(*ai, git, events(), profile_id);
  }
  // Reloads the settings into the member and returns a reference into it, so the next call
  // replaces what an earlier reference showed. Take a copy, as the tests do with `chosen` and
  // `before`, when a value must outlast another call.
  const AiProfile& stored(std::string_view id) {
    settings = git.get_settings();
    for (const auto& profile : settings.extensions.ai.profiles) {
      if (profile.id == id) return profile;
    }
    // gtest reports the exception as a failure of the running test, so a wrong id cannot pass for
    // an empty profile.
    throw std::runtime_error("no such profile");
  }
  std::vector<chatgpt::ChatGptAccountView> accounts() { return *ai->runtime->chatgpt_accounts()->accounts(); }

  // Must stay above the browser, which is built from it: members are initialised in the order they
  // are declared.
  FakeIssuer issuer;
  FakeBrowser browser{issuer};
  pelmor::test::ScriptedAiProvider service{pelmor::test::chatgpt_reply("OK"),
                                           pelmor::test::LoopbackServer::Security::tls};
  fs::path directory = folder.path() / "ai-chatgpt";
  settings::Settings settings;
};

// "other" is stored last and is therefore the stored selection. The returned view shows "gpt" as
// selected, since that is the profile connected, while the settings keep "other".
TEST_F(ChatGptAccountCommands, ConnectingLinksTheAccountAndAnswersWithTheProfileSelected) {
  store(chatgpt_profile("gpt"));
  store(test::make_profile({.id = "other", .provider = AiProvider::open_ai}));
  const auto view = connect("gpt");
  ASSERT_TRUE(view) << code_of(view);
  EXPECT_EQ(view->selected_profile_id, "gpt");
  ASSERT_TRUE(view->chat_gpt_account);
  const std::string id = view->chat_gpt_account->id;
  EXPECT_EQ(announcements(), test::one_update);
  EXPECT_EQ(git.get_settings().extensions.ai.selected_profile_id, "other");

  // Reading the raw file checks the key names as written on disk, which a read back through the
  // settings store would hide.
  const std::string config = file_text(config_path());
  EXPECT_NE(config.find("chatGptAccountId = \"" + id + "\""), std::string::npos) << config;
  EXPECT_NE(config.find("chatGptDisconnected = false"), std::string::npos) << config;
  EXPECT_TRUE(fs::exists(directory / "chatgpt-accounts.json"));
  struct stat token_file{};
  ASSERT_EQ(::stat((directory / ("chatgpt-" + id + ".bin")).c_str(), &token_file), 0);
  // The mask drops the file type bits: a regular file with mode 0100600 leaves 0600, readable and
  // writable by its owner alone.
  EXPECT_EQ(token_file.st_mode & 0777, 0600u);

  // A first account forgets the models; the same account again keeps them.
  EXPECT_EQ(stored("gpt").model, "");
  EXPECT_EQ(stored("gpt").effort_capability.status, AiEffortStatus::unknown);
  // A model and an accepted effort are stored by hand, so that the second connect has something to
  // lose. It signs in to the same account, and a reset would show as an empty model and an unknown
  // status.
  AiProfile chosen = stored("gpt");
  chosen.model = "gpt-5";
  chosen.effort_capability = {.status = AiEffortStatus::accepted};
  store(chosen);
  forget_announcements();
  ASSERT_TRUE(connect("gpt", "op-2"));
  EXPECT_EQ(stored("gpt").model, "gpt-5");
  EXPECT_EQ(stored("gpt").effort_capability.status, AiEffortStatus::accepted);
  EXPECT_EQ(stored("gpt").chat_gpt_account_id, id);
  // Signing in again reuses the account's record instead of adding a second one.
  EXPECT_EQ(accounts().size(), 1u);
}

// The ids are refused for being empty, for 129 characters and for a blank inside. The permit is
// free after each refusal, and no browser is opened.
TEST_F(ChatGptAccountCommands, AnUnusableOperationIdIsRefusedWithoutThePermit) {
  store(chatgpt_profile("gpt"));
  for (const std::string& id : {std::string(), std::string(129, 'a'), std::string("a b")}) {
    EXPECT_EQ(code_of(connect("gpt", id)), "invalidOperationId");
    EXPECT_TRUE(ai->chatgpt_account_lock.try_acquire());
  }
  // Registering the id from the test makes the connect meet an operation that is already running
  // under the same name.
  ASSERT_TRUE(ai->operations.begin("busy"));
  EXPECT_EQ(code_of(connect("gpt", "busy")), "operationAlreadyActive");
  EXPECT_TRUE(browser.opened.empty());
}

// The test holds the permit to the end, so the cancellation is the one thing that can finish the
// connect.
TEST_F(ChatGptAccountCommands, ACancelWhileWaitingForThePermitEndsTheConnectAndRemovesItsId) {
  store(chatgpt_profile("gpt"));
  auto held = ai->chatgpt_account_lock.acquire();
  // The loop below repeats the cancel until it succeeds, which needs the id to be registered.
  // Connect must therefore register before it waits for the permit; the other way round, the loop
  // would not end.
  auto waiting = std::async(std::launch::async, [&] { return connect("gpt", "waiting"); });
  while (ai->operations.cancel("waiting") != std::expected<void, AiError>{}) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(code_of(waiting.get()), "operationCancelled");
  // Beginning the same id again works because the cancelled connect took it out of the registry.
  EXPECT_TRUE(ai->operations.begin("waiting"));
  EXPECT_TRUE(browser.opened.empty());
}

// A profile of another provider gets the same answer as an id that is not stored.
TEST_F(ChatGptAccountCommands, OnlyAChatGptProfileTheEnvironmentLeavesAloneIsConnected) {
  store(test::make_profile({.id = "plain", .provider = AiProvider::open_ai}));
  EXPECT_EQ(code_of(connect("plain")), "profileNotFound");
  EXPECT_EQ(code_of(disconnect("plain")), "profileNotFound");
  EXPECT_EQ(code_of(connect("missing")), "profileNotFound");
  EXPECT_TRUE(browser.opened.empty());
}

// The environment is fixed when the state is built, so a test with other variables needs a fixture
// class of its own.
class ChatGptAccountCommandsUnderEnvironment : public ChatGptAccountCommands {
 protected:
  ChatGptAccountCommandsUnderEnvironment() : ChatGptAccountCommands({{"PELMOR_AI_PROVIDER", "OpenAi"}}) {}
};

TEST_F(ChatGptAccountCommandsUnderEnvironment, AnEnvironmentForcingAnotherProviderManagesTheProfile) {
  store(chatgpt_profile("gpt"));
  // The settings are compared as a whole, so a refused disconnect may not even mark the profile as
  // disconnected.
  const auto before = git.get_settings();
  EXPECT_EQ(code_of(connect("gpt")), "environmentManaged");
  EXPECT_EQ(code_of(disconnect("gpt")), "environmentManaged");
  EXPECT_EQ(git.get_settings(), before);
  EXPECT_TRUE(announcements().empty());
}

// The change is made from inside the browser opener, after the connect has accepted the profile
// and before the sign-in comes back. A profile that is gone or has another provider answers
// "profileNotFound"; one that is still a ChatGPT profile but whose link was altered answers
// "operationCancelled".
TEST_F(ChatGptAccountCommands, AProfileChangedDuringTheSignInIsNotLinked) {
  // Each case on a profile of its own: a link made by one would stay with the next save.
  struct Case {
    std::string id;
    std::function<void(ChatGptAccountCommands&, const std::string&)> change;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"deleted", [](ChatGptAccountCommands& t, const std::string& id) { ASSERT_TRUE(t.git.delete_ai_profile(id)); },
       "profileNotFound"},
      {"switched",
       [](ChatGptAccountCommands& t, const std::string& id) {
         t.store(test::make_profile({.id = id, .provider = AiProvider::open_ai}));
       },
       "profileNotFound"},
      {"relinked",
       [](ChatGptAccountCommands& t, const std::string& id) {
         ASSERT_TRUE(t.git.set_ai_profile_chatgpt_account(id, "x", std::nullopt, false));
       },
       "operationCancelled"},
      {"disconnected",
       [](ChatGptAccountCommands& t, const std::string& id) { ASSERT_TRUE(t.git.disconnect_ai_profile_chatgpt(id)); },
       "operationCancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    store(chatgpt_profile(c.id));
    const auto opener = browser.opener();
    const auto changing = [&](const std::string& url) {
      // The change comes before the real opener, so it is stored before the browser can complete
      // the sign-in.
      c.change(*this, c.id);
      return opener(url);
    };
    forget_announcements();
    EXPECT_EQ(code_of(connect(c.id, "op-" + c.id, changing)), c.code);
    EXPECT_TRUE(announcements().empty());
    // The sign-in itself succeeded: the account stays in the store, signed in, although no profile
    // was linked to it.
    ASSERT_FALSE(accounts().empty());
    EXPECT_TRUE(accounts().front().signed_in);
  }
}

TEST_F(ChatGptAccountCommands, ALinkedAccountTheStoreLostNeedsASignIn) {
  store(chatgpt_profile("gpt"));
  // The profile now names an account that the account store does not hold.
  ASSERT_TRUE(git.set_ai_profile_chatgpt_account("gpt", "lost", std::nullopt, false));
  const AiProfile before = stored("gpt");
  EXPECT_EQ(code_of(connect("gpt")), "chatGptSignInRequired");
  EXPECT_EQ(stored("gpt"), before);

  forget_announcements();
  // The error is returned, yet the disconnect still takes effect: the profile is marked and the
  // change is announced.
  EXPECT_EQ(code_of(disconnect("gpt")), "chatGptSignInRequired");
  EXPECT_TRUE(stored("gpt").chat_gpt_disconnected);
  EXPECT_EQ(announcements(), test::one_update);
}

// A profile that was not linked has nothing to revoke, which counts as confirmed. Disconnecting it
// still marks it and clears both models.
TEST_F(ChatGptAccountCommands, DisconnectingSignsTheAccountOutOnlyWhenNoConnectedProfileUsesIt) {
  store(chatgpt_profile("never"));
  const auto never = disconnect("never");
  ASSERT_TRUE(never) << code_of(never);
  EXPECT_EQ(support::write_json(*never), R"({"revocationConfirmed":true})");
  EXPECT_TRUE(stored("never").chat_gpt_disconnected);
  EXPECT_EQ(stored("never").model, "");
  EXPECT_EQ(stored("never").commit_message_model, "");

  // Both profiles link the same account. Disconnecting "one" leaves "two" as a user, so no
  // revocation is sent; disconnecting "two" sends one. "never" is still stored but disconnected,
  // and does not keep the account signed in.
  store(chatgpt_profile("one"));
  store(chatgpt_profile("two"));
  ASSERT_TRUE(connect("one", "op-1"));
  ASSERT_TRUE(connect("two", "op-2"));
  forget_announcements();
  const auto first = disconnect("one");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->revocation_confirmed);
  EXPECT_EQ(issuer.requests_to("/revoke"), 0);
  EXPECT_TRUE(accounts().front().signed_in);
  EXPECT_EQ(announcements(), test::one_update);

  const auto second = disconnect("two");
  ASSERT_TRUE(second) << code_of(second);
  EXPECT_TRUE(second->revocation_confirmed);
  ASSERT_EQ(issuer.revocation_forms.size(), 1u);
  EXPECT_EQ(issuer.revocation_forms[0],
            (pelmor::test::Query{
                {"token", "refresh-1"}, {"token_type_hint", "refresh_token"}, {"client_id", issuer.issued_client}}));
  EXPECT_FALSE(accounts().front().signed_in);
}

TEST_F(ChatGptAccountCommands, DisconnectingCancelsTheProfilesConnectionTestInFlight) {
  store(chatgpt_profile("gpt"));
  ASSERT_TRUE(connect("gpt"));
  // Connecting cleared the model, so one is chosen again, and consent is given for the selected
  // configuration, before the connection test can send its request.
  AiProfile chosen = stored("gpt");
  chosen.model = "gpt-5";
  store(chosen);
  ASSERT_TRUE(git.grant_ai_destination_consent(*effective().consent_key()));
  auto held = pelmor::test::chatgpt_reply("OK");
  // The held reply keeps the request in flight until release is called.
  held.hold = true;
  service.push(held);
  forget_announcements();

  auto probe = std::async(std::launch::async, [&] { return test_ai_connection(*ai, git, events()); });
  // Waiting for the request to arrive makes sure that the disconnect meets a running test and not
  // one still starting.
  ASSERT_TRUE(service.wait_for_requests(1));
  const auto disconnected = disconnect("gpt");
  ASSERT_TRUE(disconnected) << code_of(disconnected);
  // The reply is still held at this point, so the test can end through the cancellation but not
  // through an answer.
  ASSERT_EQ(probe.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(code_of(probe.get()), "operationCancelled");
  service.release();

  // Only the disconnect announced: the cancelled test stored nothing of what it would have learned
  // after it.
  EXPECT_EQ(announcements(), test::one_update);
  EXPECT_TRUE(stored("gpt").chat_gpt_disconnected);
  EXPECT_EQ(stored("gpt").effort_capability.status, AiEffortStatus::unknown);
  EXPECT_EQ(service.bodies().size(), 1u);
  EXPECT_FALSE(accounts().front().signed_in);
}

TEST_F(ChatGptAccountCommands, StoredTokensWithoutARefreshTokenAreSignedOutUnconfirmed) {
  store(chatgpt_profile("gpt"));
  const auto view = connect("gpt");
  ASSERT_TRUE(view);
  const std::string id = view->chat_gpt_account->id;
  {
    // Opens the same folder directly to remove the refresh token. The block ends the lock before
    // the disconnect below works on the store.
    chatgpt::Storage store_files{directory};
    const auto lock = store_files.lock();
    ASSERT_TRUE(lock);
    auto tokens = *store_files.tokens(id);
    ASSERT_TRUE(tokens);
    tokens->refresh_token.reset();
    ASSERT_TRUE(store_files.save_tokens(id, *tokens));
  }
  const auto outcome = disconnect("gpt");
  ASSERT_TRUE(outcome) << code_of(outcome);
  // Without a refresh token no request is made to the issuer. The sign-out succeeds but reports
  // that revocation was not confirmed.
  EXPECT_FALSE(outcome->revocation_confirmed);
  EXPECT_EQ(issuer.requests_to("/revoke"), 0);
}

TEST_F(ChatGptAccountCommands, ThePlanNoticeIsAcknowledgedAndAnnounced) {
  store(chatgpt_profile("gpt"));
  const auto view = connect("gpt");
  ASSERT_TRUE(view);
  forget_announcements();
  EXPECT_EQ(code_of(acknowledge_chatgpt_plan(*ai, events(), view->chat_gpt_account->id)), "ok");
  EXPECT_EQ(announcements(), test::one_update);
  EXPECT_TRUE(accounts().front().plan_notice_acknowledged);
  forget_announcements();
  // An unknown account fails and announces nothing, so other windows are not told of a change that
  // did not happen.
  EXPECT_NE(code_of(acknowledge_chatgpt_plan(*ai, events(), "unknown")), "ok");
  EXPECT_TRUE(announcements().empty());
}

// The plain fixture's runtime factory fails with a network error, which connect and disconnect
// pass on. Acknowledging the plan reports a storage failure instead.
TEST(ChatGptAccountCommandsWithoutRuntime, ConnectAndDisconnectNeedTheNetworkAndThePlanTheStore) {
  test::AiCommandsFixture fixture;
  fixture.store(chatgpt_profile("gpt"));
  // The link gives the disconnect an account to sign out.
  ASSERT_TRUE(fixture.git.set_ai_profile_chatgpt_account("gpt", "acct", std::nullopt, false));
  const auto never_opened = [](const std::string&) { return false; };
  EXPECT_EQ(code_of(connect_chatgpt(*fixture.ai, fixture.git, fixture.events(), never_opened,
                                    {.profile_id = "gpt", .callback_message = "m", .operation_id = "op"})),
            "network");
  EXPECT_EQ(code_of(disconnect_chatgpt(*fixture.ai, fixture.git, fixture.events(), "gpt")), "network");
  EXPECT_EQ(code_of(acknowledge_chatgpt_plan(*fixture.ai, fixture.events(), "acct")), "chatGptStorageFailed");
}

}  // namespace
}  // namespace pelmor::ai
