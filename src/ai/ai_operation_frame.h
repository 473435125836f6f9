#pragma once
// The frame every provider-contacting AI command runs in: an operation id the page can cancel by,
// registration for the run's life, a race of the work against the cancel and a 600-second
// deadline, progress events, and one usage record per run.
//
// The work runs on a thread of its own with its blocking steps inline, and the frame waits on the
// caller's thread, so that a cancel or the deadline answers at once: the frame then stops the
// worker, which ends at its next blocking step, and whatever it produces later is dropped.

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "ai/ai_cancellation_token.h"
#include "ai/ai_error.h"
#include "ai/ai_usage_recording.h"
#include "ai/effective_ai_configuration.h"
#include "ai/operation_context.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

struct AiExtensionState;

inline constexpr std::chrono::seconds ai_operation_limit{600};
inline constexpr std::string_view ai_operation_progress_event = "ai-operation-progress";

// The stages a successful run reports, in this order; a failed run just stops reporting.
namespace ai_stage {
inline constexpr std::string_view collecting_context = "collectingContext";
inline constexpr std::string_view contacting_provider = "contactingProvider";
inline constexpr std::string_view complete = "complete";
}  // namespace ai_stage

// Delivers an app-wide event to every window; a failure to deliver is the sink's to ignore.
using AiEventSink = std::function<void(std::string_view event, const nlohmann::ordered_json& payload)>;

struct AiOperationProgress {
  std::string operation_id;
  std::string task;
  std::string stage;
};

// {"operationId":…,"task":…,"stage":…}
nlohmann::ordered_json ai_operation_progress_json(const AiOperationProgress& progress);
void emit_ai_progress(const AiEventSink& sink, std::string_view operation_id, std::string_view task,
                      std::string_view stage);

// `requested`, or when it is empty `prefix` and the wall clock's nanoseconds since the Unix epoch
// (0 before it).
std::string resolved_operation_id(std::string requested, std::string_view prefix,
                                  std::chrono::system_clock::time_point now);

// What a frame reaches. Tests give their own clocks and limit.
struct AiFrameServices {
  AiExtensionState& ai;
  std::shared_ptr<settings::SettingsStore> settings;
  AiEventSink events;
  std::shared_ptr<const OperationClocks> clocks = system_operation_clocks();
  std::chrono::milliseconds limit = ai_operation_limit;
};

// The labels and id prefix of one kind of run.
struct AiFrameTask {
  std::string_view id_prefix;      // "commit-", "writing-" or "conflict-"
  std::string_view progress_task;  // the task of its progress events
  std::string_view usage_task;     // the task of its usage record
};

namespace detail {
// What the frame and its worker share.
struct AiRunShared {
  std::mutex mutex;
  std::condition_variable_any changed;
  bool finished = false;
  std::stop_source stop;
  std::optional<EffectiveAiConfiguration> configuration;
};
}  // namespace detail

// The run as its work sees it. Copies share the run.
class AiRun {
 public:
  AiRun(std::shared_ptr<detail::AiRunShared> shared, OperationContext context, std::string operation_id,
        std::string task, AiEventSink events)
      : shared_(std::move(shared)),
        context_(std::move(context)),
        operation_id_(std::move(operation_id)),
        task_(std::move(task)),
        events_(std::move(events)) {}

  // Stopped by a cancel and by the deadline.
  const OperationContext& context() const { return context_; }
  const std::string& operation_id() const { return operation_id_; }
  // Reports a stage; nothing once the run was stopped.
  void progress(std::string_view stage) const;
  // The configuration the run resolved: its usage record names this one, even when the settings
  // change before the run ends.
  void use_configuration(EffectiveAiConfiguration config) const;

 private:
  std::shared_ptr<detail::AiRunShared> shared_;
  OperationContext context_;
  std::string operation_id_;
  std::string task_;
  AiEventSink events_;
};

template <typename Result>
using AiOperationWork = std::function<std::expected<Result, AiError>(const AiRun& run)>;
template <typename Result>
using AiUsageReporter = std::function<AiUsageReport(const std::expected<Result, AiError>& outcome)>;

namespace detail {

// Registers the run; the id it runs under, or the registry's refusal.
struct FrameStart {
  std::string operation_id;
  AiCancellationToken token;
  std::chrono::steady_clock::time_point started;
};
std::expected<FrameStart, AiError> begin_frame(const AiFrameServices& services, const AiFrameTask& task,
                                               std::string operation_id);
// Waits for the worker, the cancel or the deadline; the error of the last two. Stops the worker
// when it has not finished.
std::optional<AiError> race(AiRunShared& shared, const AiCancellationToken& token, std::chrono::milliseconds limit);
// Unregisters the run and records its usage.
void end_frame(const AiFrameServices& services, const AiFrameTask& task, const FrameStart& start, AiRunShared& shared,
               AiUsageReport report);
std::expected<void, AiError> start_worker(const AiFrameServices& services, std::function<void()> work);

}  // namespace detail

// Runs `work` in the frame; its result, "operationCancelled" or "timeout". A refused registration
// rejects at once, with no event and no record.
template <typename Result>
std::expected<Result, AiError> run_ai_operation(const AiFrameServices& services, const AiFrameTask& task,
                                                std::string operation_id, AiOperationWork<Result> work,
                                                const AiUsageReporter<Result>& report) {
  auto start = detail::begin_frame(services, task, std::move(operation_id));
  if (!start) return std::unexpected(std::move(start.error()));
  auto shared = std::make_shared<detail::AiRunShared>();
  // Written by the worker under the shared lock, read by the frame once the worker finished.
  auto result = std::make_shared<std::optional<std::expected<Result, AiError>>>();
  AiRun run(
      shared,
      OperationContext{
          .stop = shared->stop.get_token(), .deadline = start->started + services.limit, .clocks = services.clocks},
      start->operation_id, std::string(task.progress_task), services.events);
  auto started = detail::start_worker(services, [run, shared, result, work = std::move(work)] {
    auto outcome = work(run);
    std::lock_guard lock(shared->mutex);
    *result = std::move(outcome);
    shared->finished = true;
    shared->changed.notify_all();
  });
  std::expected<Result, AiError> outcome = std::unexpected(ai_error(error_code::operation_unavailable));
  if (!started) {
    outcome = std::unexpected(std::move(started.error()));
  } else if (auto ended = detail::race(*shared, start->token, services.limit)) {
    outcome = std::unexpected(std::move(*ended));
  } else {
    std::lock_guard lock(shared->mutex);
    // The race ends without a reason only once the task has set its result.
    outcome = std::move(**result);  // NOLINT(bugprone-unchecked-optional-access)
  }
  detail::end_frame(services, task, *start, *shared, report(outcome));
  return outcome;
}

}  // namespace pelmor::ai
