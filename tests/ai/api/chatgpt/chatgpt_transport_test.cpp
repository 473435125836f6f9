// A ChatGPT account's requests and model list against a fake service over TLS, reached at the
// fixed host through the AI client's test mapping and trusted through the tests' certificate
// authority. The account store is the real one, planted in a folder of the test's own; the suites
// that read tokens run on a private keyring (tests/ai/api/with_private_keyring.sh).

#include "ai/api/chatgpt/chatgpt_transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/ai_public_endpoints.h"
#include "ai/api/chatgpt/chatgpt_catalogue.h"
#include "ai/api/provider_loop.h"
#include "ai/chatgpt/chatgpt_accounts.h"
#include "ai/chatgpt/oauth.h"
#include "ai/chatgpt/storage.h"
#include "loopback_https_server.h"
#include "private_keyring.h"
#include "provider_configuration.h"
#include "temporary_folder.h"

namespace pelmor::ai::chatgpt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test::LoopbackServer;

// The id shared by the planted registration, its tokens and the default configuration; they must
// match for a run to find its token.
constexpr std::string_view the_account = "acct";
constexpr std::string_view the_token = "stored-access";

// Server-sent event framing: the blank line is what ends the event.
std::string event(const json& data) { return "data: " + data.dump() + "\n\n"; }

// The event that finishes an answer. Its "done" differs from the numbers in the deltas, so a test
// can tell which of them the result text came from.
std::string completed(std::string_view model = "gpt-routed") {
  return event({{"type", "response.completed"},
                {"response",
                 {{"status", "completed"},
                  {"model", model},
                  {"output", {{{"type", "message"}, {"content", {{{"type", "output_text"}, {"text", "done"}}}}}}}}}});
}

std::string delta(int i) { return event({{"type", "response.output_text.delta"}, {"delta", std::to_string(i)}}); }

// One piece of the streamed answer: what happens before it is written, then its bytes.
struct Piece {
  std::string bytes;
  // Slept on the server's thread before the hook below runs and the bytes are written.
  std::chrono::milliseconds pause{0};
  // Lets a test change the account at a known point in the stream. It runs after the request
  // handler has returned, so the service's mutex is no longer held by it.
  std::function<void()> before{};
};

// The service: the responses endpoint answers with `status` and `refusal`, or streams `pieces`;
// the model list answers with `models_status` and `models`. Every request's body and
// authorisation are kept.
struct FakeService {
  // The handlers run on the server's threads and take this before they touch the fields below.
  std::mutex mutex;
  int status = 200;
  std::string refusal;
  std::vector<Piece> pieces;
  int models_status = 200;
  std::string models;
  std::vector<std::string> bodies;
  std::vector<std::string> authorizations;
  std::atomic<bool> client_left{false};
  // Declared last, so it is destroyed first, while the fields its handlers use still exist.
  LoopbackServer server;

  FakeService() {
    server.server().Post("/v1/responses", [this](const httplib::Request& request, httplib::Response& response) {
      const std::lock_guard lock(mutex);
      bodies.push_back(request.body);
      authorizations.push_back(request.get_header_value("Authorization"));
      // Any other status sends the refusal text at once and streams nothing. The content type
      // stays JSON even when a test supplies text that is not.
      if (status != 200) {
        response.status = status;
        response.set_content(refusal, "application/json");
        return;
      }
      // Each answer streams its own copy: a test may set the next answer's pieces while an earlier
      // answer's thread is still writing.
      response.set_chunked_content_provider("text/event-stream",
                                            [this, stream = pieces](std::size_t, httplib::DataSink& sink) {
                                              for (const auto& piece : stream) {
                                                std::this_thread::sleep_for(piece.pause);
                                                if (piece.before) piece.before();
                                                // A failed write means that the connection is gone;
                                                // returning false makes httplib give up the
                                                // response.
                                                if (!sink.write(piece.bytes.data(), piece.bytes.size())) {
                                                  client_left = true;
                                                  return false;
                                                }
                                              }
                                              // Ends the chunked body. Without it httplib would
                                              // call this provider again and stream the pieces a
                                              // second time.
                                              sink.done();
                                              return true;
                                            });
    });
    server.server().Get("/v1/models", [this](const httplib::Request& request, httplib::Response& response) {
      const std::lock_guard lock(mutex);
      authorizations.push_back(request.get_header_value("Authorization"));
      response.status = models_status;
      response.set_content(models, "application/json");
    });
  }

