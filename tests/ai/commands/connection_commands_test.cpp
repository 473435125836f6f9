// The connection tests and model pages against loopback providers: an OpenAI-compatible server on
// this machine (reached without a key) and an Anthropic one whose model description carries the
// effort levels; what each answer means, what is asked, stored and announced.
#include "ai/commands/connection_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/commands/connection_probe.h"
#include "ai_commands_fixture.h"
#include "loopback_https_server.h"
#include "settings/settings.h"
#include "support/json_writer.h"

namespace pelmor::ai {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using pelmor::test::LoopbackServer;

// An OpenAI-style chat completion. The extra braces around the choice make "choices" an array of
// one object. A finish of "length" marks an answer cut at the token limit, and the usage numbers 7
// and 1 come back in the reply checked below.
json chat_reply(std::string text, std::string finish = "stop") {
  return {{"id", "gen-1"},
          {"choices", {{{"message", {{"content", text}}}, {"finish_reason", finish}}}},
          {"usage", {{"prompt_tokens", 7}, {"completion_tokens", 1}}}};
}

// A provider on loopback: every POST answered with `reply`, every GET with `description`; each
// request's target and body kept. `hold` makes POSTs wait until released.
struct FakeProvider {
  // Taken by the handlers, which run on the server's threads, and by body_count. Tests set the
  // other fields directly, between calls, when no request is being answered.
  std::mutex mutex;
  json reply = chat_reply("OK");
  int description_status = 200;
  std::string description = "{}";
  std::vector<std::string> bodies;
  std::promise<void> release_posts;
  // Initialised from release_posts, so it must be declared after it. A shared future lets several
  // held POSTs wait for the one release.
  std::shared_future<void> posts_released = release_posts.get_future().share();
  bool hold = false;
  // Declared last and so destroyed first, while the fields used by the handlers still exist.
  LoopbackServer server{LoopbackServer::Security::plain};

  FakeProvider() {
    server.server().Post(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
      // The body is recorded before the wait, so a test can see that a held request has arrived.
      // The flag is copied so that the wait happens without the mutex; otherwise body_count would
      // block for as long as the POST is held.
      bool wait = false;
      {
        std::lock_guard lock(mutex);
        bodies.push_back(request.body);
        wait = hold;
      }
      // The limit of ten seconds lets a POST end even if a failed assertion leaves the test early,
      // before the destructor gets to release it.
      if (wait) posts_released.wait_for(10s);
      std::lock_guard lock(mutex);
      response.set_content(reply.dump(), "application/json");
    });
    server.server().Get(R"(/.*)", [this](const httplib::Request&, httplib::Response& response) {
      std::lock_guard lock(mutex);
      response.status = description_status;
      response.set_content(description, "application/json");
    });
  }
  // Wakes held POSTs before the server member is destroyed. A promise can be set only once, so
  // tests must not release it themselves.
  ~FakeProvider() {
    if (hold) release_posts.set_value();
  }
  // The base path is part of the endpoint, which is why the expected targets begin with /v1.
  std::string endpoint() const { return server.url("/v1"); }
  std::size_t body_count() {
    std::lock_guard lock(mutex);
    return bodies.size();
  }
  // Method and target as the server recorded them, for example "GET /v1/models/claude-x", so that
  // one comparison covers what was asked and in which order.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& request : server.requests()) out.push_back(request.method + " " + request.target);
    return out;
  }
};

std::string code_of(const auto& outcome) { return outcome ? "ok" : std::string(outcome.error().code.text()); }

struct ConnectionFixture : test::AiCommandsFixture {
  explicit ConnectionFixture(bool with_runtime = true) : AiCommandsFixture({}, with_runtime) {}

