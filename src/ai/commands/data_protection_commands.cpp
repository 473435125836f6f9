/*
 * Cleans and checks the user's privacy choices and repository policies before they reach the
 * settings store. Both kinds of exclusion list go through the same cleaning helper, but global
 * lists lose their repeats and repository lists keep them. Policies are stored and looked up under
 * a key made from the repository's path, so reading and writing must derive it with the same
 * helper. Input is checked in full before the store is called, so a refused request changes
 * nothing there.
 */
#include "ai/commands/data_protection_commands.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>

#include "ai/ai_extension_state.h"
#include "ai/commit/commit_prompt.h"
#include "ai/repository/repository_policy.h"
#include "git/input_checks.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "support/white_space.h"

namespace pelmor::ai {
namespace {

using Failure = std::unexpected<AiError>;

constexpr std::size_t exclusion_count_limit = 100;
// Counted in bytes, like the other text limits here: 128 two-byte UTF-8 characters already fill
// it.
constexpr std::size_t exclusion_length_limit = 256;
constexpr std::size_t prompt_path_limit = 512;

// An exclusion trimmed, none when blank; false in `valid` when it is too long or holds a control
// character.
std::optional<std::string> cleaned_exclusion(std::string_view entry, bool& valid) {
  const std::string_view trimmed = support::trim_white_space(entry);
  // Measured after trimming, so 250 bytes with ten spaces around them pass although 260 were sent.
  // A blank entry is valid too: the caller drops it instead of refusing the request.
  valid = trimmed.size() <= exclusion_length_limit && !git::contains_control_character(trimmed);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

void trim_in_place(std::string& text) { text = std::string(support::trim_white_space(text)); }

// Canonicalising touches the disk, which can fail in ways the error code does not carry.
std::expected<std::string, AiError> repository_key(std::string_view repo_path) {
  try {
    // An empty result and an exception lead to the same error below, so callers have one failure
    // to handle.
    if (auto key = repository_policy_key(std::filesystem::path(repo_path))) return std::move(*key);
  } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): answered as a folder it cannot name
  }
  return Failure(ai_error(error_code::invalid_repository));
}

}  // namespace

std::expected<void, AiError> set_ai_privacy_settings(const AiExtensionState& ai, settings::SettingsStore& store,
                                                     SetAiPrivacySettingsRequest request) {
  // A copy, so the overrides and the stored history switch used below come from the same state of
  // the settings.
  const settings::Settings current = store.get_settings();
  auto configuration = ai.launch_overrides.resolve(current);
  if (!configuration) return Failure(std::move(configuration.error()));
  // The store call further down writes both values together, so the switch has to be given its old
  // value to stay as it is. With false stored and the environment deciding the field, a request
  // for true still writes false.
  if (std::ranges::find(configuration->environment_fields, "includeCommitHistory") !=
      configuration->environment_fields.end()) {
    request.include_commit_history = current.extensions.ai.include_commit_history;
  }
  // Counts the entries as sent: 101 are refused even if some are blank and would be dropped.
  if (request.global_exclusions.size() > exclusion_count_limit) return Failure(ai_error(error_code::invalid_exclusion));
  std::vector<std::string> exclusions;
  for (const auto& entry : request.global_exclusions) {
    bool valid = true;
    auto cleaned = cleaned_exclusion(entry, valid);
    if (!valid) return Failure(ai_error(error_code::invalid_exclusion));
    // Compared after trimming, so " *.pem" and "*.pem" leave one entry, at the place of the first.
    if (cleaned && std::ranges::find(exclusions, *cleaned) == exclusions.end())
      exclusions.push_back(std::move(*cleaned));
  }
  if (!store.set_ai_privacy_settings(request.include_commit_history, std::move(exclusions))) {
    return Failure(ai_error(error_code::configuration_write_failed));
  }
  return {};
}

