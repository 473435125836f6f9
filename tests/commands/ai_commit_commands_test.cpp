// The commit-message commands as the page calls them, against real git repositories and a
// scripted loopback OpenAI-compatible provider that holds replies on demand and keeps every
// request it was sent.

#include "commands/ai_commit_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/ai_extension_state.h"
#include "ai/commit/commit_context.h"
#include "command_harness.h"
#include "commands/ai_operation_commands.h"
#include "git/service/git_service.h"
#include "memory_ai_credential_store.h"
#include "scripted_ai_provider.h"
#include "settings/ai/ai_profile.h"
#include "settings/settings.h"

namespace pelmor::commands {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::chat_reply;

// Falls back to an empty string when the reply object has no code, so an unexpected success shows
// up as a failed comparison instead of an exception.
std::string code_of(const test::Answer& answer) { return json::parse(answer.json).value("code", ""); }
// Takes the first message by position, not by role, so it relies on the request putting the system
// prompt first.
std::string system_of(const json& body) { return body["messages"][0]["content"].get<std::string>(); }

// Each test starts from one commit holding "one" in a.txt with "two" staged over it, and with no
// AI profile. Tests that need a provider call configure(), then script replies with
// provider.push() before the run that consumes them.
class AiCommitCommands : public ::testing::Test {
 protected:
  // The operation commands are registered as well because the cancelling test goes through
  // cancel_ai_operation. The members are built before this body runs, so keys, harness and repo
  // can be used here.
  AiCommitCommands() {
    use_ai_state({});
    register_ai_commit_commands(harness.registry);
    register_ai_operation_commands(harness.registry);
    fixture.write_file(repo, "a.txt", "one\n");
    fixture.commit_all(repo, "Start");
    fixture.write_file(repo, "a.txt", "two\n");
    fixture.git(repo, {"add", "a.txt"});
  }

  // Replaces the whole AI state. Empty launch overrides are filled in unless the test brings its
  // own, which keeps variables set on the machine out of the run, and the shared key store is
  // handed over so that stored keys outlive the replacement.
  void use_ai_state(ai::AiExtensionOptions options) {
    if (!options.launch_overrides) options.launch_overrides = ai::AiLaunchOverrides{};
    options.credential_store = keys;
    harness.app_state->ai = std::make_shared<ai::AiExtensionState>(std::move(options));
  }
  settings::SettingsStore& store() { return *harness.app_state->settings(); }
  // Resolves afresh on each call, so it follows both the saved settings and a replaced AI state.
  // The result is dereferenced unchecked, so a profile has to be selected first.
  ai::EffectiveAiConfiguration effective() {
    return *harness.app_state->ai->launch_overrides.resolve(store().get_settings());
  }

  // The provider's profile selected with AI on, its key stored and, unless told not to, its
  // destination consented to.
  void configure(bool consent = true, std::uint32_t limit_kib = 24) {
    // The profile is saved before the key and the consent because both are filed under values
    // derived from the effective configuration, which needs the profile. A failed assertion here
    // leaves only this method, not the calling test.
    ai::AiProfile profile;
    profile.id = "local";
    profile.name = "local";
    profile.provider = ai::AiProvider::open_ai_compatible;
    profile.endpoint = provider.endpoint();
    profile.model = "model-a";
    ASSERT_TRUE(store().save_ai_profile(true, profile));
    ASSERT_TRUE(store().set_ai_commit_context_limit_kib(limit_kib));
    ASSERT_TRUE(keys->set_api_key(*effective().credential_scope(), "sk-test"));
    if (consent) {
      ASSERT_TRUE(store().grant_ai_destination_consent(*effective().consent_key()));
    }
  }

  json request(int count = 1, std::string operation_id = "") {
    return {{"request",
             {{"repoPath", repo.string()},
              {"subjectLimit", 72},
              {"candidateCount", count},
              {"operationId", operation_id}}}};
  }
  test::Answer generate(int count = 1, std::string operation_id = "") {
    return harness.call("generate_ai_commit_messages", request(count, std::move(operation_id)));
  }
  // Returns while the run is still going, so a test can change the repository or cancel between
  // the request and the reply.
  std::future<test::Answer> start(int count = 1, std::string operation_id = "") {
    return harness.start("generate_ai_commit_messages", request(count, std::move(operation_id)));
  }

