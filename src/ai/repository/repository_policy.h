#pragma once
// The AI policy of one repository, what it and the configuration in force allow a context builder
// to read, and the repository's own prompt files in place of the configured prompts.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_error.h"
#include "ai/effective_ai_configuration.h"
#include "settings/ai/ai_extension_settings.h"
#include "settings/ai/ai_repository_policy.h"

namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor::ai {

// A prompt file holds at most this many bytes.
inline constexpr std::size_t prompt_file_limit = std::size_t{64} * 1024;

struct RepositoryContextOptions {
  bool include_commit_history = false;
  std::vector<std::string> exclusions;  // the global patterns, then the policy's
};

// The feature whose prompt a repository's file may replace.
enum class RepositoryPromptFeature { commit_message, conflict_resolution, other };

// What a repository's policy is stored under: its canonical path (absolute, links, "." and ".."
// resolved; the path must exist), bytes that are not UTF-8 as U+FFFD. None when it cannot be made.
std::optional<std::string> repository_policy_key(const std::filesystem::path& repository);

// The policy stored under the repository's canonical path, else under the path as given, else the
// default policy. Keys are compared byte for byte.
AiRepositoryPolicy repository_policy(const AiExtensionSettings& settings, const std::filesystem::path& repository);
AiRepositoryPolicy repository_policy(const settings::SettingsStore& store, const std::filesystem::path& repository);

// The policy's history switch when it has one, else the configuration's; its exclusions after the
// configuration's global ones.
RepositoryContextOptions repository_context_options(const AiExtensionSettings& settings,
                                                    const std::filesystem::path& repository,
                                                    const EffectiveAiConfiguration& configuration);
RepositoryContextOptions repository_context_options(const settings::SettingsStore& store,
                                                    const std::filesystem::path& repository,
                                                    const EffectiveAiConfiguration& configuration);

// Replaces the feature's prompt in `configuration` by the text of the policy's prompt file, unless
// the launch environment set that prompt (the file is then not opened at all). An empty file name
// changes nothing. Blocking; on failure the configuration is unchanged.
std::expected<void, AiError> apply_repository_prompts(const AiExtensionSettings& settings,
                                                      const std::filesystem::path& repository,
                                                      EffectiveAiConfiguration& configuration,
                                                      RepositoryPromptFeature feature);
std::expected<void, AiError> apply_repository_prompts(const settings::SettingsStore& store,
                                                      const std::filesystem::path& repository,
                                                      EffectiveAiConfiguration& configuration,
                                                      RepositoryPromptFeature feature);

// The trimmed text of the prompt file `prompt_file` inside the repository; nothing for an empty
// name. The errors of safe_repository_file, "promptFileTooLarge" past 64 KiB, and
// "promptFileUnavailable" when it cannot be read, is not UTF-8 or is blank.
std::expected<std::optional<std::string>, AiError> read_repository_prompt(const std::filesystem::path& repository,
                                                                          std::string_view prompt_file);

}  // namespace pelmor::ai
