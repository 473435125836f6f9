/*
 * Asks git ls-files for the files that are neither tracked nor ignored and cuts its NUL-ended
 * output into UTF-8 strings. The request form normalises the repository path first and then takes
 * the same route.
 */
#include "untracked_paths.h"

#include "git/git_runner.h"
#include "git/input_checks.h"
#include "support/utf8_decoder.h"

namespace pelmor::git {

std::expected<std::vector<std::string>, GitError> untracked_paths(const std::filesystem::path& repository) {
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"ls-files", "--others", "--exclude-standard", "-z"},
                         .working_directory = repository,
                         .output = GitOutputForm::bytes});
  if (!output) return std::unexpected(output.error());
  std::vector<std::string> paths;
  std::string_view rest = *output;
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    const std::string_view piece = rest.substr(0, end);
    // Of "a", NUL, "b", NUL the first turn takes "a" and leaves "b", NUL. A last piece without its
    // NUL takes all that is left, so the loop ends either way.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (piece.empty() || piece.ends_with('/')) continue;
    paths.push_back(support::decode_utf8_lossy(piece));
  }
  return paths;
}

std::expected<std::vector<std::string>, GitError> list_stash_untracked_paths(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(repository.error());
  return untracked_paths(*repository);
}

}  // namespace pelmor::git
