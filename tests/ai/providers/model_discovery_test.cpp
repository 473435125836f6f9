// Model discovery against loopback catalogues of the OpenAI-compatible, Anthropic, OpenRouter and
// Bedrock listings; Bedrock's control-plane host is reached through the AI client's test mapping.

#include "ai/providers/model_discovery.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "loopback_https_server.h"
#include "provider_configuration.h"

namespace pelmor::ai {
namespace {

using nlohmann::json;
using test::LoopbackServer;

// What a catalogue sends back for one request; the JSON content type is added by the server's
// handler, even for bodies that are not JSON.
struct Answer {
  int status = 200;
  std::string body;
};

// A catalogue whose answers a function of the request makes; every request is kept.
class Catalogue {
 public:
  // The handler captures this, so a Catalogue has to stay where it was built and must not be
  // copied or moved. The pattern takes every GET path, which leaves it to the respond function to
  // tell listings apart.
  explicit Catalogue(std::function<Answer(const httplib::Request&)> respond,
                     LoopbackServer::Security security = LoopbackServer::Security::plain)
      : server_(security), answer_(std::move(respond)) {
    server_.server().Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
      const Answer answer = answer_(request);
      response.status = answer.status;
      response.set_content(answer.body, "application/json");
    });
  }

  // Includes the "/v1" base, which is why the targets seen by most tests start with it. The
  // Bedrock test uses port() instead and sees paths without it.
  std::string endpoint() const { return server_.url("/v1"); }
  int port() const { return server_.port(); }
  std::vector<test::ReceivedRequest> requests() const { return server_.requests(); }
  // Targets hold the path with its query as sent, so comparing the whole list checks paging
  // parameters, the order of requests and their number at once.
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& request : server_.requests()) out.push_back(request.target);
    return out;
  }

 private:
  LoopbackServer server_;
  std::function<Answer(const httplib::Request&)> answer_;
};

std::shared_ptr<AiRuntime> runtime(AiTransportOptions transport = {}) { return AiRuntime::create(transport).value(); }

// Runs one discovery with the key "sk-test", which the header checks look for. Without a runtime
// in through, a fresh one serves this call and is held by own until the call has returned.
std::expected<AiModelPage, AiError> discover(const EffectiveAiConfiguration& config, AiModelQuery query = {},
                                             const AiRuntime* through = nullptr) {
  // Overrides whatever the caller put in the query. The largest result here has 11 models, so a
  // page of 100 never cuts a list short.
  query.page_size = 100;
  const auto own = runtime();
  return discover_models("sk-test", through != nullptr ? *through : *own, config, query, {});
}

std::vector<std::string> ids(const AiModelPage& page) {
  std::vector<std::string> out;
  for (const auto& model : page.models) out.push_back(model.id);
  return out;
}

// Ids count up from the given start: entries("m", 1000, 999) yields m1000 to m1998.
json entries(std::string_view prefix, int from, int count) {
  json list = json::array();
  for (int i = from; i < from + count; ++i) list.push_back({{"id", std::string(prefix) + std::to_string(i)}});
  return list;
}

TEST(ModelDiscovery, ListingsWithoutTheirArrayOrPathFail) {
  // The "models" array is a decoy: a null "data" must fail as an invalid response and not lead to
  // a search for another array.
  Catalogue catalogue([](const httplib::Request&) { return Answer{200, R"({"data":null,"models":[{"id":"m"}]})"}; });
  auto config = default_configuration(AiProvider::open_ai, catalogue.endpoint());
  const auto null_data = discover(config);
  ASSERT_FALSE(null_data);
  EXPECT_EQ(null_data.error(), ai_error(error_code::invalid_response));

  config.models_path.clear();
  const auto no_path = discover(config);
  ASSERT_FALSE(no_path);
  EXPECT_EQ(no_path.error(), ai_error(error_code::model_discovery_unavailable));
  // Still one request, from the first call: with an empty models path the discovery fails before
  // anything is sent.
  EXPECT_EQ(catalogue.requests().size(), 1u);
}

