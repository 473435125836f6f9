#include "stash.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "git/git_runner.h"
#include "git/input_checks.h"
#include "git/operation_result.h"
#include "git/porcelain_output.h"
#include "git/text_trim.h"
#include "stash_leftovers.h"
#include "support/temporary_directory.h"
#include "support/temporary_files.h"
#include "support/utf8_decoder.h"
#include "untracked_paths.h"

namespace pelmor::git {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view stashed = "Stashed changes";
constexpr std::string_view nothing_to_stash = "No local changes to save";

std::optional<std::string> stash_message(const std::optional<std::string>& message) {
  if (!message) return std::nullopt;
  const std::string_view trimmed = trim(*message);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::expected<OperationResult, GitError> stash_everything(const fs::path& repository, const StashPushRequest& request) {
  GitArgumentList arguments{"stash", "push"};
  if (request.include_untracked) arguments.emplace_back("--include-untracked");
  if (auto message = stash_message(request.message)) {
    arguments.emplace_back("-m");
    arguments.push_back(std::move(*message));
  }
  auto output =
      run_git({.kind = GitRunKind::requested, .arguments = std::move(arguments), .working_directory = repository});
  if (!output) return std::unexpected(std::move(output.error()));
  return operation_result(std::string(stashed), *output, repository);
}

std::vector<std::string> decoded_records(std::string_view output) {
  std::vector<std::string> paths;
  for (const std::string_view record : nul_records(output)) {
    if (!record.empty()) paths.push_back(support::decode_utf8_lossy(record));
  }
  return paths;
}

// The selection with both sides of every staged rename that touches it.
std::expected<std::set<std::string>, GitError> selection_with_renames(const fs::path& repository,
                                                                      const std::vector<std::string>& paths) {
  std::set<std::string> selection(paths.begin(), paths.end());
  auto output = run_git({.kind = GitRunKind::read,
                         .arguments = {"diff", "--cached", "--name-status", "-z", "--find-renames", "--"},
                         .working_directory = repository,
                         .output = GitOutputForm::bytes});
  if (!output) return std::unexpected(std::move(output.error()));
  const std::vector<std::string> records = decoded_records(*output);
  for (std::size_t i = 0; i < records.size();) {
    const std::string& status = records[i];
    const bool two_paths = status.starts_with('R') || status.starts_with('C');
    if (status.starts_with('R') && i + 2 < records.size()) {
      const std::string& source = records[i + 1];
      const std::string& destination = records[i + 2];
      if (selection.contains(source) || selection.contains(destination)) {
        selection.insert(source);
        selection.insert(destination);
      }
    }
    i += two_paths ? 3 : 2;
  }
  return selection;
}

// The repository's index lock, held from its creation until it replaces the index or goes: the
// object removes it on every way out that does not install it.
class IndexLock {
 public:
  static std::expected<IndexLock, GitError> take(fs::path index) {
    fs::path lock_path = index;
    lock_path += ".lock";
    // The new index gets the mode git gives its own index files.
    auto lock = support::TemporaryFile::create_at(lock_path, 0666);
    if (!lock) {
      return std::unexpected(
          io_error(fmt::format("cannot lock the index, {}: {}", path_to_string(lock_path), lock.error().message())));
    }
    return IndexLock(std::move(index), std::move(*lock));
  }

  const fs::path& path() const { return file_.path(); }

  // Writes `contents` as the new index and flushes it to disk.
  std::expected<void, GitError> write(std::string_view contents) {
    if (auto written = file_.write(contents); !written) return std::unexpected(failure("write", written.error()));
    if (auto flushed = file_.flush(); !flushed) return std::unexpected(failure("flush", flushed.error()));
    return {};
  }

  // Puts the written index in place of the old one in one step; the error is the system's.
  std::expected<void, std::string> install() {
    if (auto closed = file_.close(); !closed) return std::unexpected(closed.error().message());
    if (auto renamed = file_.rename_to(index_); !renamed) return std::unexpected(renamed.error().message());
    return {};
  }

 private:
  IndexLock(fs::path index, support::TemporaryFile file) : index_(std::move(index)), file_(std::move(file)) {}

  GitError failure(std::string_view step, const std::error_code& error) const {
    return io_error(fmt::format("cannot {} {}: {}", step, path_to_string(file_.path()), error.message()));
  }

  fs::path index_;
  support::TemporaryFile file_;
};

std::expected<std::string, GitError> read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::unexpected(io_error(fmt::format("cannot read {}", path_to_string(path))));
  std::string contents{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return std::unexpected(io_error(fmt::format("cannot read {}", path_to_string(path))));
  return contents;
}

// The git runs of one partial stash: in the repository, on an index of its own where one is
// named, with pathspec files in the stash's private folder.
struct StashRuns {
  fs::path repository;
  fs::path folder;

  std::expected<std::string, GitError> text(GitArgumentList arguments) const {
    // The real index is locked by us: no run may try to refresh it.
    return run_git({.kind = GitRunKind::requested,
                    .arguments = std::move(arguments),
                    .working_directory = repository,
                    .optional_locks = false});
  }
  std::expected<std::string, GitError> bytes(GitArgumentList arguments) const {
    return run_git({.kind = GitRunKind::requested,
                    .arguments = std::move(arguments),
                    .working_directory = repository,
                    .optional_locks = false,
                    .output = GitOutputForm::bytes});
  }
  GitRun on_index(const fs::path& index, GitArgumentList arguments) const {
    return {.kind = GitRunKind::requested,
            .arguments = std::move(arguments),
            .working_directory = repository,
            .optional_locks = false,
            .index_file = index,
            .output = GitOutputForm::trimmed_text,
            .authentication_hint = false};
  }
  std::expected<std::string, GitError> with_index(const fs::path& index, GitArgumentList arguments) const {
    return run_git(on_index(index, std::move(arguments)));
  }
  std::expected<std::string, GitError> with_index_paths(const fs::path& index, GitArgumentList arguments,
                                                        const std::vector<std::string>& paths) const {
    return run_git_with_pathspec_file(on_index(index, std::move(arguments)), paths, folder);
  }
};

// The NUL-separated names that `arguments` lists for the selection, in runs of literal pathspecs
// so that the listing covers only what was chosen. A path holding a NUL byte cannot be passed and
// is in no listing anyway.
std::expected<std::set<std::string>, GitError> listed_names(const StashRuns& runs, const GitArgumentList& arguments,
                                                            const std::set<std::string>& selection) {
  std::vector<std::string> passable;
  std::ranges::copy_if(selection, std::back_inserter(passable),
                       [](const std::string& path) { return path.find('\0') == std::string::npos; });
  std::set<std::string> names;
  for (const std::vector<std::string>& batch : literal_pathspec_batches(passable)) {
    GitArgumentList listing = arguments;
    listing.emplace_back("--");
    listing.insert(listing.end(), batch.begin(), batch.end());
    auto output = runs.bytes(std::move(listing));
    if (!output) return std::unexpected(std::move(output.error()));
    for (std::string& name : decoded_records(*output)) names.insert(std::move(name));
  }
  return names;
}

// Where each selected path stands, decided from HEAD, the index and the work tree.
struct Classified {
  std::vector<std::string> tracked;    // in HEAD or the index: restored from HEAD afterwards
  std::vector<std::string> to_record;  // tracked and still in the index or on disk: added to the stash's tree
  std::vector<std::string> untracked;  // untracked files to take
};

std::expected<Classified, GitError> classify(const StashRuns& runs, const std::set<std::string>& selection,
                                             bool include_untracked) {
  auto in_head = listed_names(runs, {"ls-tree", "-r", "--name-only", "-z", "HEAD"}, selection);
  if (!in_head) return std::unexpected(std::move(in_head.error()));
  auto index_set = listed_names(runs, {"ls-files", "--cached", "-z"}, selection);
  if (!index_set) return std::unexpected(std::move(index_set.error()));
  std::set<std::string> tracked_set = *index_set;
  tracked_set.insert(in_head->begin(), in_head->end());

  // Listed only when a path is neither in HEAD nor in the index: it lists the whole work tree.
  std::optional<std::set<std::string>> untracked_set;
  Classified classified;
  for (const std::string& path : selection) {
    if (tracked_set.contains(path)) {
      classified.tracked.push_back(path);
      std::error_code error;
      const bool on_disk = fs::exists(fs::symlink_status(runs.repository / path, error));
      if (index_set->contains(path) || on_disk) classified.to_record.push_back(path);
      continue;
    }
    if (include_untracked && !untracked_set) {
      auto untracked = untracked_paths(runs.repository);
      if (!untracked) return std::unexpected(std::move(untracked.error()));
      untracked_set.emplace(untracked->begin(), untracked->end());
    }
    if (!include_untracked || !untracked_set->contains(path)) {
      return std::unexpected(invalid_input("stash_selection_changed"));
    }
    classified.untracked.push_back(path);
  }
  return classified;
}

// An object id as git prints it, without its line end.
std::string object_id(std::string_view text) { return std::string(trim(text)); }

// The untracked commit: a tree of the chosen untracked files alone, without parents.
std::expected<std::string, GitError> commit_untracked(const StashRuns& runs, const fs::path& index,
                                                      const std::vector<std::string>& untracked) {
  if (auto emptied = runs.with_index(index, {"read-tree", "--empty"}); !emptied) {
    return std::unexpected(std::move(emptied.error()));
  }
  if (auto added = runs.with_index_paths(index, {"add"}, untracked); !added) {
    return std::unexpected(std::move(added.error()));
  }
  auto tree = runs.with_index(index, {"write-tree"});
  if (!tree) return std::unexpected(std::move(tree.error()));
  auto commit = runs.text({"commit-tree", object_id(*tree), "-m", "untracked files"});
  if (!commit) return std::unexpected(std::move(commit.error()));
  return object_id(*commit);
}

// Once the entry is stored: the chosen paths back at HEAD in the work tree, the chosen untracked
// files gone. The staged half goes to the stash's own index, so the locked real index is not needed.
std::expected<void, GitError> clean_work_tree(const StashRuns& runs, const fs::path& index,
                                              const Classified& classified) {
  if (!classified.tracked.empty()) {
    auto restored =
        runs.with_index_paths(index, {"restore", "--source=HEAD", "--staged", "--worktree"}, classified.tracked);
    if (!restored) return std::unexpected(std::move(restored.error()));
  }
  for (const std::string& path : classified.untracked) {
    const fs::path file = runs.repository / path;
    std::error_code error;
    fs::remove(file, error);
    if (error) {
      return std::unexpected(io_error(fmt::format("cannot delete {}: {}", path_to_string(file), error.message())));
    }
  }
  return {};
}

GitError cleanup_failed(std::string_view cause) {
  return invalid_input(fmt::format("stash_saved_cleanup_failed: {}", cause));
}

std::expected<OperationResult, GitError> stash_selection(const fs::path& repository, const StashPushRequest& request) {
  auto selection = selection_with_renames(repository, request.paths);
  if (!selection) return std::unexpected(std::move(selection.error()));
  auto index_path = run_git({.kind = GitRunKind::read,
                             .arguments = {"rev-parse", "--path-format=absolute", "--git-path", "index"},
                             .working_directory = repository});
  if (!index_path) return std::unexpected(std::move(index_path.error()));

  const fs::path index(std::string(trim(*index_path)));
  // The folder comes first and names the lock once it is taken, so that a later run can remove
  // both should this process be killed while it holds the lock.
  remove_abandoned_stash_files(support::temporary_directory());
  auto folder = make_stash_folder(support::temporary_directory());
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto lock = IndexLock::take(index);
  if (!lock) return std::unexpected(std::move(lock.error()));
  if (auto recorded = record_stash_lock(folder->path(), lock->path()); !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  const StashRuns runs{.repository = repository, .folder = folder->path()};
  const fs::path stash_index = folder->path() / "stash-index";
  const fs::path final_index = folder->path() / "final-index";
  // The copies keep the index's time: git tells a file changed in the index's own second, to
  // text of the same size, from an unchanged one only by that time, and would otherwise leave the
  // change out of the entry (and unmarked in the index it writes back).
  for (const fs::path& copy : {stash_index, final_index}) {
    std::error_code error;
    fs::copy_file(index, copy, error);
    if (!error) {
      const fs::file_time_type index_time = fs::last_write_time(index, error);
      if (!error) fs::last_write_time(copy, index_time, error);
    }
    if (error) {
      return std::unexpected(io_error(
          fmt::format("cannot copy {} to {}: {}", path_to_string(index), path_to_string(copy), error.message())));
    }
  }

  auto head = runs.text({"rev-parse", "HEAD"});
  if (!head) return std::unexpected(std::move(head.error()));
  const std::string head_commit = object_id(*head);

  // The stash's index keeps the staged changes of the selection only.
  auto staged = runs.bytes({"diff", "--cached", "--name-only", "--no-renames", "-z", "--"});
  if (!staged) return std::unexpected(std::move(staged.error()));
  const std::vector<std::string> others = staged_paths_excluding(*staged, *selection);
  if (!others.empty()) {
    if (auto reset = runs.with_index_paths(stash_index, {"reset", "--quiet"}, others); !reset) {
      return std::unexpected(std::move(reset.error()));
    }
  }
  auto index_tree = runs.with_index(stash_index, {"write-tree"});
  if (!index_tree) return std::unexpected(std::move(index_tree.error()));
  auto index_commit = runs.text({"commit-tree", object_id(*index_tree), "-p", head_commit, "-m", "index"});
  if (!index_commit) return std::unexpected(std::move(index_commit.error()));

  auto classified = classify(runs, *selection, request.include_untracked);
  if (!classified) return std::unexpected(std::move(classified.error()));
  if (!classified->to_record.empty()) {
    if (auto added = runs.with_index_paths(stash_index, {"add", "--all"}, classified->to_record); !added) {
      return std::unexpected(std::move(added.error()));
    }
  }
  auto work_tree = runs.with_index(stash_index, {"write-tree"});
  if (!work_tree) return std::unexpected(std::move(work_tree.error()));
  auto head_tree = runs.text({"rev-parse", "HEAD^{tree}"});
  if (!head_tree) return std::unexpected(std::move(head_tree.error()));

  // Nothing chosen differs from HEAD: the lock goes and the index stays as it was, byte for byte.
  if (object_id(*index_tree) == object_id(*head_tree) && object_id(*work_tree) == object_id(*head_tree) &&
      classified->untracked.empty()) {
    return operation_result(std::string(stashed), nothing_to_stash, repository);
  }

  std::optional<std::string> untracked_commit;
  if (!classified->untracked.empty()) {
    auto made = commit_untracked(runs, folder->path() / "untracked-index", classified->untracked);
    if (!made) return std::unexpected(std::move(made.error()));
    untracked_commit = std::move(*made);
  }
  const std::string message = stash_message(request.message).value_or("WIP");
  GitArgumentList commit_tree{"commit-tree", object_id(*work_tree), "-p", head_commit, "-p", object_id(*index_commit)};
  if (untracked_commit) {
    commit_tree.emplace_back("-p");
    commit_tree.push_back(*untracked_commit);
  }
  commit_tree.emplace_back("-m");
  commit_tree.push_back(message);
  auto stash_commit = runs.text(std::move(commit_tree));
  if (!stash_commit) return std::unexpected(std::move(stash_commit.error()));

  // The index to keep: the chosen paths back at HEAD, every other entry as it was.
  const std::vector<std::string> chosen(selection->begin(), selection->end());
  if (auto reset = runs.with_index_paths(final_index, {"reset", "--quiet"}, chosen); !reset) {
    return std::unexpected(std::move(reset.error()));
  }
  auto kept = read_file(final_index);
  if (!kept) return std::unexpected(std::move(kept.error()));
  if (auto written = lock->write(*kept); !written) return std::unexpected(std::move(written.error()));
  if (auto recorded = record_stash_lock(folder->path(), lock->path()); !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }

  auto stored = runs.text({"stash", "store", "-m", message, object_id(*stash_commit)});
  if (!stored) return std::unexpected(std::move(stored.error()));

  // From here on the entry exists: a failure leaves it, and the lock goes with the old index.
  if (auto cleaned = clean_work_tree(runs, stash_index, *classified); !cleaned) {
    return std::unexpected(cleanup_failed(display_text(cleaned.error())));
  }
  if (auto installed = lock->install(); !installed) return std::unexpected(cleanup_failed(installed.error()));
  return operation_result(std::string(stashed), "", repository);
}

}  // namespace

std::vector<std::string> staged_paths_excluding(std::string_view output, const std::set<std::string>& excluded) {
  std::vector<std::string> paths;
  for (std::string& path : decoded_records(output)) {
    if (!excluded.contains(path)) paths.push_back(std::move(path));
  }
  return paths;
}

std::expected<OperationResult, GitError> stash(const StashPushRequest& request) {
  auto repository = normalise_repo_path(request.repo_path);
  if (!repository) return std::unexpected(std::move(repository.error()));
  if (request.paths.empty()) return stash_everything(*repository, request);
  return stash_selection(*repository, request);
}

}  // namespace pelmor::git
