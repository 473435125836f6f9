// The request loop against loopback fakes of the OpenAI, Anthropic and Bedrock wire formats, each
// answering from a script and keeping every body it was sent.

#include "ai/api/provider_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "loopback_https_server.h"
#include "provider_configuration.h"

namespace pelmor::ai {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::LoopbackServer;

// An empty script entry would be a 200 with no body, so tests spell out both fields.
struct Answer {
  int status = 200;
  std::string body;
};

// The smallest successful reply of each wire format, all with the text "done", so one expectation
// fits every provider.
const std::string openai_reply = R"({"choices":[{"message":{"content":"done"}}]})";
const std::string claude_reply = R"({"content":[{"type":"text","text":"done"}]})";
const std::string bedrock_reply = R"({"output":{"message":{"content":[{"text":"done"}]}}})";
// The message names the reasoning_effort field, which makes this 400 a refusal of the effort
// instead of a general rejection.
const std::string effort_refused = R"({"error":{"message":"reasoning_effort is not supported with this model"}})";

// The param names the refused request field, so a test can choose which provider's
// structured-output field the refusal is about.
std::string format_refused(std::string_view param) {
  return json{{"error", {{"message", "this structured output form is not supported"}, {"param", param}}}}.dump();
}

// A provider that answers each request with the next answer of its script (the last one again
// once the script is used up) and keeps the JSON bodies it was sent.
class ScriptedProvider {
 public:
  // The script needs at least one answer, because the handler reads its last element without
  // checking for an empty queue.
  explicit ScriptedProvider(std::vector<Answer> script) : script_(script.begin(), script.end()) {
    server_.server().Post(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
      const std::lock_guard lock(mutex_);
      // With exceptions turned off, a body that is not JSON is kept as a discarded value instead
      // of throwing on the server's thread.
      bodies_.push_back(json::parse(request.body, nullptr, false));
      // The last answer is never removed. A script of 400 then 200 gives 400 once and 200 from
      // then on, while a lone 400 refuses every request, so an unwanted retry shows up as an extra
      // body.
      const Answer answer = script_.size() > 1 ? script_.front() : script_.back();
      if (script_.size() > 1) script_.pop_front();
      response.status = answer.status;
      response.set_content(answer.body, "application/json");
    });
  }

  std::string endpoint() const { return server_.url("/v1"); }
  // Returns a copy made under the lock, so a test can walk through it while the server is still
  // running.
  std::vector<json> bodies() const {
    const std::lock_guard lock(mutex_);
    return bodies_;
  }

 private:
  LoopbackServer server_{LoopbackServer::Security::plain};
  mutable std::mutex mutex_;
  std::deque<Answer> script_;
  std::vector<json> bodies_;
};

EffectiveAiConfiguration config_for(AiProvider provider, std::string endpoint) {
  auto config = default_configuration(provider, std::move(endpoint));
  config.model = "model-a";
  return config;
}

// value() throws if the runtime cannot be created, which fails the test at once. Each call creates
// another runtime, so a test about what a runtime remembers has to hold on to one and pass it to
// both calls.
std::shared_ptr<AiRuntime> runtime() { return AiRuntime::create().value(); }

ProviderCall call_of(AiRequestKind kind) {
  return {.credential = "sk-test", .system_text = "system", .user_text = "user", .max_output_tokens = 64, .kind = kind};
}

const AiResponseSchema resolution_schema{.name = "resolution", .schema = json{{"type", "object"}}};

TEST(ProviderLoop, DisabledSendsNothingAndChargesNothing) {
  ScriptedProvider provider({{200, openai_reply}});
  auto config = config_for(AiProvider::open_ai, provider.endpoint());
  // The endpoint works and the enabled flag stays true, so the disabled provider is the sole
  // reason to stop. Both the request count and the byte count must still be zero.
  config.provider = AiProvider::disabled;
  AiRequestBudget budget;
  const auto run = run_provider(call_of(AiRequestKind::commit_message), *runtime(), config, budget, {});
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), ai_error(error_code::not_configured));
  EXPECT_TRUE(provider.bodies().empty());
  EXPECT_EQ(budget.requests, 0u);
  EXPECT_EQ(budget.request_bytes, 0u);
}

