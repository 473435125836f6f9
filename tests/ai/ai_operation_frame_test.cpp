/*
 * Runs whole AI operations through run_ai_operation and checks the reply, the progress events and
 * the usage records they leave behind. The fixture supplies real settings in a temporary folder
 * and collects the events, while a stalling server or a blocked function plays the slow provider.
 * The tests cover a refused start, a cancel, a deadline, a worker that ignores its stop, and an id
 * made from the clock. Work runs apart from the caller, so the tests wait for a request, a closed
 * connection or idle workers before they judge the outcome.
 */
#include "ai/ai_operation_frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/ai_extension_state.h"
#include "loopback_https_server.h"
#include "memory_ai_credential_store.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "temporary_folder.h"

namespace pelmor::ai {
namespace {

using namespace std::chrono_literals;
using Outcome = std::expected<std::string, AiError>;

constexpr AiFrameTask commit_task{
    .id_prefix = "commit-", .progress_task = "commitMessage", .usage_task = "commitMessage"};

// The profile and model names are unlike any default, so a usage record that carries them can only
// have taken them from the run itself.
EffectiveAiConfiguration used_configuration() {
  EffectiveAiConfiguration config;
  config.provider = AiProvider::open_ai;
  config.profile_id = "profile-in-use";
  config.model = "model-in-use";
  return config;
}

// A success reports fixed counts of 11 and 22 tokens, so a record with these numbers shows that a
// successful outcome was counted.
AiUsageReport report_of(const Outcome& outcome) {
  if (!outcome) return failure_usage_report(outcome.error());
  return AiUsageReport{.usage = AiUsage{.input_tokens = 11, .output_tokens = 22},
                       .status = std::string(completed_status)};
}

// Gives each test its own settings store, extension state and event list. Members are destroyed in
// reverse order, so the folder that holds config.toml is declared first and goes last.
class AiOperationFrame : public ::testing::Test {
 protected:
  AiOperationFrame() { git->initialise_config(folder.path() / "config.toml"); }

  // The usual limit applies unless a test shortens it. The event handler refers to the fixture,
  // which must therefore outlive every run that is given these services.
  AiFrameServices services(std::chrono::milliseconds limit = ai_operation_limit) {
    return AiFrameServices{.ai = ai,
                           .settings = git,
                           .events =
                               [this](std::string_view name, const nlohmann::ordered_json& payload) {
                                 // Events may be sent from a worker while the test thread reads
                                 // the list in emitted(), so both take the same lock.
                                 std::lock_guard lock(events_mutex);
                                 events.push_back(std::string(name) + " " + payload.dump());
                               },
                           .limit = limit};
  }

  // A stand-in for a provider call: it reports its first stage and waits for the fake's answer.
  AiOperationWork<std::string> waiting_on(test::StallingServer& fake) {
    // The server is held by reference and has to outlive the work.
    return [this, &fake](const AiRun& run) -> Outcome {
      // Set before the call that blocks, so that a run which is cancelled or timed out there can
      // still be recorded under this profile and model.
      run.use_configuration(used_configuration());
      run.progress(ai_stage::collecting_context);
      // Passing on the run's stop lets a cancel or the deadline break off the request. The network
      // error that follows is not what the caller gets; the tests expect operationCancelled or
      // timeout instead.
      auto response = ai.runtime->client()->perform({.url = fake.url("/v1/chat"), .stop = run.context().stop});
      if (!response) return std::unexpected(ai_error(error_code::network));
      return "reply";
    };
  }

  std::vector<AiUsageRecord> history() const { return git->get_settings().extensions.ai.usage_history; }
  std::vector<std::string> emitted() {
    std::lock_guard lock(events_mutex);
    return events;
  }

