/*
 * Collects what a commit-message request says about the staged changes by running git and parsing
 * its output. build_commit_context drives the work: it checks the workflow against the operation
 * in progress, lists and splits the changes, reads the diff of the permitted ones, then adds
 * history and a fingerprint. The two context_diff overloads share the job of keeping command lines
 * within a budget: one chooses a single run where it can, the other works in batches. Failures in
 * reading the branch name or the history become placeholder text, while the other steps pass their
 * errors on.
 */
#include "ai/commit/commit_context.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "ai/commit/commit_prompt.h"
#include "ai/repository/context_paths.h"
#include "ai/repository/git_output.h"
#include "ai/repository/repository_operation.h"
#include "support/crypto.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"

namespace pelmor::ai {

namespace {

// These are byte limits: the first two cap git output, and the last caps the estimated length of a
// command line, counting the repository path and one separator per argument.
constexpr std::size_t listing_limit = std::size_t{256} * 1024;
constexpr std::size_t look_up_limit = std::size_t{64} * 1024;
constexpr std::size_t command_line_budget = std::size_t{8} * 1024;

// Whether the workflow is the one that concludes `operation`, or needs none when none runs.
bool workflow_fits(AiCommitWorkflow workflow, const std::optional<std::string>& operation) {
  // An absent operation compares unequal to any string, so the concluding workflows are refused
  // when nothing is in progress.
  switch (workflow) {
    case AiCommitWorkflow::normal:
    case AiCommitWorkflow::amend:
      return !operation;
    case AiCommitWorkflow::merge:
      return operation == "merge";
    case AiCommitWorkflow::rebase:
      return operation == "rebase";
    case AiCommitWorkflow::cherry_pick:
      return operation == "cherry-pick";
    case AiCommitWorkflow::revert:
      return operation == "revert";
  }
  return false;
}

}  // namespace

// symbolic-ref reads the name HEAD points to without needing a commit, so a branch that has no
// commits yet still gives its name.
std::string current_branch(const OperationContext& context, const std::filesystem::path& repository) {
  return git_look_up(context, repository, {"symbolic-ref", "--short", "-q", "HEAD"}, look_up_limit)
      .value_or("detached HEAD");
}

std::expected<std::string, AiError> context_diff(const OperationContext& context,
                                                 const std::filesystem::path& repository,
                                                 const std::vector<std::string>& base_arguments,
                                                 const std::vector<ChangedPath>& included,
                                                 const std::vector<ChangedPath>& excluded) {
  std::set<std::string_view> left_out;
  for (const auto& change : excluded) {
    for (const auto& path : change.diff_paths()) left_out.insert(path);
  }
  std::set<std::string_view> taken;
  std::vector<std::string> pathspecs;
  for (const auto& change : included) {
    for (const auto& path : change.diff_paths()) {
      // A path is taken once even when several changes name it, as two copies of one source may.
      // Exclusion wins over inclusion for a path that both sides share.
      if (left_out.contains(path) || !taken.insert(path).second) continue;
      // The literal magic stops git from reading wildcards in a file name: "a[1].txt" matches that
      // file and not "a1.txt".
      pathspecs.push_back(":(literal)" + path);
    }
  }
  if (pathspecs.empty()) return std::unexpected(ai_error(error_code::no_eligible_changes));

  // Without rename detection, the diff of a path does not depend on which other paths share its
  // batch. The "--" keeps paths from being read as options or revisions.
  std::vector<std::string> fixed = base_arguments;
  fixed.insert(fixed.end(), {"--no-renames", "--"});
  std::size_t fixed_length = repository.native().size();
  for (const auto& argument : fixed) fixed_length += argument.size() + 1;

  std::string diff;
  // Each round fills one command line greedily. With a fixed length of 100 and pathspecs of 30
  // bytes, each costs 31, so 261 fit (100 + 8091 = 8191) and the next one starts a new batch.
  for (std::size_t next = 0; next < pathspecs.size();) {
    std::vector<std::string> arguments = fixed;
    std::size_t length = fixed_length;
    while (next < pathspecs.size() && length + pathspecs[next].size() + 1 <= command_line_budget) {
      length += pathspecs[next].size() + 1;
      arguments.push_back(std::move(pathspecs[next++]));
    }
    // Not even one pathspec fitted. Running git now would leave nothing after "--", which means
    // the whole diff, excluded paths included, and the loop would never advance.
    if (arguments.size() == fixed.size()) return std::unexpected(ai_error(error_code::context_too_large));
    // Each batch gets what the earlier ones left: after 300 KiB of diff, the next may return 724
    // KiB.
    auto output = git_output(context, repository, arguments, commit_context_limit - diff.size());
    if (!output) return std::unexpected(std::move(output.error()));
    diff += *output;
  }
  // The limit above counts raw bytes. Replacing invalid ones can lengthen the text, so
  // build_commit_context measures the rendered result again.
  return support::decode_utf8_lossy(diff);
}

// The split must cover the whole listing of the diff that `base_arguments` asks for. The exclusion
// form names only what to leave out, so a change missing from both lists would end up in the text.
std::expected<std::string, AiError> context_diff(const OperationContext& context,
                                                 const std::filesystem::path& repository,
                                                 const std::vector<std::string>& base_arguments,
                                                 const ContextPaths& every_change) {
  // sizeof includes the terminating zero, which stands for the separator: a path of 9 bytes costs
  // 9 + 11 = 20.
  std::size_t included_length = 0;
  for (const auto& change : every_change.included) {
    for (const auto& path : change.diff_paths()) included_length += path.size() + sizeof(":(literal)");
  }
  std::vector<std::string> arguments = base_arguments;
  arguments.insert(arguments.end(), {"--no-renames", "--"});
  std::size_t fixed_length = repository.native().size();
  for (const auto& argument : arguments) fixed_length += argument.size() + 1;
  // The included paths on one command line: git diffs just those.
  if (fixed_length + included_length <= command_line_budget) {
    // The estimate also counts repeated and excluded paths, so it is never below the length the
    // other overload builds, and that call needs no more than one batch.
    return context_diff(context, repository, base_arguments, every_change.included, every_change.excluded);
  }
  // Too many for one: the whole diff less the excluded paths is the same diff, in one run.
  std::set<std::string_view> left_out;
  for (const auto& change : every_change.excluded) {
    for (const auto& path : change.diff_paths()) left_out.insert(path);
  }
  // An included change may consist solely of paths that an excluded one also touches. If all are
  // like that, the exclusion run would have nothing to show, so the error is reported here.
  const bool any_left = std::ranges::any_of(every_change.included, [&left_out](const ChangedPath& change) {
    return std::ranges::any_of(change.diff_paths(),
                               [&left_out](const std::string& path) { return !left_out.contains(path); });
  });
  if (!any_left) return std::unexpected(ai_error(error_code::no_eligible_changes));
  std::size_t length = fixed_length;
  // Here the prefix and separator cost 19 bytes, so a path of 20 bytes adds 39. The set has
  // already removed duplicates.
  for (const std::string_view path : left_out) length += path.size() + sizeof(":(exclude,literal)");
  if (length > command_line_budget) {
    return context_diff(context, repository, base_arguments, every_change.included, every_change.excluded);
  }
  // Given only exclusions, git starts from all paths and removes these. With none at all, it diffs
  // everything, which is then the right answer.
  for (const std::string_view path : left_out) arguments.push_back(":(exclude,literal)" + std::string(path));
  auto output = git_output(context, repository, arguments, commit_context_limit);
  if (!output) return std::unexpected(std::move(output.error()));
  return support::decode_utf8_lossy(*output);
}

std::expected<std::array<unsigned char, 16>, AiError> staged_snapshot(const OperationContext& context,
                                                                      const std::filesystem::path& repository) {
  // The raw format lists modes and blob ids instead of contents, so staging different content
  // changes the fingerprint while the output stays small. Full ids keep it independent of git's
  // abbreviation length.
  auto raw = git_output(context, repository, {"diff", "--cached", "--raw", "-z", "--no-abbrev", "--no-renames"},
                        listing_limit);
  if (!raw) return std::unexpected(std::move(raw.error()));
  // A repository without commits has no HEAD to resolve, which is a normal state here and not an
  // error.
  const std::string head =
      git_look_up(context, repository, {"rev-parse", "--verify", "HEAD"}, look_up_limit).value_or("unborn");
  auto operation = repository_operation(context, repository);
  if (!operation) return std::unexpected(std::move(operation.error()));
  std::string fingerprint = head;
  // Zero bytes separate the parts so that the end of one cannot run into the start of the next.
  fingerprint += '\0';
  fingerprint += operation->value_or("none");
  fingerprint += '\0';
  fingerprint += *raw;
  const std::string digest = support::md5(fingerprint);
  std::array<unsigned char, 16> snapshot{};
  std::ranges::copy(digest, snapshot.begin());
  return snapshot;
}

std::string recent_commit_messages(const OperationContext& context, const std::filesystem::path& repository) {
  // Messages may contain blank lines or "---", so a zero byte marks where each ends. Signature
  // output is switched off because a user's git configuration could otherwise mix it into the
  // text.
  auto output = git_output(context, repository,
                           {"log", "-n", "20", "--no-merges", "--no-show-signature", "--format=%B%x00"}, look_up_limit);
  if (!output) return "None available.";
  const std::string text = support::decode_utf8_lossy(*output);
  std::string joined;
  // The text after the last zero byte is visited too, and start then becomes size + 1, which ends
  // the loop. For "A\0\nB\0\n" the trimmed pieces are "A", "B" and an empty one that is skipped,
  // giving "A\n---\nB".
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view piece = support::trim_white_space(std::string_view(text).substr(start, end - start));
    if (!piece.empty()) {
      if (!joined.empty()) joined += "\n---\n";
      joined += piece;
    }
    start = end + 1;
  }
  return joined.empty() ? "None available." : joined;
}