TEST(ModelDiscovery, AnOpenAiCompatibleListIsOneRequestFilteredAndOrdered) {
  Catalogue catalogue([](const httplib::Request&) {
    return Answer{200, json{{"data",
                             {{{"id", "b-old"}, {"created", 10}},
                              {{"id", "c-new"}, {"created", 30}},
                              {{"name", "no id"}},
                              {{"id", "a-none"}},
                              {{"id", "b-mid"}, {"created", 20}}}}}
                           .dump()};
  });
  // All four ids contain "-", so the search removes none of them and the order rests on the sort:
  // created 30, 20, 10, then the model without a date. The entry that has no id is dropped without
  // failing the list.
  const auto page = discover(default_configuration(AiProvider::open_ai, catalogue.endpoint()),
                             {.search = "-", .sort = AiModelSort::newest});
  ASSERT_TRUE(page) << page.error().code.text();
  EXPECT_EQ(ids(*page), (std::vector<std::string>{"c-new", "b-mid", "b-old", "a-none"}));
  ASSERT_EQ(catalogue.requests().size(), 1u);
  EXPECT_EQ(catalogue.requests()[0].target, "/v1/models");
  EXPECT_EQ(catalogue.requests()[0].headers.find("Authorization")->second, "Bearer sk-test");
}

TEST(ModelDiscovery, OpenRouterPagesByOffsetAndMarksZeroDataRetention) {
  Catalogue catalogue([](const httplib::Request& request) {
    if (request.path == "/v1/endpoints/zdr") return Answer{200, R"({"data":[{"model_id":"m1000"}]})"};
    // The first page is full with 1000 entries, so a second is requested at offset 1000; that one
    // has 999, and being short it ends the paging.
    const int offset = std::stoi(request.get_param_value("offset"));
    return Answer{200, json{{"data", entries("m", offset, offset == 0 ? 1000 : 999)}}.dump()};
  });
  const auto page = discover(default_configuration(AiProvider::open_router, catalogue.endpoint()), {.search = "m100"});
  ASSERT_TRUE(page) << page.error().code.text();
  // The ids run from m0 to m1998, of which "m100" matches itself and m1000 to m1009. The search
  // term appears in no target below, so the filter works on the collected list.
  EXPECT_EQ(ids(*page), (std::vector<std::string>{"m100", "m1000", "m1001", "m1002", "m1003", "m1004", "m1005", "m1006",
                                                  "m1007", "m1008", "m1009"}));
  // The retention listing names its models under "model_id", and only m1000 is in it.
  for (const auto& model : page->models) EXPECT_EQ(model.zero_data_retention, model.id == "m1000") << model.id;
  EXPECT_EQ(catalogue.targets(),
            (std::vector<std::string>{"/v1/models/user?limit=1000&offset=0", "/v1/models/user?limit=1000&offset=1000",
                                      "/v1/endpoints/zdr"}));
  for (const auto& request : catalogue.requests()) {
    EXPECT_TRUE(request.headers.contains("HTTP-Referer")) << request.target;
    EXPECT_EQ(request.headers.find("X-OpenRouter-Title")->second, "Pelmor") << request.target;
    EXPECT_EQ(request.headers.find("X-OpenRouter-Categories")->second, "programming-app") << request.target;
  }
}

