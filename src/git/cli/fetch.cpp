/*
 * Runs `git fetch --prune` in two forms, one asked for by the user and one run as a read without
 * submodules. Both normalise the repository path, run git and put its redacted output into the
 * reply.
 */
#include "fetch.h"

#include <string>

#include "git/cli/ref_names.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "git/url_redaction.h"
#include "support/white_space.h"

namespace pelmor::git {

std::expected<OperationResult, GitError> fetch_remote(const FetchRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  GitArguments arguments{"fetch", "--prune"};
  if (request.remote) {
    const std::string remote(support::trim_white_space(*request.remote));
    // A name of nothing but blanks is an error; it does not fall back to the default remote as an
    // absent one does.
    if (remote.empty()) return std::unexpected(invalid_input("Remote name cannot be empty"));
    // Checked before the name joins the arguments, so a bad one stops here and no fetch starts.
    if (auto valid = ensure_valid_remote_name(*repository, remote); !valid) return std::unexpected(valid.error());
    arguments.add_revision("Remote name", remote);
  }
  auto args = arguments.build();
  if (!args) return std::unexpected(std::move(args.error()));
  auto output = run_git({.kind = GitRunKind::requested, .arguments = *args, .working_directory = *repository});
  if (!output) return std::unexpected(std::move(output.error()));
  // git prints the remote's URL, which may hold a password, so the output is redacted before it
  // reaches the reply.
  return operation_result("Fetched from remote", redact_url_passwords(*output), *repository);
}

std::expected<OperationResult, GitError> auto_fetch_remote(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"fetch", "--prune", "--no-recurse-submodules"},
                         .working_directory = *repository});
  if (!output) return std::unexpected(std::move(output.error()));
  return operation_result("Fetched from remote", redact_url_passwords(*output), *repository);
}

}  // namespace pelmor::git