  test::TemporaryFolder folder;
  std::shared_ptr<settings::SettingsStore> git = std::make_shared<settings::SettingsStore>();
  // Empty overrides and a credential store of its own are passed in, so the test does not take
  // these two from the machine it runs on.
  AiExtensionState ai{AiExtensionOptions{.launch_overrides = AiLaunchOverrides{},
                                         .credential_store = std::make_shared<MemoryAiCredentialStore>()}};
  std::mutex events_mutex;
  std::vector<std::string> events;
};

TEST_F(AiOperationFrame, ARefusedRegistrationRejectsAtOnceWithoutEventOrRecord) {
  // Registers the id directly and leaves it active, so the run that asks for the same id below is
  // a duplicate.
  ASSERT_TRUE(ai.operations.begin("taken"));
  bool ran = false;
  const auto work = [&](const AiRun&) -> Outcome {
    ran = true;
    return "reply";
  };
  const std::pair<std::string, std::string> cases[] = {{"taken", R"({"code":"operationAlreadyActive"})"},
                                                       {"bad id!", R"({"code":"invalidOperationId"})"}};
  for (const auto& [id, rejection] : cases) {
    const auto outcome = run_ai_operation<std::string>(services(), commit_task, id, work, report_of);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(write_ai_error_json(outcome.error()), rejection);
  }
  // A refusal comes before the work starts, which is why there is neither an event nor a record to
  // find.
  EXPECT_FALSE(ran);
  EXPECT_TRUE(emitted().empty());
  EXPECT_TRUE(history().empty());
}

TEST_F(AiOperationFrame, ACancelWhileTheProviderStallsEndsTheRunAndItsConnection) {
  test::StallingServer fake;
  auto running = std::async(std::launch::async, [&] {
    return run_ai_operation<std::string>(services(), commit_task, "op-1", waiting_on(fake), report_of);
  });
  // Once the request has arrived, the work has already set its configuration and is blocked in the
  // call. Cancelling sooner could find no operation, or leave a record without that profile.
  ASSERT_TRUE(fake.wait_for_requests(1, 10s));
  ASSERT_TRUE(ai.operations.cancel("op-1"));
  const auto outcome = running.get();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(write_ai_error_json(outcome.error()), R"({"code":"operationCancelled"})");
  // The caller may have its answer before the connection is gone, so the close is waited for
  // separately.
  EXPECT_TRUE(fake.wait_for_closed(1, 30s));
  // The finished run has given up its id, so a second cancel finds nothing.
  EXPECT_EQ(ai.operations.cancel("op-1").error().code.text(), "operationNotFound");

  const auto records = history();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].status, "operationCancelled");
  EXPECT_EQ(records[0].profile_id, "profile-in-use");
  EXPECT_EQ(records[0].model, "model-in-use");
  EXPECT_EQ(records[0].task, "commitMessage");
  EXPECT_EQ(records[0].diagnostic, std::nullopt);
}

TEST_F(AiOperationFrame, TheDeadlineEndsTheRunAsATimeOutWithoutTokenCounts) {
  test::StallingServer fake;
  // The server does not answer, so the limit of 300 ms is what ends this run.
  const auto outcome = run_ai_operation<std::string>(services(300ms), commit_task, "op-1", waiting_on(fake), report_of);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(write_ai_error_json(outcome.error()), R"({"code":"timeout"})");
  EXPECT_TRUE(fake.wait_for_closed(1, 30s));
  const auto records = history();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].status, "timeout");
  // Only a lower bound is certain: the run lasts at least the full limit, and a busy machine can
  // add to it.
  EXPECT_GE(records[0].duration_ms, 300u);
  EXPECT_EQ(records[0].input_tokens, std::nullopt);
  EXPECT_EQ(records[0].output_tokens, std::nullopt);
}

