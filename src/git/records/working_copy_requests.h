#pragma once
// The argument records of the working-copy commands: status, diffs and line counts of one file,
// staging files and hunks, discarding and resolving, committing, a commit's files and details, and
// the external diff tools. Each is read from the argument `request` (`tool` for ExternalDiffTool) in
// object or array form; none is ever written, except ExternalDiffTool, which is also a reply.
// File paths are relative to the repository's top folder, as the status reply lists them.

#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "support/record_description.h"

namespace pelmor::git {

// The repository a command works on (get_repo_status, stage_all, get_branches, ...).
struct RepoRequest {
  std::string repo_path;
};

// One file of a repository (unstage_file, discard_file, conflict_accept_ours, ...).
struct FileRequest {
  std::string repo_path;
  std::string file_path;
};

// The change of one file to show (get_diff, open_working_tree_diff).
struct DiffRequest {
  std::string repo_path;
  std::string file_path;
  bool staged = false;  // true: the index against the head commit; false: the working tree against the index
};

// The change of one file to count (get_numstat); the same fields as DiffRequest.
struct NumstatRequest {
  std::string repo_path;
  std::string file_path;
  bool staged = false;
};

// One hunk to move (stage_hunk: of the unstaged diff; unstage_hunk: of the staged diff).
struct HunkStageRequest {
  std::string repo_path;
  std::string file_path;
  std::size_t hunk_index = 0;  // zero-based position in the diff reply's `hunks`
};

// Paths staged or unstaged together in one operation (stage_files, unstage_files).
struct StageFilesRequest {
  std::string repo_path;
  std::vector<std::string> files;
};

// A commit to make (commit_changes).
struct CommitRequest {
  std::string repo_path;
  std::string message;        // the full commit message
  std::optional<bool> amend;  // true: replace the head commit; absent or false: a new commit
  bool skip_hooks = false;    // true: skip the commit verification hooks
};

// The commit whose changed files are listed (get_commit_files).
struct CommitFilesRequest {
  std::string repo_path;
  std::string commit_hash;
};

// The commit whose details are read (get_commit_details); the same fields as CommitFilesRequest.
struct CommitDetailsRequest {
  std::string repo_path;
  std::string commit_hash;
};

// One file of one commit to open in the external diff tool (open_external_diff).
struct ExternalDiffRequest {
  std::string repo_path;
  std::string commit_hash;
  std::string file_path;
};

// The diff and merge tools the settings know by name; `other` is none of them (or none set).
enum class ExternalDiffTool { other, meld, kompare, win_merge, vs_code, vs_codium };

constexpr auto json_description(std::type_identity<RepoRequest>) {
  using R = RepoRequest;
  return support::record<R>("RepoRequest", support::field("repoPath", &R::repo_path));
}

constexpr auto json_description(std::type_identity<FileRequest>) {
  using R = FileRequest;
  using support::field;
  return support::record<R>("FileRequest", field("repoPath", &R::repo_path), field("filePath", &R::file_path));
}

// DiffRequest and NumstatRequest: one layout, each record under its own name.
template <typename R>
consteval auto file_change_description(std::string_view name) {
  using support::field;
  return support::record<R>(name, field("repoPath", &R::repo_path), field("filePath", &R::file_path),
                            field("staged", &R::staged));
}

constexpr auto json_description(std::type_identity<DiffRequest>) {
  return file_change_description<DiffRequest>("DiffRequest");
}

constexpr auto json_description(std::type_identity<NumstatRequest>) {
  return file_change_description<NumstatRequest>("NumstatRequest");
}

constexpr auto json_description(std::type_identity<HunkStageRequest>) {
  using R = HunkStageRequest;
  using support::field;
  return support::record<R>("HunkStageRequest", field("repoPath", &R::repo_path), field("filePath", &R::file_path),
                            field<support::SizeCodec>("hunkIndex", &R::hunk_index));
}

constexpr auto json_description(std::type_identity<StageFilesRequest>) {
  using R = StageFilesRequest;
  using support::field;
  return support::record<R>("StageFilesRequest", field("repoPath", &R::repo_path), field("files", &R::files));
}

constexpr auto json_description(std::type_identity<CommitRequest>) {
  using R = CommitRequest;
  using support::field;
  using support::ReadRule;
  return support::record<R>(
      "CommitRequest", field("repoPath", &R::repo_path), field("message", &R::message),
      field("amend", &R::amend, {.read = ReadRule::optional}),
      field("skipHooks", &R::skip_hooks, {.read = ReadRule::defaulted, .may_leave_off_array = true}));
}

// CommitFilesRequest and CommitDetailsRequest: one layout, each record under its own name.
template <typename R>
consteval auto commit_description(std::string_view name) {
  using support::field;
  return support::record<R>(name, field("repoPath", &R::repo_path), field("commitHash", &R::commit_hash));
}

constexpr auto json_description(std::type_identity<CommitFilesRequest>) {
  return commit_description<CommitFilesRequest>("CommitFilesRequest");
}

constexpr auto json_description(std::type_identity<CommitDetailsRequest>) {
  return commit_description<CommitDetailsRequest>("CommitDetailsRequest");
}

constexpr auto json_description(std::type_identity<ExternalDiffRequest>) {
  using R = ExternalDiffRequest;
  using support::field;
  return support::record<R>("ExternalDiffRequest", field("repoPath", &R::repo_path),
                            field("commitHash", &R::commit_hash), field("filePath", &R::file_path));
}

constexpr std::string_view command_type_name(std::type_identity<ExternalDiffTool>) { return "ExternalDiffTool"; }

constexpr auto json_description(std::type_identity<ExternalDiffTool>) {
  using enum ExternalDiffTool;
  return support::enumeration<ExternalDiffTool>({{other, "Other"},
                                                 {meld, "Meld"},
                                                 {kompare, "Kompare"},
                                                 {win_merge, "WinMerge"},
                                                 {vs_code, "VsCode"},
                                                 {vs_codium, "VsCodium"}});
}

}  // namespace pelmor::git

// Read and written once, in working_copy_requests.cpp, for every command that takes these records.
namespace pelmor::support {
extern template Decoded<git::RepoRequest> read_json(const nlohmann::json&);
extern template Decoded<git::FileRequest> read_json(const nlohmann::json&);
extern template Decoded<git::DiffRequest> read_json(const nlohmann::json&);
extern template Decoded<git::NumstatRequest> read_json(const nlohmann::json&);
extern template Decoded<git::HunkStageRequest> read_json(const nlohmann::json&);
extern template Decoded<git::StageFilesRequest> read_json(const nlohmann::json&);
extern template Decoded<git::CommitRequest> read_json(const nlohmann::json&);
extern template Decoded<git::CommitFilesRequest> read_json(const nlohmann::json&);
extern template Decoded<git::CommitDetailsRequest> read_json(const nlohmann::json&);
extern template Decoded<git::ExternalDiffRequest> read_json(const nlohmann::json&);
extern template Decoded<git::ExternalDiffTool> read_json(const nlohmann::json&);
extern template std::string write_json(const git::ExternalDiffTool&);
}  // namespace pelmor::support