  // Returns a copy made under the lock, so the caller can read it while the server keeps running.
  std::vector<std::string> sent() {
    const std::lock_guard lock(mutex);
    return bodies;
  }
};

// The endpoint is the fixed public one, which the runtime's mapping redirects to the fake. Pass
// nullopt for a configuration without an account, or an empty string for a blank id.
EffectiveAiConfiguration chatgpt_config(std::optional<std::string> account = std::string(the_account)) {
  auto config = default_configuration(AiProvider::chat_gpt, std::string(public_endpoint::open_ai));
  config.model = "gpt-x";
  config.reasoning_preference = AiReasoningPreference::provider_default;
  config.chatgpt_account_id = std::move(account);
  return config;
}

// The revision stands for the sign-in session: a higher one with signed_in still true plays a new
// sign-in during a call.
Registration registration(bool signed_in, std::uint64_t revision) {
  return Registration{.id = std::string(the_account),
                      .label = "label",
                      .issuer = "https://issuer.example",
                      .subject = "sub",
                      .client_id = "client",
                      .signed_in = signed_in,
                      .session_revision = revision};
}

// The service, a store planted with one account, and a runtime that reaches the fake at the fixed
// host and uses that store.
class ChatGptFixture {
 public:
  ChatGptFixture() {
    // The mapping sends connections meant for api.openai.com:443 to the fake's port on 127.0.0.1.
    // The request URL keeps the real host name, so the endpoint check and the TLS host name are
    // exercised as usual.
    runtime =
        AiRuntime::create({.certificate_authority = test::test_certificate_authority(),
                           .connect_to = {"api.openai.com:443:127.0.0.1:" + std::to_string(service.server.port())}})
            .value();
    // Opens the same directory as store, so what plant writes is what the runtime's account
    // manager reads.
    accounts = std::make_shared<ChatGptAccounts>(directory);
    runtime->set_chatgpt_accounts(accounts);
  }

