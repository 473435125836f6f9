/*
 * Finds the commit at the tip of the remote branch a submodule follows, shows it as a preview and
 * later checks it out. Both request handlers build the preview through submodule_remote_preview,
 * one after a fetch, the other from the refs already there. Nothing is kept in memory between the
 * two calls: the caller sends the preview's values back, and they must equal a freshly computed
 * preview before git changes the checkout.
 */
#include "submodule_remote_update.h"

#include <fmt/format.h>

#include <array>

#include "git/branch_state.h"
#include "git/git_runner.h"
#include "git/operation_result.h"
#include "git/record_fields.h"
#include "git/submodule_status.h"
#include "git/submodule_url.h"
#include "git/text_trim.h"
#include "submodule_actions.h"
#include "support/crypto.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view remote_unavailable = "SUBMODULE_REMOTE_UNAVAILABLE";
constexpr std::string_view stale_preview = "SUBMODULE_STALE_PREVIEW";
constexpr std::string_view prepare_again = "Submodule update preview is stale; prepare the update again";

std::expected<std::string, GitError> trimmed_run(const fs::path& folder, GitArgumentList arguments,
                                                 std::vector<int> allowed_exit_codes = {}) {
  auto output = run_git({.kind = GitRunKind::requested,
                         .arguments = std::move(arguments),
                         .working_directory = folder,
                         .allowed_exit_codes = std::move(allowed_exit_codes)});
  if (!output) return std::unexpected(std::move(output.error()));
  return std::string(trim(*output));
}

// The branch the submodule follows: the parent's own setting before ".gitmodules", "." for the
// parent's current branch, and without either the remote's default branch.
std::expected<std::string, GitError> followed_branch(const fs::path& repository, const fs::path& folder,
                                                     const ConfiguredSubmodule& submodule, std::string_view remote) {
  std::optional<std::string> value;
  // git config --get exits with 1 when the key is not set, so that code is let through and the
  // empty output selects the branch from ".gitmodules". Any other failure takes the same path,
  // because the error is not returned here.
  if (auto configured =
          trimmed_run(repository, {"config", "--get", fmt::format("submodule.{}.branch", submodule.name)}, {1});
      configured && !configured->empty()) {
    value = std::move(*configured);
  } else {
    value = submodule.branch;
  }
  if (value == ".") {
    // With the parent on main, "." becomes main, which the preview then looks for among the
    // submodule's remote refs. A detached parent shows as HEAD and gives no branch to follow.
    const auto parent_branch = current_branch_name(repository);
    if (!parent_branch || *parent_branch == "HEAD") {
      return std::unexpected(submodule_input_error(
          remote_unavailable, "The parent repository is detached, so branch = . cannot be resolved"));
    }
    return *parent_branch;
  }
  if (value) return *value;
  // Reads the remote's HEAD ref stored in the submodule, for example origin/main. The allowed
  // codes let a missing ref come back as empty text, so it ends in the readable refusal below
  // instead of git's own error.
  auto head = trimmed_run(folder, {"symbolic-ref", "--quiet", "--short", fmt::format("refs/remotes/{}/HEAD", remote)},
                          {1, 128});
  if (!head) return std::unexpected(std::move(head.error()));
  const std::string prefix = std::string(remote) + "/";
  // For the remote origin, origin/release/2 loses its first seven characters and gives release/2.
  // The size test demands something after the slash, so the result is never empty.
  if (head->size() > prefix.size() && head->starts_with(prefix)) return head->substr(prefix.size());
  return std::unexpected(submodule_input_error(
      remote_unavailable,
      fmt::format("Cannot determine the default branch for submodule {} remote {}", submodule.path, remote)));
}

