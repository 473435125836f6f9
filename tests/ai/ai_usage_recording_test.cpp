/*
 * Covers how provider usage becomes a usage record: adding up the usage of several replies,
 * turning a failed conflict resolution into a report, and joining a report with the configuration,
 * task and times of the run. All three are called as plain functions on values, mostly from tables
 * of cases. The common rule is that a value nobody reported stays absent rather than turning into
 * zero.
 */
#include "ai/ai_usage_recording.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace pelmor::ai {
namespace {

using namespace std::chrono_literals;
constexpr auto largest = std::numeric_limits<std::uint64_t>::max();

TEST(CombinedUsage, SumsWhatEitherReportsAndKeepsTheFirstByok) {
  // A count on one side is taken over as it is, and counts on both sides add up: 3 + 4 gives 7
  // input tokens, while 9 output tokens come from `next` alone. For byok the total's value wins,
  // so false survives a later true, and `next` fills it only when the total has none. In the last
  // row largest - 1 plus 5 would wrap round to 3; the sum must stop at largest instead.
  const struct {
    AiUsage total;
    AiUsage next;
    AiUsage sum;
  } cases[] = {
      {{}, {}, {}},
      {{.input_tokens = 3, .cost = 0.5, .byok = false},
       {.input_tokens = 4, .output_tokens = 9, .byok = true},
       {.input_tokens = 7, .output_tokens = 9, .cost = 0.5, .byok = false}},
      {{}, {.reasoning_tokens = 2, .cost = 0.25, .byok = true}, {.reasoning_tokens = 2, .cost = 0.25, .byok = true}},
      {{.cached_tokens = largest - 1, .cost = 1.0},
       {.cached_tokens = 5, .cost = 2.0},
       {.cached_tokens = largest, .cost = 3.0}},
  };
  for (const auto& c : cases) EXPECT_EQ(combined_usage(c.total, c.next), c.sum);
}

TEST(ConflictFailureUsageReport, AssemblesTheDiagnosticFromTheDetailAndTheReply) {
  // The finish reason is the one thing that varies between replies, so differences in the expected
  // diagnostics come from it or from the error's detail.
  const auto reply = [](std::optional<std::string> finish) {
    return AiProviderResponseMetadata{.usage = AiUsage{.input_tokens = 5},
                                      .request_id = "req-1",
                                      .routed_model = "routed",
                                      .finish_reason = std::move(finish),
                                      .response_bytes = 1234};
  };
  // The diagnostic joins detail, finish reason and response size with "; ", leaving out what is
  // absent. A finish reason of 64 letters is kept, while one of 65 or one with a slash is dropped
  // whole, not shortened, and the size still follows. An empty reason counts as present and gives
  // "finish=". Without reply metadata just the detail is left, or nothing at all.
  const struct {
    AiError error;
    std::optional<std::string> diagnostic;
  } cases[] = {
      {with_provider_response(ai_error(error_code::malformed_structured_output, "reply"), reply("length")),
       "reply; finish=length; responseBytes=1234"},
      {with_provider_response(ai_error(error_code::malformed_structured_output), reply(std::string(65, 'a'))),
       "responseBytes=1234"},
      {with_provider_response(ai_error(error_code::malformed_structured_output), reply(std::string(64, 'a'))),
       "finish=" + std::string(64, 'a') + "; responseBytes=1234"},
      {with_provider_response(ai_error(error_code::malformed_structured_output, "d"), reply("end/turn")),
       "d; responseBytes=1234"},
      {with_provider_response(ai_error(error_code::malformed_structured_output), reply("")),
       "finish=; responseBytes=1234"},
      {with_provider_response(ai_error(error_code::malformed_structured_output), reply(std::nullopt)),
       "responseBytes=1234"},
      {ai_error(error_code::provider_unavailable, "503"), "503"},
      {ai_error(error_code::timeout), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto report = conflict_failure_usage_report(c.error);
    EXPECT_EQ(report.diagnostic, c.diagnostic);
    EXPECT_EQ(report.status, c.error.code.text());
    // The last two errors carry no reply metadata, so usage, request id and routed model must be
    // absent for them, while the status still comes from the error code.
    EXPECT_EQ(report.usage, c.error.provider ? std::optional(AiUsage{.input_tokens = 5}) : std::nullopt);
    EXPECT_EQ(report.request_id, c.error.provider ? std::optional<std::string>("req-1") : std::nullopt);
    EXPECT_EQ(report.routed_model, c.error.provider ? std::optional<std::string>("routed") : std::nullopt);
  }
}

TEST(BuildAiUsageRecord, NamesTheConfigurationsModelTheRunsTimesAndItsReport) {
  EffectiveAiConfiguration config;
  config.provider = AiProvider::open_router;
  config.profile_id = "p";
  config.model = "general";
  // The separate commit message model applies to the commitMessage task alone and is trimmed
  // first: "  x  " gives "x", and one of blanks falls back to the general model.
  const struct {
    std::string commit_model;
    std::string task;
    std::string model;
  } cases[] = {
      {"  x  ", "commitMessage", "x"},
      {" \t ", "commitMessage", "general"},
      {"x", "stagedReview", "general"},
      {"x", "conflictResolution", "general"},
  };
  for (const auto& c : cases) {
    config.commit_message_model = c.commit_model;
    const auto record = build_ai_usage_record(config, c.task, 1500ms, std::chrono::system_clock::time_point(90s), {});
    EXPECT_EQ(record.model, c.model) << c.task;
  }

  // The loop left commit_message_model at "x", so "general" in this record also shows that a
  // branch summary ignores it. The duration is 2345.999 ms and is cut to 2345, not rounded up. The
  // start lies five seconds before the epoch and is recorded as 0.
  const auto record =
      build_ai_usage_record(config, "branchSummary", 2s + 345ms + 999us, std::chrono::system_clock::time_point(-5s),
                            AiUsageReport{.usage = AiUsage{.input_tokens = 1, .cost = 0.5, .byok = true},
                                          .request_id = "r",
                                          .generation_id = "g",
                                          .routed_provider = "rp",
                                          .routed_model = "rm",
                                          .diagnostic = "d",
                                          .status = "completed"});
  // Comparing whole records also catches a field that should have stayed absent, such as
  // output_tokens.
  EXPECT_EQ(record, (AiUsageRecord{.timestamp = 0,
                                   .provider = AiProvider::open_router,
                                   .profile_id = "p",
                                   .model = "general",
                                   .task = "branchSummary",
                                   .duration_ms = 2345,
                                   .input_tokens = 1,
                                   .cost = 0.5,
                                   .byok = true,
                                   .request_id = "r",
                                   .generation_id = "g",
                                   .routed_provider = "rp",
                                   .routed_model = "rm",
                                   .diagnostic = "d",
                                   .status = "completed"}));
  // Timestamps count whole seconds since the epoch.
  EXPECT_EQ(build_ai_usage_record(config, "x", 0s, std::chrono::system_clock::time_point(1'700'000'000s), {}).timestamp,
            1'700'000'000u);
}

}  // namespace
}  // namespace pelmor::ai
