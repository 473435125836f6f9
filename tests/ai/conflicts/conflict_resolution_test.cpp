/*
 * Runs resolve_conflict_with_ai from end to end: a real git merge stopped on one file, real
 * settings and AI state, and a loopback HTTP server in place of the provider. A test grants
 * consent, scripts the replies with answer() and calls resolve(); the server's handler records
 * each request and picks its reply. Afterwards the test compares the outcome with the requests
 * sent, the progress events, the stored proposal and the usage history. The handler runs on the
 * server's thread, so the recorded requests, replies and events share one mutex.
 */
#include "ai/conflicts/conflict_resolution.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/ai_extension_state.h"
#include "ai/ai_launch_overrides.h"
#include "ai/conflicts/conflict_prompt.h"
#include "ai/conflicts/model_conflict_reply.h"
#include "file_text.h"
#include "git_fixture.h"
#include "loopback_https_server.h"
#include "memory_ai_credential_store.h"
#include "settings/ai/ai_profile.h"
#include "settings/ai/ai_repository_policy.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::ai {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::LoopbackServer;
using Outcome = std::expected<AiConflictProposalResult, AiError>;

constexpr auto plain = LoopbackServer::Security::plain;

using test::read_text;

// A chat-completions reply with `content`, as an OpenAI-compatible server writes it.
std::string completion(const std::string& content, const std::string& finish = "stop") {
  // The token counts 120 and 30 are the ones the tests look for in the outcome and in the usage
  // history. A `finish` of "length" marks the reply as cut off, whatever `content` holds.
  return json{{"id", "gen-1"},
              {"choices",
               json::array({{{"message", {{"role", "assistant"}, {"content", content}}}, {"finish_reason", finish}}})},
              {"usage", {{"prompt_tokens", 120}, {"completion_tokens", 30}}}}
      .dump();
}

// The refusal of a structured-output form, as OpenAI-compatible servers word it.
const std::string format_refused =
    R"({"error":{"message":"response_format is not supported","type":"invalid_request_error","param":"response_format"}})";

