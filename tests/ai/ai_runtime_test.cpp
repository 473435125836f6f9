/*
 * Checks the runtime from two sides: its HTTP client, against loopback HTTPS servers, and the
 * state it holds for later calls, namely one account manager and a map of structured-output modes.
 * The client tests build a runtime directly, while the others go through AiExtensionState, which
 * gets its runtime from a factory and may end up without one. The mode tests follow an entry from
 * loading or remembering, through the key derived from a configuration, to lookup and forgetting.
 */
#include "ai/ai_runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "ai/ai_extension_state.h"
#include "ai/effective_ai_configuration.h"
#include "loopback_https_server.h"
#include "memory_ai_credential_store.h"

namespace pelmor::ai {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;

// The loopback servers are reached over HTTPS, so the client is given the test certificate
// authority before it is created; other transport options pass through as the caller set them.
std::shared_ptr<AiRuntime> trusting_runtime(AiTransportOptions transport = {}) {
  transport.certificate_authority = test::test_certificate_authority();
  auto runtime = AiRuntime::create(transport);
  EXPECT_TRUE(runtime);
  return *runtime;
}

// Endpoint and request path are fixed because together they form the URL part of the cache key;
// callers vary the model, and the provider where it matters.
EffectiveAiConfiguration configuration(std::string model, AiProvider provider = AiProvider::open_ai) {
  EffectiveAiConfiguration config;
  config.provider = provider;
  config.endpoint = "https://api.example.com/v1";
  config.request_path = "/chat/completions";
  config.model = std::move(model);
  return config;
}

// With an empty factory, passed as `{}`, the state still ends up with a runtime; a factory that
// returns an error leaves the pointer null.
AiExtensionState state_with(AiRuntimeFactory factory) {
  return AiExtensionState(AiExtensionOptions{.launch_overrides = AiLaunchOverrides{},
                                             .runtime_factory = std::move(factory),
                                             .credential_store = std::make_shared<MemoryAiCredentialStore>()});
}

TEST(AiRuntime, SendsAsPelmorAiAndHandsARedirectBackUnfollowed) {
  LoopbackServer target;
  target.server().Get("/moved", [](const httplib::Request&, httplib::Response& response) { response.status = 200; });
  LoopbackServer provider;
  provider.server().Get("/models", [&](const httplib::Request&, httplib::Response& response) {
    // The target is a live server, so a redirect that was followed would show up in its request
    // list.
    response.set_redirect(target.url("/moved"), 301);
  });
  const auto runtime = trusting_runtime();
  const auto response = runtime->client()->perform({.url = provider.url("/models")});
  ASSERT_TRUE(response) << response.error().message;
  EXPECT_EQ(response->status, 301);
  EXPECT_TRUE(target.requests().empty());
  ASSERT_EQ(provider.requests().size(), 1u);
  EXPECT_EQ(provider.requests()[0].headers.find("User-Agent")->second, "pelmor-ai");
}

TEST(AiRuntime, ARequestsOwnTimeOutReplacesTheClientsAndTheTestMappingReachesTheFake) {
  // The answer is held until the request has ended: the client's own time-out is minutes, so only
  // the request's can end it first.
  std::mutex mutex;
  std::condition_variable changed;
  // Read and written under the mutex, since the handler runs while perform blocks this thread.
  // These three are declared before the server and so are destroyed after it, which keeps the
  // handler's references valid.
  bool ended = false;
  LoopbackServer provider;
  provider.server().Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
    std::unique_lock lock(mutex);
    // The predicate covers a flag set before the wait begins, and the 60 seconds bound the hold if
    // no notify comes.
    changed.wait_for(lock, 60s, [&] { return ended; });
    response.status = 200;
  });
  // The URL names localhost on the default port; only the mapping sends it to the fake.
  const auto runtime = trusting_runtime({.connect_to = {"localhost:443:127.0.0.1:" + std::to_string(provider.port())}});
  const auto response = runtime->client()->perform({.url = "https://localhost/slow", .timeout = 200ms});
  {
    // Releasing the handler comes before the assertions: a failed ASSERT returns at once and would
    // leave it holding the answer. The flag changes under the lock so that the notify cannot fall
    // between the handler's check and its sleep.
    const std::lock_guard lock(mutex);
    ended = true;
  }
  changed.notify_all();
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, support::HttpFailureKind::timed_out) << response.error().message;
  EXPECT_EQ(provider.requests().size(), 1u);
}

TEST(AiRuntime, AFailedClientLeavesTheRuntimeAbsentAndTheSetUpStepsIdle) {
  // The factory's error is not passed on but shows as a null runtime, and the two calls further
  // down must then return without touching it or running the maker.
  auto state = state_with([] { return std::unexpected(ai_error(error_code::network)); });
  EXPECT_EQ(state.runtime, nullptr);
  bool made = false;
  state.initialise_chatgpt("/tmp/ai-chatgpt", [&](std::filesystem::path) {
    made = true;
    return std::shared_ptr<chatgpt::ChatGptAccounts>();
  });
  state.load_structured_output_modes({{"k", "jsonSchema"}});
  EXPECT_FALSE(made);
}