TEST(ModelDiscovery, OpenRouterStopsAtSixteenFullPagesAndAZeroRetentionFailureFailsAll) {
  // Each page is full whatever the offset, so nothing but the page limit can end this listing.
  Catalogue endless([](const httplib::Request& request) {
    if (request.path == "/v1/endpoints/zdr") return Answer{200, R"({"data":[]})"};
    return Answer{200, json{{"data", entries("m", std::stoi(request.get_param_value("offset")), 1000)}}.dump()};
  });
  const auto too_large = discover(default_configuration(AiProvider::open_router, endless.endpoint()));
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error(), ai_error(error_code::model_catalogue_too_large));
  // Sixteen pages hold 16,000 models. The count shows that neither a seventeenth page nor the
  // retention listing is requested once the limit is reached.
  EXPECT_EQ(endless.requests().size(), 16u);

  // The model list itself succeeds with three entries. The 403 from the retention listing must
  // still fail the discovery, as otherwise models would be shown without their retention mark
  // being known.
  Catalogue no_listing([](const httplib::Request& request) {
    if (request.path == "/v1/endpoints/zdr") return Answer{403, "{}"};
    return Answer{200, json{{"data", entries("m", 0, 3)}}.dump()};
  });
  const auto failed = discover(default_configuration(AiProvider::open_router, no_listing.endpoint()));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), ai_error(error_code::authentication));
}

TEST(ModelDiscovery, ClaudeFollowsTheCursorUntilThereIsNoLastId) {
  Catalogue catalogue([](const httplib::Request& request) {
    if (!request.has_param("after_id")) {
      return Answer{200, json{{"data", entries("c", 0, 2)}, {"has_more", true}, {"last_id", "c1"}}.dump()};
    }
    // Still claims has_more but gives no last_id. Without a cursor there is nothing to ask for
    // next, so the paging has to end here and not repeat a page.
    return Answer{200, json{{"data", entries("c", 2, 1)}, {"has_more", true}}.dump()};
  });
  const auto page = discover(default_configuration(AiProvider::claude, catalogue.endpoint()));
  ASSERT_TRUE(page) << page.error().code.text();
  EXPECT_EQ(ids(*page), (std::vector<std::string>{"c0", "c1", "c2"}));
  EXPECT_EQ(catalogue.targets(), (std::vector<std::string>{"/v1/models", "/v1/models?after_id=c1"}));
  for (const auto& request : catalogue.requests()) {
    EXPECT_EQ(request.headers.find("anthropic-version")->second, "2023-06-01");
    EXPECT_EQ(request.headers.find("x-api-key")->second, "sk-test");
  }

  // A later page's failure takes the first page with it.
  Catalogue broken([](const httplib::Request& request) {
    if (request.has_param("after_id")) return Answer{404, "{}"};
    return Answer{200, json{{"data", entries("c", 0, 2)}, {"has_more", true}, {"last_id", "c1"}}.dump()};
  });
  const auto failed = discover(default_configuration(AiProvider::claude, broken.endpoint()));
  ASSERT_FALSE(failed);
  // The error is that of the failing page's own status, just as if the first page had been
  // refused.
  EXPECT_EQ(failed.error(), ai_error(error_code::request_rejected, "404"));
}

TEST(ModelDiscovery, EachStatusIsTriedAsOftenAsItsRuleSays) {
  const struct {
    int status;
    std::string body;
    AiError error;
    // Total attempts, the first included. The choice to retry follows the status and not the
    // resulting code: 408 and 503 both become provider_unavailable, yet 408 is tried once and 503
    // three times. A 200 with an unreadable body is not tried again.
    std::size_t requests;
  } cases[] = {
      {429, "{}", ai_error(error_code::provider_unavailable, "429"), 3},
      {503, "{}", ai_error(error_code::provider_unavailable, "503"), 3},
      {302, "{}", ai_error(error_code::unsafe_redirect), 3},
      {408, "{}", ai_error(error_code::provider_unavailable, "408"), 1},
      {404, "{}", ai_error(error_code::request_rejected, "404"), 1},
      {401, "{}", ai_error(error_code::authentication), 1},
      {200, "not json", ai_error(error_code::invalid_response), 1},
  };
  for (const auto& c : cases) {
    // A new server for each row, so the request count starts from zero.
    Catalogue catalogue([&](const httplib::Request&) { return Answer{c.status, c.body}; });
    const auto page = discover(default_configuration(AiProvider::open_ai, catalogue.endpoint()));
    ASSERT_FALSE(page) << c.status;
    EXPECT_EQ(page.error(), c.error) << c.status;
    EXPECT_EQ(catalogue.requests().size(), c.requests) << c.status;
  }

  // A server error then an answer: the second attempt's list.
  int calls = 0;
  Catalogue recovering([&](const httplib::Request&) {
    // The first request gets the 500 and later ones the list, so success here depends on a second
    // attempt.
    return ++calls == 1 ? Answer{500, "{}"} : Answer{200, R"({"data":[{"id":"m"}]})"};
  });
  const auto page = discover(default_configuration(AiProvider::open_ai, recovering.endpoint()));
  ASSERT_TRUE(page) << page.error().code.text();
  EXPECT_EQ(ids(*page), std::vector<std::string>{"m"});

  // Nobody listening: a transport failure on every attempt.
  auto unreachable = default_configuration(AiProvider::open_ai, "http://127.0.0.1:9/v1");
  const auto refused = discover(unreachable);
  ASSERT_FALSE(refused);
  // With no HTTP answer there is no status to map, hence the separate network code.
  EXPECT_EQ(refused.error(), ai_error(error_code::network));
}