// A repository stopped in a merge of one conflicted file, AI state on a real runtime, and a
// loopback provider whose answers each test scripts.
class ConflictResolutionTest : public ::testing::Test {
 protected:
  // Both branches change the same middle line, so the merge has to stop with one region whose
  // sides are "main" and "other". The settings get their config file inside the fixture's folder
  // before use_profile() saves anything to them.
  ConflictResolutionTest() {
    git->initialise_config(fixture.root() / "config" / "config.toml");
    repo = fixture.init_repository();
    fixture.write_file(repo, "src/app.txt", "keep\nbase\nend\n");
    fixture.commit_all(repo, "base");
    fixture.git(repo, {"checkout", "-q", "-b", "other"});
    fixture.write_file(repo, "src/app.txt", "keep\nother\nend\n");
    fixture.commit_all(repo, "other");
    fixture.git(repo, {"checkout", "-q", "main"});
    fixture.write_file(repo, "src/app.txt", "keep\nmain\nend\n");
    fixture.commit_all(repo, "main");
    EXPECT_FALSE(fixture.run_git(repo, {"merge", "other"}).succeeded());
    fake.server().Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex);
      bodies.push_back(json::parse(request.body));
      // The hook runs with the mutex held. It must not call sent(), stages() or answer(), nor wait
      // for a thread that does, or the test locks up.
      if (while_answering) while_answering();
      // The request is already in `bodies`, so the difference is its number since answer(),
      // counted from 1. With three replies, the third request takes index 2 and a fourth takes
      // min(4, 3) - 1 = 2 again. The list of replies must not be empty, or the index would wrap
      // around.
      const auto& [status, body] = replies[std::min(bodies.size() - answered_before, replies.size()) - 1];
      response.status = status;
      response.set_content(body, "application/json");
    });
    use_profile(AiProvider::open_ai_compatible, fake.url("/v1"));
  }

  // The id is the same each time, so a test that calls this again saves over the constructor's
  // profile instead of adding a second one.
  void use_profile(AiProvider provider, const std::string& endpoint) {
    AiProfile profile;
    profile.id = "p1";
    profile.name = "p1";
    profile.provider = provider;
    profile.endpoint = endpoint;
    profile.model = "m";
    profile.auth_mode = AiAuthMode::none;
    ASSERT_TRUE(git->save_ai_profile(true, profile));
  }
  // The consent key comes from the profile in force at this moment. A test that switches the
  // profile does so first and grants afterwards.
  void grant_consent() {
    const auto config = ai.launch_overrides.resolve(git->get_settings());
    ASSERT_TRUE(config);
    ASSERT_TRUE(git->grant_ai_destination_consent(*config->consent_key()));
  }
  // From now on the provider answers its requests in turn with these statuses and bodies, the
  // last one again for any further request.
  void answer(std::vector<std::pair<int, std::string>> next) {
    std::lock_guard lock(mutex);
    replies = std::move(next);
    // `bodies` is not cleared, so the script restarts from this mark while sent() still lists the
    // requests of earlier runs.
    answered_before = bodies.size();
  }
  // The one region's id, as the parser names it in the conflicted file.
  std::string region_id() {
    // Since the id depends on the region's position and bytes, it has to be read after the last
    // change to the file that the run will see.
    const auto regions = parse_conflict_regions(read_text(repo / "src/app.txt"));
    EXPECT_TRUE(regions);
    return regions ? regions->front().id : std::string();
  }
  // The answer a well-behaved model gives for one region. A test passes the id it got from
  // region_id(), so that the reply names a region the run knows.
  std::string reply_for(const std::string& id, const std::string& replacement = "keep\nmerged\nend\n") {
    return json{{"regions", json::array({{{"id", id}, {"replacement", replacement}, {"explanation", "both"}}})}}.dump();
  }

  // An empty operation id leaves it to the command to make one up; the cancel test passes its own
  // to have a name to cancel by. The events are kept as text under the mutex, and stages() parses
  // them again.
  Outcome resolve(std::string file = "src/app.txt", std::string operation_id = "") {
    return resolve_conflict_with_ai(
        {.repo_path = repo.string(), .file_path = std::move(file), .operation_id = std::move(operation_id)},
        AiFrameServices{
            .ai = ai, .settings = git, .events = [this](std::string_view, const nlohmann::ordered_json& payload) {
              std::lock_guard lock(mutex);
              events.push_back(payload.dump());
            }});
  }
  // Returns a copy made under the lock, so the caller can look at it without holding the mutex.
  std::vector<json> sent() {
    std::lock_guard lock(mutex);
    return bodies;
  }
  std::vector<std::string> stages() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& event : events) out.push_back(json::parse(event).at("stage").get<std::string>());
    return out;
  }
  // Takes the record at the back of the history as the latest one. An empty history fails the test
  // but still returns a blank record, so the caller can go on comparing.
  AiUsageRecord last_usage() {
    const auto history = git->get_settings().extensions.ai.usage_history;
    EXPECT_FALSE(history.empty());
    return history.empty() ? AiUsageRecord{} : history.back();
  }
  // The assertion leaves this helper but not the calling test. It is there so that error() is not
  // read from a successful outcome.
  void expect_error(const Outcome& outcome, AiErrorCode code) {
    ASSERT_FALSE(outcome) << "a proposal instead of " << code.text();
    EXPECT_EQ(outcome.error().code, code) << outcome.error().code.text();
  }

  // Stands first because the initialisers of `environment` and `ai` use it, and members are
  // initialised in the order they are declared.
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  LoopbackServer fake{plain};
  std::shared_ptr<settings::SettingsStore> git = std::make_shared<settings::SettingsStore>();
  AiExtensionState ai{AiExtensionOptions{.launch_overrides = AiLaunchOverrides::from_values({}, fixture.root()),
                                         .credential_store = std::make_shared<MemoryAiCredentialStore>()}};
  std::filesystem::path repo;
  std::mutex mutex;
  // Until a test calls answer(), requests get a server error, and the handler has at least one
  // entry to choose from.
  std::vector<std::pair<int, std::string>> replies{{500, "{}"}};
  std::size_t answered_before = 0;
  std::vector<json> bodies;
  std::vector<std::string> events;
  std::function<void()> while_answering;  // runs on the server's thread before each answer
};

