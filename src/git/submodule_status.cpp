#include "submodule_status.h"

#include <algorithm>
#include <set>

#include "branch_state.h"
#include "git/git_runner.h"
#include "git/text_trim.h"
#include "porcelain_output.h"
#include "record_fields.h"
#include "submodule_config.h"
#include "submodule_url.h"
#include "support/side_by_side.h"
#include "work_tree_paths.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view gitlink_mode = "160000";

bool entry_exists(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

// An `ls-files --stage` or `ls-tree` record: white-space separated fields, a tab, the path.
struct TreeRecord {
  std::vector<std::string_view> fields;
  std::string_view path;
};

std::optional<TreeRecord> split_record(std::string_view record) {
  const auto tab = record.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  return TreeRecord{.fields = split_words(record.substr(0, tab)), .path = record.substr(tab + 1)};
}

std::optional<std::string> trimmed_output(const GitArgumentList& args, const fs::path& folder,
                                          const std::vector<int>& allowed_exit_codes) {
  auto output = run_git({.arguments = args, .working_directory = folder, .allowed_exit_codes = allowed_exit_codes});
  if (!output || trim(*output).empty()) return std::nullopt;
  return std::string(trim(*output));
}

// The gitlink paths of `ls-files --stage -z` or `ls-tree -r -z` output.
void add_gitlink_paths(std::string_view output, std::set<std::string>& paths) {
  for (std::string_view record : nul_records(output)) {
    auto split = split_record(record);
    if (split && !split->fields.empty() && split->fields[0] == gitlink_mode && !split->path.empty()) {
      paths.emplace(split->path);
    }
  }
}

std::unordered_set<std::string> unmerged_paths(const fs::path& repository) {
  std::unordered_set<std::string> paths;
  auto output = run_git({.arguments = {"ls-files", "--unmerged", "-z"}, .working_directory = repository});
  if (!output) return paths;
  for (std::string_view record : nul_records(*output)) {
    const auto tab = record.find('\t');
    if (tab != std::string_view::npos) paths.emplace(record.substr(tab + 1));
  }
  return paths;
}

std::vector<ConfiguredSubmodule> all_submodules(const fs::path& repository) {
  auto configured = collect_configured_submodules(repository);
  std::vector<ConfiguredSubmodule> submodules =
      configured ? std::move(*configured) : std::vector<ConfiguredSubmodule>{};
  std::set<std::string> gitlinks;
  const GitArgumentList no_recursion = {"-c", "core.quotepath=false", "-c", "submodule.recurse=false"};
  auto with = [&](std::initializer_list<std::string> args) {
    GitArgumentList all = no_recursion;
    all.insert(all.end(), args);
    return all;
  };
  // Both list every file of a large repository; they run side by side.
  auto head = support::read_side_by_side([&] {
    return run_git({.arguments = with({"ls-tree", "-r", "-z", "HEAD"}),
                    .working_directory = repository,
                    .allowed_exit_codes = {1, 128},
                    .optional_locks = false});
  });
  if (auto index = run_git({.arguments = with({"ls-files", "--stage", "-z"}),
                            .working_directory = repository,
                            .allowed_exit_codes = {1},
                            .optional_locks = false})) {
    add_gitlink_paths(*index, gitlinks);
  }
  if (auto tree = head.get()) add_gitlink_paths(*tree, gitlinks);
  std::unordered_set<std::string> configured_paths;
  for (const auto& submodule : submodules) configured_paths.insert(submodule.path);
  for (const auto& path : gitlinks) {
    if (!configured_paths.contains(path)) submodules.push_back({.name = path, .path = path});
  }
  std::ranges::stable_sort(submodules, {}, &ConfiguredSubmodule::path);
  return submodules;
}

SubmoduleState summary_state(const SubmoduleStatus& row, bool conflicted, bool uninitialised) {
  if (conflicted) return SubmoduleState::conflict;
  if (row.missing) return SubmoduleState::missing;
  if (uninitialised) return SubmoduleState::uninitialised;
  if (row.sync_required) return SubmoduleState::sync_required;
  if (row.dirty) return SubmoduleState::dirty;
  if (row.out_of_sync) return SubmoduleState::out_of_sync;
  return SubmoduleState::clean;
}

SubmoduleStatus status_row(const fs::path& repository, const ConfiguredSubmodule& submodule,
                           const std::unordered_set<std::string>& unmerged,
                           const std::optional<std::unordered_set<std::string>>& dirty_paths) {
  const fs::path folder = repository / submodule.path;
  SubmoduleStatus row{
      .path = submodule.path,
      .name = submodule.name,
      .configured_url = submodule.url,
      .branch = submodule.branch,
      .expected_commit = submodule_index_commit(repository, submodule.path),
      .parent_head_commit = submodule_head_commit(repository, submodule.path),
      .checked_out_commit = submodule_checked_out_commit(repository, submodule.path),
  };
  const std::optional<char> prefix = submodule_status_prefix(repository, submodule.path);
  const bool conflicted = unmerged.contains(submodule.path);
  const bool checked_out = row.checked_out_commit.has_value();
  if (checked_out) {
    row.dirty = dirty_paths ? dirty_paths->contains(submodule.path) : submodule_is_dirty(repository, submodule.path);
  }
  row.local_url = get_submodule_local_url(repository, submodule.name);
  row.sync_required =
      row.configured_url && row.local_url && resolved_submodule_url(repository, *row.configured_url) != *row.local_url;
  if (checked_out) {
    row.current_branch = submodule_current_branch(repository, submodule.path);
    row.upstream_branch = upstream_branch_name(folder);
  }
  row.staged_gitlink = !conflicted && row.parent_head_commit != row.expected_commit;
  row.unstaged_gitlink = !conflicted && checked_out && row.checked_out_commit != row.expected_commit;
  row.initialised = checked_out;
  const bool uninitialised = prefix == '-' || (prefix != 'U' && !checked_out && row.expected_commit.has_value());
  row.missing = !entry_exists(folder) && !uninitialised;
  row.out_of_sync =
      prefix == '+' || (row.expected_commit && checked_out && *row.expected_commit != *row.checked_out_commit);
  row.state = summary_state(row, conflicted, uninitialised);
  return row;
}

// The path as the index and trees name it: a folder written with its trailing "/" is the same entry.
std::string_view entry_name(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  return path;
}

}  // namespace

