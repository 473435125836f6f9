// One OpenRouter model's details for a profile being edited, against a loopback OpenRouter whose
// answers a test scripts per request: the identifier rules, the request, the retries, and the
// structured-output mode learned and written to config.toml.
#include "ai/commands/model_details_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai_commands_fixture.h"
#include "loopback_https_server.h"
#include "settings/settings.h"
#include "support/json_record.h"
#include "support/record_description.h"

namespace pelmor::ai {
namespace {

using nlohmann::json;
using pelmor::test::LoopbackServer;

struct Answer {
  int status = 200;
  std::string body;
};

// OpenRouter's endpoints listing, answering in turn from `script` (its last answer repeating),
// or stalling past the client's time-out for a status of 0.
struct FakeModelCatalogue {
  // The handler runs on the server's own threads, so it reads the script and advances the count
  // under this lock. Tests fill in the script before they send the first request.
  std::mutex mutex;
  std::vector<Answer> script;
  std::size_t served = 0;
  // Declared last, so it is destroyed first, while the fields its handler uses still exist.
  LoopbackServer server{LoopbackServer::Security::plain};

  FakeModelCatalogue() {
    // The pattern accepts any path, so a wrongly built address still gets an answer. Tests that
    // care about the address look at the recorded target.
    server.server().Get(R"(/.*)", [this](const httplib::Request&, httplib::Response& response) {
      Answer answer;
      {
        std::lock_guard lock(mutex);
        // The index stops at the last answer: a script with one 503 gives 503 to every attempt,
        // while 503 followed by 200 fails once and then succeeds. An empty script gives 404.
        answer = script.empty() ? Answer{404, "{}"} : script[std::min(served, script.size() - 1)];
        ++served;
      }
      response.status = answer.status;
      response.set_content(answer.body, "application/json");
    });
  }
  std::string endpoint() const { return server.url("/api/v1"); }
};

std::string endpoints_of(std::vector<std::string> parameters) {
  // The extra braces around the provider make "endpoints" an array with one object in it. Its
  // supported parameters are the only part that varies between tests.
  return json{{"data",
               {{"id", "vendor/model"},
                {"name", "Vendor: Model"},
                {"endpoints", {{{"provider_name", "Host"}, {"supported_parameters", parameters}}}}}}}
      .dump();
}

// The profile travels in the request with its key typed in, so nothing has to be stored in the
// settings or the credential store first.
SaveAiConfigurationRequest draft(const std::string& endpoint, std::string model = "vendor/model",
                                 AiProvider provider = AiProvider::open_router) {
  return {.profile_id = "router",
          .provider = provider,
          .endpoint = endpoint,
          .model = std::move(model),
          .api_key = "sk-or-test"};
}

std::string code_of(const std::expected<AiModelInfo, AiError>& outcome) {
  if (outcome) return "ok";
  // Appends the detail after a space when there is one, as in "providerUnavailable 503", so a
  // single comparison covers both.
  return std::string(outcome.error().code.text()) + (outcome.error().detail ? " " + *outcome.error().detail : "");
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct DetailsFixture : test::AiCommandsFixture {
  // The second argument gives the fixture a runtime. The last test uses the base fixture without
  // it to get the failure.
  DetailsFixture() : AiCommandsFixture({}, true) {}
  std::expected<AiModelInfo, AiError> details(const SaveAiConfigurationRequest& configuration,
                                              std::string model_id = "vendor/model") {
    return discover_ai_model_details_draft(*ai, git, {.configuration = configuration, .model_id = std::move(model_id)});
  }
  FakeModelCatalogue openrouter;
};

TEST(ModelDetailsRequest, ReadsAsAnObjectOrAPairAndNamesItsShape) {
  const json configuration = {
      {"provider", "OpenRouter"}, {"endpoint", ""}, {"model", "m"}, {"reasoningPreference", "Automatic"}};
  // The array form goes by position: the configuration first, then the model identifier. An array
  // of another length is refused with a message that names the type and the number of elements.
  const auto pair = support::read_json<DiscoverAiModelDetailsRequest>(json::array({configuration, "vendor/model"}));
  ASSERT_TRUE(pair) << pair.error();
  EXPECT_EQ(pair->model_id, "vendor/model");
  EXPECT_EQ(pair->configuration.provider, AiProvider::open_router);
  const auto short_array = support::read_json<DiscoverAiModelDetailsRequest>(json::array({configuration}));
  ASSERT_FALSE(short_array);
  EXPECT_EQ(short_array.error(), "invalid length 1, expected struct DiscoverAiModelDetailsRequest with 2 elements");
}

TEST(ModelDetails, AnUnusableIdentifierOrAnotherProviderAsksNothing) {
  DetailsFixture fixture;
  // The server would answer these requests successfully, so an identifier that slipped through
  // would give "ok" instead of the expected code.
  fixture.openrouter.script = {{200, endpoints_of({"tools"})}};
  // Covers an empty identifier, one over 256 bytes, empty parts at the start, middle and end, dot
  // parts that would alter the request's path, and control characters. The last literal is split
  // because "b" would otherwise be read as another hex digit of \x85.
  for (const std::string& id : {std::string(), std::string(257, 'a'), std::string("a//b"), std::string("/a"),
                                std::string("a/"), std::string("a/./b"), std::string("a/../b"), std::string("a\tb"),
                                std::string("a\xc2\x85"
                                            "b")}) {
    SCOPED_TRACE(id.substr(0, 20));
    EXPECT_EQ(code_of(fixture.details(draft(fixture.openrouter.endpoint()), id)), "modelDiscoveryUnavailable");
  }
  // The identifier is valid here, so the provider alone causes the refusal.
  EXPECT_EQ(code_of(fixture.details(draft(fixture.openrouter.endpoint(), "m", AiProvider::open_ai_compatible))),
            "modelDiscoveryUnavailable");
  EXPECT_TRUE(fixture.openrouter.server.requests().empty());
  // Exactly 256 bytes is accepted, and an identifier needs no slash. It comes after the check for
  // no requests because this one does reach the server.
  EXPECT_EQ(code_of(fixture.details(draft(fixture.openrouter.endpoint()), std::string(256, 'a'))), "ok");
}

TEST(ModelDetails, AsksTheModelsEndpointsWithTheApplicationsHeaders) {
  DetailsFixture fixture;
  fixture.openrouter.script = {{200, endpoints_of({"tools"})}};
  // The profile names other/model while the details are asked for vendor/model. The path checked
  // below must follow the identifier in the request, not the profile's model.
  const auto info = fixture.details(draft(fixture.openrouter.endpoint(), "other/model"));
  ASSERT_TRUE(info) << code_of(info);
  const auto requests = fixture.openrouter.server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/api/v1/models/vendor/model/endpoints");
  EXPECT_EQ(requests[0].headers.find("Authorization")->second, "Bearer sk-or-test");
  EXPECT_EQ(requests[0].headers.find("X-OpenRouter-Title")->second, "Pelmor");
  EXPECT_EQ(requests[0].headers.find("X-OpenRouter-Categories")->second, "programming-app");
  EXPECT_EQ(requests[0].headers.count("HTTP-Referer"), 1u);
}

TEST(ModelDetails, FailuresAreTriedThreeTimesAndRefusalsOnce) {
  const std::string good = endpoints_of({"tools"});
  struct Case {
    std::vector<Answer> script;
    std::string outcome;
    std::size_t requests;
  };
  // A 503 or 429 may pass, so it is tried up to three times, stopping at the first success. A 404,
  // a 401 or a body that can't be used would be the same next time and is asked for once. The
  // second 200 is valid JSON but lacks the endpoints.
  const std::vector<Case> cases = {
      {{{503, "{}"}}, "providerUnavailable 503", 3},
      {{{503, "{}"}, {200, good}}, "ok", 2},
      {{{429, "{}"}}, "providerUnavailable 429", 3},
      {{{404, "{}"}}, "requestRejected 404", 1},
      {{{401, "{}"}}, "authentication", 1},
      {{{200, "not json"}}, "invalidResponse", 1},
      {{{200, R"({"data":{"id":"vendor/model"}})"}}, "invalidResponse", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    DetailsFixture fixture;
    fixture.openrouter.script = c.script;
    EXPECT_EQ(code_of(fixture.details(draft(fixture.openrouter.endpoint()))), c.outcome);
    EXPECT_EQ(fixture.openrouter.server.requests().size(), c.requests);
  }
}

TEST(ModelDetails, ThreeTransportFailuresEndInTheLastOnesError) {
  DetailsFixture fixture;
  // A port nobody listens on once the server is gone.
  std::string endpoint;
  {
    LoopbackServer gone{LoopbackServer::Security::plain};
    endpoint = gone.url("/api/v1");
  }
  EXPECT_EQ(code_of(fixture.details(draft(endpoint))), "network");
}

TEST(ModelDetails, TheProfilesOwnModelTeachesItsStructuredOutputModeAndTheCacheIsStored) {
  struct Case {
    std::vector<std::string> parameters;
    std::optional<std::string> mode;
  };
  // The strictest supported mode wins: structured_outputs gives jsonSchema even when
  // response_format is listed too. A list with neither of them gives promptOnly, while an empty
  // list says nothing about the model and so teaches nothing.
  const std::vector<Case> cases = {
      {{"tools", "structured_outputs", "response_format"}, "jsonSchema"},
      {{"response_format"}, "jsonObject"},
      {{"tools"}, "promptOnly"},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode.value_or("none"));
    DetailsFixture fixture;
    fixture.openrouter.script = {{200, endpoints_of(c.parameters)}};
    ASSERT_EQ(code_of(fixture.details(draft(fixture.openrouter.endpoint()))), "ok");
    const auto modes = fixture.git.get_settings().extensions.ai.structured_output_modes;
    // The settings must match the runtime's cache, as the cache is what gets stored after a
    // success.
    EXPECT_EQ(modes, fixture.ai->runtime->structured_output_modes());
    if (!c.mode) {
      EXPECT_TRUE(modes.empty());
      continue;
    }
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes.begin()->second, *c.mode);
    // Reads the file itself, since matching settings in memory wouldn't show that the mode reached
    // the disk.
    EXPECT_NE(file_text(fixture.config_path()).find(*c.mode), std::string::npos);
  }
}

TEST(ModelDetails, AnotherModelLearnsNothingButTheWholeCacheIsStillWritten) {
  DetailsFixture fixture;
  fixture.openrouter.script = {{200, endpoints_of({"structured_outputs"})}};
  ASSERT_EQ(code_of(fixture.details(draft(fixture.openrouter.endpoint()))), "ok");
  // Lost from the file, kept in the cache: the next success writes it back.
  ASSERT_TRUE(fixture.git.update_structured_output_modes({}));
  // The profile's model is now my/own, so the details of vendor/model teach nothing new. The
  // single jsonSchema entry found below can only come from the cache filled by the first call.
  ASSERT_EQ(code_of(fixture.details(draft(fixture.openrouter.endpoint(), "my/own"))), "ok");
  const auto modes = fixture.git.get_settings().extensions.ai.structured_output_modes;
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes.begin()->second, "jsonSchema");
}

TEST(ModelDetails, WithoutARuntimeTheDetailsAreANetworkFailure) {
  test::AiCommandsFixture fixture;
  // This fixture has no runtime to send the request with, and the command reports that with the
  // same code as a failed connection.
  const auto outcome = discover_ai_model_details_draft(
      *fixture.ai, fixture.git, {.configuration = draft("http://127.0.0.1:9/api/v1"), .model_id = "vendor/model"});
  EXPECT_EQ(code_of(outcome), "network");
}

}  // namespace
}  // namespace pelmor::ai