  // The account's registration; with `tokens`, a fresh access token for it too.
  void plant(bool signed_in, std::uint64_t revision, bool tokens) {
    // Held over both writes, so that another holder of this lock cannot find the new registration
    // beside the old tokens. A failed ASSERT here leaves plant only, not the test that called it.
    const auto lock = store.lock();
    ASSERT_TRUE(lock);
    // Replaces the whole registry, so a second call changes the account instead of adding one.
    ASSERT_TRUE(
        store.save_registry(Registry{.host_id = "urn:uuid:h", .accounts = {registration(signed_in, revision)}}));
    if (tokens) {
      // The expiry, read as Unix seconds, lies in 2096, so the token is not due for renewal during
      // a test.
      ASSERT_TRUE(store.save_tokens(the_account, Tokens{.access_token = std::string(the_token),
                                                        .refresh_token = "refresh-1",
                                                        .scopes = std::string(sign_in_scope),
                                                        .expires_at = 4'000'000'000}));
    }
  }

  // Goes through the whole provider loop, with a fresh budget for each call.
  std::expected<ProviderRun, AiError> run(const EffectiveAiConfiguration& config,
                                          const OperationContext& context = {}) {
    AiRequestBudget budget;
    return run_provider({.system_text = "system", .user_text = "user", .kind = AiRequestKind::commit_message}, *runtime,
                        config, budget, context);
  }

  // Makes one request without the loop around it, so a test sees the ProviderRefusal itself and
  // not what the loop makes of it.
  ProviderOutcome send(const std::optional<std::string>& effort, std::optional<AiStructuredOutputMode> mode,
                       const std::optional<AiResponseSchema>& schema = std::nullopt) {
    AiRequestBudget budget;
    return send_request(*runtime, chatgpt_config(),
                        {.account_id = the_account,
                         .system_text = "system",
                         .user_text = "user",
                         .effort = effort,
                         .schema = schema,
                         .mode = mode,
                         .kind = AiRequestKind::conflict_resolution},
                        budget, {});
  }

  // The members below are initialised in the order written: directory needs folder, and store
  // needs directory. Destruction runs the other way, so the service and the folder outlast the
  // fixture's hold on the runtime.
  FakeService service;
  test::TemporaryFolder folder;
  fs::path directory = folder.path() / "ai-chatgpt";
  Storage store{directory};
  std::shared_ptr<ChatGptAccounts> accounts;
  std::shared_ptr<AiRuntime> runtime;
};

// "success" is no error code of the client; it lets a successful run be compared as text like a
// failed one.
AiErrorCode code_of(const std::expected<ProviderRun, AiError>& run) {
  return run ? AiErrorCode{"success"} : run.error().code;
}

// The checks before any token is asked for, which read no keyring.
TEST(ChatGptTransportWithoutKeyring, TheAccountAndItsModelAreCheckedBeforeAnyToken) {
  ChatGptFixture fixture;
  fixture.plant(true, 3, false);
  EXPECT_EQ(code_of(fixture.run(chatgpt_config(std::string()))).text(), "chatGptSignInRequired");
  EXPECT_EQ(code_of(fixture.run(chatgpt_config(std::nullopt))).text(), "chatGptSignInRequired");

  // The cached slugs are compared by letter case, so GPT-X does not admit gpt-x. An empty cached
  // list refuses the model as well, unlike having no cached list, which lets the request go.
  fixture.accounts->cache_catalogue(std::string(the_account), {"GPT-X", "gpt-y"});
  EXPECT_EQ(code_of(fixture.run(chatgpt_config())).text(), "chatGptModelUnavailable");
  fixture.accounts->cache_catalogue(std::string(the_account), {});
  EXPECT_EQ(code_of(fixture.run(chatgpt_config())).text(), "chatGptModelUnavailable");

  // Sign-out is what gets reported, although the empty list cached above was refusing the model a
  // moment ago.
  fixture.plant(false, 4, false);
  EXPECT_EQ(code_of(fixture.run(chatgpt_config())).text(), "chatGptSignInRequired");

  // A profile that points the account elsewhere never gets that far: the token is for one host.
  auto moved = chatgpt_config();
  // The account is still signed out here, so this code also shows that the endpoint is checked
  // before the sign-in state.
  moved.endpoint = fixture.service.server.url("/v1");
  EXPECT_EQ(code_of(fixture.run(moved)).text(), "chatGptConfigurationInvalid");

  // No account store at all.
  const auto bare = AiRuntime::create().value();
  // Kept outside the fixture's helper so that it can be read afterwards: a call refused this early
  // must not use up any of the budget.
  AiRequestBudget budget;
  const auto without = run_provider({.kind = AiRequestKind::commit_message}, *bare, chatgpt_config(), budget, {});
  EXPECT_EQ(code_of(without).text(), "chatGptSignInRequired");
  EXPECT_TRUE(fixture.service.sent().empty());
  EXPECT_EQ(budget.requests, 0u);
}

class ChatGptTransport : public testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so nothing is planted and the test body does not run.
    if (!test::environment_says("PELMOR_TEST_PRIVATE_KEYRING")) GTEST_SKIP() << "needs with_private_keyring.sh";
    // Every test of this suite starts signed in at revision 3 with a stored token.
    fixture.plant(true, 3, true);
  }

  ChatGptFixture fixture;
};

// The parser has to carry an unfinished line or event over from one read to the next, and accept
// both LF and CRLF line ends in one stream.
TEST_F(ChatGptTransport, AStreamSplitAnywhereGivesTheAnswerTheRoutedModelAndTheStreamSize) {
  const std::string stream =
      delta(1) + "event: note\r\ndata: {\"type\":\"response.in_progress\"}\r\n\r\n" + completed();
  // Cut inside "data:", inside the JSON, between the bytes of a blank line and inside the last event.
  const std::size_t blank = stream.find("\r\n\r\n");
  // blank + 1 parts the first CR from its LF, and blank + 3 leaves just the last LF for the next
  // piece. The final entry is the stream's length, so the pieces add up to the stream exactly.
  const std::size_t cuts[] = {3, 20, blank + 1, blank + 3, stream.size() - 5, stream.size()};
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    // The pause makes it likely that each piece arrives as a read of its own; written back to
    // back, they could merge and hide a fault in joining them.
    fixture.service.pieces.push_back({stream.substr(from, cut - from), 10ms});
    from = cut;
  }
  const auto run = fixture.run(chatgpt_config());
  ASSERT_TRUE(run) << run.error().code.text();
  // Taken from the completed event; the delta carried "1".
  EXPECT_EQ(run->result.text, "done");
  EXPECT_EQ(run->result.routed_model, "gpt-routed");
  // Counts the raw stream, including the framing, the CRs and the note event that adds nothing to
  // the answer.
  EXPECT_EQ(run->result.response_bytes, stream.size());
  ASSERT_EQ(fixture.service.sent().size(), 1u);
  const json body = json::parse(fixture.service.sent()[0]);
  EXPECT_EQ(body["stream"], true);
  EXPECT_EQ(body["model"], "gpt-x");
  EXPECT_EQ(fixture.service.authorizations, std::vector<std::string>{"Bearer " + std::string(the_token)});
}