TEST_F(ConflictResolutionTest, AsksForTheSchemaAndKeepsOneProposal) {
  grant_consent();
  const std::string id = region_id();
  answer({{200, completion(reply_for(id))}});
  const auto outcome = resolve();
  ASSERT_TRUE(outcome) << outcome.error().code.text();

  const std::vector<json> requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  const json& body = requests[0];
  EXPECT_EQ(body.at("response_format").at("type"), "json_schema");
  EXPECT_EQ(body.at("response_format").at("json_schema").at("name"), "pelmor_conflict_resolution");
  EXPECT_EQ(body.at("response_format").at("json_schema").at("strict"), true);
  EXPECT_EQ(body.at("response_format").at("json_schema").at("schema"), conflict_resolution_schema().schema);
  EXPECT_EQ(body.at("reasoning_effort"), "medium");
  // The last message carries the file's own part of the prompt. Only its start is fixed here:
  // path, git operation and the id of the first region.
  const std::string user = body.at("messages").back().at("content");
  EXPECT_TRUE(user.starts_with("Path: src/app.txt\nGit operation: merge\n\nRegion ID: " + id + "\n")) << user;

  EXPECT_EQ(outcome->proposal_id.size(), 64u);
  EXPECT_EQ(outcome->file_path, "src/app.txt");
  ASSERT_EQ(outcome->regions.size(), 1u);
  EXPECT_EQ(outcome->regions[0].ours, "main\n");
  EXPECT_EQ(outcome->regions[0].theirs, "other\n");
  // The conflicted file has no ancestor section, and that reaches the result as nullopt, not as an
  // empty text.
  EXPECT_EQ(outcome->regions[0].ancestor, std::nullopt);
  EXPECT_EQ(outcome->regions[0].proposed, "keep\nmerged\nend\n");
  EXPECT_EQ(outcome->regions[0].explanation, "both");
  EXPECT_EQ(outcome->usage.input_tokens, 120u);

  const auto stored = ai.conflict_sessions.get(outcome->proposal_id);
  ASSERT_TRUE(stored);
  // The store keeps the path with symbolic links resolved, so the expected path is resolved too; a
  // temporary folder reached through a link would otherwise not compare equal.
  EXPECT_EQ(stored->repo_path, std::filesystem::canonical(repo));
  EXPECT_EQ(stored->file_path, "src/app.txt");
  EXPECT_EQ(stored->conflicted_bytes, read_text(repo / "src/app.txt"));
  ASSERT_EQ(stored->replacements.size(), 1u);
  EXPECT_EQ(stored->replacements[0].replacement, "keep\nmerged\nend\n");

  // From here on the test reads `events` directly. sent() and stages() take the same mutex and
  // must not be called below this line.
  std::lock_guard lock(mutex);
  ASSERT_EQ(events.size(), 3u);
  const json first = json::parse(events[0]);
  // No operation id was passed in, so the command made its own, and the events of the run must all
  // carry that one.
  EXPECT_TRUE(std::regex_match(first.at("operationId").get<std::string>(), std::regex("conflict-[0-9]+")));
  EXPECT_EQ(first.at("task"), "conflictResolution");
  for (std::size_t i = 0; i < events.size(); ++i)
    EXPECT_EQ(json::parse(events[i]).at("operationId"), first.at("operationId"));
  EXPECT_EQ(json::parse(events[2]).at("stage"), "complete");
}

TEST_F(ConflictResolutionTest, TwoRunsOnOneFileMakeTwoProposalsOfTheSameRegions) {
  grant_consent();
  // One reply serves both runs, as the last reply is repeated. The file does not change in
  // between, so the region ids agree while each run gets a proposal id of its own.
  answer({{200, completion(reply_for(region_id()))}});
  const auto first = resolve();
  const auto second = resolve();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->proposal_id, second->proposal_id);
  EXPECT_EQ(first->regions[0].id, second->regions[0].id);
  // The second proposal is stored beside the first and does not replace it.
  EXPECT_TRUE(ai.conflict_sessions.get(first->proposal_id));
  EXPECT_TRUE(ai.conflict_sessions.get(second->proposal_id));
  EXPECT_EQ(last_usage().status, "completed");
  EXPECT_EQ(last_usage().task, "conflictResolution");
}

TEST_F(ConflictResolutionTest, StepsDownTheStructuredOutputAndStoresTheModeThatWorked) {
  grant_consent();
  // The refusals walk the request down: first the schema, then a plain JSON object, then no
  // response_format at all. The third form is accepted by the server but its content is unusable,
  // which separates learning the form from succeeding with it.
  answer({{400, format_refused}, {400, format_refused}, {200, completion("not json")}});
  expect_error(resolve(), error_code::malformed_structured_output);
  // Three requests and no fourth: a reply that is not JSON ends the run and is not asked for
  // again.
  ASSERT_EQ(sent().size(), 3u);
  EXPECT_EQ(sent()[1].at("response_format"), json({{"type", "json_object"}}));
  EXPECT_FALSE(sent()[2].contains("response_format"));
  EXPECT_NE(read_text(fixture.root() / "config" / "config.toml").find("promptOnly"), std::string::npos)
      << "kept although the reply was unusable";
  EXPECT_EQ(last_usage().status, "malformedStructuredOutput");
  EXPECT_EQ(last_usage().input_tokens, 120u) << "the reply's account is recorded with the failure";

  // The next run starts in the mode that worked, where a fenced reply is still taken.
  answer({{200, completion("```json\n" + reply_for(region_id()) + "\n```")}});
  const auto fenced = resolve();
  ASSERT_TRUE(fenced) << fenced.error().code.text();
  // Three requests from the first run and one from this one. Starting again at the schema would
  // have taken more, and index 3 is the first request after the second answer().
  EXPECT_EQ(sent().size(), 4u);
  EXPECT_FALSE(sent()[3].contains("response_format"));
}

