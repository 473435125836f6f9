#include "hunk_staging.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "git/submodule_status.h"
#include "git/work_tree_paths.h"
#include "staged_rename.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

enum class Side { unstaged, staged };

// A staged rename's diff as a change of the new path's content only: its hunks under a header that
// names the new path on both sides (as git quotes it on the "+++" line), so that a hunk applied to
// the index leaves the rename as it is.
std::string content_change_of_rename(std::string_view diff) {
  const DiffPatchParts parts = split_diff_patch(diff);
  std::string_view new_name;
  for (std::string_view rest = parts.header; !rest.empty();) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (line.starts_with("+++ ")) new_name = line.substr(4);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  // "b/<path>", or "\"b/<path>\"" when git quoted it; anything else is left as git wrote it.
  const bool quoted = new_name.starts_with('"');
  if (new_name.size() < (quoted ? 3U : 2U) || new_name[quoted ? 1 : 0] != 'b') return std::string(diff);
  std::string old_name(new_name);
  old_name[quoted ? 1 : 0] = 'a';
  std::string patch = "--- " + old_name + "\n+++ " + std::string(new_name) + "\n";
  for (const std::string& hunk : parts.hunks) patch += hunk;
  return patch;
}

// The diff as bytes, in the form git apply reads back whatever the user's diff settings are, and
// read as the window's diff is read, so that a hunk's number names the hunk the window shows.
std::expected<std::string, GitError> raw_diff(const fs::path& repository, const std::string& path, Side side) {
  GitArgumentList args = {"diff"};
  if (side == Side::staged) args.emplace_back("--cached");
  args.emplace_back("--no-color");
  args.insert(args.end(), read_diff_options.begin(), read_diff_options.end());
  args.insert(args.end(), {"--src-prefix=a/", "--dst-prefix=b/"});
  const auto renamed_from = side == Side::staged ? staged_rename_source(repository, path) : std::nullopt;
  if (renamed_from) args.emplace_back("-M");
  args.emplace_back("--");
  if (renamed_from) std::ranges::copy(own_entry_pathspecs(*renamed_from), std::back_inserter(args));
  std::ranges::copy(own_entry_pathspecs(path), std::back_inserter(args));
  auto diff = run_git(
      {.kind = GitRunKind::read, .arguments = args, .working_directory = repository, .output = GitOutputForm::bytes});
  if (!diff || !renamed_from) return diff;
  return content_change_of_rename(*diff);
}

std::expected<OperationResult, GitError> apply_hunk(const HunkStageRequest& request, Side side) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  auto requested = requested_file_path(request.file_path);
  if (!requested) return std::unexpected(std::move(requested.error()));
  const std::string& path = *requested;
  if (auto gitlink = reject_gitlink_file_operation(*repository, path); !gitlink) {
    return std::unexpected(std::move(gitlink.error()));
  }
  auto diff = raw_diff(*repository, path, side);
  if (!diff) return std::unexpected(std::move(diff.error()));
  if (diff->empty()) {
    return std::unexpected(invalid_input(side == Side::unstaged ? "No unstaged changes for this file"
                                                                : "No staged changes for this file"));
  }
  const DiffPatchParts parts = split_diff_patch(*diff);
  if (request.hunk_index >= parts.hunks.size()) {
    return std::unexpected(invalid_input(
        fmt::format("Hunk index {} out of range (file has {} hunks)", request.hunk_index, parts.hunks.size())));
  }
  std::string patch = parts.hunk_headers[request.hunk_index] + parts.hunks[request.hunk_index];
  if (!patch.ends_with('\n')) patch += '\n';
  const GitArgumentList apply =
      side == Side::unstaged ? GitArgumentList{"apply", "--cached"} : GitArgumentList{"apply", "-R", "--cached"};
  if (auto applied = run_git({.kind = GitRunKind::requested,
                              .arguments = apply,
                              .working_directory = *repository,
                              .standard_input = std::move(patch),
                              .output = GitOutputForm::trimmed_text});
      !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  const std::string_view verb = side == Side::unstaged ? "Staged" : "Unstaged";
  return operation_result(fmt::format("{} hunk {} of {}", verb, request.hunk_index, path), "", *repository);
}

}  // namespace

DiffPatchParts split_diff_patch(std::string_view diff) {
  DiffPatchParts parts;
  std::string patch_header;  // the header of the file patch being read
  bool in_header = true;
  while (!diff.empty()) {
    const auto end = diff.find('\n');
    const std::string_view line = diff.substr(0, end == std::string_view::npos ? diff.size() : end + 1);
    diff.remove_prefix(line.size());
    // A later file patch of the same path (a type change is two): its header is its hunks' own.
    if (line.starts_with("diff ") && !parts.hunks.empty()) {
      in_header = true;
      patch_header.clear();
    }
    if (line.starts_with("@@")) {
      in_header = false;
      parts.hunks.emplace_back();
      parts.hunk_headers.push_back(patch_header);
    }
    if (!in_header) {
      parts.hunks.back().append(line);
      continue;
    }
    patch_header.append(line);
    if (parts.hunks.empty()) parts.header.append(line);
  }
  return parts;
}

std::expected<OperationResult, GitError> stage_hunk(const HunkStageRequest& request) {
  return apply_hunk(request, Side::unstaged);
}

std::expected<OperationResult, GitError> unstage_hunk(const HunkStageRequest& request) {
  return apply_hunk(request, Side::staged);
}

}  // namespace pelmor::git
