/*
 * Checks the paths and locations a user types before git works with them, and reports bad ones as
 * GitError values. Opening a repository runs in steps: the text is trimmed and looked up on disk,
 * git names the top folder from there, and HEAD is probed in that folder. Each step returns early
 * on error, so git is not started for a path that does not exist. Location checks and home
 * expansion stand apart from this chain and run no git.
 */
#include "input_checks.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cstdlib>
#include <variant>

#include "git_runner.h"
#include "text_trim.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

const char* home_folder() {
  if (const char* home = std::getenv("HOME")) return home;
  return std::getenv("USERPROFILE");
}

}  // namespace

std::expected<fs::path, GitError> normalise_repo_path(std::string_view text) {
  const std::string_view trimmed = trim(text);
  if (trimmed.empty()) return std::unexpected(invalid_input("Repository path cannot be empty"));
  const fs::path path(trimmed);
  // stat follows symbolic links, so a dangling link counts as missing, while a plain file passes
  // here.
  struct stat metadata{};
  if (::stat(path.c_str(), &metadata) != 0) {
    return std::unexpected(invalid_input(fmt::format("Repository path does not exist: {}", trimmed)));
  }
  return path;
}

std::expected<void, GitError> validate_git_location(std::string_view location, std::string_view label) {
  const std::string_view trimmed = trim(location);
  if (trimmed.empty()) return std::unexpected(invalid_input(fmt::format("{} cannot be empty", label)));
  // Git would read a leading '-' as an option. The test is on the trimmed text, so " -x" is
  // refused too.
  if (trimmed.starts_with('-')) return std::unexpected(invalid_input(fmt::format("{} cannot start with '-'", label)));
  if (contains_control_character(trimmed)) {
    return std::unexpected(invalid_input(fmt::format("{} contains invalid control characters", label)));
  }
  return {};
}

fs::path expand_user_path(std::string_view text) {
  const bool names_home = text == "~" || text.starts_with("~/") || text.starts_with("~\\");
  const char* home = names_home ? home_folder() : nullptr;
  if (home == nullptr) return fs::path(text);
  // find_first_not_of gives npos for a bare "~"; the clamp to the size keeps substr from throwing
  // and leaves an empty rest.
  std::string_view rest = text.substr(std::min(text.find_first_not_of('~'), text.size()));
  // "~/src" is "/src" by now and must lose its slash: joining an absolute path would replace the
  // home folder instead of extending it.
  rest = rest.substr(std::min(rest.find_first_not_of("/\\"), rest.size()));
  return fs::path(home) / rest;
}

std::expected<OperationResult, GitError> validate_repo_path(std::string_view text) {
  auto repository = normalise_repo_path(text);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto top = run_git(
      {.kind = GitRunKind::read, .arguments = {"rev-parse", "--show-toplevel"}, .working_directory = *repository});
  if (!top) return std::unexpected(std::move(top.error()));
  const std::string_view top_text = trim(*top);
  const fs::path top_folder = top_text.empty() ? *repository : fs::path(top_text);
  if (auto head = check_head_broken(top_folder); !head) return std::unexpected(std::move(head.error()));
  return OperationResult{
      .message = "Opened repository " + path_to_string(top_folder),
      .repo_path = path_to_string(top_folder),
      .backend_used = std::string(cli_backend_label),
  };
}

std::expected<void, GitError> check_head_broken(const fs::path& repository) {
  // Git says "appears to be broken" only where it falls back to HEAD by default: "rev-parse HEAD"
  // reports a corrupt branch as an unknown revision, the same as an unborn one.
  auto walk = run_git({.kind = GitRunKind::read,
                       .arguments = {"rev-list", "--max-count=1", "--default", "HEAD"},
                       .working_directory = repository});
  if (walk) return {};
  const auto* failed = std::get_if<GitError::CommandFailed>(&walk.error().value);
  // Any other failure passes, so success does not prove that HEAD names a commit.
  if (failed == nullptr || failed->stderr_text.find("appears to be broken") == std::string::npos) return {};
  return std::unexpected(invalid_input(
      "This repository has a broken HEAD ref - the clone was likely interrupted. Delete the directory and re-clone."));
}

}  // namespace pelmor::git