// A connection test is the kind that may drop a refused level and try again. Using it here shows
// that a level already known to be unusable fails up front, without that retry.
TEST(ProviderLoop, AnExplicitLevelTheProfileIsKnownNotToTakeFailsBeforeAnyRequest) {
  ScriptedProvider provider({{200, openai_reply}});
  auto config = config_for(AiProvider::open_ai, provider.endpoint());
  config.reasoning_preference = AiReasoningPreference::high;
  // The list holds low and medium but not high, so a profile that supports efforts in general
  // still refuses this one.
  config.effort_capability = {.status = AiEffortStatus::supported,
                              .levels = {AiReasoningPreference::low, AiReasoningPreference::medium}};
  AiRequestBudget budget;
  const auto supported = run_provider(call_of(AiRequestKind::connection_test), *runtime(), config, budget, {});
  ASSERT_FALSE(supported);
  EXPECT_EQ(supported.error(), ai_error(error_code::reasoning_unsupported));
  config.effort_capability = {.status = AiEffortStatus::unsupported};
  const auto unsupported = run_provider(call_of(AiRequestKind::connection_test), *runtime(), config, budget, {});
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error(), ai_error(error_code::reasoning_unsupported));
  EXPECT_TRUE(provider.bodies().empty());
  EXPECT_EQ(budget.requests, 0u);
}

// Whether a request body asked for a reasoning effort, in the OpenAI or the OpenRouter form.
std::optional<std::string> effort_sent(const json& body) {
  // Each field is looked up with contains first, because reading a missing key of a constant JSON
  // object is undefined. An empty result means that the body asked for no effort in either form.
  if (body.contains("reasoning_effort")) return body["reasoning_effort"].get<std::string>();
  if (body.contains("reasoning")) return body["reasoning"]["effort"].get<std::string>();
  return std::nullopt;
}

