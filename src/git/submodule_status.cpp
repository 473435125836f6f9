#include "submodule_status.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "branch_state.h"
#include "git/git_runner.h"
#include "git/text_trim.h"
#include "porcelain_output.h"
#include "record_fields.h"
#include "submodule_config.h"
#include "submodule_path.h"
#include "submodule_url.h"
#include "support/read_threads.h"
#include "support/side_by_side.h"
#include "url_password.h"
#include "work_tree_paths.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

bool submodule_entry_exists(const fs::path& path) {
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
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = args,
                         .working_directory = folder,
                         .allowed_exit_codes = allowed_exit_codes});
  if (!output || trim(*output).empty()) return std::nullopt;
  return std::string(trim(*output));
}

// What one refresh reads of the superproject for all its submodules at once.
struct SuperprojectReads {
  std::set<std::string> gitlinks;                                 // in the index (any stage) or in HEAD
  std::unordered_map<std::string, std::string> index_commits;     // stage 0 of the index
  std::unordered_map<std::string, std::string> head_commits;      // HEAD's tree
  std::unordered_set<std::string> unmerged;                       // paths with a stage other than 0
  std::optional<std::unordered_map<std::string, char>> prefixes;  // absent: the one run failed
  std::unordered_map<std::string, std::string> local_urls;        // by submodule name
  std::optional<std::string> url_base;                            // read when a relative URL needs it
};

// `ls-files --stage -z`: "mode object stage", a tab, the path.
void read_index_listing(std::string_view output, SuperprojectReads& reads) {
  for (std::string_view record : nul_records(output)) {
    auto split = split_record(record);
    if (!split || split->path.empty() || split->fields.size() != 3) continue;
    if (split->fields[2] != "0") reads.unmerged.emplace(split->path);
    if (split->fields[0] != gitlink_mode_text) continue;
    reads.gitlinks.emplace(split->path);
    if (split->fields[2] == "0") reads.index_commits.emplace(split->path, split->fields[1]);
  }
}

// `ls-tree -r -z HEAD`: "mode type object", a tab, the path.
void read_head_listing(std::string_view output, SuperprojectReads& reads) {
  for (std::string_view record : nul_records(output)) {
    auto split = split_record(record);
    if (!split || split->path.empty() || split->fields.size() < 3 || split->fields[0] != gitlink_mode_text) continue;
    reads.gitlinks.emplace(split->path);
    reads.head_commits.emplace(split->path, split->fields[2]);
  }
}

// `submodule status` of every submodule: the prefix character, the object name, a blank, the
// path, and for a checked-out submodule " (" with a name of its commit and ")". Such a name holds
// no blank, so a path that ends in " (...)" is still found under its whole text.
std::unordered_map<std::string, char> read_status_prefixes(std::string_view output) {
  std::unordered_map<std::string, char> prefixes;
  while (!output.empty()) {
    const auto line_end = std::min(output.find('\n'), output.size());
    const std::string_view line = output.substr(0, line_end);
    output.remove_prefix(std::min(line_end + 1, output.size()));
    if (line.size() < 2) continue;
    const auto blank = line.find(' ', 1);
    if (blank == std::string_view::npos) continue;
    const std::string_view path = line.substr(blank + 1);
    prefixes.emplace(path, line.front());
    const auto named = path.rfind(" (");
    if (named != std::string_view::npos && path.ends_with(')')) prefixes.emplace(path.substr(0, named), line.front());
  }
  return prefixes;
}

SuperprojectReads read_superproject(const fs::path& repository) {
  SuperprojectReads reads;
  const GitArgumentList no_recursion = {"-c", "core.quotepath=false", "-c", "submodule.recurse=false"};
  auto with = [&](std::initializer_list<std::string> args) {
    GitArgumentList all = no_recursion;
    all.insert(all.end(), args);
    return all;
  };
  // Both list every file of a large repository; they run side by side.
  auto head = support::read_side_by_side([&] {
    return run_git({.kind = GitRunKind::read,
                    .arguments = with({"ls-tree", "-r", "-z", "HEAD"}),
                    .working_directory = repository,
                    .allowed_exit_codes = {1, 128},
                    .optional_locks = false});
  });
  if (auto index = run_git({.kind = GitRunKind::read,
                            .arguments = with({"ls-files", "--stage", "-z"}),
                            .working_directory = repository,
                            .allowed_exit_codes = {1},
                            .optional_locks = false})) {
    read_index_listing(*index, reads);
  }
  if (auto tree = head.get()) read_head_listing(*tree, reads);
  return reads;
}

