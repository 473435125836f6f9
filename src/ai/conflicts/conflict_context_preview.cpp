/*
 * Builds the preview by walking the steps of a resolution in order, each returning its error
 * before the next begins. One local configuration passes through them all: resolved from the
 * settings, then given the repository's prompts, then validated, and lastly read for the limits,
 * prompt size and destination. Only the prepared operation and regions go into the user prompt,
 * which is built here just to be measured.
 */
#include "ai/conflicts/conflict_context_preview.h"

#include <cstdint>
#include <string>
#include <utility>

#include "ai/ai_extension_state.h"
#include "ai/commands/configuration_checks.h"
#include "ai/conflicts/conflict_prompt.h"
#include "ai/conflicts/conflict_resolution.h"
#include "ai/conflicts/prepare_conflict.h"
#include "ai/repository/repository_policy.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::ai {

std::expected<AiContextPreview, AiError> conflict_context_preview(const AiExtensionState& ai,
                                                                  const settings::SettingsStore& store,
                                                                  const ResolveConflictWithAiRequest& request,
                                                                  const OperationContext& context) {
  auto config = ai.launch_overrides.resolve(store.get_settings());
  if (!config) return std::unexpected(std::move(config.error()));
  if (auto included = require_included_conflict_file(store, request, *config); !included) {
    return std::unexpected(std::move(included.error()));
  }
  // This must come before the validation and the size sum below, so that both see the prompts this
  // repository ends up with.
  if (auto prompts =
          apply_repository_prompts(store, request.repo_path, *config, RepositoryPromptFeature::conflict_resolution);
      !prompts) {
    return std::unexpected(std::move(prompts.error()));
  }
  if (auto valid = validate_effective_configuration(*config, true); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  // The limit is widened to 64 bits before it is multiplied: 512 KiB becomes 524,288 bytes.
  auto prepared = prepare_conflict(context, request.repo_path, request.file_path,
                                   std::uint64_t{config->conflict_context_limit_kib} * 1024);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  // System prompt and user prompt are counted together in bytes, so 2,000 and 10,000 give 12,000.
  const std::uint64_t size = config->conflict_resolution_prompt.size() +
                             build_conflict_prompt(request.file_path, prepared->operation, prepared->regions).size();
  auto destination = config->destination_authority();
  if (!destination) return std::unexpected(std::move(destination.error()));
  return AiContextPreview{.provider = config->provider,
                          .destination_authority = std::move(*destination),
                          .task = std::string(conflict_resolution_task.progress_task),
                          .files = {request.file_path},
                          .excluded_files = {},
                          .context_size_kib = whole_kib(size),
                          .context_limit_kib = config->conflict_context_limit_kib,
                          .includes_commit_history = false};
}

}  // namespace pelmor::ai
