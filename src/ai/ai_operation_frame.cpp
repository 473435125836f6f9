/*
 * Carries the non-template half of a provider run, in the order run_ai_operation calls it:
 * begin_frame settles the id and registers it, start_worker hands the work over, race waits, and
 * end_frame unregisters and records. The worker speaks back through AiRun, whose copies point at
 * one AiRunShared; its mutex guards the finished flag and the configuration. When race gives up,
 * the worker may still be running, so the shared state has to be able to outlive the frame.
 */
#include "ai/ai_operation_frame.h"

#include <cstdint>

#include "ai/ai_extension_state.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::ai {

nlohmann::ordered_json ai_operation_progress_json(const AiOperationProgress& progress) {
  nlohmann::ordered_json payload;
  payload["operationId"] = progress.operation_id;
  payload["task"] = progress.task;
  payload["stage"] = progress.stage;
  return payload;
}

void emit_ai_progress(const AiEventSink& sink, std::string_view operation_id, std::string_view task,
                      std::string_view stage) {
  // An empty std::function throws when called, so a run without a sink skips its events.
  if (!sink) return;
  sink(ai_operation_progress_event,
       ai_operation_progress_json(
           {.operation_id = std::string(operation_id), .task = std::string(task), .stage = std::string(stage)}));
}

std::string resolved_operation_id(std::string requested, std::string_view prefix,
                                  std::chrono::system_clock::time_point now) {
  if (!requested.empty()) return requested;
  // With the prefix "commit-" and a clock one second past the epoch, the id becomes
  // "commit-1000000000".
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  return std::string(prefix) +
         std::to_string(nanoseconds < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(nanoseconds));
}

void AiRun::progress(std::string_view stage) const {
  if (context_.stop_requested()) return;
  emit_ai_progress(events_, operation_id_, task_, stage);
}

void AiRun::use_configuration(EffectiveAiConfiguration config) const {
  std::lock_guard lock(shared_->mutex);
  shared_->configuration = std::move(config);
}

namespace detail {

std::expected<FrameStart, AiError> begin_frame(const AiFrameServices& services, const AiFrameTask& task,
                                               std::string operation_id) {
  // Read before registering: both the deadline and the usage record count from this moment.
  const auto started = services.clocks->monotonic();
  auto id = resolved_operation_id(std::move(operation_id), task.id_prefix, services.clocks->wall());
  auto token = services.ai.operations.begin(id);
  if (!token) return std::unexpected(std::move(token.error()));
  return FrameStart{.operation_id = std::move(id), .token = std::move(*token), .started = started};
}

std::optional<AiError> race(AiRunShared& shared, const AiCancellationToken& token, std::chrono::milliseconds limit) {
  {
    std::unique_lock lock(shared.mutex);
    // The wait returns the predicate's value, so a worker that finished just as the cancel or the
    // limit struck still counts as finished and its result is kept.
    if (shared.changed.wait_for(lock, token.stop_token(), limit, [&] { return shared.finished; })) return std::nullopt;
  }
  // Outside the lock: the stop runs the worker's stop callbacks on this thread.
  shared.stop.request_stop();
  return ai_error(token.cancelled() ? error_code::operation_cancelled : error_code::timeout);
}

void end_frame(const AiFrameServices& services, const AiFrameTask& task, const FrameStart& start, AiRunShared& shared,
               AiUsageReport report) {
  services.ai.operations.finish(start.operation_id);
  std::optional<EffectiveAiConfiguration> used;
  {
    // A worker that was given up on may still call use_configuration, so the copy is made under
    // the lock.
    std::lock_guard lock(shared.mutex);
    used = shared.configuration;
  }
  record_ai_usage(services.ai, *services.settings, used, task.usage_task, start.started, std::move(report),
                  *services.clocks);
}

std::expected<void, AiError> start_worker(const AiFrameServices& services, std::function<void()> work) {
  if (!services.ai.workers.start(std::move(work))) return std::unexpected(ai_error(error_code::operation_unavailable));
  return {};
}

}  // namespace detail
}  // namespace pelmor::ai