TEST(ModelDiscovery, BedrockListsFoundationModelsThenProfilesOnTheControlPlane) {
  Catalogue control(
      [](const httplib::Request& request) {
        // Paths have no "/v1" here, because the control-plane address comes from an endpoint
        // without a path.
        if (request.path == "/foundation-models") {
          return Answer{200, json{{"modelSummaries",
                                   {{{"modelId", "b.model"}, {"modelName", "Foundation"}},
                                    {{"modelId", "a.model"}, {"modelName", "First"}}}}}
                                 .dump()};
        }
        if (!request.has_param("nextToken")) {
          // "b.model" is also a foundation model, under another name, which sets up the duplicate
          // checked below. The token "t/1" contains a slash so that its escaping shows in the next
          // target.
          return Answer{200, json{{"inferenceProfileSummaries",
                                   {{{"inferenceProfileId", "b.model"}, {"inferenceProfileName", "Profile"}},
                                    {{"inferenceProfileId", "B.upper"}}}},
                                  {"nextToken", "t/1"}}
                                 .dump()};
        }
        // The additional pair of braces makes this a list with one object; with one pair fewer the
        // JSON library would build a plain object.
        return Answer{200, json{{"inferenceProfileSummaries", {{{"inferenceProfileId", "eu.model"}}}}}.dump()};
      },
      LoopbackServer::Security::tls);
  // The control-plane address is https under Amazon's host name, so the loopback server has to
  // speak TLS and its test authority must be trusted. The connect_to entry sends connections for
  // that host and port 443 to the local port, while the address in the request stays unchanged.
  const auto mapped =
      runtime({.certificate_authority = test::test_certificate_authority(),
               .connect_to = {"bedrock.eu-west-2.amazonaws.com:443:127.0.0.1:" + std::to_string(control.port())}});
  const auto config = default_configuration(AiProvider::bedrock, "https://bedrock-runtime.eu-west-2.amazonaws.com");
  const auto page = discover(config, {}, mapped.get());
  ASSERT_TRUE(page) << page.error().code.text();
  // Upper case sorts before lower case, so "B.upper" leads, and the two "b.model" entries have
  // become one.
  EXPECT_EQ(ids(*page), (std::vector<std::string>{"B.upper", "a.model", "b.model", "eu.model"}));
  // For an id found in both listings the foundation model is kept, not the profile called
  // "Profile".
  EXPECT_EQ(page->models[2].name, "Foundation");
  // Foundation models take one request. Profiles follow their token until an answer has none, with
  // the token percent-encoded as "t%2F1" and the other parameters repeated.
  EXPECT_EQ(control.targets(), (std::vector<std::string>{
                                   "/foundation-models?byOutputModality=TEXT",
                                   "/inference-profiles?typeEquals=SYSTEM_DEFINED&maxResults=1000",
                                   "/inference-profiles?typeEquals=SYSTEM_DEFINED&maxResults=1000&nextToken=t%2F1"}));
}

}  // namespace
}  // namespace pelmor::ai