  // The local server's profile, stored and selected, with consent for it unless said otherwise.
  void store_local(bool consent = true) {
    store(test::make_profile(
        {.id = "local", .provider = AiProvider::open_ai_compatible, .endpoint = provider.endpoint()}));
    // Consent is keyed by the effective configuration, so the profile has to be stored before its
    // key can be read.
    if (consent) {
      ASSERT_TRUE(git.grant_ai_destination_consent(*effective().consent_key()));
    }
  }
  // Matches the profile of store_local in id and endpoint, and sends no key because the server is
  // on loopback.
  SaveAiConfigurationRequest local_draft() const {
    return {.profile_id = "local",
            .provider = AiProvider::open_ai_compatible,
            .endpoint = provider.endpoint(),
            .model = "m"};
  }
  // Carries its own key, so a test can use it without storing a profile or planting anything.
  SaveAiConfigurationRequest claude_draft(std::optional<std::string> models_path = "/models") const {
    return {.profile_id = "claude",
            .provider = AiProvider::claude,
            .endpoint = provider.endpoint(),
            .model = "claude-x",
            .models_path = std::move(models_path),
            .api_key = "sk-ant"};
  }
  // Reads the first stored profile; at() throws if a test has stored none.
  AiEffortCapability stored_capability() const {
    return git.get_settings().extensions.ai.profiles.at(0).effort_capability;
  }

  FakeProvider provider;
};

