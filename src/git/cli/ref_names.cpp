#include "ref_names.h"

#include <fmt/format.h>

#include "git/git_runner.h"
#include "git/input_checks.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace {

// Whether git ran check-ref-format on `args` and refused the name; a run that could not happen,
// or that a signal ended, refuses nothing.
bool refused_by_git(const std::filesystem::path& repository, GitArgumentList args) {
  auto checked = run_git({.kind = GitRunKind::read, .arguments = std::move(args), .working_directory = repository});
  if (checked) return false;
  const auto* failed = std::get_if<GitError::CommandFailed>(&checked.error().value);
  return failed != nullptr && failed->status.has_value();
}

// What a remote or tag name is called in the refusals, and where it must make a valid reference.
struct RefKind {
  std::string_view label;   // "Remote": starts a sentence
  std::string_view word;    // "remote": inside one
  std::string_view prefix;  // "refs/remotes/"
};

constexpr RefKind remote_kind{.label = "Remote", .word = "remote", .prefix = "refs/remotes/"};
constexpr RefKind tag_kind{.label = "Tag", .word = "tag", .prefix = "refs/tags/"};

std::expected<void, GitError> ensure_valid_ref_name(const std::filesystem::path& repository, std::string_view name,
                                                    const RefKind& kind) {
  const std::string_view trimmed = support::trim_white_space(name);
  const auto refusal = [&kind](std::string_view fault) {
    return std::unexpected(invalid_input(fmt::format("{} name {}", kind.label, fault)));
  };
  if (trimmed.empty()) return refusal("cannot be empty");
  if (trimmed.starts_with('-')) return refusal("cannot start with '-'");
  // Before the control characters: a tab is reported as white space.
  if (support::contains_white_space(trimmed)) return refusal("cannot contain whitespace");
  if (contains_control_character(trimmed)) return refusal("contains invalid control characters");
  if (refused_by_git(repository, {"check-ref-format", "--normalize", fmt::format("{}{}", kind.prefix, trimmed)})) {
    return std::unexpected(invalid_input(fmt::format("Invalid {} name format", kind.word)));
  }
  return {};
}

}  // namespace

std::expected<void, GitError> ensure_valid_branch_name(const std::filesystem::path& repository, std::string_view name) {
  if (support::trim_white_space(name).empty()) return std::unexpected(invalid_input("Branch name cannot be empty"));
  if (refused_by_git(repository, {"check-ref-format", "--branch", std::string(name)})) {
    return std::unexpected(invalid_input("Invalid branch name format"));
  }
  return {};
}

std::expected<void, GitError> ensure_valid_remote_name(const std::filesystem::path& repository, std::string_view name) {
  return ensure_valid_ref_name(repository, name, remote_kind);
}

std::expected<void, GitError> ensure_valid_tag_name(const std::filesystem::path& repository, std::string_view name) {
  return ensure_valid_ref_name(repository, name, tag_kind);
}

}  // namespace pelmor::git