  // The stages of the progress events, and the operation ids they carried.
  std::vector<std::string> stages() {
    std::vector<std::string> out;
    for (const auto& event : harness.app.events())
      if (event.name == "ai-operation-progress") out.push_back(json::parse(event.payload)["stage"]);
    return out;
  }
  // Collected as a set, so a single element proves that the progress events of a run shared one
  // id.
  std::set<std::string> progress_ids() {
    std::set<std::string> out;
    for (const auto& event : harness.app.events())
      if (event.name == "ai-operation-progress") out.insert(json::parse(event.payload)["operationId"]);
    return out;
  }
  std::vector<ai::AiUsageRecord> history() { return store().get_settings().extensions.ai.usage_history; }

  // The order of these members matters: environment, harness and repo are built from fixture, so
  // it has to be declared before them, and it is destroyed after them.
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  test::CommandHarness harness{fixture};
  std::shared_ptr<ai::MemoryAiCredentialStore> keys = std::make_shared<ai::MemoryAiCredentialStore>();
  test::ScriptedAiProvider provider;
  std::filesystem::path repo = fixture.init_repository();
};

TEST_F(AiCommitCommands, EachCandidateIsOneRequestInOrderAndTheRunRecordsTheirSummedUsage) {
  configure();
  for (int count = 1; count <= 3; ++count) {
    // The provider keeps its requests across the rounds, so each round counts only what was added
    // since this point.
    const std::size_t before = provider.bodies().size();
    // Each reply carries different numbers, so a sum can be told from a single reply's usage:
    // request i reports 10 * i input tokens and its own generation id.
    for (int i = 1; i <= count; ++i)
      provider.push(chat_reply("Subject " + std::to_string(i), "stop", 10 * i, i, "gen-" + std::to_string(i)));
    const auto answer = generate(count);
    ASSERT_TRUE(answer.ok) << answer.json;
    const auto candidates = json::parse(answer.json)["candidates"];
    ASSERT_EQ(candidates.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(candidates[i]["message"], "Subject " + std::to_string(i + 1));
    EXPECT_EQ(provider.bodies().size() - before, static_cast<std::size_t>(count));
    const auto record = history().back();
    EXPECT_EQ(record.status, "completed");
    // The sum of 10, 20, ... up to 10 * count. For three candidates that is 10 + 20 + 30 = 60, and
    // the formula gives 10 * 3 * 4 / 2 = 60.
    EXPECT_EQ(record.input_tokens, static_cast<std::uint64_t>(10 * count * (count + 1) / 2)) << count;
    // Tokens are summed over the candidates, but the generation id is that of the first reply.
    EXPECT_EQ(record.generation_id, "gen-1");
    EXPECT_EQ(record.task, "commitMessage");
  }
  // One record for each run, not for each request: three runs sent 1 + 2 + 3 = 6 requests.
  EXPECT_EQ(history().size(), 3u);
}

TEST_F(AiCommitCommands, ASuccessReportsTheThreeStagesUnderACommitIdAndTheSingleCommandAnswersTheWholeRecord) {
  configure();
  provider.push(chat_reply("Change a", "stop", 7, 3, "gen-x"));
  // The single command takes its arguments flat, without the "request" wrapper, and no operation
  // id is passed, so the id checked below is one the run made up itself.
  const auto answer = harness.call("generate_ai_commit_message", {{"repoPath", repo.string()}, {"subjectLimit", 50}});
  ASSERT_TRUE(answer.ok) << answer.json;
  const auto reply = json::parse(answer.json);
  EXPECT_EQ(reply["message"], "Change a");
  EXPECT_EQ(reply["usage"]["inputTokens"], 7);
  EXPECT_EQ(reply["generationId"], "gen-x");
  EXPECT_EQ(stages(), (std::vector<std::string>{"collectingContext", "contactingProvider", "complete"}));
  const auto ids = progress_ids();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_TRUE(std::regex_match(*ids.begin(), std::regex("commit-[0-9]+"))) << *ids.begin();
}

TEST_F(AiCommitCommands, RunsThatCannotStartFailWithTheirCodeAndSendNothing) {
  // Everything is in place except the consent, so the later refusal can only be about the
  // destination.
  configure(false);
  // Records the git calls, so that an empty log proves the count is checked before the repository
  // is looked at.
  harness.use_logging_git();
  // The two values just outside the accepted range of 1 to 3.
  for (const int count : {0, 4}) {
    const auto answer = generate(count);
    EXPECT_EQ(code_of(answer), "invalidCandidateCount");
  }
  EXPECT_TRUE(stages().empty());
  EXPECT_EQ(harness.git_calls(), "");

  // A valid count gets as far as the consent check, whose detail has to name the host and port the
  // user would be agreeing to.
  const auto refused = generate();
  EXPECT_EQ(code_of(refused), "consentRequired");
  EXPECT_NE(json::parse(refused.json).value("detail", "").find("127.0.0.1:" + std::to_string(provider.port())),
            std::string::npos)
      << refused.json;
  EXPECT_TRUE(provider.bodies().empty());
  // The refused run is recorded in the history although nothing was sent.
  EXPECT_EQ(history().back().status, "consentRequired");
}

// configure() is left out on purpose. The first stage is reported before the missing configuration
// ends the run, so the page sees a start but neither a contact nor a completion.
TEST_F(AiCommitCommands, AnUnconfiguredRunReportsOnlyItsFirstStage) {
  const auto answer = generate();
  EXPECT_EQ(code_of(answer), "notConfigured");
  EXPECT_EQ(stages(), std::vector<std::string>{"collectingContext"});
}

TEST_F(AiCommitCommands, WithoutARuntimeTheRunFailsAsANetworkError) {
  // The factory fails, so this state has no runtime to send with. The profile, key and consent are
  // added afterwards, which leaves the runtime as the only thing missing.
  use_ai_state({.runtime_factory = [] { return std::unexpected(ai::ai_error(ai::error_code::network)); }});
  configure();
  EXPECT_EQ(code_of(generate()), "network");
}

TEST_F(AiCommitCommands, StagingWhileTheProviderAnswersRefusesTheCandidates) {
  configure();
  auto reply = chat_reply("Change a");
  // A held reply keeps the run waiting at the provider until release(), which gives the test a
  // fixed moment in which to change the index.
  reply.hold = true;
  provider.push(reply);
  auto answer = start();
  // Once the request has arrived, the staged changes have already been read. Staging earlier could
  // put b.txt into the context itself, and nothing would then have changed during the run.
  ASSERT_TRUE(provider.wait_for_requests(1));
  fixture.write_file(repo, "b.txt", "new\n");
  fixture.git(repo, {"add", "b.txt"});
  provider.release();
  const auto ended = answer.get();
  EXPECT_EQ(code_of(ended), "stagedChangesChanged") << ended.json;
  // There is no "complete" stage: the reply arrived, but the index is compared again before the
  // candidates are handed out.
  EXPECT_EQ(stages(), (std::vector<std::string>{"collectingContext", "contactingProvider"}));
}

TEST_F(AiCommitCommands, CancellingAHeldRunEndsItAndARepeatedActiveIdIsRefusedWithoutARecord) {
  configure();
  auto held = chat_reply("Change a");
  held.hold = true;
  provider.push(held);
  auto answer = start(2, "op-held");
  // Makes sure the first run holds its id before the second one asks for it.
  ASSERT_TRUE(provider.wait_for_requests(1));

  const auto repeated = generate(1, "op-held");
  EXPECT_EQ(code_of(repeated), "operationAlreadyActive");
  // The refused repeat leaves no record, and the first run has none yet because it is still
  // waiting.
  EXPECT_TRUE(history().empty());

  ASSERT_TRUE(harness.call("cancel_ai_operation", {{"operationId", "op-held"}}).ok);
  EXPECT_EQ(code_of(answer.get()), "operationCancelled");
  // Released only after the run has ended, so the cancellation and not the reply finished it.
  provider.release();
  // Two candidates were asked for, but the run ended during the first, so the second request never
  // went out.
  EXPECT_EQ(provider.bodies().size(), 1u);
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history().back().status, "operationCancelled");
  // The token count is left unset, not zero, because no reply was read.
  EXPECT_FALSE(history().back().input_tokens);
}

TEST_F(AiCommitCommands, ARunPastItsLimitTimesOut) {
  configure();
  auto held = chat_reply("Change a");
  held.hold = true;
  provider.push(held);
  // Calls the run directly instead of through the command, because the time limit can be shortened
  // only in these services. The events are left empty, so this run reports no progress.
  const ai::AiFrameServices services{
      .ai = *harness.app_state->ai, .settings = harness.app_state->settings(), .events = {}, .limit = 300ms};
  const auto outcome = run_commit_generation(services, {.repo_path = repo.string()});
  // The reply is let go only after the outcome is known, so nothing but the 300 ms limit can have
  // ended the run.
  provider.release();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), ai::ai_error(ai::error_code::timeout));
  EXPECT_EQ(history().back().status, "timeout");
}

