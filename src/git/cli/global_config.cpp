#include "global_config.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "git/git_runner.h"
#include "git/text_trim.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace {

// Git's answer when an unset found nothing to clear, and also when it found several values and
// cleared none of them.
constexpr int nothing_unset = 5;
// Git's answer when a read found no value.
constexpr int not_set = 1;

// The text of a failed run: git's standard error, else `fallback`; this program's own text when
// git did not run at all.
std::string failure_text(const GitError& error, std::string_view fallback) {
  const auto* failed = std::get_if<GitError::CommandFailed>(&error.value);
  if (failed == nullptr) return display_text(error);
  if (failed->stderr_text.empty()) return std::string(fallback);
  // A git ended by a signal says only that: the key it was at comes with it.
  if (!failed->status) return fmt::format("{}: {}", fallback, failed->stderr_text);
  return failed->stderr_text;
}

// `git config --global <options> --end-of-options <operands>`, in the program's working folder.
std::expected<GitRunEnd, std::string> run_global_config(GitArgumentList options, std::vector<std::string> operands,
                                                        std::vector<int> allowed_exit_codes,
                                                        std::string_view fallback) {
  GitArgumentList arguments = {"config", "--global"};
  arguments.insert(arguments.end(), std::make_move_iterator(options.begin()), std::make_move_iterator(options.end()));
  arguments.emplace_back("--end-of-options");
  arguments.insert(arguments.end(), std::make_move_iterator(operands.begin()), std::make_move_iterator(operands.end()));
  auto end = run_git_to_end({.kind = GitRunKind::requested,
                             .arguments = std::move(arguments),
                             .allowed_exit_codes = std::move(allowed_exit_codes),
                             .authentication_hint = false});
  if (!end) return std::unexpected(failure_text(end.error(), fallback));
  return std::move(*end);
}

}  // namespace

std::expected<std::optional<std::string>, std::string> git_config_global_get(std::string_view key) {
  auto end =
      run_global_config({"--get"}, {std::string(key)}, {not_set}, fmt::format("Failed to get git config {}", key));
  if (!end) return std::unexpected(std::move(end.error()));
  const std::string_view value = trim(end->output);
  if (end->exit_code == not_set || value.empty()) return std::nullopt;
  return std::string(value);
}

std::expected<void, std::string> git_config_global_set(std::string_view key, std::string_view value) {
  auto end = run_global_config({}, {std::string(key), std::string(value)}, {},
                               fmt::format("Failed to set git config {}", key));
  if (!end) return std::unexpected(std::move(end.error()));
  return {};
}

std::expected<void, std::string> git_config_global_unset(std::string_view key) {
  const std::string fallback = fmt::format("Failed to unset git config {}", key);
  auto end = run_global_config({"--unset"}, {std::string(key)}, {nothing_unset}, fallback);
  if (!end) return std::unexpected(std::move(end.error()));
  if (end->exit_code == 0) return {};
  // Git says nothing for a key that is not set, and warns when it kept several values: only then
  // is it worth a second run to see whether anything is left.
  const std::string refusal = failure_text(*end->refusal, {});
  if (refusal.empty()) return {};
  auto left = run_global_config({"--get-all"}, {std::string(key)}, {not_set}, fallback);
  if (!left) return std::unexpected(std::move(left.error()));
  if (left->exit_code == not_set) return {};
  return std::unexpected(refusal);
}

OperationResult global_config_reply(std::string message) {
  return {.message = std::move(message),
          .output = std::nullopt,
          .repo_path = std::nullopt,
          .backend_used = std::string(cli_backend_label),
          .interpreted_error = std::nullopt};
}

std::expected<OperationResult, std::string> set_optional_global_config(std::string_view key, std::string_view value,
                                                                       std::string_view cleared_message) {
  const std::string_view trimmed = support::trim_white_space(value);
  if (trimmed.empty()) {
    if (auto cleared = git_config_global_unset(key); !cleared) return std::unexpected(std::move(cleared.error()));
    return global_config_reply(std::string(cleared_message));
  }
  if (auto set = git_config_global_set(key, trimmed); !set) return std::unexpected(std::move(set.error()));
  return global_config_reply(fmt::format("Set git global {}={}", key, trimmed));
}

std::expected<std::string, std::string> validate_config_choice(std::string_view value,
                                                               std::span<const std::string_view> allowed,
                                                               std::string_view name) {
  const std::string_view trimmed = support::trim_white_space(value);
  if (std::ranges::find(allowed, trimmed) == allowed.end()) {
    return std::unexpected(fmt::format("Invalid {}: {}", name, trimmed));
  }
  return std::string(trimmed);
}

std::string cleared_message(std::string_view key) { return fmt::format("Cleared {} from global git config", key); }

}  // namespace pelmor::git