std::expected<AiRepositoryPolicy, AiError> get_ai_repository_policy(const settings::SettingsStore& store,
                                                                    std::string_view repo_path) {
  auto key = repository_key(repo_path);
  if (!key) return Failure(std::move(key.error()));
  // Copied into a local so that the map and the iterator into it stay valid until the policy has
  // been copied out.
  const settings::Settings settings = store.get_settings();
  const auto& policies = settings.extensions.ai.repository_policies;
  const auto found = policies.find(*key);
  // A repository without a stored policy is no error; the caller cannot tell it from one whose
  // stored policy equals the default.
  return found == policies.end() ? AiRepositoryPolicy{} : found->second;
}

std::expected<void, AiError> set_ai_repository_policy(settings::SettingsStore& store,
                                                      SetAiRepositoryPolicyRequest request) {
  // Works on this function's own copy of the request. It runs before the path is resolved, so a
  // request with both a bad policy and a bad path reports the policy.
  if (auto normalised = normalise_repository_policy(request.policy); !normalised) {
    return Failure(std::move(normalised.error()));
  }
  auto key = repository_key(request.repo_path);
  if (!key) return Failure(std::move(key.error()));
  if (!store.set_ai_repository_policy(*key, std::move(request.policy))) {
    return Failure(ai_error(error_code::configuration_write_failed));
  }
  return {};
}

// Edits the policy while checking it, so after an error some fields may already be changed and the
// caller should discard it, as set_ai_repository_policy does with its copy.
std::expected<void, AiError> normalise_repository_policy(AiRepositoryPolicy& policy) {
  const auto invalid = [] { return Failure(ai_error(error_code::invalid_repository_policy)); };
  if (policy.exclusions.size() > exclusion_count_limit) return invalid();
  std::vector<std::string> exclusions;
  for (const auto& entry : policy.exclusions) {
    bool valid = true;
    auto cleaned = cleaned_exclusion(entry, valid);
    if (!valid) return invalid();
    if (cleaned) exclusions.push_back(std::move(*cleaned));
  }
  policy.exclusions = std::move(exclusions);
  // The prompt paths are still untrimmed here, but the check trims for itself, so what it judges
  // is the text that the trimming below leaves.
  if (!valid_optional_repository_path(policy.commit_prompt_file) ||
      !valid_optional_repository_path(policy.conflict_prompt_file)) {
    return invalid();
  }
  trim_in_place(policy.default_commit_type);
  trim_in_place(policy.default_commit_scope);
  trim_in_place(policy.default_language);
  // Points at the fields already trimmed above, so the limits apply to what will be stored: " feat
  // " counts as 4 of its 32 bytes.
  const std::pair<const std::string*, std::size_t> limited[] = {
      {&policy.default_commit_type, 32}, {&policy.default_commit_scope, 64}, {&policy.default_language, 64}};
  for (const auto& [text, limit] : limited) {
    if (!validate_commit_control(*text, limit)) return invalid();
  }
  trim_in_place(policy.commit_prompt_file);
  trim_in_place(policy.conflict_prompt_file);
  // The mode outranks the flag that was sent. Without a mode the flag stays as the caller set it.
  if (policy.commit_message_mode) {
    policy.conventional_commits = *policy.commit_message_mode == AiCommitMessageMode::conventional_commits;
  }
  return {};
}

bool valid_optional_repository_path(std::string_view text) {
  const std::string_view path = support::trim_white_space(text);
  if (path.empty()) return true;
  // An absolute path is refused here, because the split below would see its leading slash merely
  // as an empty first component.
  if (path.size() > prompt_path_limit || git::contains_control_character(path) || path.starts_with('/')) return false;
  bool first = true;
  // Visits each component between slashes. For "docs/../x" it takes bytes 0 to 4, "docs", then 5
  // to 7, "..", and refuses. When no slash is left, the end is the path's size and the next start
  // lies past it, which ends the loop.
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view component = path.substr(start, end - start);
    // A leading "." is refused but a later one is not: "./a" fails while "a/./b" passes.
    if (component == ".." || (first && component == ".")) return false;
    first = false;
    start = end + 1;
  }
  return true;
}

std::vector<AiUsageRecord> get_ai_usage_history(const settings::SettingsStore& store) {
  return store.get_settings().extensions.ai.usage_history;
}

}  // namespace pelmor::ai