TEST_F(AiOperationFrame, AnAbandonedWorkersLateResultReachesNeitherTheReplyNorTheHistory) {
  std::promise<void> release;
  // The shared future is captured by value, so the worker holds its own handle to what it waits
  // for.
  auto released = release.get_future().share();
  // Blind to the stop: it ends only when the test lets it.
  const auto stubborn = [released](const AiRun&) -> Outcome {
    released.wait();
    return "late reply";
  };
  auto first = std::async(std::launch::async, [&] {
    return run_ai_operation<std::string>(services(), commit_task, "op-1", stubborn, report_of);
  });
  while (ai.operations.cancel("op-1").has_value() == false) std::this_thread::sleep_for(1ms);
  // The worker is still blocked at this point, so get() returning at all shows that a cancel does
  // not wait for the work to end.
  EXPECT_EQ(first.get().error().code.text(), "operationCancelled");

  // The id is free again while the first worker still runs.
  const auto second = run_ai_operation<std::string>(
      services(), commit_task, "op-1", [](const AiRun&) -> Outcome { return "second reply"; }, report_of);
  EXPECT_EQ(second, Outcome("second reply"));
  // The second run is over before the first worker is let go, so its result arrives as late as it
  // can. Waiting for idle workers then gives that result every chance to do harm before the
  // history is read.
  release.set_value();
  ai.workers.wait_idle();

  const auto records = history();
  // One record for each run: the late reply neither adds a third nor puts token counts into the
  // cancelled one.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].status, "operationCancelled");
  EXPECT_EQ(records[0].input_tokens, std::nullopt);
  EXPECT_EQ(records[1].status, "completed");
  EXPECT_EQ(records[1].input_tokens, 11u);
}

TEST_F(AiOperationFrame, AnEmptyIdIsMadeFromThePrefixAndTheClockAndEventsComeInStageOrder) {
  // A copy of the system clocks in which only the wall clock is replaced; the other members keep
  // working as usual.
  auto clocks = std::make_shared<OperationClocks>(*system_operation_clocks());
  clocks->wall = [] {
    // This compiles only where system_clock counts in nanoseconds, as in libstdc++, because a
    // coarser clock does not accept the value without a cast.
    return std::chrono::system_clock::time_point(std::chrono::nanoseconds(1'700'000'000'123'456'789));
  };
  auto with_clock = services();
  with_clock.clocks = clocks;
  const AiFrameTask writing{.id_prefix = "writing-", .progress_task = "branchSummary", .usage_task = "branchSummary"};
  const auto outcome = run_ai_operation<std::string>(
      with_clock, writing, "",
      [](const AiRun& run) -> Outcome {
        run.progress(ai_stage::collecting_context);
        run.progress(ai_stage::contacting_provider);
        run.progress(ai_stage::complete);
        // Returning the id as the reply lets the test see the one that was made for it.
        return run.operation_id();
      },
      report_of);
  EXPECT_EQ(outcome, Outcome("writing-1700000000123456789"));
  // Every event must carry the same generated id and the progress task, so the expected texts
  // differ only in their stage.
  const std::string prefix =
      R"(ai-operation-progress {"operationId":"writing-1700000000123456789","task":"branchSummary",)";
  EXPECT_EQ(emitted(),
            (std::vector<std::string>{prefix + R"("stage":"collectingContext"})",
                                      prefix + R"("stage":"contactingProvider"})", prefix + R"("stage":"complete"})"}));
  // Without a configuration of its own, the record names the one in force when it is made.
  const auto records = history();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].profile_id, ai.launch_overrides.resolve(git->get_settings())->profile_id);
  EXPECT_EQ(records[0].task, "branchSummary");

  // A clock set before 1970 gives a negative count, which is replaced by 0, so -1 s and 0 s both
  // make "conflict-0".
  const std::pair<std::chrono::system_clock::time_point, std::string> ids[] = {
      {std::chrono::system_clock::time_point(-1s), "conflict-0"},
      {std::chrono::system_clock::time_point(0s), "conflict-0"},
  };
  for (const auto& [now, id] : ids) EXPECT_EQ(resolved_operation_id("", "conflict-", now), id);
  // An id from the caller is used as it stands, with neither prefix nor time added.
  EXPECT_EQ(resolved_operation_id("mine", "conflict-", {}), "mine");
}

}  // namespace
}  // namespace pelmor::ai