// The model is second in the list, so its presence matters and not its place.
TEST_F(ChatGptTransport, ACachedCatalogueWithTheModelLetsTheRequestGo) {
  fixture.accounts->cache_catalogue(std::string(the_account), {"gpt-y", "gpt-x"});
  fixture.service.pieces = {{completed()}};
  EXPECT_EQ(code_of(fixture.run(chatgpt_config())).text(), "success");
}

// The session changes from revision 3 to 4 in mid-stream. Still signed in, the call counts as
// cancelled; signed out, it asks for sign-in.
TEST_F(ChatGptTransport, ANewSessionOrASignOutWhileStreamingEndsTheCall) {
  const struct {
    bool signed_in;
    std::string code;
  } cases[] = {{true, "operationCancelled"}, {false, "chatGptSignInRequired"}};
  for (const auto& c : cases) {
    // The previous round left revision 4 behind, so the account is put back to the state that the
    // call must start from.
    fixture.plant(true, 3, true);
    std::vector<Piece> pieces{{delta(0)}};
    // The hook runs on the server's thread, 100 ms after the first delta, when the call is already
    // under way.
    pieces.push_back({delta(1), 100ms, [&] { fixture.plant(c.signed_in, 4, true); }});
    // Four more deltas, 50 ms apart, keep the stream moving for 200 ms after the change, so the
    // call ends during a live stream and not a silent one.
    for (int i = 2; i < 6; ++i) pieces.push_back({delta(i), 50ms});
    // The rest of the stream is held until the call has ended: a call that waited for the answer
    // to complete would not end before the ceiling, and then with the answer.
    struct Latch {
      std::mutex mutex;
      std::condition_variable changed;
      bool ended = false;
    };
    const auto latch = std::make_shared<Latch>();  // outlives the server's thread
    pieces.push_back({delta(6), 0ms, [latch] {
                        std::unique_lock lock(latch->mutex);
                        // The predicate returns at once if the call ended before this piece was
                        // reached. The 60 s ceiling frees the server's thread should the call not
                        // end by itself.
                        latch->changed.wait_for(lock, 60s, [&] { return latch->ended; });
                      }});
    pieces.push_back({completed()});
    fixture.service.pieces = pieces;
    const auto run = fixture.run(chatgpt_config());
    {
      // Setting the flag under the mutex keeps the notification from falling between the waiter's
      // look at the flag and its sleep.
      const std::lock_guard lock(latch->mutex);
      latch->ended = true;
    }
    latch->changed.notify_all();
    EXPECT_EQ(code_of(run).text(), c.code) << c.code;
  }
}