// Another run of the same profile may learn a different form while this one waits for its reply;
// the reply is still read in the form its own request asked for.
TEST_F(ConflictResolutionTest, TheReplyIsReadInTheFormItsOwnRequestAskedFor) {
  grant_consent();
  const auto config = ai.launch_overrides.resolve(git->get_settings());
  ASSERT_TRUE(config);
  // Starts the run in the prompt-only form, so its request carries no response_format and a fenced
  // reply is acceptable.
  ai.runtime->remember_structured_output_mode(*config, AiStructuredOutputMode::prompt_only);
  std::atomic<bool> done = false;
  std::thread other_run;
  // The handler calls this before it sends the reply, so the other thread is already changing the
  // remembered form while the run waits. The thread touches only the runtime and `done`, not the
  // mutex that the handler holds. One request is expected, so `other_run` is assigned once.
  while_answering = [&] {
    other_run = std::thread([&] {
      while (!done) ai.runtime->remember_structured_output_mode(*config, AiStructuredOutputMode::json_schema);
    });
  };
  // Fenced: taken in the prompt-only form, refused in the schema form.
  answer({{200, completion("```json\n" + reply_for(region_id()) + "\n```")}});
  const auto fenced = resolve();
  // The thread is stopped and joined before the assertions, because leaving the test with a
  // running std::thread would end the whole program. It is not joinable if no request ever reached
  // the server.
  done = true;
  if (other_run.joinable()) other_run.join();
  ASSERT_TRUE(fenced) << fenced.error().code.text();
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_FALSE(sent()[0].contains("response_format"));
}

TEST_F(ConflictResolutionTest, AnAnthropicEndpointStepsFromTheSchemaToThePromptAlone) {
  // Consent is granted only after the switch, as it belongs to the destination now in use.
  use_profile(AiProvider::claude, fake.url("/v1"));
  grant_consent();
  const std::string refused =
      R"({"type":"error","error":{"type":"invalid_request_error","message":"output_config.format: not supported"}})";
  const std::string accepted = json{{"id", "msg_1"},
                                    {"type", "message"},
                                    {"content", json::array({{{"type", "text"}, {"text", reply_for(region_id())}}})},
                                    {"stop_reason", "end_turn"},
                                    {"usage", {{"input_tokens", 10}, {"output_tokens", 5}}}}
                                   .dump();
  // A single refusal leads straight to the form without a schema; there is no plain JSON object
  // step in between as there is for the compatible provider.
  answer({{400, refused}, {200, accepted}});
  const auto outcome = resolve();
  ASSERT_TRUE(outcome) << outcome.error().code.text();
  ASSERT_EQ(sent().size(), 2u);
  EXPECT_EQ(sent()[0].at("output_config").at("format").at("type"), "json_schema");
  EXPECT_FALSE(sent()[1].at("output_config").contains("format")) << "the effort alone is left";
  // sent() holds the bodies alone, so the header is looked up in the server's own record.
  const auto requests = fake.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_TRUE(requests.front().headers.contains("anthropic-version"));
}

TEST_F(ConflictResolutionTest, ExclusionAndConsentAreCheckedBeforeTheFileIsRead) {
  // A usable reply is scripted although none should be needed: a run that went too far would then
  // show up as a request in sent().
  answer({{200, completion(reply_for(region_id()))}});
  ASSERT_TRUE(git->set_ai_repository_policy(std::filesystem::canonical(repo).string(),
                                            AiRepositoryPolicy{.exclusions = {"src/*.txt"}}));
  // Without consent too, and for a path matched once its "." segment is dropped.
  expect_error(resolve("src/./app.txt"), error_code::sensitive_path);
  // This path matches no exclusion and does not exist. Being told about consent shows that the
  // file has not been looked for yet; once consent is given, the same path fails for its missing
  // index entries.
  expect_error(resolve("no-such-file.md"), error_code::consent_required);
  grant_consent();
  expect_error(resolve("no-such-file.md"), error_code::no_unmerged_index);
  EXPECT_TRUE(sent().empty());
  // One entry for each of the three runs.
  EXPECT_EQ(stages(), std::vector<std::string>(3, "collectingContext")) << "no run got further";
}

