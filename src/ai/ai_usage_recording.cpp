/*
 * Turns the outcome of an AI run into one usage record and hands it to the settings store. A
 * report comes first, built from a result or an error; build_ai_usage_record then joins it with
 * the configuration, the task and the times. record_ai_usage drives that last step and picks the
 * configuration the record names. Throughout, a value nobody reported stays absent instead of
 * becoming 0, so unknown and zero remain distinct in the history.
 */
#include "ai/ai_usage_recording.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "ai/ai_extension_state.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "support/saturating_add.h"
#include "support/white_space.h"

namespace pelmor::ai {
namespace {

// Absent is not zero: two absent counts give an absent sum, while absent and 5 give 5. Only two
// present counts are added, and their sum stops at the largest value instead of wrapping.
std::optional<std::uint64_t> summed_count(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
  if (!a) return b;
  if (!b) return a;
  return support::saturating_add(*a, *b);
}

// Explicit character ranges keep the test independent of the locale and refuse every byte outside
// ASCII. Semicolons are refused too, so a reason cannot be mistaken for a further part of the ";
// "-separated diagnostic.
bool safe_finish_reason(std::string_view reason) {
  return reason.size() <= 64 && std::ranges::all_of(reason, [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' ||
                  c == '.' || c == '_';
         });
}

// Negative spans must be caught before the cast, which would turn them into huge unsigned values.
// Fractions are cut off: 1999 microseconds count as 1 ms.
std::uint64_t whole_milliseconds(std::chrono::steady_clock::duration elapsed) {
  if (elapsed <= std::chrono::steady_clock::duration::zero()) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// A clock set before the Unix epoch gives 0, since a negative count would wrap in the cast.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point now) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace

AiUsage combined_usage(const AiUsage& total, const AiUsage& next) {
  std::optional<double> cost;
  // The cost stays absent when neither account states one, so an unknown cost does not read as
  // free.
  if (total.cost || next.cost) cost = total.cost.value_or(0.0) + next.cost.value_or(0.0);
  return AiUsage{.input_tokens = summed_count(total.input_tokens, next.input_tokens),
                 .output_tokens = summed_count(total.output_tokens, next.output_tokens),
                 .reasoning_tokens = summed_count(total.reasoning_tokens, next.reasoning_tokens),
                 .cached_tokens = summed_count(total.cached_tokens, next.cached_tokens),
                 .cost = cost,
                 .byok = total.byok ? total.byok : next.byok};
}

AiUsageReport failure_usage_report(const AiError& error) {
  return AiUsageReport{.diagnostic = error.detail, .status = std::string(error.code.text())};
}

AiUsageReport conflict_failure_usage_report(const AiError& error) {
  AiUsageReport report{.status = std::string(error.code.text())};
  std::string diagnostic = error.detail.value_or("");
  const auto add = [&](std::string part) {
    // The separator depends on whether a detail exists, not only on its text: an empty detail
    // still yields "; responseBytes=120", while no detail yields "responseBytes=120".
    if (!diagnostic.empty() || error.detail) diagnostic += "; ";
    diagnostic += part;
  };
  if (const auto& reply = error.provider) {
    if (reply->finish_reason && safe_finish_reason(*reply->finish_reason)) add("finish=" + *reply->finish_reason);
    add("responseBytes=" + std::to_string(reply->response_bytes));
    report.usage = reply->usage;
    report.request_id = reply->request_id;
    report.generation_id = reply->generation_id;
    report.routed_provider = reply->routed_provider;
    report.routed_model = reply->routed_model;
  }
  // With neither a detail nor a reply the diagnostic stays absent, not an empty string.
  if (error.detail || error.provider) report.diagnostic = std::move(diagnostic);
  return report;
}

AiUsageRecord build_ai_usage_record(const EffectiveAiConfiguration& config, std::string_view task,
                                    std::chrono::steady_clock::duration elapsed,
                                    std::chrono::system_clock::time_point now, AiUsageReport report) {
  std::string model = config.model;
  if (task == "commitMessage") {
    const auto commit_model = support::trim_white_space(config.commit_message_model);
    if (!commit_model.empty()) model = std::string(commit_model);
  }
  // A report without usage becomes an account with every field absent, so the record needs no
  // separate case for it.
  const AiUsage usage = report.usage.value_or(AiUsage{});
  return AiUsageRecord{.timestamp = unix_seconds(now),
                       .provider = config.provider,
                       .profile_id = config.profile_id,
                       .model = std::move(model),
                       .task = std::string(task),
                       .duration_ms = whole_milliseconds(elapsed),
                       .input_tokens = usage.input_tokens,
                       .output_tokens = usage.output_tokens,
                       .reasoning_tokens = usage.reasoning_tokens,
                       .cached_tokens = usage.cached_tokens,
                       .cost = usage.cost,
                       .byok = usage.byok,
                       .request_id = std::move(report.request_id),
                       .generation_id = std::move(report.generation_id),
                       .routed_provider = std::move(report.routed_provider),
                       .routed_model = std::move(report.routed_model),
                       .diagnostic = std::move(report.diagnostic),
                       .status = std::move(report.status)};
}

void record_ai_usage(const AiExtensionState& ai, settings::SettingsStore& store,
                     const std::optional<EffectiveAiConfiguration>& used, std::string_view task,
                     std::chrono::steady_clock::time_point started, AiUsageReport report,
                     const OperationClocks& clocks) {
  // Declared at this level because the reference `config` below may point into it until the record
  // is built.
  std::optional<EffectiveAiConfiguration> resolved;
  if (!used) {
    auto config = ai.launch_overrides.resolve(store.get_settings());
    if (!config) return;
    resolved = std::move(*config);
  }
  const auto& config = used ? *used : *resolved;
  // The run's duration ends here, so any time spent resolving the configuration above counts too.
  // The monotonic clock measures the span, which a change of the system time therefore cannot
  // distort; the wall clock only dates the record.
  store.record_ai_usage(
      build_ai_usage_record(config, task, clocks.monotonic() - started, clocks.wall(), std::move(report)));
}

}  // namespace pelmor::ai