TEST_F(AiCommitCommands, TheRepositoryPromptFileReplacesTheConfiguredPromptUnlessTheEnvironmentSetsOne) {
  configure();
  fixture.write_file(repo, "prompts/commit.md", "Write it in the house style.\n");
  ai::AiRepositoryPolicy policy;
  policy.commit_prompt_file = "prompts/commit.md";
  // The policy is filed under the canonical path, which can differ from repo when the temporary
  // directory is reached through a symbolic link.
  ASSERT_TRUE(store().set_ai_repository_policy(std::filesystem::canonical(repo).string(), policy));
  ASSERT_TRUE(generate().ok);
  // rfind with position 0 matches only at the start, so this checks that the system message begins
  // with the file's text while allowing more to follow.
  EXPECT_EQ(system_of(provider.bodies().back()).rfind("Write it in the house style.", 0), 0u);

  // A file that cannot be read would fail the run, were it opened.
  policy.commit_prompt_file = "prompts/missing.md";
  ASSERT_TRUE(store().set_ai_repository_policy(std::filesystem::canonical(repo).string(), policy));
  fixture.write_file(fixture.root(), "env-prompt.md", "The environment's prompt.\n");
  // Replacing the state is what brings the override in, as the overrides belong to the AI state.
  // The settings, with their policy and consent, stay as they were.
  use_ai_state({.launch_overrides = ai::AiLaunchOverrides::from_values(
                    {{"PELMOR_AI_COMMIT_PROMPT_FILE", (fixture.root() / "env-prompt.md").string()}}, fixture.root())});
  ASSERT_TRUE(keys->set_api_key(*effective().credential_scope(), "sk-test"));
  const auto answer = generate();
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(system_of(provider.bodies().back()).rfind("The environment's prompt.", 0), 0u);
}

