/*
 * Runs the actions a user can start on one configured submodule: init, update, sync, fetch and
 * pull. Each begins with validate_submodule_action, which turns the request into a repository and
 * a submodule entry, and the later steps work from that target. Update, fetch and pull also need
 * the submodule to be initialised, and update and pull refuse local changes before git is started
 * on the action itself. Results go through submodule_result, and several messages are fixed words
 * such as "submoduleSynced" that tell whether anything changed. Many refusals start with a code
 * such as "SUBMODULE_DIRTY", built by submodule_input_error.
 */
#include "submodule_actions.h"

#include <fmt/format.h>

#include "git/branch_state.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/submodule_path.h"
#include "git/submodule_status.h"
#include "git/submodule_url.h"
#include "git/text_trim.h"
#include "git/url_redaction.h"
#include "git/work_tree_paths.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

std::expected<std::string, GitError> run_in(const fs::path& folder, GitArgumentList arguments,
                                            std::vector<int> allowed_exit_codes = {}) {
  return run_git({.kind = GitRunKind::requested,
                  .arguments = std::move(arguments),
                  .working_directory = folder,
                  .allowed_exit_codes = std::move(allowed_exit_codes)});
}

// `git submodule update` of the one submodule at `path` (matched literally), with the file
// transport allowed: the user starts it for one submodule whose URL the page shows, so a submodule
// kept in a local repository may be cloned, which git refuses to submodules by default.
GitArgumentList submodule_update_run(std::initializer_list<std::string_view> options, std::string_view path) {
  // Both settings are options of git itself and so have to stand before "submodule"; git hands
  // them on to the commands it starts, which is how the clone sees the file transport setting.
  GitArguments arguments({"--literal-pathspecs", "-c", "protocol.file.allow=always", "submodule", "update"});
  for (std::string_view option : options) arguments.add(option);
  // The build result is used without a check, so the path must already have passed
  // validate_submodule_action, as it has in submodule_init and submodule_update.
  return *arguments.add_paths({std::string(path)}).build();
}

GitError dirty_refusal(std::string_view path) {
  return submodule_input_error("SUBMODULE_DIRTY", fmt::format("Submodule {} has local changes", path));
}

// The local configuration of each initialised submodule below the folder, at any depth, as one
// text. submodule_sync only compares two such listings and puts neither into its reply.
std::expected<std::string, GitError> nested_configuration(const fs::path& folder) {
  return run_in(folder, {"submodule", "foreach", "--recursive", "git config --local --list"});
}

// One line for each remote-tracking branch with its commit, in git's order by name, so a new,
// moved or pruned branch changes the text. A failed listing gives an empty text.
std::string remote_refs(const fs::path& folder) {
  auto output = run_in(folder, {"for-each-ref", "--format=%(objectname) %(refname)", "refs/remotes"});
  return output ? *output : std::string();
}

}  // namespace

// The code comes first, then a colon and the sentence, as in "SUBMODULE_DIRTY: Submodule libs/a
// has local changes".
GitError submodule_input_error(std::string_view code, std::string_view sentence) {
  return invalid_input(fmt::format("{}: {}", code, sentence));
}

// Blank output adds nothing, not even a separator: "a" followed by "b" becomes two lines, while
// "a" followed by a lone line feed stays "a".
void append_output(std::string& collected, std::string_view more) {
  if (trim(more).empty()) return;
  if (!collected.empty()) collected += '\n';
  collected += more;
}

// Git may print a remote's URL with its password, so the output is redacted before it goes into
// the reply.
OperationResult submodule_result(std::string message, std::string_view output, const fs::path& repository) {
  return operation_result(std::move(message), redact_url_passwords(output), repository);
}

// The path is trimmed, checked for form and then looked up among the configured submodules. The
// order matters, as only a path that is not empty, holds no NUL and stays inside the repository
// reaches the look-up.
std::expected<SubmoduleTarget, GitError> validate_submodule_action(const SubmoduleActionRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const std::string_view path = trim(request.path);
  if (path.empty()) return std::unexpected(invalid_input("Submodule path cannot be empty"));
  if (path.find('\0') != std::string_view::npos) {
    return std::unexpected(invalid_input("Submodule path contains an invalid character"));
  }
  if (!is_submodule_path_inside_repository(path)) {
    return std::unexpected(invalid_input(fmt::format("Invalid submodule path: {}", path)));
  }
  auto configured = collect_configured_submodules(*repository);
  if (!configured) return std::unexpected(std::move(configured.error()));
  for (auto& submodule : *configured) {
    // The comparison is exact, character by character; another spelling of the same folder finds
    // nothing.
    if (submodule.path == path) return SubmoduleTarget{.repository = *repository, .submodule = std::move(submodule)};
  }
  return std::unexpected(invalid_input(fmt::format("No configured submodule found at {}", path)));
}

