/*
 * Works out what a writing run would send without contacting the provider. It resolves and
 * validates the configuration, builds the context through the same prepare_writing_context a run
 * uses, applies the size limit and moves the file lists into the preview. Going through the shared
 * function keeps the files shown in step with those a run would send from the same repository
 * state.
 */
#include "ai/writing/writing_preview.h"

#include <utility>

#include "ai/ai_extension_state.h"
#include "ai/commands/configuration_checks.h"
#include "ai/writing/writing_context.h"
#include "ai/writing/writing_prompt.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::ai {

std::expected<AiContextPreview, AiError> writing_context_preview(const AiExtensionState& ai,
                                                                 const settings::SettingsStore& store,
                                                                 const AiWritingContextPreviewRequest& request,
                                                                 const OperationContext& context) {
  auto configuration = ai.launch_overrides.resolve(store.get_settings());
  if (!configuration) return std::unexpected(std::move(configuration.error()));
  if (auto valid = validate_effective_configuration(*configuration, true); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  auto prepared =
      prepare_writing_context(context, store, *configuration, request.repo_path, request.base_reference, request.task);
  if (!prepared) return std::unexpected(std::move(prepared.error()));

  // A run counts the user's instruction too, which adds up to 1,031 bytes: 31 for the lead-in and
  // at most 1,000 for the instruction. A preview just under the limit can therefore belong to a
  // run that is refused.
  const std::uint64_t size = prepared->context.text.size() + writing_task_prompt(request.task).size();
  const std::uint32_t limit_kib = configuration->commit_context_limit_kib;
  if (size > std::uint64_t{limit_kib} * 1024) return std::unexpected(context_too_large(size, limit_kib));
  auto destination = configuration->destination_authority();
  if (!destination) return std::unexpected(std::move(destination.error()));

  return AiContextPreview{.provider = configuration->provider,
                          .destination_authority = std::move(*destination),
                          .task = std::string(writing_task_label(request.task)),
                          .files = std::move(prepared->context.files),
                          .excluded_files = std::move(prepared->context.excluded_files),
                          .context_size_kib = whole_kib(size),
                          .context_limit_kib = limit_kib,
                          .includes_commit_history = prepared->include_commit_history};
}

}  // namespace pelmor::ai