class AiCommitPreview : public AiCommitCommands {
 protected:
  // Keys in extra overwrite the defaults: {"subjectLimit", 0} replaces the 72, and {"workflow",
  // "Merge"} is added beside it.
  test::Answer preview(json extra = json::object()) {
    json payload{{"repoPath", repo.string()}, {"subjectLimit", 72}};
    payload.update(extra);
    return harness.call("get_ai_commit_context_preview", payload);
  }
  // The rendered context of the staged changes, as the preview measures it.
  std::size_t rendered_size() {
    // Built with the same subject limit of 72 that preview() sends, because the limit is part of
    // the text and a different one would shift the size.
    const auto context = ai::build_commit_context({}, repo, 72, true, {}, ai::AiCommitWorkflow::normal, "");
    return ai::render_commit_context(*context).size();
  }
};

TEST_F(AiCommitPreview, ListsTheStagedLabelsAndKeepsExcludedOnesApart) {
  configure();
  // Unstaged first, so that the index moves the committed text and git sees a rename.
  fixture.git(repo, {"reset", "-q"});
  fixture.git(repo, {"mv", "a.txt", "new.txt"});
  fixture.write_file(repo, "secret.env", "TOKEN=1\n");
  fixture.git(repo, {"add", "secret.env"});
  // The pattern matches secret.env, which moves from the files to the excluded ones but is still
  // shown by name.
  ASSERT_TRUE(store().set_ai_privacy_settings(true, {"*.env"}));
  const auto answer = preview();
  ASSERT_TRUE(answer.ok) << answer.json;
  const auto reply = json::parse(answer.json);
  EXPECT_EQ(reply["provider"], "OpenAiCompatible");
  EXPECT_EQ(reply["destinationAuthority"], "http://127.0.0.1:" + std::to_string(provider.port()));
  EXPECT_EQ(reply["task"], "commitMessage");
  EXPECT_EQ(reply["files"], json::array({"a.txt -> new.txt"}));
  EXPECT_EQ(reply["excludedFiles"], json::array({"secret.env"}));
  EXPECT_EQ(reply["contextLimitKib"], 24);
  EXPECT_EQ(reply["includesCommitHistory"], true);
  // A preview only reads: it sends no request and reports no progress.
  EXPECT_TRUE(provider.bodies().empty());
  EXPECT_TRUE(harness.app.events().empty());
}

