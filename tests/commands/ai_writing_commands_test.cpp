/*
 * Runs the writing command and its preview against a real Git repository, with the model's replies
 * coming from an HTTP server on loopback. A typical test prepares a change, grants consent, queues
 * a reply and calls the command, then checks the answer against the request bodies the server
 * kept, the progress events and the usage history in the settings. The expected prompts and
 * contexts come from the same functions the product uses, so the tests pin how the parts are
 * joined and not their wording. Consent is stored for the resolved configuration, so the profile
 * has to be saved before it is granted.
 */
#include "commands/ai_writing_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/ai_extension_state.h"
#include "ai/writing/writing_context.h"
#include "ai/writing/writing_prompt.h"
#include "command_harness.h"
#include "git/service/git_service.h"
#include "loopback_https_server.h"
#include "memory_ai_credential_store.h"
#include "settings/settings.h"

namespace pelmor::ai {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// An OpenAI-compatible provider on loopback: it answers each request with the next reply of its
// queue, after running the hook a test gives it, and keeps every request body.
class FakeProvider {
 public:
  // "stop" marks a finished reply; a test passes "length" to play a provider that ran out of
  // output tokens.
  struct Reply {
    std::string content;
    std::string finish_reason = "stop";
  };

  FakeProvider() {
    server_.server().Post("/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
      // The answer when nothing is queued, so tests that do not care about the text need not queue
      // one.
      Reply reply{"# Written"};
      std::function<void()> hook;
      {
        // The handler runs on a server thread while the test reads from its own, so the shared
        // queue and bodies are touched under the lock.
        std::lock_guard lock(mutex_);
        bodies_.push_back(json::parse(request.body));
        if (!replies_.empty()) {
          reply = replies_.front();
          replies_.pop_front();
        }
        // Copied here and called after the lock is released. A hook may take long, as it runs Git,
        // and one that called queue() or bodies() while the mutex was held would deadlock.
        hook = before_reply;
      }
      // The hook is finished before the response is filled in, so whatever it changes in the
      // repository has happened by the time the command sees the reply.
      if (hook) hook();
      response.set_content(json{{"id", "gen-1"},
                                {"choices",
                                 {{{"message", {{"role", "assistant"}, {"content", reply.content}}},
                                   {"finish_reason", reply.finish_reason}}}},
                                {"usage", {{"prompt_tokens", 12}, {"completion_tokens", 5}}}}
                               .dump(),
                           "application/json");
      // The request id travels in a header and the generation id in the body; the command's answer
      // has to carry both.
      response.set_header("x-request-id", "req-1");
    });
  }

  std::string endpoint() const { return server_.url("/v1"); }
  void queue(Reply reply) {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(reply));
  }
  // Hands out a copy, so the caller can go on reading while further requests arrive.
  std::vector<json> bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }
  // The system and the user message of request `index`.
  std::pair<std::string, std::string> messages(std::size_t index) {
    // Copies the body out of the temporary vector. `at` throws when no such request was made,
    // which fails the test instead of reading past the end.
    const json body = bodies().at(index);
    return {body.at("messages").at(0).at("content").get<std::string>(),
            body.at("messages").at(1).at("content").get<std::string>()};
  }

  std::function<void()> before_reply;  // set before the first request

 private:
  test::LoopbackServer server_{test::LoopbackServer::Security::plain};
  std::mutex mutex_;
  std::deque<Reply> replies_;
  std::vector<json> bodies_;
};

class AiWritingCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    commands::register_ai_writing_commands(harness.registry);
    repo = fixture.init_repository();
    fixture.write_file(repo, "app.txt", "one\n");
    // The first commit serves as the base reference, so the branch tasks see exactly one commit,
    // the change from "one" to "two", unless a test adds more.
    start = fixture.commit_all(repo, "Start");
    fixture.write_file(repo, "app.txt", "two\n");
    fixture.commit_all(repo, "Change the app");
    use_ai(false);
    // The profile is saved at run time because the endpoint comes from the running server.
    auto saved =
        harness.app_state->settings()->save_ai_profile(true, AiProfile{.id = "local",
                                                                       .name = "Local",
                                                                       .provider = AiProvider::open_ai_compatible,
                                                                       .endpoint = provider.endpoint(),
                                                                       .model = "writer"});
    ASSERT_TRUE(saved);
  }
  // A fresh AI state without the environment's overrides, and without a runtime when asked.
  void use_ai(bool without_runtime) {
    // Empty overrides and a credential store in memory keep the machine's own environment and
    // keyring out of the result.
    AiExtensionOptions options{.launch_overrides = AiLaunchOverrides{},
                               .credential_store = std::make_shared<MemoryAiCredentialStore>()};
    if (without_runtime) {
      // A factory that fails leaves the state without a runtime, so a command that still answers
      // has shown it needs none.
      options.runtime_factory = [] {
        return std::expected<std::shared_ptr<AiRuntime>, AiError>(std::unexpected(ai_error(error_code::network)));
      };
    }
    harness.app_state->ai = std::make_shared<AiExtensionState>(std::move(options));
  }
  // Resolved anew from the current settings, so a limit or policy value changed by a test is
  // picked up. A configuration that does not resolve makes value() throw.
  EffectiveAiConfiguration configuration() {
    return harness.app_state->ai->launch_overrides.resolve(harness.app_state->settings()->get_settings()).value();
  }
  void consent() {
    ASSERT_TRUE(harness.app_state->settings()->grant_ai_destination_consent(configuration().consent_key().value()));
  }
  void stage(const std::string& path, const std::string& contents) {
    fixture.write_file(repo, path, contents);
    // The "--" ends the options, so a path is never read as one.
    fixture.git(repo, {"add", "--", path});
  }

  // The request is taken by value, so adding the path leaves the caller's object alone.
  test::Answer generate(json request) {
    request["repoPath"] = repo.string();
    return harness.call("generate_ai_writing", json{{"request", request}});
  }
  test::Answer preview(json request) {
    request["repoPath"] = repo.string();
    return harness.call("get_ai_writing_context_preview", json{{"request", request}});
  }
  // Collects the stages of all runs so far in the test, not of the latest one; other events are
  // passed over.
  std::vector<std::string> stages() {
    std::vector<std::string> seen;
    for (const auto& event : harness.app.events()) {
      if (event.name == "ai-operation-progress") seen.push_back(json::parse(event.payload).at("stage"));
    }
    return seen;
  }
  std::vector<AiUsageRecord> history() {
    return harness.app_state->settings()->get_settings().extensions.ai.usage_history;
  }
  // Builds the context from the repository as it is now. Call it after the last change a run
  // should see and before a hook moves the repository, or the comparison is with another state.
  std::string text_of(AiWritingTask task, const std::string& base = {}) {
    return writing_context({}, repo, task, base, true, {}).value().text;
  }

  test::GitFixture fixture;
  const test::ScopedGitEnvironment environment{fixture};
  test::CommandHarness harness{fixture};
  FakeProvider provider;
  fs::path repo;
  std::string start;
};

TEST_F(AiWritingCommandsTest, ARunSendsTheTaskPromptAndContextAndAnswersTheTrimmedReply) {
  consent();
  // The blanks at both ends must go, while the inner line ends, the tab and the HTML tags must
  // come through untouched.
  provider.queue({"\n  ## Review\r\n\n- a\tb <b>x</b>\n  "});
  stage("app.txt", "three\n");
  const std::string context = text_of(AiWritingTask::staged_review);
  const auto answer = generate({{"task", "StagedReview"}, {"additionalInstruction", " x "}});
  ASSERT_TRUE(answer.ok) << answer.json;
  // Compared as text, so the order of the fields and the nulls for figures the provider did not
  // report are fixed too.
  EXPECT_EQ(answer.json, R"({"content":"## Review\r\n\n- a\tb <b>x</b>","usage":{"inputTokens":12,"outputTokens":5,)"
                         R"("reasoningTokens":null,"cachedTokens":null,"cost":null,"byok":null},"requestId":"req-1",)"
                         R"("generationId":"gen-1","routedProvider":null,"routedModel":null})");
  ASSERT_EQ(provider.bodies().size(), 1U);
  const auto [system, user] = provider.messages(0);
  EXPECT_EQ(system,
            std::string(writing_task_prompt(AiWritingTask::staged_review)) + "\n\nAdditional user instruction: x");
  EXPECT_EQ(user, context);
  EXPECT_EQ(provider.bodies()[0].at("model"), "writer");

  EXPECT_EQ(stages(), (std::vector<std::string>{"collectingContext", "contactingProvider", "complete"}));
  const json first = json::parse(harness.app.events().at(0).payload);
  // No operationId was sent, so the command had to make one up.
  EXPECT_TRUE(std::regex_match(first.at("operationId").get<std::string>(), std::regex("writing-[0-9]+")))
      << first.dump();
  EXPECT_EQ(first.at("task"), "stagedReview");
  const auto records = history();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0].task, "stagedReview");
  EXPECT_EQ(records[0].status, "completed");
  EXPECT_EQ(records[0].input_tokens, 12U);
}

