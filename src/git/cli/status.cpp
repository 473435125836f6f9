#include "status.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "changed_line_counts.h"
#include "git/counted_size.h"
#include "git/file_reads.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/merge_message.h"
#include "git/porcelain_output.h"
#include "git/rebase_state.h"
#include "git/repository_programs.h"
#include "git/submodule_file_entries.h"
#include "git/submodule_status.h"
#include "git/text_trim.h"
#include "git/unversioned_items.h"
#include "sequencer_probes.h"
#include "support/side_by_side.h"
#include "support/utf8_decoder.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> trimmed_output(const GitArgumentList& args, const fs::path& repository,
                                          const std::vector<int>& allowed_exit_codes = {}) {
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = args,
                         .working_directory = repository,
                         .allowed_exit_codes = allowed_exit_codes});
  if (!output || trim(*output).empty()) return std::nullopt;
  return std::string(trim(*output));
}

// The seven-digit name of `revision`, or nothing when git cannot resolve it.
std::optional<std::string> abbreviated(const fs::path& repository, const std::string& revision) {
  auto args = GitArguments({"rev-parse", "--short=7"}).add_name("Revision", revision).build();
  if (!args) return std::nullopt;
  return trimmed_output(*args, repository);
}

// A commit id read from a state file, abbreviated when it still resolves.
std::optional<std::string> state_commit(const fs::path& repository, const fs::path& file) {
  auto content = read_file_text(file);
  if (!content || trim(*content).empty()) return std::nullopt;
  const std::string value(trim(*content));
  return abbreviated(repository, value).value_or(value);
}

std::optional<std::string> merge_head_branch(const fs::path& repository, const std::optional<std::string>& message) {
  if (message) {
    if (auto branch = merge_message_branch(*message)) return branch;
  }
  return trimmed_output({"rev-parse", "--short=7", "MERGE_HEAD"}, repository);
}

// The branch the status named, or "detached@" and the abbreviated id of HEAD's commit.
std::optional<std::string> current_branch(const fs::path& repository, const std::string& branch_head) {
  if (branch_head.empty()) return std::nullopt;
  if (branch_head != "(detached)") return branch_head;
  auto head = trimmed_output({"rev-parse", "--short=7", "HEAD"}, repository);
  if (!head) return std::nullopt;
  return "detached@" + *head;
}

bool is_shallow(const fs::path& repository) {
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"rev-parse", "--is-shallow-repository"},
                         .working_directory = repository,
                         .allowed_exit_codes = {128}});
  return output && trim(*output) == "true";
}

// A rename's counts are its pair's, under its new path, for the paths of `paired` only: the
// status's own renames and copies (git's diff may pair what the status keeps apart, two
// submodules of one commit say).
LineCounts line_counts(const fs::path& repository, const GitArgumentList& args, const ReadPrograms& programs,
                       const std::set<std::string>& paired = {}) {
  LineCounts counts;
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = args,
                         .working_directory = repository,
                         .optional_locks = false,
                         .shared_programs = programs});
  if (!output) return counts;
  for (auto& entry : parse_numstat(*output)) {
    if (entry.renamed && !paired.contains(entry.path)) continue;
    counts[std::move(entry.path)] = {entry.additions, entry.deletions};
  }
  return counts;
}

// The staged counts pair the paths as the status paired them: git's diff would find renames where
// status.renames keeps them apart, and no copies where it finds them.
std::string rename_option(const std::vector<PorcelainEntry>& entries) {
  const auto staged_as = [&](char code) {
    return std::ranges::any_of(entries, [code](const PorcelainEntry& entry) { return entry.index == code; });
  };
  if (staged_as('C')) return "-C";
  return staged_as('R') ? "-M" : "--no-renames";
}

void fill_counts(std::vector<FileStatusItem>& files, const LineCounts& counts) {
  for (auto& item : files) {
    const auto found = counts.find(item.path);
    if (found == counts.end()) continue;
    item.additions = found->second.first;
    item.deletions = found->second.second;
  }
}

std::vector<ConflictFileItem> conflicted_files(const std::vector<PorcelainEntry>& entries) {
  std::vector<ConflictFileItem> conflicts;
  for (const auto& entry : entries) {
    const std::string_view type = conflict_type(entry);
    if (!type.empty()) conflicts.push_back({.path = entry.path, .conflict_type = std::string(type)});
  }
  return conflicts;
}

void fill_file_lists(RepoStatus& status, const std::vector<PorcelainEntry>& entries) {
  for (const auto& entry : entries) {
    if (entry.index == '?' && entry.work_tree == '?') {
      status.unversioned_files.push_back(entry.path);
      continue;
    }
    if (is_conflict_entry(entry)) continue;
    const FileStatusItem item{.path = entry.path, .status = {entry.index, entry.work_tree}};
    if (entry.index != ' ' && entry.index != '?') status.staged_files.push_back(item);
    if (entry.work_tree != ' ' && entry.work_tree != '?') status.changed_files.push_back(item);
  }
}

