/*
 * Lists the stash entries and applies, pops or drops one of them. Listing turns git's formatted
 * lines into entries, skipping those without a usable number. Dropping runs through act_on_entry,
 * which passes a failed run on as an error, while apply and pop share merge_entry, which must tell
 * a refusal from a merge that stopped on conflicts. Entries are addressed by position, so a number
 * from an older list may mean another entry once one was added or removed.
 */
#include "stash_list.h"

#include <charconv>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "git/cli/sequencer_probes.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "git/record_fields.h"
#include "git/text_trim.h"

namespace pelmor::git {

namespace {

// N of "stash@{N}", which may carry a leading '+'.
std::optional<std::uint32_t> entry_number(std::string_view reference) {
  if (!reference.starts_with("stash@{") || !reference.ends_with('}')) return std::nullopt;
  // The opening takes 7 characters and the closing brace 1: "stash@{12}" has 10, so 2 are taken
  // from position 7. "stash@{}" leaves an empty number, refused below.
  std::string_view number = reference.substr(7, reference.size() - 8);
  // std::from_chars accepts no plus sign.
  if (number.starts_with('+')) number.remove_prefix(1);
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Text after the digits, as in "stash@{2 days ago}", or a number beyond 32 bits such as
  // 4294967296 is no entry number.
  if (number.empty() || error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
  return value;
}

// Runs `git stash <verb> stash@{N}` and answers "<Done> stash@{N}".
std::expected<OperationResult, GitError> act_on_entry(const StashRequest& request, std::string_view verb,
                                                      std::string_view done) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const std::string reference = "stash@{" + std::to_string(request.stash_index) + "}";
  auto output = run_git({.kind = GitRunKind::requested,
                         .arguments = {"stash", std::string(verb), reference},
                         .working_directory = *repository});
  if (!output) return std::unexpected(std::move(output.error()));
  return operation_result(std::string(done) + " " + reference, *output, *repository);
}

// Runs `git stash <verb> stash@{N}`, which exits 1 both when it refuses and when its merge stops
// on conflicts. Only unmerged paths that were not there before tell the second case.
std::expected<MergeResult, GitError> merge_entry(const StashRequest& request, std::string_view verb,
                                                 std::string_view done) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  const std::string reference = "stash@{" + std::to_string(request.stash_index) + "}";
  // Has to be read before git runs, since afterwards old and new unmerged paths look alike.
  const bool unmerged_before = !get_conflicted_files(*repository).empty();
  auto end = run_git_to_end({.kind = GitRunKind::requested,
                             .arguments = {"stash", std::string(verb), reference},
                             .working_directory = *repository,
                             .allowed_exit_codes = {1}});
  if (!end) return std::unexpected(std::move(end.error()));
  std::vector<std::string> conflicts;
  if (end->refusal && !unmerged_before) conflicts = get_conflicted_files(*repository);
  // No conflicts are collected when some existed before the run, so that case also ends here with
  // git's own refusal.
  if (end->refusal && conflicts.empty()) return std::unexpected(std::move(*end->refusal));
  const OperationResult plain = operation_result(std::string(done) + " " + reference, end->output, *repository);
  MergeResult result{.message = plain.message,
                     .output = plain.output,
                     .repo_path = plain.repo_path,
                     .backend_used = plain.backend_used,
                     .success = conflicts.empty()};
  if (!conflicts.empty()) {
    // For two unmerged paths and entry 0 this reads "Stash conflicts in 2 file(s) - stash@{0}
    // kept". Even a pop keeps the entry then, as git drops it only after a clean merge.
    result.message = fmt::format("Stash conflicts in {} file(s) - {} kept", conflicts.size(), reference);
    result.has_conflicts = true;
    result.conflicted_files = std::move(conflicts);
  }
  return result;
}

}  // namespace

std::vector<StashEntry> parse_stash_list(std::string_view output) {
  std::vector<StashEntry> entries;
  for (std::string_view line : nonblank_lines(output)) {
    // "stash@{0}|1a2b3c4|WIP on main" gives index 0, that hash and that message. Missing later
    // fields stay at their defaults, while an unreadable first one drops the line.
    const std::vector<std::string_view> fields = split_fields(line, 3, '|');
    const auto number = entry_number(trim(fields[0]));
    if (!number) continue;
    StashEntry entry{.index = *number};
    if (fields.size() > 1) entry.short_hash = std::string(trim(fields[1]));
    if (fields.size() > 2) entry.message = std::string(trim(fields[2]));
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::expected<std::vector<StashEntry>, GitError> stash_list(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  // A configured log.showSignature would mix signature output into the lines to be parsed, so it
  // is switched off here.
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"stash", "list", "--no-show-signature", "--abbrev=7", "--format=%gd|%h|%s"},
                         .working_directory = *repository});
  if (!output) {
    const auto* failed = std::get_if<GitError::CommandFailed>(&output.error().value);
    // Only a failed command with empty error text counts as an empty list; other errors reach the
    // caller.
    if (failed != nullptr && failed->stderr_text.empty()) return std::vector<StashEntry>{};
    return std::unexpected(std::move(output.error()));
  }
  return parse_stash_list(*output);
}

std::expected<MergeResult, GitError> stash_apply(const StashRequest& request) {
  return merge_entry(request, "apply", "Applied");
}

std::expected<MergeResult, GitError> stash_pop(const StashRequest& request) {
  return merge_entry(request, "pop", "Popped");
}

std::expected<OperationResult, GitError> stash_drop(const StashRequest& request) {
  return act_on_entry(request, "drop", "Dropped");
}

}  // namespace pelmor::git