// A refused effort may be dropped if the call is a connection test or the preference is automatic,
// and if a level was sent that can be left out. The rows change one of these at a time. With a
// commit message at medium, the refusal ends the call after one request; the same level in a
// connection test leads to a second request without it.
TEST(ProviderLoop, ARefusedEffortIsDroppedOnlyWhereTheKindAndPreferenceAllow) {
  using Status = AiEffortStatus;
  using Efforts = std::vector<std::optional<std::string>>;
  const struct {
    std::string label;
    AiProvider provider;
    AiReasoningPreference preference;
    AiRequestKind kind;
    AiEffortCapability capability;
    std::vector<Answer> script;
    std::optional<AiErrorCode> error;  // else success
    // Compared for runs that succeed, since a failed run returns no capability. In the rows with
    // an error this value is not read.
    Status learned;
    // One entry for each expected request, empty where the body had no effort. Its length is also
    // the number of requests the budget must show.
    Efforts sent;
  } cases[] = {
      {"connection test drops an explicit level",
       AiProvider::open_ai,
       AiReasoningPreference::medium,
       AiRequestKind::connection_test,
       {},
       {{400, effort_refused}, {200, openai_reply}},
       std::nullopt,
       Status::unsupported,
       {"medium", std::nullopt}},
      {"a commit message keeps an explicit level",
       AiProvider::open_ai,
       AiReasoningPreference::medium,
       AiRequestKind::commit_message,
       {},
       {{400, effort_refused}},
       error_code::reasoning_unsupported,
       Status::unknown,
       {"medium"}},
      {"Off is explicit too",
       AiProvider::open_ai,
       AiReasoningPreference::off,
       AiRequestKind::writing,
       {},
       {{400, effort_refused}},
       error_code::reasoning_unsupported,
       Status::unknown,
       {"none"}},
      {"automatic drops its level",
       AiProvider::open_ai,
       AiReasoningPreference::automatic,
       AiRequestKind::commit_message,
       {},
       {{400, effort_refused}, {200, openai_reply}},
       std::nullopt,
       Status::unsupported,
       {"low", std::nullopt}},
      {"automatic on OpenRouter sends none and cannot drop it",
       AiProvider::open_router,
       AiReasoningPreference::automatic,
       AiRequestKind::commit_message,
       {},
       {{400, effort_refused}},
       error_code::reasoning_unsupported,
       Status::unknown,
       {"none"}},
      {"a refusal of an effort never sent",
       AiProvider::open_ai,
       AiReasoningPreference::provider_default,
       AiRequestKind::connection_test,
       {},
       {{400, effort_refused}},
       error_code::request_rejected,
       Status::unknown,
       {std::nullopt}},
      {"an effort taken is accepted, over a list",
       AiProvider::open_ai,
       AiReasoningPreference::medium,
       AiRequestKind::commit_message,
       {.status = Status::supported, .levels = {AiReasoningPreference::medium}},
       {{200, openai_reply}},
       std::nullopt,
       Status::accepted,
       {"medium"}},
      {"no effort sent leaves the capability",
       AiProvider::open_ai,
       AiReasoningPreference::provider_default,
       AiRequestKind::commit_message,
       {.status = Status::supported, .levels = {AiReasoningPreference::low}},
       {{200, openai_reply}},
       std::nullopt,
       Status::supported,
       {std::nullopt}},
  };
  for (const auto& c : cases) {
    // Rows that expect an error have a single 400, which the provider repeats, so a retry would
    // add a second entry to the list of efforts sent.
    ScriptedProvider provider(c.script);
    auto config = config_for(c.provider, provider.endpoint());
    config.reasoning_preference = c.preference;
    config.effort_capability = c.capability;
    AiRequestBudget budget;
    const auto run = run_provider(call_of(c.kind), *runtime(), config, budget, {});
    if (c.error) {
      ASSERT_FALSE(run) << c.label;
      EXPECT_EQ(run.error().code.text(), c.error->text()) << c.label;
    } else {
      ASSERT_TRUE(run) << c.label << ": " << run.error().code.text();
      EXPECT_EQ(run->result.text, "done") << c.label;
      // Dropping a refused level teaches unsupported, and a level that was taken teaches accepted,
      // even over a supported list. A run that sent no effort proves nothing and leaves the
      // capability as it was.
      EXPECT_EQ(run->effort_capability.status, c.learned) << c.label;
    }
    Efforts sent;
    for (const auto& body : provider.bodies()) sent.push_back(effort_sent(body));
    EXPECT_EQ(sent, c.sent) << c.label;
    // A refused request is charged like a successful one: a 400 followed by a 200 counts as two.
    EXPECT_EQ(budget.requests, c.sent.size()) << c.label;
  }
}

// The structured-output form a body asked for: "json_schema", "json_object", or "" for none.
std::string form_sent(const json& body) {
  if (body.contains("response_format")) return body["response_format"]["type"].get<std::string>();
  // The format key is checked as well, so an output_config that holds other settings does not
  // count as a structured form.
  if (body.contains("output_config") && body["output_config"].contains("format")) return "json_schema";
  // Bedrock's body spells the field outputConfig, although the refusal used in these tests names
  // output_config.
  if (body.contains("outputConfig")) return "json_schema";
  return "";
}

