/*
 * Stages and unstages files by running git, for a list of paths, a single path or the whole work
 * tree. Each operation first normalises the repository path, then checks its input, and returns
 * the first error it meets without going further. The unstaging operations also ask whether HEAD
 * has a commit, because that decides which git command can undo the staging. The outcome of the
 * final run goes through one helper, which turns it into an operation result or passes the error
 * on.
 */
#include "staging.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "git/text_trim.h"
#include "git/work_tree_paths.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// Ends every path with a NUL, the last one included: {"a", "b c"} becomes a, NUL, b c, NUL. An
// empty list gives an empty string, so callers refuse that case beforehand.
std::expected<std::string, GitError> nul_separated(const std::vector<std::string>& paths) {
  // A NUL inside a path would make git read it as two paths and act on files nobody chose.
  if (std::ranges::any_of(paths, [](const std::string& path) { return path.find('\0') != std::string::npos; })) {
    return std::unexpected(invalid_input("File paths cannot contain NUL characters"));
  }
  std::string input;
  for (const auto& path : paths) {
    input += path;
    input += '\0';
  }
  return input;
}

// git with `words`, reading literal paths from its standard input.
GitArgumentList literal_paths_from_stdin(std::initializer_list<std::string> words) {
  // This is an option of git itself, so it has to stand before the subcommand. With it, a file
  // named *.txt matches only itself.
  GitArgumentList args = {"--literal-pathspecs"};
  args.insert(args.end(), words);
  // Reading the list from standard input keeps a long selection clear of the command line's length
  // limit, and NUL separation lets names hold line breaks or quotes.
  args.insert(args.end(), {"--pathspec-from-file=-", "--pathspec-file-nul"});
  return args;
}

// Whether the checked-out branch has a commit; refuses a repository whose HEAD is broken.
std::expected<bool, GitError> has_head_commit(const fs::path& repository) {
  // This check comes first because a broken HEAD could otherwise pass for a branch without
  // commits, and the callers would then remove index entries instead of resetting them.
  if (auto broken = check_head_broken(repository); !broken) return std::unexpected(std::move(broken.error()));
  // With --quiet, rev-parse prints nothing and exits with 1 when HEAD names no commit yet.
  // Allowing that code makes it an answer, not an error.
  auto head = run_git({.kind = GitRunKind::read,
                       .arguments = {"rev-parse", "--verify", "--quiet", "HEAD"},
                       .working_directory = repository,
                       .allowed_exit_codes = {1}});
  if (!head) return std::unexpected(std::move(head.error()));
  return !trim(*head).empty();
}

// The message is already built when the run's outcome is known; it is dropped if the run failed.
std::expected<OperationResult, GitError> result_of(const std::expected<std::string, GitError>& run, std::string message,
                                                   const fs::path& repository) {
  if (!run) return std::unexpected(run.error());
  return operation_result(std::move(message), "", repository);
}

}  // namespace

std::expected<OperationResult, GitError> stage_files(const StageFilesRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  std::vector<std::string> paths;
  for (const auto& file : request.files) {
    if (!trim(file).empty()) paths.push_back(file);
  }
  if (paths.empty()) return std::unexpected(invalid_input("No files selected for staging"));
  auto input = nul_separated(paths);
  if (!input) return std::unexpected(std::move(input.error()));
  // The count is of the paths sent, not of files changed: a path listed twice counts as two.
  return result_of(run_git({.kind = GitRunKind::requested,
                            .arguments = literal_paths_from_stdin({"add"}),
                            .working_directory = *repository,
                            .standard_input = std::move(*input),
                            .output = GitOutputForm::trimmed_text}),
                   fmt::format("Staged {} file(s) in {}", paths.size(), path_to_string(*repository)), *repository);
}

std::expected<OperationResult, GitError> stage_all(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  return result_of(
      run_git({.kind = GitRunKind::requested, .arguments = {"add", "-A"}, .working_directory = *repository}),
      "Staged all files", *repository);
}

std::expected<OperationResult, GitError> unstage_files(const StageFilesRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  std::vector<std::string> paths;
  std::ranges::copy_if(request.files, std::back_inserter(paths),
                       [](const std::string& path) { return !trim(path).empty(); });
  if (paths.empty()) return std::unexpected(invalid_input("No files selected for unstaging"));
  auto input = nul_separated(paths);
  if (!input) return std::unexpected(std::move(input.error()));
  auto head = has_head_commit(*repository);
  if (!head) return std::unexpected(std::move(head.error()));
  // Without a commit, restore --staged has no HEAD to take content from, so the entries are
  // removed instead; --cached leaves the files on disk. -f is needed for a file edited again after
  // staging, which git rm would otherwise refuse.
  const GitArgumentList args =
      *head ? literal_paths_from_stdin({"restore", "--staged"}) : literal_paths_from_stdin({"rm", "--cached", "-f"});
  return result_of(run_git({.kind = GitRunKind::requested,
                            .arguments = args,
                            .working_directory = *repository,
                            .standard_input = std::move(*input),
                            .output = GitOutputForm::trimmed_text}),
                   fmt::format("Unstaged {} file(s) in {}", paths.size(), path_to_string(*repository)), *repository);
}

std::expected<OperationResult, GitError> unstage_file(const FileRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto requested = requested_file_path(request.file_path);
  if (!requested) return std::unexpected(std::move(requested.error()));
  const std::string& path = *requested;
  auto head = has_head_commit(*repository);
  if (!head) return std::unexpected(std::move(head.error()));
  const GitArgumentList args =
      *head ? literal_path_run({"restore", "--staged"}, path) : literal_path_run({"rm", "--cached", "-f"}, path);
  return result_of(run_git({.kind = GitRunKind::requested, .arguments = args, .working_directory = *repository}),
                   "Unstaged " + path, *repository);
}

std::expected<OperationResult, GitError> unstage_all(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto head = has_head_commit(*repository);
  if (!head) return std::unexpected(std::move(head.error()));
  // The pathspec "." covers everything below the working directory, and rm needs -r to accept a
  // directory.
  const GitArgumentList args =
      *head ? GitArgumentList{"restore", "--staged", "."} : GitArgumentList{"rm", "-r", "--cached", "-f", "--", "."};
  return result_of(run_git({.kind = GitRunKind::requested, .arguments = args, .working_directory = *repository}),
                   "Unstaged all files", *repository);
}

}  // namespace pelmor::git