std::vector<SubmoduleStatus> collect_submodules_for_status(
    const fs::path& repository, const std::optional<std::unordered_set<std::string>>& dirty_paths) {
  std::vector<SubmoduleStatus> rows;
  const auto submodules = all_submodules(repository);
  if (submodules.empty()) return rows;
  const auto unmerged = unmerged_paths(repository);
  for (const auto& submodule : submodules) rows.push_back(status_row(repository, submodule, unmerged, dirty_paths));
  return rows;
}

std::optional<std::string> submodule_index_commit(const fs::path& repository, std::string_view path) {
  auto output = run_git({.arguments = literal_path_run({"ls-files", "--stage", "-z"}, path),
                         .working_directory = repository,
                         .allowed_exit_codes = {1}});
  if (!output) return std::nullopt;
  // Only the entry of the path itself counts: a folder holding a submodule is no submodule.
  for (std::string_view record : nul_records(*output)) {
    auto split = split_record(record);
    if (!split || split->path != entry_name(path) || split->fields.size() != 3) continue;
    if (split->fields[0] == gitlink_mode && split->fields[2] == "0") return std::string(split->fields[1]);
  }
  return std::nullopt;
}

std::optional<std::string> submodule_head_commit(const fs::path& repository, std::string_view path) {
  auto output = run_git({.arguments = literal_path_run({"ls-tree", "-z", "HEAD"}, path),
                         .working_directory = repository,
                         .allowed_exit_codes = {128}});
  if (!output) return std::nullopt;
  for (std::string_view record : nul_records(*output)) {
    auto split = split_record(record);
    if (!split || split->path != entry_name(path) || split->fields.size() < 3) continue;
    if (split->fields[0] == gitlink_mode) return std::string(split->fields[2]);
  }
  return std::nullopt;
}

std::optional<std::string> submodule_checked_out_commit(const fs::path& repository, std::string_view path) {
  const fs::path folder = repository / path;
  if (!entry_exists(folder / ".git")) return std::nullopt;
  return trimmed_output({"rev-parse", "HEAD"}, folder, {128});
}

std::optional<char> submodule_status_prefix(const fs::path& repository, std::string_view path) {
  auto output = run_git({.arguments = literal_path_run({"submodule", "status"}, path),
                         .working_directory = repository,
                         .allowed_exit_codes = {1}});
  if (!output || output->empty()) return std::nullopt;
  return output->front();
}

std::optional<std::string> submodule_current_branch(const fs::path& repository, std::string_view path) {
  return trimmed_output({"branch", "--show-current"}, repository / path, {128});
}

bool submodule_is_dirty(const fs::path& repository, std::string_view path) {
  auto output = run_git({.arguments = {"-c", "core.quotepath=false", "status", "--porcelain=v1"},
                         .working_directory = repository / path,
                         .allowed_exit_codes = {128},
                         .optional_locks = false,
                         .repository_filters = false});
  return output && !trim(*output).empty();
}

std::expected<void, GitError> reject_gitlink_file_operation(const fs::path& repository, std::string_view path) {
  if (!submodule_index_commit(repository, path) && !submodule_head_commit(repository, path)) return {};
  return std::unexpected(
      invalid_input("Submodule commit references cannot be edited, diffed, discarded, or hunk-staged as files"));
}

}  // namespace pelmor::git