// OpenAI steps from json_schema to json_object and then to the prompt alone; Claude and Bedrock go
// straight from json_schema to the prompt.
TEST(ProviderLoop, ARefusedStructuredFormStepsDownAndTheNextCallStartsWhereItEnded) {
  const struct {
    AiProvider provider;
    std::string param;
    std::string reply;
    std::vector<std::string> first_forms;
  } cases[] = {
      {AiProvider::open_ai, "response_format", openai_reply, {"json_schema", "json_object", ""}},
      {AiProvider::claude, "output_config", claude_reply, {"json_schema", ""}},
      {AiProvider::bedrock, "output_config", bedrock_reply, {"json_schema", ""}},
  };
  for (const auto& c : cases) {
    const std::string label(c.param + " " + c.reply);
    // Each form but the last is refused once. For OpenAI's three forms that makes two 400 answers
    // and then the 200, which also serves the second call.
    std::vector<Answer> script(c.first_forms.size() - 1, Answer{400, format_refused(c.param)});
    script.push_back({200, c.reply});
    ScriptedProvider provider(script);
    const auto config = config_for(c.provider, provider.endpoint());
    // Both calls share this runtime, because it keeps the form that the first call ended with.
    const auto shared = runtime();
    AiRequestBudget budget;
    const auto call = call_of(AiRequestKind::conflict_resolution);
    const auto first = run_provider_with_output(call, *shared, config, budget, {}, adapter_for(c.provider),
                                                extension_for(c.provider), resolution_schema);
    ASSERT_TRUE(first) << label << ": " << first.error().code.text();
    EXPECT_EQ(shared->structured_output_mode(config), AiStructuredOutputMode::prompt_only) << label;
    const auto second = run_provider_with_output(call, *shared, config, budget, {}, adapter_for(c.provider),
                                                 extension_for(c.provider), resolution_schema);
    ASSERT_TRUE(second) << label;
    std::vector<std::string> forms;
    for (const auto& body : provider.bodies()) forms.push_back(form_sent(body));
    auto expected = c.first_forms;
    // The second call adds exactly one request, with no form. For OpenAI the whole list is
    // json_schema, json_object, none, none; starting again from the top would send json_schema a
    // second time.
    expected.push_back("");
    EXPECT_EQ(forms, expected) << label;
  }
}

TEST(ProviderLoop, EachStepIsRememberedAtOnceAndARefusalAtPromptOnlyIsARejection) {
  // The single 400 answers every step, including the last one, which no longer asks for a form.
  // With nothing left to step down to, that refusal ends the call.
  ScriptedProvider provider({{400, format_refused("response_format")}});
  const auto config = config_for(AiProvider::open_ai, provider.endpoint());
  const auto shared = runtime();
  AiRequestBudget budget;
  const auto run = run_provider_with_output(call_of(AiRequestKind::conflict_resolution), *shared, config, budget, {},
                                            adapter_for(config.provider), nullptr, resolution_schema);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().code, error_code::request_rejected);
  // One request for each of the three forms, and no further try after the prompt alone was
  // refused.
  EXPECT_EQ(provider.bodies().size(), 3u);
  // The run failed, yet the steps it took stay: the next call starts at the prompt alone.
  EXPECT_EQ(shared->structured_output_mode(config), AiStructuredOutputMode::prompt_only);
}

// The first part spends the request count and the second the size limit, each with a budget of its
// own.
TEST(ProviderLoop, TheBudgetRefusesThe65thRequestAndAnOversizedBodyBeforeSending) {
  ScriptedProvider provider({{200, openai_reply}});
  const auto config = config_for(AiProvider::open_ai, provider.endpoint());
  AiRequestBudget budget;
  for (int i = 0; i < 64; ++i) {
    // Every call gets a new runtime but the same budget, so the count that reaches 64 has to be
    // kept in the budget.
    ASSERT_TRUE(run_provider(call_of(AiRequestKind::writing), *runtime(), config, budget, {})) << i;
  }
  const auto refused = run_provider(call_of(AiRequestKind::writing), *runtime(), config, budget, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ai_error(error_code::operation_budget_exceeded));
  EXPECT_EQ(provider.bodies().size(), 64u);

  // An unused budget rules out the request count as the cause, so the refusal below comes from the
  // size alone.
  AiRequestBudget fresh;
  auto large = call_of(AiRequestKind::writing);
  // The user text by itself is 2 MiB, and the JSON around it makes the body larger still.
  large.user_text = std::string(2'097'152, 'x');
  const auto oversized = run_provider(large, *runtime(), config, fresh, {});
  ASSERT_FALSE(oversized);
  EXPECT_EQ(oversized.error(), ai_error(error_code::operation_budget_exceeded));
  // The count is still the 64 of the loop above, so neither refused call reached the server.
  EXPECT_EQ(provider.bodies().size(), 64u);
}