TEST_F(AiCommitPreview, TheSizeCountsPromptAndContextInWholeKibAndIsReportedPastTheLimit) {
  configure(true, 8);
  const std::size_t rendered = rendered_size();
  // Sizes are rounded up to whole KiB: 2048 bytes are exactly 2, one byte more makes 3, and 9000 /
  // 1024 = 8.8 becomes 9, which is past the limit of 8 and is reported uncut.
  for (const auto& [total, kib] : std::vector<std::pair<std::size_t, int>>{{2048, 2}, {2049, 3}, {9000, 9}}) {
    // Pads the prompt so that prompt and context together come to total bytes. The rendered
    // context has to be smaller than 2048 bytes, as the subtraction is unsigned.
    ASSERT_TRUE(store().set_ai_commit_message_prompt(std::string(total - rendered, 'p')));
    const auto answer = preview();
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(json::parse(answer.json)["contextSizeKib"], kib) << total;
    EXPECT_EQ(json::parse(answer.json)["contextLimitKib"], 8);
  }
  // The context states the subject limit: without one ("Disabled") its closing instruction drops
  // the subject rule, so it is shorter than with 72.
  ASSERT_TRUE(store().set_ai_commit_message_prompt(std::string(2049 - rendered, 'p')));
  // At 2049 bytes a context that is even one byte shorter falls back to 2048, so the answer drops
  // from 3 to 2.
  EXPECT_EQ(json::parse(preview({{"subjectLimit", 0}}).json)["contextSizeKib"], 2);
}

TEST_F(AiCommitPreview, FollowsTheWorkflowTheHistorySwitchAndTheStagedState) {
  configure();
  ASSERT_TRUE(store().set_ai_privacy_settings(false, {}));
  EXPECT_EQ(json::parse(preview().json)["includesCommitHistory"], false);

  // Empties the index but keeps the edit in the working tree, so an unstaged change does not count
  // as something to commit.
  fixture.git(repo, {"reset", "-q"});
  EXPECT_EQ(code_of(preview()), "noStagedChanges");

  // A merge in progress: MERGE_HEAD alone marks it.
  fixture.git(repo, {"add", "a.txt"});
  const std::string head = fixture.git(repo, {"rev-parse", "HEAD"});
  // Naming HEAD itself is enough, since the file only has to exist with a valid commit id for git
  // to report a merge.
  fixture.write_file(repo, ".git/MERGE_HEAD", head);
  EXPECT_EQ(code_of(preview()), "operationInProgress");
  // The same staged state is accepted once the caller says it is committing a merge, so the
  // refusal above was about the workflow and not about the content.
  const auto merge = preview({{"workflow", "Merge"}});
  ASSERT_TRUE(merge.ok) << merge.json;
}

TEST_F(AiCommitPreview, WithAiOffItFailsBeforeAnyGitRunAndWritesNothing) {
  const auto config_file = fixture.root() / "config" / "config.toml";
  // Removed first, so that finding the file afterwards would prove that the preview had written
  // settings.
  std::filesystem::remove(config_file);
  harness.use_logging_git();
  EXPECT_EQ(code_of(preview()), "notConfigured");
  EXPECT_EQ(harness.git_calls(), "");
  EXPECT_FALSE(std::filesystem::exists(config_file));
  EXPECT_TRUE(harness.app.events().empty());
}

}  // namespace
}  // namespace pelmor::commands