TEST_F(AiWritingCommandsTest, EachTaskSendsItsOwnPromptAndABlankInstructionAddsNothing) {
  consent();
  stage("app.txt", "three\n");
  const std::vector<std::pair<std::string, AiWritingTask>> tasks = {
      {"StagedReview", AiWritingTask::staged_review},
      {"BranchSummary", AiWritingTask::branch_summary},
      {"PullRequestDescription", AiWritingTask::pull_request_description},
      {"ReleaseNotes", AiWritingTask::release_notes},
  };
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const auto& [name, task] = tasks[i];
    // The index serves both lists: each successful run sends one request and adds one record, so
    // run i is found at position i. The blank instruction trims to nothing, and the system message
    // must be the bare task prompt without the "Additional user instruction" line.
    const auto answer = generate(
        {{"task", name}, {"baseReference", start}, {"additionalInstruction", " \t "}, {"operationId", "op-" + name}});
    ASSERT_TRUE(answer.ok) << name << ": " << answer.json;
    EXPECT_EQ(provider.messages(i).first, writing_task_prompt(task)) << name;
    EXPECT_EQ(provider.messages(i).second, text_of(task, start)) << name;
    EXPECT_EQ(history().at(i).task, writing_task_label(task));
  }
}

TEST_F(AiWritingCommandsTest, AnInstructionOverItsLimitOrWithALineBreakEndsTheRunBeforeAnyEvent) {
  consent();
  // One instruction is a single character over 1000, the other is short but holds a line break;
  // both get the same code.
  for (const std::string& instruction : {std::string(1001, 'i'), std::string("two\nlines")}) {
    const auto answer =
        generate({{"task", "BranchSummary"}, {"baseReference", start}, {"additionalInstruction", instruction}});
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, R"({"code":"invalidCommitControl"})");
  }
  // Not even "collectingContext" was reported, so the instruction is checked before the work
  // starts.
  EXPECT_TRUE(stages().empty());
  EXPECT_TRUE(provider.bodies().empty());
  // 999 letters and a tab make 1000 characters: the length is allowed, and a tab is not refused as
  // a line break is.
  const auto accepted = generate(
      {{"task", "BranchSummary"}, {"baseReference", start}, {"additionalInstruction", std::string(999, 'i') + "\t"}});
  EXPECT_TRUE(accepted.ok) << accepted.json;
}

TEST_F(AiWritingCommandsTest, AContextOfExactlyTheLimitIsSentAndOneByteMoreIsRefusedUnsent) {
  consent();
  ASSERT_TRUE(harness.app_state->settings()->set_ai_commit_context_limit_kib(8));
  // Large filler brings the context near the 8 KiB limit, so that an instruction within its own
  // limit of 1000 can make up the rest.
  stage("big.txt", std::string(7000, 'b') + "\n");
  // The 31 bytes are the text joining prompt and instruction: two line breaks and the 29 of
  // "Additional user instruction: ".
  const std::size_t fixed =
      text_of(AiWritingTask::staged_review).size() + writing_task_prompt(AiWritingTask::staged_review).size() + 31;
  // These two checks guard the subtraction below: at 8192 or more it would come to nothing or wrap
  // around, and a remainder over 1000 would be refused as an instruction before the context is
  // measured.
  ASSERT_LT(fixed, 8192U);
  ASSERT_LE(8192U - fixed, 1000U);
  const std::string exact(8192 - fixed, 'i');

  const auto over = generate({{"task", "StagedReview"}, {"additionalInstruction", exact + "i"}});
  ASSERT_FALSE(over.ok);
  // 8193 bytes are reported as 9 KiB because the size is rounded up, so a refused size does not
  // look equal to the limit.
  EXPECT_EQ(over.json, R"({"code":"contextTooLarge","contextSizeKib":9,"contextLimitKib":8})");
  EXPECT_EQ(stages(), std::vector<std::string>{"collectingContext"});
  EXPECT_TRUE(provider.bodies().empty());

  const auto sent = generate({{"task", "StagedReview"}, {"additionalInstruction", exact}});
  ASSERT_TRUE(sent.ok) << sent.json;
  const auto [system, user] = provider.messages(0);
  // Measured on what arrived: system and user message together fill the limit to the byte.
  EXPECT_EQ(system.size() + user.size(), 8192U);
}