// The change comes right before the closing bytes, so the stream ends normally with a whole
// answer. The run must still compare the session with the one it began with; a check made only
// between chunks could miss this.
TEST_F(ChatGptTransport, AnAnswerCompletedJustAfterTheSessionChangedIsStillRefused) {
  fixture.service.pieces = {{delta(0)}, {completed(), 0ms, [&] { fixture.plant(true, 9, true); }}};
  EXPECT_EQ(code_of(fixture.run(chatgpt_config())).text(), "operationCancelled");
}

TEST_F(ChatGptTransport, StreamsTooLongCutShortOrStillFlowingAtTheDeadlineFail) {
  // 1,048,577 bytes with the completion in the last chunk.
  const std::string end = completed();
  // One byte over 1 MiB (1,048,576). The padding is blank lines that form no events, so the limit
  // has to count raw bytes rather than parsed content.
  fixture.service.pieces = {{std::string(1'048'577 - end.size(), '\n')}, {end}};
  EXPECT_EQ(code_of(fixture.run(chatgpt_config())).text(), "responseTooLarge");

  // Deltas with no completed event: the text received so far is not passed off as an answer.
  fixture.service.pieces = {{delta(0) + delta(1)}};
  EXPECT_EQ(code_of(fixture.run(chatgpt_config())).text(), "invalidResponse");

  std::vector<Piece> flowing;
  // 100 deltas at 50 ms make about 5 s of stream, far beyond the 400 ms deadline below.
  for (int i = 0; i < 100; ++i) flowing.push_back({delta(i), 50ms});
  fixture.service.pieces = flowing;
  // A run that let the stream flow to its end would fail it as cut short instead.
  const OperationContext soon{.deadline = std::chrono::steady_clock::now() + 400ms};
  EXPECT_EQ(code_of(fixture.run(chatgpt_config(), soon)).text(), "timeout");
}

// A refusal that names the effort or the output format is reported as a ProviderRefusal if that
// part was in the request. If it was not, leaving it out could change nothing, so the outcome is
// an error.
TEST_F(ChatGptTransport, TheCapabilityRefusalIsALoopOutcomeOnlyForWhatWasSent) {
  const auto refusal = [](std::string param) {
    return json{{"error", {{"code", "subscription_sharing_unsupported_capability"}, {"param", param}}}}.dump();
  };
  const AiResponseSchema schema{.name = "s", .schema = json::object()};
  // Named variables because the table keeps references to them; a temporary in a row would be gone
  // before the loop reads it.
  const std::optional<std::string> effort = "high";
  const std::optional<std::string> no_effort;
  const auto mode = AiStructuredOutputMode::json_schema;
  using Outcome = std::variant<ProviderRefusal, std::string>;
  // Only status 400 can give a ProviderRefusal: the same service code at 403 stays an error though
  // both parts were sent. A body that is not JSON has no code to read, and its status makes it
  // chatGptUnavailable.
  const struct {
    std::string label;
    int status;
    std::string body;
    const std::optional<std::string>& effort;
    std::optional<AiStructuredOutputMode> mode;
    Outcome outcome;
  } cases[] = {
      {"effort refused", 400, refusal("reasoning.effort"), effort, std::nullopt, ProviderRefusal::effort_rejected},
      {"no effort sent", 400, refusal("reasoning.effort"), no_effort, mode,
       std::string("chatGptUnsupportedCapability")},
      {"format refused", 400, refusal("text.format.type"), effort, mode, ProviderRefusal::structured_output_rejected},
      {"no format sent", 400, refusal("text.format"), effort, std::nullopt,
       std::string("chatGptUnsupportedCapability")},
      {"never at 403", 403, refusal("reasoning"), effort, mode, std::string("chatGptUnsupportedCapability")},
      {"not JSON", 400, "<html>bad request</html>", effort, mode, std::string("chatGptUnavailable")},
  };
  for (const auto& c : cases) {
    fixture.service.status = c.status;
    fixture.service.refusal = c.body;
    // The schema goes along just when a mode is set, so a row without a mode sends no format at
    // all.
    const auto outcome = fixture.send(c.effort, c.mode, c.mode ? std::optional(schema) : std::nullopt);
    // The type held in the table says which alternative the outcome must hold; checking that first
    // keeps std::get from throwing.
    if (const auto* refused = std::get_if<ProviderRefusal>(&c.outcome)) {
      ASSERT_TRUE(std::holds_alternative<ProviderRefusal>(outcome)) << c.label;
      EXPECT_EQ(std::get<ProviderRefusal>(outcome), *refused) << c.label;
    } else {
      ASSERT_TRUE(std::holds_alternative<AiError>(outcome)) << c.label;
      EXPECT_EQ(std::get<AiError>(outcome).code.text(), std::get<std::string>(c.outcome)) << c.label;
    }
  }
  // The service still answers as in the last row, status 400 with HTML, so this looks at the
  // detail of that same failure.
  const auto not_json = fixture.send(effort, mode, schema);
  EXPECT_EQ(std::get<AiError>(not_json).detail, "status=400; shape=other");
}