TEST(AiRuntime, TheAccountSlotKeepsTheFirstManager) {
  auto state = state_with({});
  ASSERT_NE(state.runtime, nullptr);
  EXPECT_EQ(state.runtime->chatgpt_accounts(), nullptr);
  // Stand-ins: the slot only keeps the pointer, it never reaches into the manager.
  const auto first = std::shared_ptr<chatgpt::ChatGptAccounts>(std::shared_ptr<int>(new int(1)),
                                                               reinterpret_cast<chatgpt::ChatGptAccounts*>(0x10));
  const auto second = std::shared_ptr<chatgpt::ChatGptAccounts>(std::shared_ptr<int>(new int(2)),
                                                                reinterpret_cast<chatgpt::ChatGptAccounts*>(0x20));
  std::filesystem::path seen;
  state.initialise_chatgpt("/config/ai-chatgpt", [&](std::filesystem::path folder) {
    seen = folder;
    return first;
  });
  // The slot is already filled, so this second manager must not displace the first.
  state.initialise_chatgpt("/config/other", [&](std::filesystem::path) { return second; });
  EXPECT_EQ(seen, "/config/ai-chatgpt");
  EXPECT_EQ(state.runtime->chatgpt_accounts(), first);
}

TEST(StructuredOutputModes, LoadOnlyExactTextsAndKeepOneEntryPerKey) {
  auto state = state_with({});
  // k2 differs from a known text by letter case and k3 by a leading space; both are dropped
  // without failing the load of k1.
  state.load_structured_output_modes({{"k1", "jsonObject"}, {"k2", "JSONOBJECT"}, {"k3", " promptOnly"}});
  EXPECT_EQ(state.runtime->structured_output_modes(), (std::map<std::string, std::string>{{"k1", "jsonObject"}}));

  auto& runtime = *state.runtime;
  runtime.remember_structured_output_mode(configuration("m"), AiStructuredOutputMode::json_schema);
  // An equal configuration gives the same key, so this replaces the mode above and adds no second
  // entry.
  runtime.remember_structured_output_mode(configuration("m"), AiStructuredOutputMode::prompt_only);
  EXPECT_EQ(runtime.structured_output_mode(configuration("m")), AiStructuredOutputMode::prompt_only);
  // The map is keyed by this function's result and holds the mode as text, in the spelling that
  // loading accepts.
  const auto key = *structured_output_cache_key(configuration("m"));
  EXPECT_EQ(runtime.structured_output_modes().at(key), "promptOnly");

  runtime.forget_structured_output_mode("not cached");
  // The two entries are the loaded k1 and the one remembered for model "m"; an unknown key removes
  // nothing.
  EXPECT_EQ(runtime.structured_output_modes().size(), 2u);
  runtime.forget_structured_output_mode(key);
  EXPECT_EQ(runtime.structured_output_mode(configuration("m")), std::nullopt);
}

TEST(StructuredOutputModes, TheKeyNamesProviderUrlStyleAndTheModelAsWritten) {
  using namespace std::string_literals;
  // NUL bytes separate the four parts, and the `s` suffix keeps them where a plain C string would
  // end at the first. Each `\0` here is followed by a letter; a digit from 0 to 7 would be read as
  // part of the octal escape and change the key.
  EXPECT_EQ(*structured_output_cache_key(configuration("m")),
            "OpenAi\0https://api.example.com/v1/chat/completions\0ChatCompletions\0m"s);
  // The model goes into the key untouched, so letter case and a trailing space each give a
  // separate entry.
  const std::pair<std::string, std::string> distinct[] = {{"M", "m"}, {"m", "m "}};
  for (const auto& [a, b] : distinct) {
    EXPECT_NE(*structured_output_cache_key(configuration(a)), *structured_output_cache_key(configuration(b))) << b;
  }
  // The URL part is the finished one, with "d" in place of `{deployment}` and the version as a
  // query. The style part comes from api_style, which is why it reads Responses although the path
  // ends in chat/completions.
  auto azure = configuration("gpt", AiProvider::azure_open_ai);
  azure.endpoint = "https://r.openai.azure.com/openai";
  azure.request_path = "/deployments/{deployment}/chat/completions";
  azure.azure_deployment = "d";
  azure.azure_api_version = "2024-10-21";
  azure.api_style = AiApiStyle::responses;
  EXPECT_EQ(*structured_output_cache_key(azure),
            "AzureOpenAi\0https://r.openai.azure.com/openai/deployments/d/chat/completions?api-version=2024-10-21"
            "\0Responses\0gpt"s);
}

TEST(StructuredOutputModes, AConfigurationWithoutARequestUrlHasNoEntry) {
  auto state = state_with({});
  auto broken = configuration("m");
  // No request URL can be built from this endpoint, so there is no key: remembering stores nothing
  // and the lookup finds nothing, both without an error.
  broken.endpoint = "not a url";
  state.runtime->remember_structured_output_mode(broken, AiStructuredOutputMode::json_object);
  EXPECT_EQ(state.runtime->structured_output_mode(broken), std::nullopt);
  EXPECT_TRUE(state.runtime->structured_output_modes().empty());
}

}  // namespace
}  // namespace pelmor::ai