TEST_F(AiWritingCommandsTest, TheReplyIsCheckedAndATruncatedOneRefused) {
  consent();
  struct Case {
    FakeProvider::Reply reply;
    std::string answer;  // the rejection, or empty for the content below
  };
  // Blank, a NUL, an escape character and 65537 characters are refused, as is a reply cut off by
  // the provider. The NUL needs an explicit length of 3, or the string would end after "a". The
  // last reply has 65538 characters as sent and 65536 once trimmed, so its acceptance shows that
  // the limit applies after trimming.
  const std::vector<Case> cases = {
      {{" \n\t "}, R"({"code":"invalidResponse"})"},
      {{std::string("a\0b", 3)}, R"({"code":"invalidResponse"})"},
      {{"a\x1B[1mb"}, R"({"code":"invalidResponse"})"},
      {{" " + std::string(65537, 'r') + " "}, R"({"code":"invalidResponse"})"},
      {{"Fine text", "length"}, R"({"code":"outputTruncated"})"},
      {{" " + std::string(65536, 'r') + "\n"}, ""},
  };
  for (const auto& [reply, rejection] : cases) {
    provider.queue(reply);
    const auto answer = generate({{"task", "ReleaseNotes"}, {"baseReference", start}});
    if (rejection.empty()) {
      ASSERT_TRUE(answer.ok) << answer.json.substr(0, 200);
      EXPECT_EQ(json::parse(answer.json).at("content").get<std::string>().size(), 65536U);
    } else {
      ASSERT_FALSE(answer.ok) << reply.content.substr(0, 20);
      EXPECT_EQ(answer.json, rejection) << reply.content.substr(0, 20);
    }
  }
}

TEST_F(AiWritingCommandsTest, ARepositoryThatMovesWhileTheProviderWritesRefusesTheReply) {
  consent();
  provider.before_reply = [this] {
    // Chooses by the state of the worktree. In the first run it is clean, and an empty commit
    // moves the branch without changing a file; in the second, app.txt is already staged, so
    // another file is added to the index.
    if (fixture.git(repo, {"status", "--porcelain"}).empty()) {
      fixture.git(repo, {"commit", "--quiet", "--allow-empty", "-m", "Meanwhile"});
    } else {
      stage("other.txt", "staged meanwhile\n");
    }
  };
  const auto branch = generate({{"task", "PullRequestDescription"}, {"baseReference", start}});
  ASSERT_FALSE(branch.ok);
  EXPECT_EQ(branch.json, R"({"code":"repositoryChanged"})");
  stage("app.txt", "three\n");
  const auto staged = generate({{"task", "StagedReview"}});
  ASSERT_FALSE(staged.ok);
  EXPECT_EQ(staged.json, R"({"code":"repositoryChanged"})");
  // Both requests did go out, so the refusal happened after the provider had been asked, and the
  // run is recorded with that code.
  EXPECT_EQ(provider.bodies().size(), 2U);
  EXPECT_EQ(history().back().status, "repositoryChanged");
  for (const auto& stage_seen : stages()) EXPECT_NE(stage_seen, "complete");
}

TEST_F(AiWritingCommandsTest, WithoutConsentNothingIsSent) {
  const auto answer = generate({{"task", "BranchSummary"}, {"baseReference", start}});
  ASSERT_FALSE(answer.ok);
  EXPECT_EQ(json::parse(answer.json).at("code"), "consentRequired");
  EXPECT_TRUE(provider.bodies().empty());
  // The context is collected first, and the missing consent stops the run before the provider is
  // contacted.
  EXPECT_EQ(stages(), std::vector<std::string>{"collectingContext"});
}

