#pragma once
// The one usage record each AI run leaves in the history: what the run reports of itself, the
// configuration it ran with, and the record built from both and handed to the Git service.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ai/ai_error.h"
#include "ai/ai_usage.h"
#include "ai/effective_ai_configuration.h"
#include "ai/operation_context.h"
#include "settings/ai/ai_usage_record.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

struct AiExtensionState;

inline constexpr std::string_view completed_status = "completed";

// What a run reports of itself for its record.
struct AiUsageReport {
  std::optional<AiUsage> usage;
  std::optional<std::string> request_id;
  std::optional<std::string> generation_id;
  std::optional<std::string> routed_provider;
  std::optional<std::string> routed_model;
  std::optional<std::string> diagnostic;
  std::string status;  // "completed", or the code of the error that ended the run
};

// The sum of two accounts: counts add up (saturating), either alone counts as itself; costs add up
// with an absent one as 0; the first byok flag reported wins.
AiUsage combined_usage(const AiUsage& total, const AiUsage& next);

// A failed commit-message or writing run: no usage or identifiers, the detail as the diagnostic.
AiUsageReport failure_usage_report(const AiError& error);
// A failed conflict run: the usage and identifiers of the reply the error carries, and the
// diagnostic "<detail>; finish=<reason>; responseBytes=<size>" of the parts there are (a finish
// reason only when it is at most 64 letters, digits, spaces, "-", "." or "_").
AiUsageReport conflict_failure_usage_report(const AiError& error);

// A completed run's report: the account its result carries.
template <typename Result>
AiUsageReport completed_usage_report(const Result& result) {
  return AiUsageReport{.usage = result.usage,
                       .request_id = result.request_id,
                       .generation_id = result.generation_id,
                       .routed_provider = result.routed_provider,
                       .routed_model = result.routed_model,
                       .status = std::string(completed_status)};
}

// A conflict run's report: its result's account, or the failure's.
template <typename ConflictResult>
AiUsageReport conflict_usage_report(const std::expected<ConflictResult, AiError>& outcome) {
  if (!outcome) return conflict_failure_usage_report(outcome.error());
  return completed_usage_report(*outcome);
}

// The record of a run of `task` that took `elapsed` and ended at `now`. The model is the
// configuration's, or for "commitMessage" the commit-message model when it is not blank.
AiUsageRecord build_ai_usage_record(const EffectiveAiConfiguration& config, std::string_view task,
                                    std::chrono::steady_clock::duration elapsed,
                                    std::chrono::system_clock::time_point now, AiUsageReport report);

// Appends the record of a run that began at `started`. It names `used`, the configuration the run
// ran with; only a run that failed before it had one resolves the configuration now, and when that
// fails there is no record. A history that cannot be written loses the record silently.
void record_ai_usage(const AiExtensionState& ai, settings::SettingsStore& store,
                     const std::optional<EffectiveAiConfiguration>& used, std::string_view task,
                     std::chrono::steady_clock::time_point started, AiUsageReport report,
                     const OperationClocks& clocks);

}  // namespace pelmor::ai
