#include "commit_history.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "commit_fields.h"
#include "kept_walks.h"
#include "reference_listing.h"
#include "repository.h"
#include "support/side_by_side.h"
#include "support/utf8_decoder.h"

namespace pelmor::git::inprocess {

namespace {

using DecorationMap = std::unordered_map<std::string, std::vector<CommitRefDecoration>>;

// From this many commits skipped, walking to the page takes longer than opening the repository
// again (a few milliseconds).
constexpr std::size_t labels_beside_walk_offset = 1000;

// Commit id to the labels on it, built once per page. Remote heads (origin/HEAD) are no labels.
std::expected<DecorationMap, LibraryError> collect_decorations(git_repository& repository) {
  auto references = list_references(repository);
  if (!references) return std::unexpected(std::move(references.error()));
  DecorationMap decorations;
  for (const auto& reference : *references) {
    CommitRefDecoration decoration{.name = std::string(reference.short_name())};
    git_oid commit = reference.target;
    if (reference.starts_with(local_branch_prefix)) {
      decoration.kind = CommitRefKind::local_branch;
    } else if (reference.starts_with(remote_branch_prefix)) {
      if (decoration.name.ends_with("/HEAD")) continue;
      decoration.kind = CommitRefKind::remote_branch;
    } else {
      decoration.kind = CommitRefKind::tag;
      commit = tagged_object(repository, reference).value_or(reference.target);
    }
    decorations[oid_text(commit)].push_back(std::move(decoration));
  }
  for (auto& [commit, labels] : decorations) order_ref_decorations(labels);
  return decorations;
}

std::expected<CommitHistoryItem, LibraryError> history_item(git_repository& repository, const git_oid& id,
                                                            const CommitHistoryRequest& request,
                                                            const git_mailmap* mailmap) {
  git_commit* found = nullptr;
  if (const int code = git_commit_lookup(&found, &repository, &id); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  const CommitPtr commit(found);
  if (auto foreign = foreign_message_encoding(*commit)) return std::unexpected(std::move(*foreign));
  CommitHistoryItem item{.hash = oid_text(id)};
  item.short_hash = item.hash.substr(0, 7);
  const unsigned int parents = git_commit_parentcount(commit.get());
  for (unsigned int parent = 0; parent < parents; ++parent) {
    item.parent_hashes.push_back(oid_text(*git_commit_parent_id(commit.get(), parent)));
  }
  const git_signature* author = git_commit_author(commit.get());
  if (author == nullptr) return std::unexpected(invalid_library_input("the commit " + item.hash + " has no author"));
  std::tie(item.author, item.author_email) = mailmap_identity(mailmap, *commit, "author");
  const bool committer_date = request.commit_date_mode == settings::CommitDateMode::committer_date;
  auto date = signature_date(*commit, committer_date ? "committer" : "author");
  if (!date) return std::unexpected(std::move(date.error()));
  item.date = std::move(*date);
  const char* message = git_commit_message(commit.get());
  item.message = split_commit_message(support::decode_utf8_lossy(message != nullptr ? message : "")).title;
  auto key_type = signature_key_type(*commit);
  if (!key_type) return std::unexpected(std::move(key_type.error()));
  if (*key_type) {
    item.signature_status = SignatureStatus::signed_commit;
    item.key_type = std::move(*key_type);
  }
  return item;
}

// The labels of the page's commits, read when asked for. Far into the history they are read from a
// handle of their own while `opened` walks there; nearer, the walk is too short to hide the second
// opening of the repository.
support::SideBySideRead<DecorationMap> page_labels(git_repository& opened, const CommitHistoryRequest& request,
                                                   std::size_t offset) {
  if (offset < labels_beside_walk_offset) {
    return support::read_when_taken([&opened] { return collect_decorations(opened).value_or(DecorationMap{}); });
  }
  return support::read_side_by_side([&request] {
    auto own = discover_repository(request.repo_path);
    return own ? collect_decorations(**own).value_or(DecorationMap{}) : DecorationMap{};
  });
}

// A walk from `head` through `repository`, `offset` commits into it; nothing when the history
// ends before that.
std::expected<std::optional<KeptWalk>, LibraryError> start_walk(RepositoryPtr repository, const git_oid& head,
                                                                std::size_t offset) {
  git_revwalk* created = nullptr;
  if (const int code = git_revwalk_new(&created, repository.get()); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  KeptWalk walk{.head = head, .repository = std::move(repository), .walk = RevwalkPtr(created)};
  // The walker's default order is git log's: newest commit time first, taken from the frontier as
  // the walk goes. Its "time" sorting would walk the whole history before the first commit.
  if (const int code = git_revwalk_sorting(walk.walk.get(), GIT_SORT_NONE); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  if (const int code = git_revwalk_push(walk.walk.get(), &head); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  git_oid id{};
  for (; walk.yielded < offset; ++walk.yielded) {
    if (git_revwalk_next(&id, walk.walk.get()) == GIT_ITEROVER) return std::nullopt;
  }
  return walk;
}

}  // namespace

std::expected<std::vector<CommitHistoryItem>, LibraryError> collect_commit_history_with_gix(
    const CommitHistoryRequest& request, std::size_t limit, std::size_t offset) {
  auto repository = discover_repository(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  git_repository& opened = **repository;
  if (auto rewritten = history_rewritten(opened)) return std::unexpected(std::move(*rewritten));
  git_oid head{};
  if (git_reference_name_to_id(&head, &opened, "HEAD") < 0) return std::vector<CommitHistoryItem>{};
  // A shallow history's commits may gain parents between two pages: its walks are not kept.
  const bool keepable = git_repository_is_shallow(&opened) == 0;
  const std::string git_folder = git_repository_path(&opened);
  std::optional<KeptWalk> walk;
  if (keepable && offset > 0) walk = take_kept_walk(git_folder, head, offset);
  support::SideBySideRead<DecorationMap> labels = page_labels(opened, request, walk ? 0 : offset);
  const MailmapPtr mailmap = load_mailmap(opened);

  if (!walk) {
    auto started = start_walk(std::move(*repository), head, offset);
    if (!started) return std::unexpected(std::move(started.error()));
    if (!*started) return std::vector<CommitHistoryItem>{};
    walk = std::move(*started);
    walk->git_folder = git_folder;
  }
  std::vector<CommitHistoryItem> items;
  items.reserve(std::min<std::size_t>(limit, 256));
  git_oid id{};
  while (items.size() < limit) {
    const int code = git_revwalk_next(&id, walk->walk.get());
    if (code == GIT_ITEROVER) break;
    if (code < 0) return std::unexpected(last_library_error(code));
    ++walk->yielded;
    auto item = history_item(opened, id, request, mailmap.get());
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  DecorationMap decorations = labels.get();
  for (CommitHistoryItem& item : items) {
    if (auto found = decorations.extract(item.hash)) item.ref_decorations = std::move(found.mapped());
  }
  // A full page may have a next one, which goes on from here.
  if (keepable && items.size() == limit) keep_walk(std::move(*walk));
  return items;
}

std::expected<std::vector<CommitHistoryItem>, GitError> get_commit_history(const CommitHistoryRequest& request,
                                                                           const GitOperationHandler& command_line) {
  if (request.topo_order || request.scope == CommitLogScope::all_refs) return command_line.get_commit_history(request);
  auto items = collect_commit_history_with_gix(request, commit_history_limit(request), commit_history_offset(request));
  if (!items) return command_line.get_commit_history(request);
  return std::move(*items);
}

}  // namespace pelmor::git::inprocess