void fill_operation_state(RepoStatus& status, const fs::path& repository, const SequencerState& state) {
  if (!state.git_directory) return;
  const fs::path& git_directory = *state.git_directory;
  status.merge_in_progress = state.merge;
  if (state.merge) {
    status.merge_message = read_file_text(git_directory / "MERGE_MSG");
    status.merge_head_branch = merge_head_branch(repository, status.merge_message);
  }
  status.rebase_in_progress = state.rebase;
  if (state.rebase) {
    RebaseNames names = read_rebase_names(
        git_directory, [&repository](const std::string& id) { return abbreviated(repository, id).value_or(id); });
    status.rebase_onto = std::move(names.onto);
    status.rebase_branch = std::move(names.branch);
  }
  status.am_in_progress = state.am;
  status.cherry_pick_in_progress = state.cherry_pick;
  if (state.cherry_pick) status.cherry_pick_head = state_commit(repository, git_directory / "CHERRY_PICK_HEAD");
  status.revert_in_progress = state.revert;
  if (state.revert) status.revert_head = state_commit(repository, git_directory / "REVERT_HEAD");
}

// The unstaged counts of the changed files: from an index of those entries only, or else from the
// full index.
LineCounts unstaged_line_counts(const fs::path& repository, const PorcelainV2Status& parsed,
                                const ReadPrograms& programs) {
  std::vector<const PorcelainV2Entry*> changed;
  for (const auto& entry : parsed.entries) {
    const char column = entry.entry.work_tree;
    if (column == ' ' || column == '?' || is_conflict_entry(entry.entry)) continue;
    if (too_big_to_count(repository / entry.entry.path)) continue;  // left without counts
    changed.push_back(&entry);
  }
  if (changed.empty()) return {};
  if (auto counts = count_changed_lines(repository, changed, programs)) return std::move(*counts);
  return line_counts(repository, {"diff-files", "--numstat", "--no-textconv", "-z"}, programs);
}

// Whether the repository configures a submodule.
bool has_submodule_configuration(const fs::path& repository) {
  std::error_code ignored;
  return fs::exists(repository / ".gitmodules", ignored);
}

// Whether the status met a gitlink or the configuration file of submodules.
bool mentions_submodules(const PorcelainV2Status& parsed) {
  return std::ranges::any_of(
      parsed.entries, [](const PorcelainV2Entry& entry) { return entry.gitlink || entry.entry.path == ".gitmodules"; });
}

}  // namespace

std::expected<RepoStatus, GitError> get_repo_status(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const fs::path& folder = *repository;
  // The small reads run beside the status; the line counts follow it and cover only what it
  // found. The submodule rows cost two listings of every file: they are read only where a
  // submodule is configured, the status met one or the index records a gitlink (as the look-up
  // of the programs found it). The runs that read work-tree content share one look-up of the programs
  // they may start.
  using support::read_side_by_side;
  std::optional<support::SideBySideRead<std::vector<SubmoduleStatus>>> submodules;
  const auto read_submodules = [&] {
    submodules = read_side_by_side([&] { return collect_submodules_for_status(folder, std::nullopt); });
  };
  if (has_submodule_configuration(folder)) read_submodules();
  auto shallow = read_side_by_side([&] { return is_shallow(folder); });
  auto sequencer = read_side_by_side([&] { return read_sequencer_state(folder); });
  const ReadPrograms programs = read_programs(folder);
  // -z and bytes: paths exactly as they are, never quoted, so that the line counts reach the files
  // themselves; the lists show them as text. The branch comes with the paths; how far it is from
  // its upstream is not needed.
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"status", "--porcelain=v2", "--branch", "--no-ahead-behind", "-z"},
                         .working_directory = folder,
                         .optional_locks = false,
                         .output = GitOutputForm::bytes,
                         .shared_programs = programs});
  if (!output) return std::unexpected(std::move(output.error()));
  PorcelainV2Status parsed = parse_porcelain_v2_status(*output);
  parsed.branch_head = support::decode_utf8_lossy(parsed.branch_head);
  std::vector<PorcelainEntry> entries;
  entries.reserve(parsed.entries.size());
  for (const auto& entry : parsed.entries) {
    entries.push_back(entry.entry);
    entries.back().path = support::decode_utf8_lossy(entry.entry.path);
  }

  RepoStatus status;
  fill_file_lists(status, entries);
  std::optional<support::SideBySideRead<LineCounts>> staged_counts;
  if (!status.staged_files.empty()) {
    staged_counts = read_side_by_side([&] {
      // A submodule's rename is listed as its two gitlinks, neither with the pair's counts.
      std::set<std::string> paired;
      for (const auto& entry : parsed.entries)
        if (!entry.gitlink && (entry.entry.index == 'R' || entry.entry.index == 'C')) paired.insert(entry.entry.path);
      return line_counts(folder, {"diff", "--cached", "--numstat", "--no-textconv", "-z", rename_option(entries)},
                         programs, paired);
    });
  }
  if (!submodules && (mentions_submodules(parsed) || programs.index_holds_gitlink)) read_submodules();
  // A look at each untracked path, beside the counts instead of after them.
  auto unversioned_items =
      read_side_by_side([&] { return refresh_unversioned_items(folder, status.unversioned_files); });
  const LineCounts unstaged_counts = unstaged_line_counts(folder, parsed, programs);
  status.unversioned_items = unversioned_items.get();
  if (submodules) status.submodules = submodules->get();
  remove_submodule_file_entries(status);
  status.current_branch = current_branch(folder, parsed.branch_head);
  status.detached_head = status.current_branch && status.current_branch->starts_with("detached@");
  status.shallow = shallow.get();
  fill_operation_state(status, folder, sequencer.get());
  // Unmerged paths are conflicts whether or not an operation is under way: a stash that did not
  // apply cleanly leaves them with none.
  status.conflicted_files = conflicted_files(entries);
  fill_counts(status.changed_files, unstaged_counts);
  if (staged_counts) fill_counts(status.staged_files, staged_counts->get());
  return status;
}

}  // namespace pelmor::git