// The fields the decision rests on, as stored, compared byte for byte through their digest: the
// token goes to the page and back, and the URLs among the fields may hold a password.
std::string configuration_token(const SubmoduleRemotePreview& preview, const std::optional<std::string>& local_url,
                                const ConfiguredSubmodule& submodule, std::string_view remote_url) {
  // Static because the lambda returns a reference to it and the views in the array must stay valid
  // after the call. An absent value thus enters the digest as empty text.
  static const std::string none;
  auto text = [](const std::optional<std::string>& value) -> const std::string& { return value ? *value : none; };
  const std::array<std::string_view, 10> fields = {text(preview.current_commit),
                                                   text(preview.index_commit),
                                                   text(preview.parent_head_commit),
                                                   preview.remote,
                                                   preview.branch,
                                                   preview.target_commit,
                                                   text(local_url),
                                                   text(submodule.url),
                                                   text(submodule.branch),
                                                   remote_url};
  std::string token;
  // The separator keeps neighbouring fields apart: without it, "ab" followed by "c" and "a"
  // followed by "bc" would join to the same text and the same digest.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) token += unit_separator;
    token += fields[i];
  }
  return support::hex_lower(support::sha256(token));
}

}  // namespace

// Each step needs the one before it: the remote's name helps select the branch, both select the
// target commit, and the token comes last because it reads the preview's fields.
std::expected<SubmoduleRemotePreview, GitError> submodule_remote_preview(const fs::path& repository,
                                                                         const ConfiguredSubmodule& submodule,
                                                                         bool recursive) {
  auto folder = ensure_submodule_initialised(repository, submodule);
  if (!folder) return std::unexpected(std::move(folder.error()));
  SubmoduleRemotePreview preview{.repo_path = path_to_string(repository),
                                 .path = submodule.path,
                                 .recursive = recursive,
                                 .remote = default_remote_name(*folder)};
  auto branch = followed_branch(repository, *folder, submodule, preview.remote);
  if (!branch) return std::unexpected(std::move(branch.error()));
  preview.branch = std::move(*branch);
  // The full refs/remotes path keeps a local branch or tag of the same name from being taken. Code
  // 128, git's exit for a ref it cannot resolve, is let through so that the refusal below can name
  // the missing branch.
  auto target = trimmed_run(
      *folder, {"rev-parse", "--verify", fmt::format("refs/remotes/{}/{}", preview.remote, preview.branch)}, {128});
  if (!target || target->empty()) {
    return std::unexpected(
        submodule_input_error(remote_unavailable, fmt::format("Remote branch {}/{} is unavailable for submodule {}",
                                                              preview.remote, preview.branch, submodule.path)));
  }
  preview.target_commit = std::move(*target);
  preview.current_commit = submodule_checked_out_commit(repository, submodule.path);
  preview.index_commit = submodule_index_commit(repository, submodule.path);
  preview.parent_head_commit = submodule_head_commit(repository, submodule.path);
  const auto local_url = get_submodule_local_url(repository, submodule.name);
  auto remote_arguments = GitArguments({"remote", "get-url"}).add_name("Remote name", preview.remote).build();
  if (!remote_arguments) return std::unexpected(std::move(remote_arguments.error()));
  auto remote_url = trimmed_run(*folder, std::move(*remote_arguments));
  if (!remote_url) return std::unexpected(std::move(remote_url.error()));
  preview.will_detach_head = submodule_current_branch(repository, submodule.path).has_value();
  // An absent current commit never equals the target, so a submodule without one counts as still
  // to be checked out.
  preview.already_checked_out = preview.current_commit == preview.target_commit;
  preview.configuration_token = configuration_token(preview, local_url, submodule, *remote_url);
  return preview;
}

std::expected<SubmoduleRemotePreview, GitError> submodule_prepare_update(const SubmoduleActionRequest& request) {
  auto target = validate_submodule_action(request);
  if (!target) return std::unexpected(std::move(target.error()));
  const fs::path& repository = target->repository;
  const ConfiguredSubmodule& submodule = target->submodule;
  auto folder = ensure_submodule_initialised(repository, submodule);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // Taken before the fetch, which can run long, so that the comparison after the preview notices a
  // checkout or index entry that something else moved meanwhile.
  const auto checked_out_before = submodule_checked_out_commit(repository, submodule.path);
  const auto recorded_before = submodule_index_commit(repository, submodule.path);
  // --prune drops tracking refs whose branch is gone from the remote; without it the preview could
  // offer the last known commit of a deleted branch.
  auto fetch = GitArguments({"fetch", "--prune"}).add_name("Remote name", default_remote_name(*folder)).build();
  if (!fetch) return std::unexpected(std::move(fetch.error()));
  if (auto fetched =
          run_git({.kind = GitRunKind::requested, .arguments = std::move(*fetch), .working_directory = *folder});
      !fetched) {
    return std::unexpected(submodule_input_error(
        remote_unavailable,
        fmt::format("Could not fetch submodule {}: {}", submodule.path, display_text(fetched.error()))));
  }
  auto preview = submodule_remote_preview(repository, submodule, request.recursive);
  if (!preview) return std::unexpected(std::move(preview.error()));
  if (submodule_checked_out_commit(repository, submodule.path) != checked_out_before ||
      submodule_index_commit(repository, submodule.path) != recorded_before) {
    return std::unexpected(
        submodule_input_error(stale_preview, "Preparing the remote update changed the submodule checkout"));
  }
  return preview;
}

