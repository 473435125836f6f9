/*
 * Checks cancelling and history clearing as commands, with runs that really wait on the network. A
 * run is started on the harness's pool and sends a request to a server that never finishes its
 * answer, so it ends only when cancel_ai_operation stops it by its id. The tests wait for the
 * request to arrive before they act, as only then is the run known to be active. Clearing the
 * history is checked both in memory and in the settings file.
 */
#include "commands/ai_operation_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "ai/ai_extension_state.h"
#include "ai/ai_operation_frame.h"
#include "command_harness.h"
#include "commands/working_copy_commands.h"
#include "git/service/git_service.h"
#include "loopback_https_server.h"
#include "settings/settings.h"

namespace pelmor::commands {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Outcome = std::expected<std::string, ai::AiError>;

constexpr ai::AiFrameTask commit_task{
    .id_prefix = "commit-", .progress_task = "commitMessage", .usage_task = "commitMessage"};

class AiOperationCommands : public ::testing::Test {
 protected:
  // The working copy commands are there for get_repo_status, the ordinary command that has to get
  // through while runs are waiting.
  AiOperationCommands() {
    register_ai_operation_commands(harness.registry);
    register_working_copy_commands(harness.registry);
  }

  // The events are left empty, so these runs report no progress.
  ai::AiFrameServices services() {
    return ai::AiFrameServices{.ai = *harness.app_state->ai, .settings = harness.app_state->settings(), .events = {}};
  }

  // A run that waits on the stalling fake until it is stopped.
  std::future<Outcome> start_waiting_run(std::string id) {
    // The promise is shared with the pool's task, because this method returns its future long
    // before the task sets the value.
    auto done = std::make_shared<std::promise<Outcome>>();
    auto outcome = done->get_future();
    harness.pool.submit([this, done, id = std::move(id)](std::stop_token) {
      done->set_value(ai::run_ai_operation<std::string>(
          services(), commit_task, id,
          [this](const ai::AiRun& run) -> Outcome {
            // Handing the run's stop token to the request is what lets a cancel break off the
            // wait. The body reports a broken request as a network error, but the caller of a
            // cancelled run still gets operationCancelled, as the first test checks.
            auto response = harness.app_state->ai->runtime->client()->perform(
                {.url = fake.url("/v1/chat"), .stop = run.context().stop});
            if (!response) return std::unexpected(ai::ai_error(ai::error_code::network));
            return "reply";
          },
          [](const Outcome& ended) { return ai::failure_usage_report(ended.error()); }));
    });
    return outcome;
  }

  std::vector<ai::AiUsageRecord> history() {
    return harness.app_state->settings()->get_settings().extensions.ai.usage_history;
  }

  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  test::CommandHarness harness{fixture};
  test::StallingServer fake;
};

TEST_F(AiOperationCommands, CancelStopsTheRunByItsIdAndRefusesOtherIds) {
  auto run = start_waiting_run("op-1");
  ASSERT_TRUE(fake.wait_for_requests(1, 10s));
  // The order matters: an unknown id, a wrong type and a missing key must each leave the run
  // alone, and only the last case names it and ends it.
  const struct {
    json payload;
    bool ok;
    std::string reply;
  } cases[] = {
      {{{"operationId", "op-2"}}, false, ai::write_ai_error_json(ai::ai_error(ai::error_code::operation_not_found))},
      {{{"operationId", 7}},
       false,
       test::json_quoted("invalid args `operationId` for command `cancel_ai_operation`: invalid type: integer `7`, "
                         "expected a string")},
      {json::object(), false,
       test::json_quoted("invalid args `operationId` for command `cancel_ai_operation`: command cancel_ai_operation "
                         "missing required key operationId")},
      {{{"operationId", "op-1"}}, true, "null"},
  };
  for (const auto& c : cases) {
    const auto answer = harness.call("cancel_ai_operation", c.payload);
    EXPECT_EQ(answer.ok, c.ok) << c.payload;
    EXPECT_EQ(answer.json, c.reply) << c.payload;
  }
  EXPECT_EQ(json::parse(harness.call("cancel_ai_operation", {{"operationId", "op-2"}}).json),
            json({{"code", "operationNotFound"}}));
  ASSERT_EQ(run.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(ai::write_ai_error_json(run.get().error()), R"({"code":"operationCancelled"})");
  // The connection itself is closed, so the cancelled run does not leave its request open in the
  // background.
  EXPECT_TRUE(fake.wait_for_closed(1, 30s));
}

TEST_F(AiOperationCommands, ThreeRunsWaitingOnTheProviderLeaveThePoolToOtherCommands) {
  const auto repo = fixture.init_repository();
  std::vector<std::future<Outcome>> runs;
  for (const char* id : {"a", "b", "c"}) runs.push_back(start_waiting_run(id));
  // With three requests in, the three runs are waiting at the same time when the status command is
  // called.
  ASSERT_TRUE(fake.wait_for_requests(3, 10s));
  const auto status = harness.call("get_repo_status", {{"request", {{"repoPath", repo.string()}}}});
  EXPECT_TRUE(status.ok) << status.json;
  // Without these the runs would go on waiting, and the get() calls below would not return.
  for (const char* id : {"a", "b", "c"}) EXPECT_TRUE(harness.call("cancel_ai_operation", {{"operationId", id}}).ok);
  for (auto& run : runs) EXPECT_EQ(run.get().error().code.text(), "operationCancelled");
}

TEST_F(AiOperationCommands, ClearingTheHistoryEmptiesTheFileOrKeepsItWhenItCannotBeWritten) {
  const auto config = fixture.root() / "config" / "config.toml";
  harness.app_state->settings()->record_ai_usage(
      {.timestamp = 1'700'000'000, .task = "branchSummary", .status = "completed"});
  ASSERT_EQ(history().size(), 1u);
  // Kept so that the file can be put back exactly after it has been damaged.
  const std::string stored = test::read_file_text(config);
  ASSERT_TRUE(stored.contains("branchSummary"));

  // The array is never closed, so the file is not valid TOML and cannot be updated. The temporary
  // stream closes at the end of the statement, so the text is on disk before the command runs.
  std::ofstream(config, std::ios::trunc) << "extensions = [\n";
  const auto refused = harness.call("clear_ai_usage_history", json::object());
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, R"({"code":"configurationWriteFailed"})");
  // The failed clear keeps the record in memory too, so what the page shows does not run ahead of
  // the file.
  EXPECT_EQ(history().size(), 1u);

  // With a readable file back, the same command succeeds without a restart, so the earlier failure
  // left nothing blocked.
  std::ofstream(config, std::ios::trunc) << stored;
  const auto cleared = harness.call("clear_ai_usage_history", json::object());
  EXPECT_TRUE(cleared.ok);
  EXPECT_EQ(cleared.json, "null");
  EXPECT_TRUE(history().empty());
  EXPECT_FALSE(test::read_file_text(config).contains("branchSummary"));
}

}  // namespace
}  // namespace pelmor::commands
