#pragma once
// The replies of the working-tree status (get_repo_status), the diff of one file (get_diff), its
// line counts (get_numstat) and the preview of a submodule update (submodule_prepare_update). Only
// ever written; every optional field is written as null when absent, so every key is always there.
// Paths are relative to the repository's top folder, with "/" between folder names.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "support/record_description.h"

namespace pelmor::git {

// What a changed path is.
enum class FileEntryKind { file, directory, submodule };

// What an untracked path is: a folder in the working tree, or anything else.
enum class UnversionedItemKind { file, directory };

// The kind of one line of a hunk, from its leading marker: '+', '-' or a blank.
enum class DiffLineKind { add, remove, context };

// The line endings Git reports for a file (of the index copy for a staged diff, else of the working
// tree copy); `unknown` when it reports none of the others.
enum class LineEndingStyle { lf, crlf, mixed, unknown };

// The one state that sums up a submodule's row.
enum class SubmoduleState { clean, uninitialised, missing, dirty, out_of_sync, conflict, sync_required };

// A file of `changedFiles` (working tree against index) or `stagedFiles` (index against head); a
// file changed in both places is in both lists.
struct FileStatusItem {
  std::string path;
  // The command-line backend's two-column porcelain code ("M ", " M"); the in-process backend's
  // lower-case word ("added", "deleted", "renamed", ...).
  std::string status;
  std::optional<std::uint32_t> additions;  // lines added, when counted
  std::optional<std::uint32_t> deletions;  // lines removed, when counted
  FileEntryKind kind = FileEntryKind::file;
};

// An unmerged path. conflict_type: "both_modified" (UU), "both_added" (AA), "both_deleted" (DD),
// "added_by_us" (AU), "added_by_them" (UA), "deleted_by_us" (DU) or "deleted_by_them" (UD).
struct ConflictFileItem {
  std::string path;
  std::string conflict_type;
};

// A staged file that still holds conflict markers after its conflict was marked resolved.
struct MarkedFile {
  std::string path;
  std::uint32_t markers = 0;  // the marker lines git's check finds
};

// An untracked, not ignored path.
struct UnversionedItem {
  std::string path;
  UnversionedItemKind kind = UnversionedItemKind::file;
};

// One submodule of the repository.
struct SubmoduleStatus {
  std::string path;                               // in the repository
  std::string name;                               // in its configuration
  std::optional<std::string> configured_url;      // in ".gitmodules"
  std::optional<std::string> local_url;           // in the repository's local configuration
  std::optional<std::string> branch;              // configured for the submodule
  std::optional<std::string> current_branch;      // checked out inside it
  std::optional<std::string> expected_commit;     // recorded by the repository's index
  std::optional<std::string> parent_head_commit;  // recorded by the repository's head commit
  std::optional<std::string> checked_out_commit;  // checked out inside it
  bool staged_gitlink = false;                    // the recorded commit differs between index and head
  bool unstaged_gitlink = false;                  // the checked-out commit differs from the index's
  std::optional<std::string> upstream_branch;     // of the submodule's current branch
  bool initialised = false;
  bool missing = false;        // its folder is missing from the working tree
  bool dirty = false;          // its working tree has changes
  bool out_of_sync = false;    // the checked-out commit is not the recorded one
  bool sync_required = false;  // the local URL differs from the configured one
  SubmoduleState state = SubmoduleState::clean;
};

// The working-tree status of a repository.
struct RepoStatus {
  std::vector<FileStatusItem> changed_files;
  std::vector<FileStatusItem> staged_files;
  std::vector<std::string> unversioned_files;
  std::vector<UnversionedItem> unversioned_items;  // the same paths, each with its kind
  std::vector<SubmoduleStatus> submodules;
  // The checked-out branch; "detached@" and the 7-digit head id on a detached head; absent when the
  // branch cannot be found.
  std::optional<std::string> current_branch;
  bool detached_head = false;
  bool shallow = false;
  bool merge_in_progress = false;
  std::optional<std::string> merge_head_branch;  // from "Merge branch '…'" in the merge message
  std::vector<ConflictFileItem> conflicted_files;
  // Files staged as resolved that still hold conflict markers; unresolved for the window.
  std::vector<MarkedFile> marked_files;
  std::optional<std::string> merge_message;  // the content of MERGE_MSG
  bool rebase_in_progress = false;
  std::optional<std::string> rebase_onto;  // the rebase state's "onto", abbreviated as git's status does
  // The branch being rebased (the state's "head-name"), as git's status names it; absent when the
  // rebase started from a detached HEAD.
  std::optional<std::string> rebase_branch;
  // `git am` stopped on a patch (its state in rebase-apply, with "applying"): not a rebase, and ended
  // by git am's own --continue, --skip or --abort.
  bool am_in_progress = false;
  bool cherry_pick_in_progress = false;
  std::optional<std::string> cherry_pick_head;
  bool revert_in_progress = false;
  std::optional<std::string> revert_head;
};

// One line of a hunk.
struct DiffLine {
  DiffLineKind kind = DiffLineKind::context;
  std::string content;                       // without the leading marker
  std::optional<std::uint32_t> old_line_no;  // absent for an added line
  std::optional<std::uint32_t> new_line_no;  // absent for a removed line
  // The line ends the file without a line feed (git's "\ No newline at end of file").
  bool no_newline_at_end = false;
  // The line ends in a carriage return, which `content` leaves out.
  bool carriage_return = false;
};

// One hunk of a file's diff.
struct DiffHunk {
  std::string header;  // as Git writes it, beginning with "@@"
  std::vector<DiffLine> lines;
};

// The diff of one file.
struct FileDiff {
  std::string file_path;
  std::vector<DiffHunk> hunks;  // in file order: their positions are the hunk requests' hunkIndex
  bool is_binary = false;       // a change of non-text content; hunks is then empty
  LineEndingStyle line_ending = LineEndingStyle::unknown;
  std::optional<std::string> detected_file_type;  // a label found from the content or the name
  // Set when the change is too large to show: the file's size in bytes; hunks is then empty.
  std::optional<std::uint64_t> too_large_bytes;
};

// The line counts of one file's staged or unstaged change.
struct NumstatResult {
  std::string file_path;
  std::uint32_t additions = 0;
  std::uint32_t deletions = 0;
};

// What updating a submodule from its remote branch would do.
struct SubmoduleRemotePreview {
  std::string repo_path;   // the repository that contains the submodule
  std::string path;        // the submodule's path
  bool recursive = false;  // nested submodules are updated too
  std::string remote;      // the submodule's remote that was fetched
  std::string branch;      // the remote branch the update follows
  std::optional<std::string> current_commit;
  std::optional<std::string> index_commit;
  std::optional<std::string> parent_head_commit;
  std::string target_commit;  // what the update would check out
  bool already_checked_out = false;
  bool will_detach_head = false;
  // Sums up the submodule's configuration when the preview was made; the apply request hands the
  // preview back and fails as stale when the submodule no longer matches it.
  std::string configuration_token;
};

constexpr auto json_description(std::type_identity<FileEntryKind>) {
  using enum FileEntryKind;
  return support::enumeration<FileEntryKind>({{file, "file"}, {directory, "directory"}, {submodule, "submodule"}});
}

constexpr auto json_description(std::type_identity<UnversionedItemKind>) {
  using enum UnversionedItemKind;
  return support::enumeration<UnversionedItemKind>({{file, "file"}, {directory, "directory"}});
}

constexpr auto json_description(std::type_identity<DiffLineKind>) {
  using enum DiffLineKind;
  return support::enumeration<DiffLineKind>({{add, "add"}, {remove, "remove"}, {context, "context"}});
}

constexpr auto json_description(std::type_identity<LineEndingStyle>) {
  using enum LineEndingStyle;
  return support::enumeration<LineEndingStyle>({{lf, "lf"}, {crlf, "crlf"}, {mixed, "mixed"}, {unknown, "unknown"}});
}

constexpr auto json_description(std::type_identity<SubmoduleState>) {
  using enum SubmoduleState;
  return support::enumeration<SubmoduleState>({{clean, "clean"},
                                               {uninitialised, "uninitialised"},
                                               {missing, "missing"},
                                               {dirty, "dirty"},
                                               {out_of_sync, "outOfSync"},
                                               {conflict, "conflict"},
                                               {sync_required, "syncRequired"}});
}

constexpr auto json_description(std::type_identity<FileStatusItem>) {
  using R = FileStatusItem;
  using support::field;
  using support::null_when_absent;
  return support::record<R>("FileStatusItem", field("path", &R::path), field("status", &R::status),
                            field("additions", &R::additions, null_when_absent),
                            field("deletions", &R::deletions, null_when_absent), field("kind", &R::kind));
}

constexpr auto json_description(std::type_identity<ConflictFileItem>) {
  using R = ConflictFileItem;
  using support::field;
  return support::record<R>("ConflictFileItem", field("path", &R::path), field("conflictType", &R::conflict_type));
}

constexpr auto json_description(std::type_identity<MarkedFile>) {
  using R = MarkedFile;
  using support::field;
  return support::record<R>("MarkedFile", field("path", &R::path), field("markers", &R::markers));
}

constexpr auto json_description(std::type_identity<UnversionedItem>) {
  using R = UnversionedItem;
  using support::field;
  return support::record<R>("UnversionedItem", field("path", &R::path), field("kind", &R::kind));
}

constexpr auto json_description(std::type_identity<SubmoduleStatus>) {
  using R = SubmoduleStatus;
  using support::field;
  using support::null_when_absent;
  return support::record<R>(
      "SubmoduleStatus", field("path", &R::path), field("name", &R::name),
      field("configuredUrl", &R::configured_url, null_when_absent), field("localUrl", &R::local_url, null_when_absent),
      field("branch", &R::branch, null_when_absent), field("currentBranch", &R::current_branch, null_when_absent),
      field("expectedCommit", &R::expected_commit, null_when_absent),
      field("parentHeadCommit", &R::parent_head_commit, null_when_absent),
      field("checkedOutCommit", &R::checked_out_commit, null_when_absent), field("stagedGitlink", &R::staged_gitlink),
      field("unstagedGitlink", &R::unstaged_gitlink), field("upstreamBranch", &R::upstream_branch, null_when_absent),
      field("initialised", &R::initialised), field("missing", &R::missing), field("dirty", &R::dirty),
      field("outOfSync", &R::out_of_sync), field("syncRequired", &R::sync_required), field("state", &R::state));
}

constexpr auto json_description(std::type_identity<RepoStatus>) {
  using R = RepoStatus;
  using support::field;
  using support::null_when_absent;
  return support::record<R>(
      "RepoStatus", field("changedFiles", &R::changed_files), field("stagedFiles", &R::staged_files),
      field("unversionedFiles", &R::unversioned_files), field("unversionedItems", &R::unversioned_items),
      field("submodules", &R::submodules), field("currentBranch", &R::current_branch, null_when_absent),
      field("detachedHead", &R::detached_head), field("shallow", &R::shallow),
      field("mergeInProgress", &R::merge_in_progress),
      field("mergeHeadBranch", &R::merge_head_branch, null_when_absent), field("conflictedFiles", &R::conflicted_files),
      field("markedFiles", &R::marked_files), field("mergeMessage", &R::merge_message, null_when_absent),
      field("rebaseInProgress", &R::rebase_in_progress), field("rebaseOnto", &R::rebase_onto, null_when_absent),
      field("rebaseBranch", &R::rebase_branch, null_when_absent), field("amInProgress", &R::am_in_progress),
      field("cherryPickInProgress", &R::cherry_pick_in_progress),
      field("cherryPickHead", &R::cherry_pick_head, null_when_absent),
      field("revertInProgress", &R::revert_in_progress), field("revertHead", &R::revert_head, null_when_absent));
}

// A line's flags are written only when set: most lines of a diff carry neither.
inline constexpr support::FieldRules line_flag{
    .read = support::ReadRule::defaulted, .write = support::WriteRule::omitted_when_false, .may_leave_off_array = true};

constexpr auto json_description(std::type_identity<DiffLine>) {
  using R = DiffLine;
  using support::field;
  using support::null_when_absent;
  return support::record<R>("DiffLine", field("kind", &R::kind), field("content", &R::content),
                            field("oldLineNo", &R::old_line_no, null_when_absent),
                            field("newLineNo", &R::new_line_no, null_when_absent),
                            field("noNewlineAtEnd", &R::no_newline_at_end, line_flag),
                            field("carriageReturn", &R::carriage_return, line_flag));
}

constexpr auto json_description(std::type_identity<DiffHunk>) {
  using R = DiffHunk;
  using support::field;
  return support::record<R>("DiffHunk", field("header", &R::header), field("lines", &R::lines));
}

constexpr auto json_description(std::type_identity<FileDiff>) {
  using R = FileDiff;
  using support::field;
  using support::null_when_absent;
  return support::record<R>(
      "FileDiff", field("filePath", &R::file_path), field("hunks", &R::hunks), field("isBinary", &R::is_binary),
      field("lineEnding", &R::line_ending), field("detectedFileType", &R::detected_file_type, null_when_absent),
      field("tooLargeBytes", &R::too_large_bytes, {.write = support::WriteRule::omitted_when_absent}));
}

constexpr auto json_description(std::type_identity<NumstatResult>) {
  using R = NumstatResult;
  using support::field;
  return support::record<R>("NumstatResult", field("filePath", &R::file_path), field("additions", &R::additions),
                            field("deletions", &R::deletions));
}

constexpr auto json_description(std::type_identity<SubmoduleRemotePreview>) {
  using R = SubmoduleRemotePreview;
  using support::field;
  using support::null_when_absent;
  return support::record<R>(
      "SubmoduleRemotePreview", field("repoPath", &R::repo_path), field("path", &R::path),
      field("recursive", &R::recursive), field("remote", &R::remote), field("branch", &R::branch),
      field("currentCommit", &R::current_commit, null_when_absent),
      field("indexCommit", &R::index_commit, null_when_absent),
      field("parentHeadCommit", &R::parent_head_commit, null_when_absent), field("targetCommit", &R::target_commit),
      field("alreadyCheckedOut", &R::already_checked_out), field("willDetachHead", &R::will_detach_head),
      field("configurationToken", &R::configuration_token));
}

}  // namespace pelmor::git

// Written once, in status_replies.cpp, for every command that answers with these records.
namespace pelmor::support {
extern template std::string write_json(const git::RepoStatus&);
extern template std::string write_json(const git::FileDiff&);
extern template std::string write_json(const git::NumstatResult&);
extern template std::string write_json(const git::SubmoduleRemotePreview&);
}  // namespace pelmor::support