// An initialised submodule has a ".git" in its folder, whether a file or a directory. A folder
// that cannot be examined counts as not initialised, since this form of exists returns false on an
// error instead of throwing. On success the folder's full path is returned.
std::expected<fs::path, GitError> ensure_submodule_initialised(const fs::path& repository,
                                                               const ConfiguredSubmodule& submodule) {
  const fs::path folder = repository / submodule.path;
  std::error_code unreadable;
  if (fs::exists(folder / ".git", unreadable)) return folder;
  return std::unexpected(
      submodule_input_error("SUBMODULE_UNINITIALISED", fmt::format("Submodule {} is not initialised", submodule.path)));
}

// Looks at the submodule itself first and, when recursive, at those nested in it.
std::expected<void, GitError> reject_dirty_submodule(const fs::path& repository, std::string_view path,
                                                     bool recursive) {
  if (submodule_is_dirty(repository, path)) return std::unexpected(dirty_refusal(path));
  if (!recursive) return {};
  // The status command is a single argument because foreach gives it to a shell in each nested
  // submodule. The --quiet option drops the "Entering" lines, so what is left to print is a local
  // change, and the text alone decides below.
  auto nested =
      run_in(repository / path, {"submodule", "foreach", "--recursive", "--quiet", "git status --porcelain"}, {1, 128});
  if (!nested) return std::unexpected(std::move(nested.error()));
  if (trim(*nested).empty()) return {};
  return std::unexpected(submodule_input_error(
      "SUBMODULE_DIRTY", fmt::format("Submodule {} or a nested submodule has local changes\n{}", path, *nested)));
}

std::expected<OperationResult, GitError> submodule_init(const SubmoduleActionRequest& request) {
  auto target = validate_submodule_action(request);
  if (!target) return std::unexpected(std::move(target.error()));
  const ConfiguredSubmodule& submodule = target->submodule;
  // Without a URL there is nothing to clone from, so this is refused before git runs.
  if (!submodule.url || submodule.url->empty()) {
    return std::unexpected(submodule_input_error(
        "SUBMODULE_REMOTE_UNAVAILABLE", fmt::format("Submodule {} does not have a configured URL", submodule.path)));
  }
  // With --init, git registers the submodule and checks it out in one run; --recursive does the
  // same for those nested in it.
  auto output =
      run_in(target->repository, request.recursive ? submodule_update_run({"--init", "--recursive"}, submodule.path)
                                                   : submodule_update_run({"--init"}, submodule.path));
  if (!output) return std::unexpected(submodule_input_error("SUBMODULE_UPDATE_FAILED", display_text(output.error())));
  return submodule_result("Initialised submodule " + submodule.path, *output, target->repository);
}

std::expected<OperationResult, GitError> submodule_update(const SubmoduleActionRequest& request) {
  auto target = validate_submodule_action(request);
  if (!target) return std::unexpected(std::move(target.error()));
  const fs::path& repository = target->repository;
  const std::string& path = target->submodule.path;
  if (auto folder = ensure_submodule_initialised(repository, target->submodule); !folder) {
    return std::unexpected(std::move(folder.error()));
  }
  // The checkout below would move the submodule to another commit, so local changes stop the
  // action here; nested ones count only when the update reaches them.
  if (auto clean = reject_dirty_submodule(repository, path, request.recursive); !clean) {
    return std::unexpected(std::move(clean.error()));
  }
  const auto recorded = submodule_index_commit(repository, path);
  const auto checked_out = submodule_checked_out_commit(repository, path);
  // The short way out holds only for a plain update: with recursion a nested submodule may be off
  // its recorded commit although this one matches.
  if (!request.recursive && recorded && checked_out && *recorded == *checked_out) {
    return submodule_result("alreadyAtRecordedCommit", "", repository);
  }
  // The --checkout option overrides an update mode such as merge or rebase from the configuration,
  // so the recorded commit itself is checked out. Only the recursive run has --init, for nested
  // submodules that were never set up.
  auto output =
      run_in(repository, request.recursive ? submodule_update_run({"--checkout", "--init", "--recursive"}, path)
                                           : submodule_update_run({"--checkout"}, path));
  if (!output) return std::unexpected(submodule_input_error("SUBMODULE_UPDATE_FAILED", display_text(output.error())));
  // Unchanged needs both a silent run and a match with the recorded commit; git prints a line when
  // it checks one out.
  const bool unchanged = trim(*output).empty() && recorded == submodule_checked_out_commit(repository, path);
  return submodule_result(unchanged ? "alreadyAtRecordedCommit" : "recordedCommitCheckedOut", *output, repository);
}

