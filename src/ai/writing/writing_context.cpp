/*
 * Collects what a writing task sends to the provider: one text, the file labels behind it and a
 * 16-byte snapshot of the state read. writing_context takes one of two routes: the staged review
 * reshapes the result of build_commit_context, while the other tasks settle a base, resolve it to
 * a commit id and run Git for the listing, diff and log between it and HEAD.
 * prepare_writing_context first derives the history flag and the exclusions, then follows the same
 * path. Nothing is kept here between calls, so a caller detects a change by calling twice and
 * comparing snapshots.
 */
#include "ai/writing/writing_context.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "ai/commit/commit_context.h"
#include "ai/commit/commit_prompt.h"
#include "ai/repository/changed_path.h"
#include "ai/repository/context_paths.h"
#include "ai/repository/git_output.h"
#include "ai/repository/repository_operation.h"
#include "ai/repository/repository_policy.h"
#include "support/crypto.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"

namespace pelmor::ai {

namespace {

// This also caps the commit log, not just the runs that answer with a single name or id.
constexpr std::size_t look_up_limit = std::size_t{64} * 1024;
constexpr std::size_t listing_limit = std::size_t{256} * 1024;

std::unexpected<AiError> failure(AiErrorCode code) { return std::unexpected(ai_error(code)); }

// The copy is bounded by its source alone, so md5 has to return the raw 16 bytes; 32 hex digits
// would run past the array.
std::array<unsigned char, 16> digest(std::string_view bytes) {
  const std::string md5 = support::md5(bytes);
  std::array<unsigned char, 16> snapshot{};
  std::ranges::copy(md5, snapshot.begin());
  return snapshot;
}

std::expected<WritingContext, AiError> staged_review_context(const OperationContext& context,
                                                             const std::filesystem::path& repository,
                                                             bool include_history,
                                                             const std::vector<std::string>& exclusions) {
  auto commit = build_commit_context(context, repository, 0, include_history, exclusions, AiCommitWorkflow::normal, {});
  if (!commit) return std::unexpected(std::move(commit.error()));
  WritingContext written;
  // Of the protected changes only the number goes into this heading. Their labels travel in
  // excluded_files, and that list must be moved out after this call has counted it.
  written.text = fmt::format(
      "Protected changes omitted: {}\nBranch: {}\nStaged files:\n{}\n\nRecent commit messages:\n{}\n\nStaged diff:\n{}",
      commit->excluded_files.size(), commit->branch, commit->staged_files, commit->recent_messages,
      commit->staged_diff);
  // A path may hold a line feed: the line after it has no tab and names no change of its own.
  std::string_view lines = commit->staged_files;
  // For "M\ta.cpp\nA\tb.cpp" the first pass finds the line feed at 7, stores "a.cpp" and drops 8
  // characters. The second finds none, takes the remaining 7 as its line and clamps the removal to
  // 7, which ends the loop.
  while (!lines.empty()) {
    const std::size_t end = std::min(lines.find('\n'), lines.size());
    const std::string_view line = lines.substr(0, end);
    if (const std::size_t tab = line.find('\t'); tab != std::string_view::npos) {
      written.files.emplace_back(line.substr(tab + 1));
    }
    lines.remove_prefix(std::min(end + 1, lines.size()));
  }
  written.excluded_files = std::move(commit->excluded_files);
  // The snapshot comes from the commit context and is not a digest of the text built here, so
  // compare it only with that of another staged review.
  written.snapshot = commit->snapshot;
  return written;
}

// The base as given, trimmed, or the one Git names for the task: the latest tag reachable from
// HEAD for release notes, the current branch's upstream otherwise.
std::expected<std::string, AiError> branch_base(const OperationContext& context,
                                                const std::filesystem::path& repository, AiWritingTask task,
                                                std::string_view given) {
  const std::string_view trimmed = support::trim_white_space(given);
  if (!trimmed.empty()) return std::string(trimmed);
  const std::vector<std::string> detection =
      task == AiWritingTask::release_notes
          ? std::vector<std::string>{"describe", "--tags", "--abbrev=0"}
          : std::vector<std::string>{"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}"};
  // Whatever makes the look-up fail, the caller hears that a base is required, for instance when
  // no tag is reachable or the branch has no upstream.
  auto detected = git_look_up(context, repository, detection, look_up_limit);
  if (!detected) return failure(error_code::base_reference_required);
  return std::move(*detected);
}

std::expected<WritingContext, AiError> branch_context(const OperationContext& context,
                                                      const std::filesystem::path& repository, AiWritingTask task,
                                                      std::string_view base_reference, bool include_history,
                                                      const std::vector<std::string>& exclusions) {
  auto operation = repository_operation(context, repository);
  if (!operation) return std::unexpected(std::move(operation.error()));
  if (*operation) return failure(error_code::operation_in_progress);

  auto base = branch_base(context, repository, task, base_reference);
  if (!base) return std::unexpected(std::move(base.error()));
  // This covers a detected base as well as a given one, since branch_base returns both unchecked.
  if (base->size() > base_reference_limit || !free_of_control_characters(*base, false)) {
    return failure(error_code::invalid_commit_control);
  }
  // rev-parse takes no end of options here: a leading dash is refused before git sees the base,
  // and every later run is given the resolved commit id only.
  if (base->empty() || base->starts_with('-')) return failure(error_code::base_reference_invalid);
  // The ^{commit} suffix peels an annotated tag to the commit it points at, and makes a name for a
  // tree or blob fail. The id is joined into the ranges below exactly as returned.
  auto resolved = git_look_up(context, repository, {"rev-parse", "--verify", *base + "^{commit}"}, look_up_limit);
  if (!resolved) return failure(error_code::base_reference_invalid);

  const std::string history_range = *resolved + "..HEAD";
  // In a diff, three dots compare HEAD with the merge base, so work added to the base after the
  // fork does not appear as reversed changes; two dots compare the two commits themselves. If the
  // base runs A, B, C and the branch forked at B, three dots diff B against HEAD and two dots diff
  // C against HEAD. In a log, two dots select commits reachable from HEAD but not from the base,
  // so history_range serves every branch task.
  const std::string range = task == AiWritingTask::release_notes ? history_range : *resolved + "...HEAD";
  // With -z the fields end in NUL and paths are not quoted, so a path holding a tab or line feed
  // survives parsing. The harder copy search also considers unmodified files as sources.
  auto listing = git_output(
      context, repository,
      {"diff", "--name-status", "-z", "--find-renames", "--find-copies", "--find-copies-harder", range}, listing_limit);
  if (!listing) return std::unexpected(std::move(listing.error()));
  auto changes = parse_name_status(*listing);
  if (!changes) return std::unexpected(std::move(changes.error()));
  // Tested before the split, so that an empty range and a range whose changes are all held back
  // give different errors.
  if (changes->empty()) return failure(error_code::no_changes);
  ContextPaths paths = split_context_paths(std::move(*changes), exclusions);
  if (paths.included.empty()) return failure(error_code::no_eligible_changes);

  // These options keep external diff drivers, text conversion and colour settings from altering
  // the output, and one line of context around each change keeps it short.
  auto diff = context_diff(context, repository,
                           {"diff", "--no-ext-diff", "--no-textconv", "--no-color", "--unified=1", range}, paths);
  if (!diff) return std::unexpected(std::move(diff.error()));

  std::string commits = "Not included.\n";
  if (include_history) {
    // --no-show-signature overrides a user setting that would add signature lines between the
    // subjects, and --abbrev=7 replaces the configured abbreviation. Both matter twice, as the log
    // is sent and also hashed.
    auto log = git_output(context, repository,
                          {"log", "--abbrev=7", "--no-show-signature", "--format=%h %s", history_range}, look_up_limit);
    if (!log) return std::unexpected(std::move(log.error()));
    if (!support::is_valid_utf8(*log)) return failure(error_code::git_failed);
    commits = std::move(*log);
  }
  const std::string branch = current_branch(context, repository);

  WritingContext written;
  std::string changed_files;
  // Each label is stored once and reused for the listing, so files and the text agree in order and
  // spelling; a modified file gives a line such as "M\tsrc/a.cpp".
  for (const auto& change : paths.included) {
    if (!changed_files.empty()) changed_files += '\n';
    written.files.push_back(change.label());
    changed_files += change.status + '\t' + written.files.back();
  }
  for (const auto& change : paths.excluded) written.excluded_files.push_back(change.label());
  written.text = fmt::format(
      "Protected changes omitted: {}\nBranch: {}\nBase reference: {}\nChanged files:\n{}\n\nCommits:\n{}\nChanges:\n{}",
      paths.excluded.size(), branch, *base, changed_files, support::trim_white_space(commits), *diff);

  auto head = git_output(context, repository, {"rev-parse", "--verify", "HEAD"}, look_up_limit);
  if (!head) return std::unexpected(std::move(head.error()));
  if (!support::is_valid_utf8(*head)) return failure(error_code::git_failed);
  // The text alone would miss some moves. Amending only a commit message with history left out
  // changes HEAD but not the text, and the text names the base as given, not the id it resolved
  // to. The NUL separators keep the three parts from running together, since neither id can
  // contain one.
  std::string fingerprint(support::trim_white_space(*head));
  fingerprint += '\0';
  fingerprint += *resolved;
  fingerprint += '\0';
  fingerprint += written.text;
  written.snapshot = digest(fingerprint);
  return written;
}

}  // namespace

std::expected<WritingContext, AiError> writing_context(const OperationContext& context,
                                                       const std::filesystem::path& repository, AiWritingTask task,
                                                       std::string_view base_reference, bool include_history,
                                                       const std::vector<std::string>& exclusions) {
  if (task == AiWritingTask::staged_review) {
    // The base is dropped here without being checked, so a malformed one does not fail a staged
    // review.
    return staged_review_context(context, repository, include_history, exclusions);
  }
  return branch_context(context, repository, task, base_reference, include_history, exclusions);
}

std::expected<PreparedWritingContext, AiError> prepare_writing_context(const OperationContext& context,
                                                                       const settings::SettingsStore& store,
                                                                       const EffectiveAiConfiguration& configuration,
                                                                       const std::filesystem::path& repository,
                                                                       std::string_view base_reference,
                                                                       AiWritingTask task) {
  // The options are worked out again on each call, so exclusions or a history setting that changed
  // between two calls can change the text and with it the snapshot.
  const RepositoryContextOptions options = repository_context_options(store, repository, configuration);
  auto written =
      writing_context(context, repository, task, base_reference, options.include_commit_history, options.exclusions);
  if (!written) return std::unexpected(std::move(written.error()));
  return PreparedWritingContext{.context = std::move(*written),
                                .include_commit_history = options.include_commit_history};
}

}  // namespace pelmor::ai