std::vector<ConfiguredSubmodule> all_submodules(const fs::path& repository, const SuperprojectReads& reads) {
  auto configured = collect_configured_submodules(repository);
  std::vector<ConfiguredSubmodule> submodules =
      configured ? std::move(*configured) : std::vector<ConfiguredSubmodule>{};
  std::unordered_set<std::string> configured_paths;
  for (const auto& submodule : submodules) configured_paths.insert(submodule.path);
  for (const auto& path : reads.gitlinks) {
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

template <typename Value>
std::optional<Value> found_in(const std::unordered_map<std::string, Value>& map, std::string_view key) {
  auto found = map.find(std::string(key));
  if (found == map.end()) return std::nullopt;
  return found->second;
}

// The path as the index and trees name it: a folder written with its trailing "/" is the same entry.
std::string_view entry_name(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  return path;
}

// What is asked inside one checked-out submodule.
struct SubmoduleProbes {
  std::optional<std::string> checked_out_commit;
  bool dirty = false;
  std::optional<std::string> current_branch;
  std::optional<std::string> upstream_branch;
};

SubmoduleProbes probe_submodule(const fs::path& repository, const ConfiguredSubmodule& submodule,
                                const std::optional<std::unordered_set<std::string>>& dirty_paths) {
  SubmoduleProbes probes;
  if (!is_submodule_path_inside_repository(submodule.path)) return probes;
  const fs::path folder = repository / submodule.path;
  if (!submodule_entry_exists(folder / ".git")) return probes;
  // HEAD's commit and the full name of what it points at, in one run: "HEAD" for a detached one.
  // A HEAD that does not resolve is asked as the two probes ask it, which answer differently then.
  auto head = run_git_to_end({.kind = GitRunKind::read,
                              .arguments = {"rev-parse", "HEAD", "--symbolic-full-name", "HEAD"},
                              .working_directory = folder,
                              .allowed_exit_codes = {128}});
  const std::vector<std::string_view> lines = head ? nonblank_lines(head->output) : std::vector<std::string_view>{};
  if (head && head->exit_code == 0 && lines.size() == 2) {
    probes.checked_out_commit = std::string(lines[0]);
    if (lines[1].starts_with("refs/heads/") && lines[1].size() > 11)
      probes.current_branch = std::string(lines[1].substr(11));
  } else {
    probes.checked_out_commit = submodule_checked_out_commit(repository, submodule.path);
    if (probes.checked_out_commit) probes.current_branch = submodule_current_branch(repository, submodule.path);
  }
  if (!probes.checked_out_commit) return probes;
  probes.dirty = dirty_paths ? dirty_paths->contains(submodule.path) : submodule_is_dirty(repository, submodule.path);
  probes.upstream_branch = upstream_branch_name(folder);
  return probes;
}

// Each submodule is asked on its own, by a few runs of git one after the other; a few threads
// share out the submodules.
constexpr std::size_t submodules_per_thread = 8;
constexpr std::size_t most_probe_threads = 6;

std::vector<SubmoduleProbes> probe_submodules(const fs::path& repository,
                                              const std::vector<ConfiguredSubmodule>& submodules,
                                              const std::optional<std::unordered_set<std::string>>& dirty_paths) {
  std::vector<SubmoduleProbes> probes(submodules.size());
  const std::size_t threads =
      support::parallel_read_threads(submodules.size(), submodules_per_thread, most_probe_threads);
  std::atomic<std::size_t> next{0};
  const auto probe_some = [&] {
    for (std::size_t index = next++; index < submodules.size(); index = next++) {
      probes[index] = probe_submodule(repository, submodules[index], dirty_paths);
    }
  };
  std::vector<support::SideBySideRead<void>> pending;
  for (std::size_t thread = 1; thread < threads; ++thread) pending.push_back(support::read_side_by_side(probe_some));
  probe_some();
  for (auto& thread : pending) thread.get();
  return probes;
}

SubmoduleStatus status_row(const fs::path& repository, const ConfiguredSubmodule& submodule, SuperprojectReads& reads,
                           SubmoduleProbes probes) {
  SubmoduleStatus row{
      .path = submodule.path,
      .name = submodule.name,
      .configured_url = submodule.url,
      .branch = submodule.branch,
  };
  // A configured path that leads out of the work tree or into a Git folder is listed as missing
  // and nothing runs there.
  if (!is_submodule_path_inside_repository(submodule.path)) {
    row.missing = true;
    row.state = SubmoduleState::missing;
    if (row.configured_url) row.configured_url = url_without_password(*row.configured_url);
    return row;
  }
  const fs::path folder = repository / submodule.path;
  const std::string_view entry = entry_name(submodule.path);
  row.expected_commit = found_in(reads.index_commits, entry);
  row.parent_head_commit = found_in(reads.head_commits, entry);
  row.checked_out_commit = std::move(probes.checked_out_commit);
  const std::optional<char> prefix =
      reads.prefixes ? found_in(*reads.prefixes, entry) : submodule_status_prefix(repository, submodule.path);
  const bool conflicted = reads.unmerged.contains(submodule.path);
  const bool checked_out = row.checked_out_commit.has_value();
  if (checked_out) row.dirty = probes.dirty;
  row.local_url = found_in(reads.local_urls, submodule.name);
  if (row.configured_url && row.local_url) {
    std::string resolved = *row.configured_url;
    if (is_relative_submodule_url(resolved)) {
      if (!reads.url_base) reads.url_base = submodule_url_base(repository);
      resolved = resolve_submodule_url(*reads.url_base, resolved);
    }
    row.sync_required = resolved != *row.local_url;
  }
  if (checked_out) {
    row.current_branch = std::move(probes.current_branch);
    row.upstream_branch = std::move(probes.upstream_branch);
  }
  row.staged_gitlink = !conflicted && row.parent_head_commit != row.expected_commit;
  // A folder that is gone holds no commit: git lists the index's gitlink as deleted there.
  const bool folder_gone = !submodule_entry_exists(folder);
  row.unstaged_gitlink = !conflicted && ((checked_out && row.checked_out_commit != row.expected_commit) ||
                                         (folder_gone && row.expected_commit.has_value()));
  row.initialised = checked_out;
  const bool uninitialised = prefix == '-' || (prefix != 'U' && !checked_out && row.expected_commit.has_value());
  row.missing = folder_gone && !uninitialised;
  row.out_of_sync =
      prefix == '+' || (row.expected_commit && checked_out && *row.expected_commit != *row.checked_out_commit);
  row.state = summary_state(row, conflicted, uninitialised);
  // Compared whole above; the page gets them without their passwords.
  if (row.configured_url) row.configured_url = url_without_password(*row.configured_url);
  if (row.local_url) row.local_url = url_without_password(*row.local_url);
  return row;
}

}  // namespace

std::vector<SubmoduleStatus> collect_submodules_for_status(
    const fs::path& repository, const std::optional<std::unordered_set<std::string>>& dirty_paths) {
  std::vector<SubmoduleStatus> rows;
  SuperprojectReads reads = read_superproject(repository);
  const auto submodules = all_submodules(repository, reads);
  if (submodules.empty()) return rows;
  // One run for every submodule; it stops at a gitlink that ".gitmodules" does not name, and then
  // each submodule is asked on its own. It takes about as long as all the probes inside the
  // submodules, so both go side by side.
  auto status = support::read_side_by_side([&repository] {
    return run_git({.kind = GitRunKind::read, .arguments = {"submodule", "status"}, .working_directory = repository});
  });
  std::vector<SubmoduleProbes> probes = probe_submodules(repository, submodules, dirty_paths);
  reads.local_urls = collect_submodule_local_urls(repository);
  if (auto listed = status.get()) reads.prefixes = read_status_prefixes(*listed);
  for (std::size_t index = 0; index < submodules.size(); ++index) {
    rows.push_back(status_row(repository, submodules[index], reads, std::move(probes[index])));
  }
  return rows;
}

std::optional<std::string> submodule_index_commit(const fs::path& repository, std::string_view path) {
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = literal_path_run({"ls-files", "--stage", "-z"}, path),
                         .working_directory = repository,
                         .allowed_exit_codes = {1}});
  if (!output) return std::nullopt;
  // Only the entry of the path itself counts: a folder holding a submodule is no submodule.
  for (std::string_view record : nul_records(*output)) {
    auto split = split_record(record);
    if (!split || split->path != entry_name(path) || split->fields.size() != 3) continue;
    if (split->fields[0] == gitlink_mode_text && split->fields[2] == "0") return std::string(split->fields[1]);
  }
  return std::nullopt;
}