std::expected<OperationResult, GitError> submodule_sync(const SubmoduleActionRequest& request) {
  auto target = validate_submodule_action(request);
  if (!target) return std::unexpected(std::move(target.error()));
  const fs::path& repository = target->repository;
  const ConfiguredSubmodule& submodule = target->submodule;
  const auto local_url = get_submodule_local_url(repository, submodule.name);
  // The configured URL may be relative, so it is resolved before it is compared with the one in
  // the local configuration. If either is missing, the submodule's own URL counts as needing no
  // sync.
  const bool needed = submodule.url && local_url && resolved_submodule_url(repository, *submodule.url) != *local_url;
  const fs::path folder = repository / submodule.path;
  std::error_code unreadable;
  // A submodule that is not checked out has no nested configurations to list, so a recursive
  // request for it is judged by its own URL alone.
  const bool compare_nested = request.recursive && fs::exists(folder / ".git", unreadable);
  // The nested submodules' URLs live in their own configurations; only a listing before and after
  // tells whether the sync changed one.
  std::optional<std::string> before;
  if (compare_nested) {
    auto listing = nested_configuration(folder);
    if (!listing) return std::unexpected(std::move(listing.error()));
    before = std::move(*listing);
  } else if (!needed) {
    return submodule_result("urlAlreadySynchronised", "", repository);
  }
  auto output =
      run_in(repository, request.recursive ? literal_path_run({"submodule", "sync", "--recursive"}, submodule.path)
                                           : literal_path_run({"submodule", "sync"}, submodule.path));
  if (!output) return std::unexpected(std::move(output.error()));
  // Without a first listing this point is reached only when the URL differed, so the sync counts
  // as a change.
  bool changed = true;
  if (before) {
    auto after = nested_configuration(folder);
    if (!after) return std::unexpected(std::move(after.error()));
    // A difference in the outer URL is enough; otherwise the two listings have to differ.
    changed = needed || *after != *before;
  }
  return submodule_result(changed ? "submoduleSynced" : "urlAlreadySynchronised", *output, repository);
}

std::expected<OperationResult, GitError> submodule_fetch(const SubmoduleActionRequest& request) {
  auto target = validate_submodule_action(request);
  if (!target) return std::unexpected(std::move(target.error()));
  auto folder = ensure_submodule_initialised(target->repository, target->submodule);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // Taken before the fetch, as it is the only measure of whether the fetch brought anything.
  const std::string before = remote_refs(*folder);
  auto fetched = run_in(*folder, {"fetch", "--prune"});
  if (!fetched) {
    // A failed fetch of the submodule itself is reported under its own code, while a failure in a
    // nested one below keeps git's error.
    return std::unexpected(submodule_input_error(
        "SUBMODULE_REMOTE_UNAVAILABLE",
        fmt::format("Could not fetch submodule {}: {}", target->submodule.path, display_text(fetched.error()))));
  }
  std::string output = *fetched;
  if (request.recursive) {
    auto nested = run_in(*folder, {"submodule", "foreach", "--recursive", "git fetch --prune"});
    if (!nested) return std::unexpected(std::move(nested.error()));
    append_output(output, *nested);
  }
  const bool unchanged = remote_refs(*folder) == before;
  return submodule_result(unchanged ? "noNewCommitsFetched" : "submoduleFetched", output, target->repository);
}

std::expected<OperationResult, GitError> submodule_pull(const SubmoduleActionRequest& request) {
  auto target = validate_submodule_action(request);
  if (!target) return std::unexpected(std::move(target.error()));
  const std::string& path = target->submodule.path;
  auto folder = ensure_submodule_initialised(target->repository, target->submodule);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // The checks run from cheap local ones to the pull, so local changes, a detached HEAD or a
  // missing upstream each get their own code instead of git's message.
  if (submodule_is_dirty(target->repository, path)) return std::unexpected(dirty_refusal(path));
  const auto branch = current_branch_name(*folder);
  // The name "HEAD" stands for no branch: git gives it when a commit is checked out directly, as
  // submodule_update leaves it.
  if (!branch || *branch == "HEAD") {
    return std::unexpected(submodule_input_error(
        "SUBMODULE_DETACHED", fmt::format("Submodule {} is detached; checkout a branch before pulling", path)));
  }
  const auto upstream = upstream_branch_name(*folder);
  if (!upstream) {
    return std::unexpected(submodule_input_error("SUBMODULE_NO_UPSTREAM",
                                                 fmt::format("Submodule {} branch {} has no upstream", path, *branch)));
  }
  // With --ff-only git refuses when the branch and its upstream have diverged, so a pull never
  // makes a merge commit in the submodule.
  auto output = run_in(*folder, {"pull", "--ff-only"});
  if (!output) return std::unexpected(std::move(output.error()));
  return submodule_result(fmt::format("Pulled submodule {} from {}", path, *upstream), *output, target->repository);
}

}  // namespace pelmor::git