TEST_F(AiWritingCommandsTest, ThePreviewShowsTheContextWithoutConsentRuntimeOrTrace) {
  use_ai(true);
  // Committed like the notes, but it must be listed as excluded and not among the files.
  fixture.write_file(repo, ".env", "KEY=1\n");
  fixture.write_file(repo, "notes.txt", "notes\n");
  fixture.commit_all(repo, "Add notes");
  // Kept to compare byte for byte after the preview, which must not write to the settings file.
  const std::string settings_before = test::read_file_text(fixture.root() / "config" / "config.toml");
  const auto answer = preview({{"task", "BranchSummary"}, {"baseReference", start}});
  ASSERT_TRUE(answer.ok) << answer.json;
  // The preview takes no instruction, so its size is context plus task prompt, rounded up below:
  // 8192 bytes give 8 KiB, 8193 give 9.
  const std::size_t size =
      text_of(AiWritingTask::branch_summary, start).size() + writing_task_prompt(AiWritingTask::branch_summary).size();
  const json expected{{"provider", "OpenAiCompatible"},
                      {"destinationAuthority", configuration().destination_authority().value()},
                      {"task", "branchSummary"},
                      {"files", {"app.txt", "notes.txt"}},
                      {"excludedFiles", {".env"}},
                      {"contextSizeKib", (size + 1023) / 1024},
                      {"contextLimitKib", configuration().commit_context_limit_kib},
                      {"includesCommitHistory", configuration().include_commit_history}};
  EXPECT_EQ(json::parse(answer.json), expected);
  EXPECT_TRUE(harness.app.events().empty());
  EXPECT_TRUE(history().empty());
  EXPECT_EQ(test::read_file_text(fixture.root() / "config" / "config.toml"), settings_before);
  EXPECT_TRUE(provider.bodies().empty());

  const auto untagged = preview({{"task", "ReleaseNotes"}});
  ASSERT_FALSE(untagged.ok);
  EXPECT_EQ(untagged.json, R"({"code":"baseReferenceRequired"})");
}

TEST_F(AiWritingCommandsTest, ThePreviewCountsTheContextAndPromptAgainstTheLimit) {
  ASSERT_TRUE(harness.app_state->settings()->set_ai_commit_context_limit_kib(8));
  const std::size_t prompt = writing_task_prompt(AiWritingTask::staged_review).size();
  std::size_t length = 6000;
  stage("big.txt", std::string(length, 'b') + "\n");
  // Measures with 6000 letters first, then adds what is missing. If context and prompt came to
  // 7200 bytes, 992 letters would be added; the assertion below confirms that nothing else in the
  // diff grew with them.
  length += 8192 - prompt - text_of(AiWritingTask::staged_review).size();
  stage("big.txt", std::string(length, 'b') + "\n");
  ASSERT_EQ(text_of(AiWritingTask::staged_review).size() + prompt, 8192U);
  const auto exact = preview({{"task", "StagedReview"}});
  ASSERT_TRUE(exact.ok) << exact.json;
  EXPECT_EQ(json::parse(exact.json).at("contextSizeKib"), 8);
  EXPECT_EQ(json::parse(exact.json).at("contextLimitKib"), 8);

  stage("big.txt", std::string(length + 1, 'b') + "\n");
  const auto over = preview({{"task", "StagedReview"}});
  ASSERT_FALSE(over.ok);
  EXPECT_EQ(over.json, R"({"code":"contextTooLarge","contextSizeKib":9,"contextLimitKib":8})");
}

TEST_F(AiWritingCommandsTest, ThePreviewFollowsTheRepositoryPolicyAndRefusesWhenAiIsOff) {
  AiRepositoryPolicy policy;
  policy.include_commit_history = false;
  // Stored under the canonical path, while the command is given the path as the fixture spells it;
  // the policy has to be found all the same.
  ASSERT_TRUE(harness.app_state->settings()->set_ai_repository_policy(fs::canonical(repo).string(), policy));
  const auto answer = preview({{"task", "PullRequestDescription"}, {"baseReference", start}});
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_FALSE(json::parse(answer.json).at("includesCommitHistory").get<bool>());

  auto profile = harness.app_state->settings()->get_settings().extensions.ai.profiles.at(0);
  // Passing false switches AI off while the profile itself stays as it was.
  ASSERT_TRUE(harness.app_state->settings()->save_ai_profile(false, profile));
  // Installed after the first preview, so the log covers the refused one alone. An empty log shows
  // that the configuration is checked before Git is started.
  harness.use_logging_git();
  const auto off = preview({{"task", "PullRequestDescription"}, {"baseReference", start}});
  ASSERT_FALSE(off.ok);
  EXPECT_EQ(off.json, R"({"code":"notConfigured"})");
  EXPECT_EQ(harness.git_calls(), "");
}

}  // namespace
}  // namespace pelmor::ai