// The search narrows the returned page but not the cache, which takes both listed slugs in the
// service's order. The hidden model is left out of both.
TEST_F(ChatGptTransport, TheCatalogueCachesEverySlugAndKeepsTheAccountsOrder) {
  fixture.service.models = json{{"models",
                                 {{{"slug", "z-model"}, {"visibility", "list"}},
                                  {{"slug", "hidden"}, {"visibility", "hide"}},
                                  {{"slug", "a-model"}, {"visibility", "list"}, {"display_name", "A"}}}}}
                               .dump();
  const auto page =
      catalogue(*fixture.runtime, chatgpt_config(), {.search = "z", .page_size = 10, .sort = AiModelSort::newest}, {});
  ASSERT_TRUE(page) << page.error().code.text();
  ASSERT_EQ(page->models.size(), 1u);
  EXPECT_EQ(page->models[0].id, "z-model");
  EXPECT_EQ(fixture.accounts->cached_catalogue(the_account), (std::vector<std::string>{"z-model", "a-model"}));
  // Without a search both listed models come back. Sorting by newest keeps the service's order,
  // where sorting by name would put a-model first.
  const auto all = catalogue(*fixture.runtime, chatgpt_config(), {.page_size = 10, .sort = AiModelSort::newest}, {});
  ASSERT_TRUE(all);
  ASSERT_EQ(all->models.size(), 2u);
  EXPECT_EQ(all->models[0].id, "z-model");

  fixture.service.models_status = 500;
  fixture.service.models = "not json";
  const auto failed = catalogue(*fixture.runtime, chatgpt_config(), {}, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code.text(), "chatGptUnavailable");
  // Two successful calls and this failed one make three requests: each call asks the service
  // again, and a 500 is not retried.
  EXPECT_EQ(fixture.service.authorizations.size(), 3u) << "one attempt only";

  // Valid JSON at status 200 but without "models" is an invalid response, not an empty catalogue.
  fixture.service.models_status = 200;
  fixture.service.models = R"({"data":[]})";
  const auto no_models = catalogue(*fixture.runtime, chatgpt_config(), {}, {});
  ASSERT_FALSE(no_models);
  EXPECT_EQ(no_models.error(), ai_error(error_code::invalid_response));

  EXPECT_EQ(catalogue(*fixture.runtime, chatgpt_config(std::string()), {}, {}).error().code.text(),
            "chatGptSignInRequired");
  for (const auto& sent : fixture.service.authorizations) EXPECT_EQ(sent, "Bearer " + std::string(the_token));
}

}  // namespace
}  // namespace pelmor::ai::chatgpt