TEST(ConnectionTest, AnyNonBlankAnswerPassesAndABlankOrCutOneFails) {
  // Expected codes for the same reply through the draft test and the saved one. They differ for
  // the cut answer: the draft reports invalidResponse, the saved test outputTruncated.
  struct Case {
    json reply;
    std::string draft;
    std::string saved;
  };
  const std::vector<Case> cases = {
      {chat_reply("OK"), "ok", "ok"},
      {chat_reply("Sure, here it is."), "ok", "ok"},
      {chat_reply(" \n\t"), "invalidResponse", "invalidResponse"},
      {chat_reply("OK", "length"), "invalidResponse", "outputTruncated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.dump());
    ConnectionFixture fixture;
    fixture.store_local();
    fixture.provider.reply = c.reply;
    EXPECT_EQ(code_of(test_ai_connection_draft(*fixture.ai, fixture.git, fixture.local_draft())), c.draft);
    EXPECT_EQ(code_of(test_ai_connection(*fixture.ai, fixture.git, fixture.events())), c.saved);
    // The draft test ran first on the same fixture, so a single update also shows that it
    // announced nothing. A failed saved test announces nothing either.
    EXPECT_EQ(fixture.announcements(), c.saved == "ok" ? test::one_update : std::vector<std::string>{});
  }
}

TEST(ConnectionTest, TheProbeAsksForOkInSixtyFourTokensAndTheReplyHasItsSixKeys) {
  ConnectionFixture fixture;
  fixture.store_local();
  const auto result = test_ai_connection_draft(*fixture.ai, fixture.git, fixture.local_draft());
  ASSERT_TRUE(result) << code_of(result);
  // Unknown values are written as null, not left out. The tokens 7 and 1 and the id gen-1 come
  // from chat_reply.
  EXPECT_EQ(support::write_json(*result),
            R"({"effortCapability":{"status":"accepted"},"usage":{"inputTokens":7,"outputTokens":1,)"
            R"("reasoningTokens":null,"cachedTokens":null,"cost":null,"byok":null},"requestId":null,)"
            R"("generationId":"gen-1","routedProvider":null,"routedModel":null})");
  // One request: another provider than Claude has no description to read.
  EXPECT_EQ(fixture.provider.targets(), std::vector<std::string>{"POST /v1/chat/completions"});
  ASSERT_EQ(fixture.provider.bodies.size(), 1u);
  const json body = json::parse(fixture.provider.bodies[0]);
  // The quotes are part of the search, so the instruction must be a complete JSON string in the
  // body and not a piece of a longer one.
  EXPECT_NE(body.dump().find("\"Return only the requested text.\""), std::string::npos);
  EXPECT_NE(body.dump().find("\"Reply with OK only.\""), std::string::npos);
  // The name of the limit is left open: a top-level key that contains "tokens" and has the value
  // 64 will do.
  bool limit_found = false;
  for (const auto& [key, value] : body.items())
    limit_found = limit_found || (key.find("tokens") != std::string::npos && value == 64);
  EXPECT_TRUE(limit_found) << body.dump();
  EXPECT_TRUE(fixture.announcements().empty());
}

TEST(ConnectionTest, TheSavedTestNeedsConsentAndARuntime) {
  {
    ConnectionFixture fixture;
    fixture.store_local(false);
    EXPECT_EQ(code_of(test_ai_connection(*fixture.ai, fixture.git, fixture.events())), "consentRequired");
    // Consent is checked before anything is sent: the server has seen no request.
    EXPECT_TRUE(fixture.provider.server.requests().empty());
  }
  {
    // With both consent and runtime missing, consentRequired comes first; once consent is granted,
    // the missing runtime shows as network.
    ConnectionFixture fixture(false);
    fixture.store_local(false);
    EXPECT_EQ(code_of(test_ai_connection(*fixture.ai, fixture.git, fixture.events())), "consentRequired");
    ASSERT_TRUE(fixture.git.grant_ai_destination_consent(*fixture.effective().consent_key()));
    EXPECT_EQ(code_of(test_ai_connection(*fixture.ai, fixture.git, fixture.events())), "network");
    EXPECT_EQ(code_of(test_ai_connection_draft(*fixture.ai, fixture.git, fixture.local_draft())), "network");
    EXPECT_TRUE(fixture.announcements().empty());
  }
}

TEST(ConnectionTest, ASuccessStoresTheLearnedCapabilityAndAFailureStoresNothing) {
  ConnectionFixture fixture;
  AiProfile claude = test::make_profile(
      {.id = "claude", .provider = AiProvider::claude, .endpoint = fixture.provider.endpoint(), .model = "claude-x"});
  // A known starting value, so that the failed test below can be seen to leave it in place.
  claude.effort_capability = {.status = AiEffortStatus::accepted};
  fixture.store(claude);
  fixture.keys->plant(fixture.scope_of(claude), "sk-ant");
  ASSERT_TRUE(fixture.git.grant_ai_destination_consent(*fixture.effective().consent_key()));
  // An Anthropic-style answer whose only text is blank, so the test fails as invalidResponse.
  fixture.provider.reply = {{"content", {{{"type", "text"}, {"text", " "}}}}, {"stop_reason", "end_turn"}};
  EXPECT_EQ(code_of(test_ai_connection(*fixture.ai, fixture.git, fixture.events())), "invalidResponse");
  EXPECT_EQ(fixture.stored_capability().status, AiEffortStatus::accepted);

  fixture.provider.reply = {{"content", {{{"type", "text"}, {"text", "OK"}}}}, {"stop_reason", "end_turn"}};
  // Now the answer passes and the description names one level: the stored capability goes from
  // accepted to supported with high.
  fixture.provider.description = R"({"capabilities":{"effort":{"high":{"supported":true}}}})";
  EXPECT_EQ(code_of(test_ai_connection(*fixture.ai, fixture.git, fixture.events())), "ok");
  EXPECT_EQ(fixture.stored_capability(),
            (AiEffortCapability{.status = AiEffortStatus::supported, .levels = {AiReasoningPreference::high}}));
  // One update for two calls: the failed one announced nothing.
  EXPECT_EQ(fixture.announcements(), test::one_update);
}

TEST(ConnectionTest, AClaudeModelsDescriptionGivesItsEffortLevels) {
  // The value for medium is the string "true" and not a boolean, so that level is dropped and Low
  // and High remain.
  const std::string levels =
      R"({"capabilities":{"effort":{"low":{"supported":true},"medium":{"supported":"true"},"high":{"supported":true}}}})";
  struct Case {
    std::optional<std::string> models_path;
    int status;
    std::string description;
    std::string capability;         // as written; empty: the provider call's own
    std::vector<std::string> gets;  // the description asked for
  };
  // A trailing slash in the models path is not doubled: "/models/" gives /v1/models/claude-x and
  // "/" gives /v1/claude-x. A 404, a body that is not JSON and a description without effort leave
  // the capability to the provider call, and the connection test still passes.
  const std::vector<Case> cases = {
      {"/models/", 200, levels, R"({"status":"supported","levels":["Low","High"]})", {"GET /v1/models/claude-x"}},
      {"/", 200, levels, R"({"status":"supported","levels":["Low","High"]})", {"GET /v1/claude-x"}},
      {"/models",
       200,
       R"({"capabilities":{"effort":{"low":{"supported":false}}}})",
       R"({"status":"unsupported"})",
       {"GET /v1/models/claude-x"}},
      {"/models", 404, levels, "", {"GET /v1/models/claude-x"}},
      {"/models", 200, "not json", "", {"GET /v1/models/claude-x"}},
      {"/models", 200, R"({"capabilities":{}})", "", {"GET /v1/models/claude-x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.models_path.value_or("-") + " " + c.description);
    ConnectionFixture fixture;
    fixture.provider.reply = {{"content", {{{"type", "text"}, {"text", "OK"}}}}, {"stop_reason", "end_turn"}};
    fixture.provider.description_status = c.status;
    fixture.provider.description = c.description;
    const auto result = test_ai_connection_draft(*fixture.ai, fixture.git, fixture.claude_draft(c.models_path));
    ASSERT_TRUE(result) << code_of(result);
    const std::string written = support::write_json(result->effort_capability);
    // "upported" is found in both supported and unsupported, so this rules out a verdict taken
    // from the description.
    if (c.capability.empty()) {
      EXPECT_EQ(written.find("upported"), std::string::npos) << written;
    } else {
      EXPECT_EQ(written, c.capability);
    }
    std::vector<std::string> gets;
    for (const auto& target : fixture.provider.targets()) {
      if (target.starts_with("GET ")) gets.push_back(target);
    }
    EXPECT_EQ(gets, c.gets);
    for (const auto& request : fixture.provider.server.requests()) {
      if (request.method == "GET") {
        EXPECT_EQ(request.headers.find("anthropic-version")->second, "2023-06-01");
      }
    }
  }
}

TEST(ConnectionProbe, ItsOperationIsRegisteredOnlyWhileItRuns) {
  ConnectionFixture fixture;
  fixture.store_local();
  // The wall clock is fixed at 42 nanoseconds, which makes the operation id predictable:
  // "connection-42". The monotonic clock is the real one.
  const auto clocks = std::make_shared<OperationClocks>(
      OperationClocks{.monotonic = [] { return std::chrono::steady_clock::now(); },
                      .wall = [] { return std::chrono::system_clock::time_point(std::chrono::nanoseconds(42)); }});
  const auto config = fixture.effective();
  // Tries to register the probe's id. If that works the id was free, and it is given back at once
  // so that the next probe can take it; if not, the running probe keeps it.
  const auto free_again = [&] {
    if (!fixture.ai->operations.begin("connection-42")) return false;
    fixture.ai->operations.finish("connection-42");
    return true;
  };

  EXPECT_TRUE(run_connection_probe(*fixture.ai, fixture.git, config, "", clocks));
  EXPECT_TRUE(free_again());
  // A reply without choices makes the probe fail, and the id must be released on that path too.
  fixture.provider.reply = {{"error", "bad"}};
  EXPECT_FALSE(run_connection_probe(*fixture.ai, fixture.git, config, "", clocks));
  EXPECT_TRUE(free_again());

  fixture.provider.hold = true;
  // Counted before the probe starts. The loop below waits until the count grows, which means the
  // POST has arrived and is held, so the probe is certainly in progress when its id is checked.
  const std::size_t asked = fixture.provider.body_count();
  auto running = std::async(std::launch::async,
                            [&] { return run_connection_probe(*fixture.ai, fixture.git, config, "", clocks); });
  while (fixture.provider.body_count() == asked) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(free_again());
  ASSERT_TRUE(fixture.ai->operations.cancel("connection-42"));
  // The probe returns on the cancel alone: its POST has not been released, since that happens in
  // the provider's destructor.
  EXPECT_EQ(code_of(running.get()), "operationCancelled");
  EXPECT_TRUE(free_again());
}

TEST(ModelPages, NeedARuntimeAndAskNoConsent) {
  {
    ConnectionFixture fixture;
    // Stored without consent, and still both the saved profile and the draft get their models.
    fixture.store_local(false);
    fixture.provider.description = R"({"data":[{"id":"m1"},{"id":"m2"}]})";
    const auto saved = discover_ai_models(*fixture.ai, fixture.git, {.page_size = 10});
    ASSERT_TRUE(saved) << code_of(saved);
    EXPECT_EQ(saved->models.size(), 2u);
    EXPECT_TRUE(discover_ai_models_draft(*fixture.ai, fixture.git, fixture.local_draft(), {.page_size = 10}));
  }
  // Without a runtime both calls end in network, the code the connection tests give in that state.
  ConnectionFixture fixture(false);
  fixture.store_local(false);
  EXPECT_EQ(code_of(discover_ai_models(*fixture.ai, fixture.git, {.page_size = 10})), "network");
  EXPECT_EQ(code_of(discover_ai_models_draft(*fixture.ai, fixture.git, fixture.local_draft(), {.page_size = 10})),
            "network");
}

}  // namespace
}  // namespace pelmor::ai
