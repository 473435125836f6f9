/*
 * Edits the remotes of a repository by running git remote subcommands. The operations follow one
 * path: resolve the repository path, trim the names, check them, run git through
 * run_remote_command and wrap a message with operation_result. Adding and re-pointing share
 * write_remote_url, as they differ only in subcommand and message. The first failure ends the
 * operation and is returned, so a refused name or URL never reaches git remote.
 */
#include "remote_edit.h"

#include <fmt/format.h>

#include <string>

#include "git/cli/ref_names.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "git/url_password.h"
#include "git/url_redaction.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// Runs `git remote ...`; the names and URLs in it have passed their checks, which refuse a leading
// '-'. Answers git's standard output.
std::expected<std::string, GitError> run_remote_command(const fs::path& repository, GitArgumentList args) {
  // Callers pass only the subcommand and its operands: {"rename", "a", "b"} runs `git remote
  // rename a b`.
  args.insert(args.begin(), "remote");
  return run_git({.kind = GitRunKind::requested, .arguments = std::move(args), .working_directory = repository});
}

// The checks of a remote's name and new URL, in the order the page expects them.
std::expected<void, GitError> check_name_and_url(const fs::path& repository, std::string_view name,
                                                 std::string_view url) {
  // Only the URL is tested here. An empty name is refused by the next check, in that check's own
  // words.
  if (url.empty()) return std::unexpected(invalid_input("Remote name and URL cannot be empty"));
  if (auto valid = ensure_valid_remote_name(repository, name); !valid) return valid;
  return validate_git_location(url, "Remote URL");
}

// `Request` needs the members repo_path, name and url. `message_format` is read at run time and
// receives the name first, then the URL, so the compiler does not check its placeholders: a
// malformed format throws when the message is built.
template <typename Request>
std::expected<OperationResult, GitError> write_remote_url(const Request& request, std::string_view verb,
                                                          std::string_view message_format) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const std::string name = support::trimmed(request.name);
  const std::string url = support::trimmed(request.url);
  if (auto checked = check_name_and_url(*repository, name, url); !checked) return std::unexpected(checked.error());
  // A password would be on git's command line, and in the configuration in the clear: the URL is
  // stored without it, and git asks the user's credential helper when it needs one.
  if (auto ran = run_remote_command(*repository, {std::string(verb), name, split_url_password(url).url}); !ran) {
    return std::unexpected(std::move(ran.error()));
  }
  // `url` still holds what the user typed, password included, because only the copy given to git
  // was split. The redaction therefore runs over the finished message.
  return operation_result(redact_url_passwords(fmt::format(fmt::runtime(message_format), name, url)), "", *repository);
}

}  // namespace

std::expected<OperationResult, GitError> add_remote(const AddRemoteRequest& request) {
  return write_remote_url(request, "add", "Added remote '{}' ({})");
}

std::expected<OperationResult, GitError> set_remote_url(const SetRemoteUrlRequest& request) {
  return write_remote_url(request, "set-url", "Updated URL for remote '{}' to '{}'");
}

std::expected<OperationResult, GitError> remove_remote(const RemoveRemoteRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  // The name is checked for its form only. Whether such a remote exists is found out by git, whose
  // error is passed back.
  const std::string name = support::trimmed(request.name);
  if (auto valid = ensure_valid_remote_name(*repository, name); !valid) return std::unexpected(valid.error());
  if (auto ran = run_remote_command(*repository, {"remove", name}); !ran)
    return std::unexpected(std::move(ran.error()));
  return operation_result(fmt::format("Removed remote '{}'", name), "", *repository);
}

std::expected<OperationResult, GitError> rename_remote(const RenameRemoteRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const std::string old_name = support::trimmed(request.old_name);
  const std::string new_name = support::trimmed(request.new_name);
  // Both names are checked before git runs, the old one first, so when both are bad the refusal is
  // about the old name.
  if (auto valid = ensure_valid_remote_name(*repository, old_name); !valid) return std::unexpected(valid.error());
  if (auto valid = ensure_valid_remote_name(*repository, new_name); !valid) return std::unexpected(valid.error());
  if (auto ran = run_remote_command(*repository, {"rename", old_name, new_name}); !ran) {
    return std::unexpected(std::move(ran.error()));
  }
  return operation_result(fmt::format("Renamed remote '{}' to '{}'", old_name, new_name), "", *repository);
}

std::expected<OperationResult, GitError> prune_remote(const PruneRemoteRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const std::string name = support::trimmed(request.name);
  if (auto valid = ensure_valid_remote_name(*repository, name); !valid) return std::unexpected(valid.error());
  // The output is kept here, unlike in the other operations, because it lists what was pruned and
  // becomes the result's output text.
  auto pruned = run_remote_command(*repository, {"prune", name});
  if (!pruned) return std::unexpected(std::move(pruned.error()));
  // Git's report names the remote's URL.
  return operation_result(fmt::format("Pruned stale tracking branches for '{}'", name), redact_url_passwords(*pruned),
                          *repository);
}

}  // namespace pelmor::git