std::optional<std::string> submodule_head_commit(const fs::path& repository, std::string_view path) {
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = literal_path_run({"ls-tree", "-z", "HEAD"}, path),
                         .working_directory = repository,
                         .allowed_exit_codes = {128}});
  if (!output) return std::nullopt;
  for (std::string_view record : nul_records(*output)) {
    auto split = split_record(record);
    if (!split || split->path != entry_name(path) || split->fields.size() < 3) continue;
    if (split->fields[0] == gitlink_mode_text) return std::string(split->fields[2]);
  }
  return std::nullopt;
}

std::optional<std::string> submodule_checked_out_commit(const fs::path& repository, std::string_view path) {
  const fs::path folder = repository / path;
  if (!submodule_entry_exists(folder / ".git")) return std::nullopt;
  return trimmed_output({"rev-parse", "HEAD"}, folder, {128});
}

std::optional<char> submodule_status_prefix(const fs::path& repository, std::string_view path) {
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = literal_path_run({"submodule", "status"}, path),
                         .working_directory = repository,
                         .allowed_exit_codes = {1}});
  if (!output || output->empty()) return std::nullopt;
  return output->front();
}

std::optional<std::string> submodule_current_branch(const fs::path& repository, std::string_view path) {
  return trimmed_output({"branch", "--show-current"}, repository / path, {128});
}

bool submodule_is_dirty(const fs::path& repository, std::string_view path) {
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"-c", "core.quotepath=false", "status", "--porcelain=v1"},
                         .working_directory = repository / path,
                         .allowed_exit_codes = {128},
                         .optional_locks = false});
  return output && !trim(*output).empty();
}

std::expected<void, GitError> reject_gitlink_file_operation(const fs::path& repository, std::string_view path) {
  if (!submodule_index_commit(repository, path) && !submodule_head_commit(repository, path)) return {};
  return std::unexpected(
      invalid_input("Submodule commit references cannot be edited, diffed, discarded, or hunk-staged as files"));
}

}  // namespace pelmor::git