TEST_F(ConflictResolutionTest, TheFileAndThePromptMustFitTheContextLimit) {
  grant_consent();
  answer({{200, completion("{}")}});
  ASSERT_TRUE(git->set_ai_conflict_context_limit_kib(8));
  // 7 KiB of file: it may be read, but with the prompt's own text the request is over 8 KiB.
  const std::string side(3 * 1024, 'a');
  fixture.write_file(repo, "src/app.txt", "<<<<<<< HEAD\n" + side + "\n=======\n" + side + "\n>>>>>>> other\n");
  auto outcome = resolve();
  ASSERT_FALSE(outcome);
  // The size that counts is the configured instruction text plus the prompt built from the file,
  // so the expected total is worked out from the same two parts.
  const std::uint64_t total =
      git->get_settings().extensions.ai.conflict_resolution_prompt.size() +
      build_conflict_prompt("src/app.txt", "merge", *parse_conflict_regions(read_text(repo / "src/app.txt"))).size();
  EXPECT_EQ(outcome.error(), context_too_large(total, 8));
  // Kibibytes are rounded up: 8193 bytes give 9216 / 1024 = 9, while 8192 bytes give 8. A request
  // just over the limit is thus not reported as being exactly at it.
  EXPECT_EQ(outcome.error().context_size_kib, (total + 1023) / 1024);
  // One side alone is 9216 bytes, over the limit of 8192, so the run fails on the file before
  // there is a prompt to measure.
  fixture.write_file(repo, "src/app.txt", "<<<<<<< HEAD\n" + std::string(9 * 1024, 'a') + "\n=======\n>>>>>>> o\n");
  outcome = resolve();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), ai_error(error_code::context_too_large)) << "the file alone: no sizes";
  // Only the working file changes; the index still lists the path as unmerged. The run therefore
  // passes the index check and fails on the missing markers.
  fixture.write_file(repo, "src/app.txt", "resolved by hand\n");
  expect_error(resolve(), error_code::no_conflict_markers);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(stages(), std::vector<std::string>(3, "collectingContext"));
}

TEST_F(ConflictResolutionTest, ACutOffReplyFailsWithItsAccountRecorded) {
  grant_consent();
  // The content is complete and valid, so the finish reason alone must make the run fail.
  answer({{200, completion(reply_for(region_id()), "length")}});
  const auto outcome = resolve();
  expect_error(outcome, error_code::output_truncated);
  const AiUsageRecord usage = last_usage();
  EXPECT_EQ(usage.status, "outputTruncated");
  EXPECT_EQ(usage.input_tokens, 120u);
  EXPECT_EQ(usage.output_tokens, 30u);
  ASSERT_TRUE(usage.diagnostic);
  // Only the start of the diagnostic is compared, which leaves the number of bytes open.
  EXPECT_TRUE(usage.diagnostic->starts_with("finish=length; responseBytes=")) << *usage.diagnostic;
}

TEST_F(ConflictResolutionTest, ACancelDuringTheCallLeavesNoProposal) {
  test::StallingServer stalling;
  use_profile(AiProvider::open_ai_compatible, stalling.url("/v1"));
  grant_consent();
  // Waits until the request has arrived, so the cancel falls into the provider call and not before
  // it. The id must be the one given to resolve() below. If no request comes within 30 seconds,
  // the assertion ends this thread without cancelling.
  std::thread cancel([&] {
    ASSERT_TRUE(stalling.wait_for_requests(1, 30s));
    ASSERT_TRUE(ai.operations.cancel("op-1"));
  });
  const auto outcome = resolve("src/app.txt", "op-1");
  // Joined before the checks, since destroying a thread that was not joined ends the program.
  cancel.join();
  expect_error(outcome, error_code::operation_cancelled);
  // The run got as far as calling the provider and never reported "complete", yet it still leaves
  // a usage record with the cancelled status.
  EXPECT_EQ(stages(), (std::vector<std::string>{"collectingContext", "contactingProvider"}));
  EXPECT_EQ(last_usage().status, "operationCancelled");
}

}  // namespace
}  // namespace pelmor::ai
