/*
 * Runs one writing request from validation to result. generate_ai_writing wraps the request in a
 * work closure and hands it, with a usage reporter, to run_ai_operation; the closure calls
 * generate_ai_writing_inner. That body checks the instruction, configuration and consent before it
 * reads the repository, measures the prompt and context, and calls the provider. It then builds
 * the context a second time and returns the reply only if both snapshots match.
 */
#include "ai/writing/writing_generation.h"

#include <utility>

#include "ai/ai_extension_state.h"
#include "ai/api/provider_loop.h"
#include "ai/commands/configuration_resolution.h"
#include "ai/commands/consent.h"
#include "ai/writing/writing_context.h"
#include "ai/writing/writing_prompt.h"
#include "settings/settings_store.h"

namespace pelmor::ai {

AiFrameTask writing_frame_task(AiWritingTask task) {
  return AiFrameTask{
      .id_prefix = "writing-", .progress_task = writing_task_label(task), .usage_task = writing_task_label(task)};
}

std::expected<AiWritingResult, AiError> generate_ai_writing_inner(const AiFrameServices& services,
                                                                  const GenerateAiWritingRequest& request,
                                                                  const AiRun& run) {
  // The cheapest check comes first: a bad instruction is refused before any progress is reported
  // or settings are resolved.
  if (auto valid = validate_writing_instruction(request.additional_instruction); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  run.progress(ai_stage::collecting_context);
  const settings::SettingsStore& store = *services.settings;
  auto resolved = configured_settings(services.ai, store, AiConfigurationTask::writing, true);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  const EffectiveAiConfiguration& configuration = resolved->configuration;
  run.use_configuration(configuration);
  // The operation is tied to the profile first and the profile compared afterwards, so a switch
  // made between resolving the settings and attaching is still noticed.
  if (configuration.provider == AiProvider::chat_gpt) {
    if (auto attached = services.ai.operations.attach_profile(run.operation_id(), configuration.profile_id);
        !attached) {
      return std::unexpected(std::move(attached.error()));
    }
    if (auto unchanged = require_unchanged_chatgpt_profile(store, configuration); !unchanged) {
      return std::unexpected(std::move(unchanged.error()));
    }
  }
  // Consent has to be settled before the repository is read, and so before any of its content can
  // reach the provider.
  if (auto consented = require_consent(store, configuration); !consented) {
    return std::unexpected(std::move(consented.error()));
  }

  auto before = prepare_writing_context(run.context(), store, configuration, request.repo_path, request.base_reference,
                                        request.task);
  if (!before) return std::unexpected(std::move(before.error()));
  const std::string system_prompt = writing_system_prompt(request.task, request.additional_instruction);
  // The writing tasks have no summaries to fall back on: a context over the limit is refused.
  const std::uint64_t size = system_prompt.size() + before->context.text.size();
  // The limit is widened to 64 bits before it is multiplied, and a size equal to it passes: at 128
  // KiB, 131,072 bytes go through and 131,073 are refused.
  if (size > std::uint64_t{configuration.commit_context_limit_kib} * 1024) {
    return std::unexpected(context_too_large(size, configuration.commit_context_limit_kib));
  }
  // Tested this late, a missing runtime is reported only once the configuration, consent and
  // context have passed.
  if (!services.ai.runtime) return std::unexpected(ai_error(error_code::network));

  AiRequestBudget budget;
  run.progress(ai_stage::contacting_provider);
  auto answered = run_provider(ProviderCall{.credential = resolved->credential,
                                            .system_text = system_prompt,
                                            .user_text = before->context.text,
                                            .max_output_tokens = configuration.commit_message_max_tokens,
                                            .kind = AiRequestKind::writing},
                               *services.ai.runtime, configuration, budget, run.context());
  if (!answered) return std::unexpected(std::move(answered.error()));
  // This is a reference into answered, whose fields are moved out in the final return, so answered
  // must stay alive and untouched until then.
  ProviderResult& reply = answered->result;
  // A cut-off reply is refused even if its text would pass validation, so a partial text is not
  // returned as a finished one.
  if (reply.truncated) return std::unexpected(ai_error(error_code::output_truncated));
  auto content = validate_writing_reply(reply.text);
  if (!content) return std::unexpected(std::move(content.error()));

  // The arguments must match those of the first call. A different base or configuration could
  // change the snapshot although the repository stood still.
  auto after = prepare_writing_context(run.context(), store, configuration, request.repo_path, request.base_reference,
                                       request.task);
  if (!after) return std::unexpected(std::move(after.error()));
  if (after->context.snapshot != before->context.snapshot) {
    return std::unexpected(ai_error(error_code::repository_changed));
  }
  // The profile is compared again because the settings could have changed while the provider was
  // answering.
  if (auto unchanged = require_unchanged_chatgpt_profile(store, configuration); !unchanged) {
    return std::unexpected(std::move(unchanged.error()));
  }
  // Completion is reported only after the last check that can refuse the result.
  run.progress(ai_stage::complete);
  return AiWritingResult{.content = std::move(*content),
                         .usage = std::move(reply.usage),
                         .request_id = std::move(reply.request_id),
                         .generation_id = std::move(reply.generation_id),
                         .routed_provider = std::move(reply.routed_provider),
                         .routed_model = std::move(reply.routed_model)};
}

std::expected<AiWritingResult, AiError> generate_ai_writing(const AiFrameServices& services,
                                                            GenerateAiWritingRequest request) {
  const AiFrameTask task = writing_frame_task(request.task);
  // The id is copied, and the task labels are taken, before the request is moved into the closure
  // below; reading them afterwards would see a moved-from request.
  std::string operation_id = request.operation_id;
  // The closure owns the request and its own copy of the services, so it does not refer to this
  // function's parameters.
  AiOperationWork<AiWritingResult> work = [services, request = std::move(request)](const AiRun& run) {
    return generate_ai_writing_inner(services, request, run);
  };
  // Both outcomes yield a report: a failure is described from its error, a success from the
  // result.
  const AiUsageReporter<AiWritingResult> report = [](const std::expected<AiWritingResult, AiError>& outcome) {
    if (!outcome) return failure_usage_report(outcome.error());
    return completed_usage_report(*outcome);
  };
  return run_ai_operation<AiWritingResult>(services, task, std::move(operation_id), std::move(work), report);
}

}  // namespace pelmor::ai
