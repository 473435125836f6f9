#pragma once
// The argument records of the commands that check, apply and write patch files. Each is read from
// the argument `request` in object or array form and never written. The records hold the values as
// received; the commands trim, check and normalise them.

#include <string>
#include <type_traits>
#include <vector>

#include "support/record_description.h"

namespace pelmor::git {

// A patch file to check or apply (check_patch_file, import_patch_file).
struct ImportPatchRequest {
  std::string repo_path;
  std::string patch_path;
  bool three_way = false;  // import_patch_file: fall back to a three-way merge where the patch does not apply
};

// Which changes of the working copy export_patch_file writes.
enum class ExportPatchScope {
  staged,    // the index against the head commit
  unstaged,  // the working tree against the index, and every untracked file as a new file
  all,       // the staged changes, then the unstaged ones
  selected,  // the entries of `files`: first the staged ones, then the unstaged ones
};

// One file of a "selected" export.
struct ExportPatchFileSelection {
  std::string path;     // relative to the repository's top folder
  bool staged = false;  // true: its staged change; false: its unstaged change (the whole file when untracked)
};

// The working-copy changes to write into one patch file (export_patch_file).
struct ExportPatchRequest {
  std::string repo_path;
  std::string patch_path;  // written whole
  ExportPatchScope scope = ExportPatchScope::staged;
  std::vector<ExportPatchFileSelection> files;  // used by the "selected" scope only
};

// The commits whose changes go into one patch file (export_commit_patch_file); each commit is
// diffed against its first parent, and the last entry's diff is written first.
struct ExportCommitPatchRequest {
  std::string repo_path;
  std::string patch_path;
  std::vector<std::string> commit_hashes;  // the command refuses an empty list
};

constexpr auto json_description(std::type_identity<ImportPatchRequest>) {
  using R = ImportPatchRequest;
  using support::field;
  return support::record<R>("ImportPatchRequest", field("repoPath", &R::repo_path), field("patchPath", &R::patch_path),
                            field("threeWay", &R::three_way, support::defaulted));
}

constexpr auto json_description(std::type_identity<ExportPatchScope>) {
  using enum ExportPatchScope;
  return support::enumeration<ExportPatchScope>(
      {{staged, "staged"}, {unstaged, "unstaged"}, {all, "all"}, {selected, "selected"}});
}

constexpr auto json_description(std::type_identity<ExportPatchFileSelection>) {
  using R = ExportPatchFileSelection;
  using support::field;
  return support::record<R>("ExportPatchFileSelection", field("path", &R::path), field("staged", &R::staged));
}

constexpr auto json_description(std::type_identity<ExportPatchRequest>) {
  using R = ExportPatchRequest;
  using support::field;
  return support::record<R>("ExportPatchRequest", field("repoPath", &R::repo_path), field("patchPath", &R::patch_path),
                            field("scope", &R::scope), field("files", &R::files, support::defaulted));
}

constexpr auto json_description(std::type_identity<ExportCommitPatchRequest>) {
  using R = ExportCommitPatchRequest;
  using support::field;
  return support::record<R>("ExportCommitPatchRequest", field("repoPath", &R::repo_path),
                            field("patchPath", &R::patch_path),
                            field("commitHashes", &R::commit_hashes, support::defaulted));
}

}  // namespace pelmor::git

// Read once, in patch_requests.cpp, for every command that takes these records.
namespace pelmor::support {
extern template Decoded<git::ImportPatchRequest> read_json(const nlohmann::json&);
extern template Decoded<git::ExportPatchRequest> read_json(const nlohmann::json&);
extern template Decoded<git::ExportCommitPatchRequest> read_json(const nlohmann::json&);
}  // namespace pelmor::support