std::expected<OperationResult, GitError> submodule_apply_update(const SubmoduleApplyRequest& request) {
  auto target =
      validate_submodule_action({.repo_path = request.repo_path, .path = request.path, .recursive = request.recursive});
  if (!target) return std::unexpected(std::move(target.error()));
  const fs::path& repository = target->repository;
  const ConfiguredSubmodule& submodule = target->submodule;
  // Any failure to recompute counts as stale, with its cause on a second line, since the way on is
  // to prepare again.
  auto fresh = submodule_remote_preview(repository, submodule, request.recursive);
  if (!fresh) {
    return std::unexpected(
        submodule_input_error(stale_preview, fmt::format("{}\n{}", prepare_again, display_text(fresh.error()))));
  }
  // The token adds what the named fields leave out: the URLs and the branch set in ".gitmodules".
  // A remote repointed since the preview is therefore noticed although no other field shows it. A
  // single difference refuses before anything is checked out.
  if (request.remote != fresh->remote || request.branch != fresh->branch ||
      request.target_commit != fresh->target_commit || request.current_commit != fresh->current_commit ||
      request.index_commit != fresh->index_commit || request.parent_head_commit != fresh->parent_head_commit ||
      request.configuration_token != fresh->configuration_token) {
    return std::unexpected(submodule_input_error(stale_preview, prepare_again));
  }
  // Comes before the checkout because git may carry local changes over to another commit; refusing
  // here leaves them as they were.
  if (auto clean = reject_dirty_submodule(repository, submodule.path, request.recursive); !clean) {
    return std::unexpected(std::move(clean.error()));
  }
  auto folder = ensure_submodule_initialised(repository, submodule);
  if (!folder) return std::unexpected(std::move(folder.error()));
  std::string output;
  if (!fresh->already_checked_out) {
    auto checkout = run_git({.kind = GitRunKind::requested,
                             .arguments = {"checkout", "--detach", fresh->target_commit},
                             .working_directory = *folder});
    if (!checkout) return std::unexpected(std::move(checkout.error()));
    output = std::move(*checkout);
  }
  // Must follow the checkout, because the nested commits are those recorded by the commit now
  // checked out. --checkout overrides a configured update mode such as merge or rebase. When this
  // step fails, the checkout above stays in place.
  if (request.recursive) {
    // The nested update is the user's, for submodules whose URLs the page shows, as in
    // submodule_update.
    auto nested = run_git({.kind = GitRunKind::requested,
                           .arguments = {"-c", "protocol.file.allow=always", "submodule", "update", "--init",
                                         "--recursive", "--checkout"},
                           .working_directory = *folder});
    if (!nested) {
      return std::unexpected(submodule_input_error("SUBMODULE_UPDATE_FAILED", display_text(nested.error())));
    }
    append_output(output, *nested);
  }
  // Only the submodule's checkout is meant to move, so the parent's index entry must still equal
  // the one in the preview. A mismatch is reported; nothing is undone.
  if (submodule_index_commit(repository, submodule.path) != fresh->index_commit) {
    return std::unexpected(
        submodule_input_error(stale_preview, "Applying the update changed the parent index; prepare the update again"));
  }
  // Being at the target already is not enough: a recursive run may still have moved nested
  // submodules, which shows as output. Only a run that printed nothing but white space gives
  // alreadyAtRemoteCommit.
  const bool unchanged = fresh->already_checked_out && trim(output).empty();
  return submodule_result(unchanged ? "alreadyAtRemoteCommit" : "submoduleUpdated", output, repository);
}

}  // namespace pelmor::git