TEST(ProviderLoop, AReplyThatIsNotJsonIsInvalidWithOnlyItsSize) {
  ScriptedProvider provider({{200, "<html>gateway</html>"}});
  const auto config = config_for(AiProvider::open_ai, provider.endpoint());
  AiRequestBudget budget;
  const auto run = run_provider(call_of(AiRequestKind::commit_message), *runtime(), config, budget, {});
  ASSERT_FALSE(run);
  // The page is 20 bytes long, 6 + 7 + 7 for the opening tag, the word and the closing tag.
  // Comparing the whole error shows that none of the page's text is carried along.
  EXPECT_EQ(run.error(), with_provider_response(ai_error(error_code::invalid_response),
                                                AiProviderResponseMetadata{.response_bytes = 20}));

  // This reply is valid JSON but has no choice to take a text from. It gives the same code as one
  // that cannot be parsed, with its own size of 14 bytes.
  ScriptedProvider empty({{200, R"({"choices":[]})"}});
  const auto unusable = run_provider(call_of(AiRequestKind::commit_message), *runtime(),
                                     config_for(AiProvider::open_ai, empty.endpoint()), budget, {});
  ASSERT_FALSE(unusable);
  EXPECT_EQ(unusable.error(), with_provider_response(ai_error(error_code::invalid_response),
                                                     AiProviderResponseMetadata{.response_bytes = 14}));
}

TEST(ProviderLoop, ACancelInFlightEndsTheCallAtOnceAndClosesTheConnection) {
  test::StallingServer stalling;
  const auto config = config_for(AiProvider::open_ai, stalling.url("/v1"));
  std::stop_source stop;
  std::jthread canceller([&] {
    // Waiting for the request to arrive makes sure that the stop hits a call in flight. If none
    // arrives in 30 s the thread returns without stopping, and the check for the cancelled code
    // then fails.
    if (!stalling.wait_for_requests(1, 30s)) return;
    stop.request_stop();
  });
  AiRequestBudget budget;
  const auto run =
      run_provider(call_of(AiRequestKind::commit_message), *runtime(), config, budget, {.stop = stop.get_token()});
  // The canceller uses the server and the stop source by reference, so it is finished before the
  // results are examined.
  canceller.join();
  // The server never answers: only the cancel, not the request's time-out of minutes, ended it.
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), ai_error(error_code::operation_cancelled));
  // The server must see its connection close, so returning the error while the request goes on in
  // the background would not pass.
  EXPECT_TRUE(stalling.wait_for_closed(1, 30s));
  EXPECT_EQ(budget.requests, 1u) << "the cancelled request stays charged";

  // A stop that came before the request: nothing is sent.
  ScriptedProvider provider({{200, openai_reply}});
  // The stop source has already fired, so its token is in the stopped state from the start. The
  // provider has a good answer ready, and its empty list of bodies shows that the stop is checked
  // before sending.
  const auto before =
      run_provider(call_of(AiRequestKind::commit_message), *runtime(),
                   config_for(AiProvider::open_ai, provider.endpoint()), budget, {.stop = stop.get_token()});
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error(), ai_error(error_code::operation_cancelled));
  EXPECT_TRUE(provider.bodies().empty());
}

}  // namespace
}  // namespace pelmor::ai
