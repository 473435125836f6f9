#include "history.h"

#include <array>

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <span>

#include "commit_message.h"
#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/record_fields.h"
#include "git/repository_programs.h"
#include "git/text_trim.h"
#include "history_walks.h"
#include "ref_decorations.h"
#include "signature_kinds.h"
#include "support/side_by_side.h"

namespace pelmor::git {

namespace {

constexpr std::size_t history_fields = 8;

// The page's bounds in the history: the same for the page's run and a run that reads its
// signature headers.
GitArgumentList page_bounds(const CommitHistoryRequest& request) {
  return {"-n", std::to_string(commit_history_limit(request)),
          "--skip=" + std::to_string(commit_history_offset(request))};
}

// The commits of every branch, tag and remote-tracking branch, and the checkout itself (a detached
// HEAD's commits are on none of them); a HEAD without a commit yet is passed over.
constexpr std::array<std::string_view, 5> all_refs_revisions = {"--ignore-missing", "--branches", "--tags", "--remotes",
                                                                "HEAD"};

// A walk in topological order: git reads the whole history before its first row.
bool is_whole_walk(const CommitHistoryRequest& request) {
  return request.scope == CommitLogScope::all_refs || request.topo_order;
}

GitArgumentList history_arguments(const CommitHistoryRequest& request, const GitArgumentList& bounds) {
  const bool all_refs = request.scope == CommitLogScope::all_refs;
  const char* date = request.commit_date_mode == settings::CommitDateMode::committer_date ? "%cd" : "%ad";
  GitArgumentList args = {"log", "--abbrev=7"};
  args.insert(args.end(), bounds.begin(), bounds.end());
  args.insert(args.end(), {
                              "--date=iso-strict",
                              // log.showSignature=true would put gpg's report between the records.
                              "--no-show-signature",
                              // The reply is UTF-8 whatever i18n.logOutputEncoding says.
                              "--encoding=UTF-8",
                              fmt::format("--pretty=format:%H%x1f%h%x1f%aN%x1f%aE%x1f{}%x1f%P%x1f%D%x1f%s", date),
                          });
  // The labels come with the commits, named in full so that their kinds are known.
  args.insert(args.end(), log_decoration_arguments().begin(), log_decoration_arguments().end());
  if (all_refs || request.topo_order) args.emplace_back("--topo-order");
  if (all_refs) args.insert(args.end(), all_refs_revisions.begin(), all_refs_revisions.end());
  return args;
}

// A branch without commits yet, or a HEAD that points at nothing readable.
bool has_no_history(const GitError& error) {
  const auto* failed = std::get_if<GitError::CommandFailed>(&error.value);
  return failed != nullptr && (failed->stderr_text.find("does not have any commits yet") != std::string::npos ||
                               failed->stderr_text.find("appears to be broken") != std::string::npos);
}

// The raw commits of the page's walk, for their signature headers.
GitArgumentList raw_page_arguments(const CommitHistoryRequest& request) {
  GitArgumentList args = raw_log_arguments(page_bounds(request));
  if (is_whole_walk(request)) args.emplace_back("--topo-order");
  if (request.scope == CommitLogScope::all_refs)
    args.insert(args.end(), all_refs_revisions.begin(), all_refs_revisions.end());
  return args;
}

// Whether git finds a commit-graph file in the repository's own git folder (a linked work tree's
// is not looked for). With one, git walks in topological order only as far as the page.
bool has_commit_graph_file(const std::filesystem::path& repository) {
  const std::filesystem::path objects = repository / ".git" / "objects" / "info";
  std::error_code ignored;
  return std::filesystem::exists(objects / "commit-graph", ignored) ||
         std::filesystem::exists(objects / "commit-graphs", ignored);
}

// The whole walk a page of `request` is cut from, as far as a walk is kept.
HistoryWalkRuns walk_runs(const CommitHistoryRequest& request) {
  const GitArgumentList bounds = {"-n", std::to_string(history_walk_rows)};
  // Not bounded: with more rows than a walk keeps, git's own order reaches them in another order.
  GitArgumentList raw_commits = raw_log_arguments({});
  if (request.scope == CommitLogScope::all_refs)
    raw_commits.insert(raw_commits.end(), all_refs_revisions.begin(), all_refs_revisions.end());
  return {.rows = history_arguments(request, bounds), .raw_commits = std::move(raw_commits)};
}

std::vector<CommitHistoryItem> parse_history(std::span<const std::string_view> lines) {
  std::vector<CommitHistoryItem> items;
  items.reserve(lines.size());
  for (std::string_view line : lines) {
    std::vector<std::string_view> fields = split_fields(line, history_fields);
    fields.resize(history_fields);
    for (std::string_view& field : fields) field = trim(field);
    if (fields[0].empty() || fields[1].empty()) continue;
    items.push_back({.hash = std::string(fields[0]),
                     .short_hash = std::string(fields[1]),
                     .author = std::string(fields[2]),
                     .author_email = std::string(fields[3]),
                     .date = std::string(fields[4]),
                     .message = std::string(fields[7]),
                     .ref_decorations = decorations_from_log(fields[6])});
    for (std::string_view parent : split_words(fields[5])) items.back().parent_hashes.emplace_back(parent);
  }
  return items;
}

std::vector<std::string> ids_of(const std::vector<CommitHistoryItem>& items) {
  std::vector<std::string> ids;
  ids.reserve(items.size());
  for (const CommitHistoryItem& item : items) ids.push_back(item.hash);
  return ids;
}

void add_signature_kinds(const std::unordered_map<std::string, std::string>& kinds,
                         std::vector<CommitHistoryItem>& items) {
  for (CommitHistoryItem& item : items) {
    const auto kind = kinds.find(item.hash);
    if (kind == kinds.end()) continue;
    item.signature_status = SignatureStatus::signed_commit;
    item.key_type = kind->second;
  }
}

}  // namespace

std::expected<std::vector<CommitHistoryItem>, GitError> get_commit_history(const CommitHistoryRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  // A walk that stops after the page is cheap to make twice: a second log of the same commits
  // reads their signature headers beside the page's own run. A walk in topological order reads the
  // whole history first, unless a commit-graph file lets git stop after the page, so without one
  // the page's commits are read after it instead; later pages are cut from the whole walk once it
  // has been read.
  const bool whole_walk = is_whole_walk(request);
  const bool headers_beside = !whole_walk || has_commit_graph_file(*repository);
  const HistoryWalkKey walk{.repository = repository->string(),
                            .scope = request.scope,
                            .date_mode = request.commit_date_mode,
                            .topo_order = whole_walk};
  const std::size_t offset = commit_history_offset(request);
  if (offset > 0) {
    if (auto page = history_walk_page(walk, offset, commit_history_limit(request), request.after_hash)) {
      std::vector<CommitHistoryItem> items = parse_history(page->lines);
      add_signature_kinds(page->signatures ? *page->signatures : commit_signature_kinds(*repository, ids_of(items)),
                          items);
      return items;
    }
  }
  // One look-up of the programs a read may start, for both runs of the page.
  const ReadPrograms programs = read_programs(*repository);
  std::optional<support::SideBySideRead<std::expected<std::string, GitError>>> headers;
  if (headers_beside) {
    headers = support::read_side_by_side([&] {
      return run_git({.kind = GitRunKind::read,
                      .arguments = raw_page_arguments(request),
                      .working_directory = *repository,
                      .output = GitOutputForm::bytes,
                      .shared_programs = programs});
    });
  }
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = history_arguments(request, page_bounds(request)),
                         .working_directory = *repository,
                         .shared_programs = programs});
  if (!output && has_no_history(output.error())) return std::vector<CommitHistoryItem>{};
  if (!output) return std::unexpected(std::move(output.error()));
  std::vector<CommitHistoryItem> items = parse_history(nonblank_lines(*output));
  if (headers) {
    auto raw = headers->get();
    if (raw) add_signature_kinds(signature_kinds_from_raw_log(*raw), items);
  } else {
    add_signature_kinds(commit_signature_kinds(*repository, ids_of(items)), items);
  }
  // A history that fits on this page has no later pages to cut. In git's own order a first page
  // costs git no more than the page, and a view that is never paged reads no walk.
  if ((whole_walk || offset > 0) && items.size() == commit_history_limit(request)) {
    start_history_walk(walk, walk_runs(request));
  }
  return items;
}

std::expected<CommitMarkers, GitError> get_commit_markers(const RepoRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  CommitMarkers markers{.local_head = try_rev_parse(*repository, "HEAD")};
  if (markers.local_head) markers.local_head_message = read_commit_message(*repository, *markers.local_head);
  auto upstream = run_git({.kind = GitRunKind::read,
                           .arguments = {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}"},
                           .working_directory = *repository});
  if (!upstream || trim(*upstream).empty()) return markers;
  markers.upstream_ref = std::string(trim(*upstream));
  markers.upstream_head = try_rev_parse(*repository, *markers.upstream_ref);
  return markers;
}

}  // namespace pelmor::git