std::expected<CommitContext, AiError> build_commit_context(const OperationContext& context,
                                                           const std::filesystem::path& repository,
                                                           std::uint32_t subject_limit, bool include_history,
                                                           const std::vector<std::string>& exclusions,
                                                           AiCommitWorkflow workflow,
                                                           const std::string& existing_message) {
  auto operation = repository_operation(context, repository);
  if (!operation) return std::unexpected(std::move(operation.error()));
  if (!workflow_fits(workflow, *operation)) return std::unexpected(ai_error(error_code::operation_in_progress));
  if (existing_message.size() > commit_message_limit || !free_of_control_characters(existing_message, true)) {
    return std::unexpected(ai_error(error_code::invalid_commit_control));
  }

  // Renames and copies are detected here, unlike in the diff, so that a change can carry its
  // source path as well as its new one when the exclusions are applied. The harder copy search
  // also considers unmodified files as sources.
  auto listing =
      git_output(context, repository,
                 {"diff", "--cached", "--name-status", "-z", "--find-renames", "--find-copies", "--find-copies-harder"},
                 listing_limit);
  if (!listing) return std::unexpected(std::move(listing.error()));
  auto changes = parse_name_status(*listing);
  if (!changes) return std::unexpected(std::move(changes.error()));
  if (changes->empty()) return std::unexpected(ai_error(error_code::no_staged_changes));
  ContextPaths paths = split_context_paths(std::move(*changes), exclusions);
  if (paths.included.empty()) return std::unexpected(ai_error(error_code::no_eligible_changes));

  CommitContext built;
  for (const auto& change : paths.excluded) built.excluded_files.push_back(change.label());
  built.branch = current_branch(context, repository);
  // The flags keep configured external diff tools, text converters and colours out of the output,
  // and one line of context keeps it short.
  auto diff = context_diff(context, repository,
                           {"diff", "--cached", "--no-ext-diff", "--no-textconv", "--no-color", "--unified=1"}, paths);
  if (!diff) return std::unexpected(std::move(diff.error()));
  built.staged_diff = std::move(*diff);
  for (const auto& change : paths.included) {
    if (!built.staged_files.empty()) built.staged_files += '\n';
    built.staged_files += change.status + '\t' + change.label();
  }
  built.recent_messages = include_history ? recent_commit_messages(context, repository) : "Not included.";
  auto snapshot = staged_snapshot(context, repository);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  built.snapshot = *snapshot;
  built.existing_message = std::string(support::trim_white_space(existing_message));
  built.subject_limit = subject_limit;
  built.workflow = workflow;

  // The diff alone may take up the full limit, so the branch, file list, history and existing
  // message can push the total over it. The 1024 is the same limit in KiB.
  const std::size_t rendered = render_commit_context(built).size();
  if (rendered > commit_context_limit) return std::unexpected(context_too_large(rendered, 1024));
  return built;
}

}  // namespace pelmor::ai
