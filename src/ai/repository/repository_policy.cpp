/*
 * Looks up a repository's AI policy and merges it with the effective configuration. Context
 * options and prompt replacement both start from repository_policy, so they agree on which policy
 * applies. The overloads taking a SettingsStore only fetch the AI settings and pass them on.
 * Prompt files are opened through safe_repository_file, so a policy can name only a regular file
 * inside the repository that is not sensitive by name.
 */
#include "ai/repository/repository_policy.h"

#include <algorithm>
#include <system_error>

#include "ai/repository/repository_file.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"

namespace pelmor::ai {

// Uses the error_code form of canonical, so a missing folder gives no key instead of an exception.
std::optional<std::string> repository_policy_key(const std::filesystem::path& repository) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::canonical(repository, error);
  if (error) return std::nullopt;
  return support::decode_utf8_lossy(canonical.native());
}

AiRepositoryPolicy repository_policy(const AiExtensionSettings& settings, const std::filesystem::path& repository) {
  const auto& policies = settings.repository_policies;
  if (const auto key = repository_policy_key(repository)) {
    if (auto found = policies.find(*key); found != policies.end()) return found->second;
  }
  // Reached both when no key could be made and when nothing is stored under it, so a repository
  // that is gone can still find a policy stored under the path as given.
  if (auto found = policies.find(repository.native()); found != policies.end()) return found->second;
  return {};
}

AiRepositoryPolicy repository_policy(const settings::SettingsStore& store, const std::filesystem::path& repository) {
  return repository_policy(store.get_settings().extensions.ai, repository);
}

RepositoryContextOptions repository_context_options(const AiExtensionSettings& settings,
                                                    const std::filesystem::path& repository,
                                                    const EffectiveAiConfiguration& configuration) {
  const AiRepositoryPolicy policy = repository_policy(settings, repository);
  // A switch set in the policy wins in both directions: false there turns history off even where
  // the configuration has it on. Only an unset one falls back.
  RepositoryContextOptions options{
      .include_commit_history = policy.include_commit_history.value_or(configuration.include_commit_history),
      .exclusions = configuration.global_exclusions,
  };
  // Appended to the global patterns, so a policy can add exclusions but not lift a global one.
  options.exclusions.insert(options.exclusions.end(), policy.exclusions.begin(), policy.exclusions.end());
  return options;
}

RepositoryContextOptions repository_context_options(const settings::SettingsStore& store,
                                                    const std::filesystem::path& repository,
                                                    const EffectiveAiConfiguration& configuration) {
  return repository_context_options(store.get_settings().extensions.ai, repository, configuration);
}

std::expected<void, AiError> apply_repository_prompts(const AiExtensionSettings& settings,
                                                      const std::filesystem::path& repository,
                                                      EffectiveAiConfiguration& configuration,
                                                      RepositoryPromptFeature feature) {
  if (feature == RepositoryPromptFeature::other) return {};
  const AiRepositoryPolicy policy = repository_policy(settings, repository);
  const bool commit = feature == RepositoryPromptFeature::commit_message;
  // These names are compared with the entries of environment_fields, so they must be spelled
  // exactly as those are.
  const std::string_view setting = commit ? "commitMessagePrompt" : "conflictResolutionPrompt";
  // A prompt the launch environment gives wins over the repository's file.
  if (std::ranges::find(configuration.environment_fields, setting) != configuration.environment_fields.end()) return {};
  // The file is read in full before the configuration is touched, which is what leaves it
  // unchanged on failure.
  auto text = read_repository_prompt(repository, commit ? policy.commit_prompt_file : policy.conflict_prompt_file);
  if (!text) return std::unexpected(std::move(text.error()));
  // The outer result holds an optional: nothing in it means the policy names no file, and the
  // configured prompt stays.
  if (*text)
    (commit ? configuration.commit_message_prompt : configuration.conflict_resolution_prompt) = std::move(**text);
  return {};
}

std::expected<void, AiError> apply_repository_prompts(const settings::SettingsStore& store,
                                                      const std::filesystem::path& repository,
                                                      EffectiveAiConfiguration& configuration,
                                                      RepositoryPromptFeature feature) {
  return apply_repository_prompts(store.get_settings().extensions.ai, repository, configuration, feature);
}

std::expected<std::optional<std::string>, AiError> read_repository_prompt(const std::filesystem::path& repository,
                                                                          std::string_view prompt_file) {
  if (prompt_file.empty()) return std::nullopt;
  auto file = safe_repository_file(repository, prompt_file);
  // Errors about the path itself pass through unchanged; only failures in reading the content are
  // turned into the prompt file codes below.
  if (!file) return std::unexpected(std::move(file.error()));
  auto bytes = read_bounded_file(*file, prompt_file_limit);
  if (!bytes) {
    // With the limit at 65536 bytes, a file of exactly that size is read, while one of 65537 comes
    // back as context_too_large and is renamed here. Any other read error counts as unavailable.
    const bool too_large = bytes.error().code == error_code::context_too_large;
    return std::unexpected(
        ai_error(too_large ? error_code::prompt_file_too_large : error_code::prompt_file_unavailable));
  }
  if (!support::is_valid_utf8(*bytes)) return std::unexpected(ai_error(error_code::prompt_file_unavailable));
  const std::string_view trimmed = support::trim_white_space(*bytes);
  // A named but blank file is an error, unlike an empty name, so it cannot silently replace the
  // configured prompt with nothing.
  if (trimmed.empty()) return std::unexpected(ai_error(error_code::prompt_file_unavailable));
  // The trimmed view points into the local bytes, so the text is copied out before they are
  // destroyed.
  return std::string(trimmed);
}

}  // namespace pelmor::ai
