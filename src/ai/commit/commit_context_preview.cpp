/*
 * Follows the steps of a commit-message run up to the finished context and returns a description
 * of it. The configuration is resolved first, the repository's prompts are then applied to that
 * same object, and the result is checked before the context is built from it. The context supplies
 * the file lists and, together with the configured prompt, the size. Each step returns its error
 * at once, so a later step can rely on the earlier ones having succeeded.
 */
#include "ai/commit/commit_context_preview.h"

#include "ai/ai_extension_state.h"
#include "ai/commands/configuration_checks.h"
#include "ai/commit/commit_context.h"
#include "ai/commit/commit_generation.h"
#include "ai/repository/repository_policy.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "support/saturating_add.h"
#include "support/text_lines.h"

namespace pelmor::ai {

namespace {

// The label of each "status\tlabel" line; a line without a tab names nothing.
std::vector<std::string> staged_labels(std::string_view staged_files) {
  std::vector<std::string> labels;
  for (std::string_view line : support::split_lines(staged_files)) {
    // The label starts after the first tab, so "M\tsrc/a.cpp" gives "src/a.cpp", and a further tab
    // would stay part of the label.
    if (const auto tab = line.find('\t'); tab != std::string_view::npos) labels.emplace_back(line.substr(tab + 1));
  }
  return labels;
}

}  // namespace

std::expected<AiContextPreview, AiError> commit_context_preview(const AiExtensionState& ai,
                                                                const settings::SettingsStore& store,
                                                                const CommitPreviewRequest& request) {
  auto config = ai.launch_overrides.resolve(store.get_settings());
  if (!config) return std::unexpected(std::move(config.error()));
  const std::filesystem::path repository(request.repo_path);
  if (auto applied = apply_repository_prompts(store, repository, *config, RepositoryPromptFeature::commit_message);
      !applied)
    return std::unexpected(std::move(applied.error()));
  // Checking has to wait until the repository's prompts are applied, or it would judge a
  // configuration other than the one used below.
  if (auto valid = validate_effective_configuration(*config, true); !valid) return std::unexpected(valid.error());
  const auto options = repository_context_options(store, repository, *config);
  // The empty first argument stands where a generation run passes its own context, since no run
  // exists here.
  auto context = build_commit_context({}, repository, request.subject_limit, options.include_commit_history,
                                      options.exclusions, request.workflow, request.existing_message);
  if (!context) return std::unexpected(std::move(context.error()));
  // The size is in bytes and counts the configured prompt plus the layout with the whole staged
  // diff. The addition saturates, so a huge sum stays huge and does not wrap round to a small one.
  const std::uint64_t size =
      support::saturating_add(config->commit_message_prompt.size(), render_commit_context(*context).size());
  auto destination = config->destination_authority();
  if (!destination) return std::unexpected(std::move(destination.error()));
  return AiContextPreview{.provider = config->provider,
                          .destination_authority = std::move(*destination),
                          .task = std::string(commit_progress_task),
                          .files = staged_labels(context->staged_files),
                          .excluded_files = context->excluded_files,
                          .context_size_kib = whole_kib(size),
                          .context_limit_kib = config->commit_context_limit_kib,
                          .includes_commit_history = options.include_commit_history};
}

}  // namespace pelmor::ai
