#pragma once
// The files-only copy assembles the destination's future content in the staging folder's "result":
// in drop-on-top mode the destination's own entries first, then the source's working files over
// them (no top-level `.git`, and no `.git` at any depth from the source), then a fresh repository
// unless the destination has one. Finalisation then swaps the result in.

#include <filesystem>
#include <optional>
#include <vector>

#include "git/local_copy/copy_support.h"
#include "git/local_copy/files_only_preparation.h"

namespace pelmor::git::local_copy {

struct FilesOnlyCopy {
  std::filesystem::path staged_result;  // staging/result; made here
  std::filesystem::path destination;    // as requested, trimmed
  std::filesystem::path source_tree;    // the local source folder, or the clone in staging/source
  std::filesystem::path staging;
  std::optional<DestinationIdentity> snapshot;
  bool drop_on_top = false;
  bool destination_is_repository = false;
};

// Copies, initialises and finalises; the outcome is finalisation's unless a step before failed.
LocalCopyOutcome perform_files_only_copy(FilesOnlyCopy copy, const git::ProgressSink& progress,
                                         const OperationCancel& cancel);

// Copies the entries of the open folder `from` into the open folder `to`, entries of one name
// merging (a folder with a folder) or the later replacing the earlier. Files and folders get the
// source's permission bits (0777, and the sticky bit on folders; set-id bits are dropped); links
// keep their target text. When `stamps` is given, each entry copied is recorded there.
LocalCopyStep copy_working_tree_inner(int from, const std::filesystem::path& from_path, int to,
                                      const std::filesystem::path& to_path, const OperationCancel& cancel,
                                      bool keep_nested_git_metadata, unsigned depth, std::vector<EntryStamp>* stamps,
                                      const std::filesystem::path& relative = {});

// `git init -b main` in `folder`, or plain `git init` where git does not know -b.
LocalCopyStep run_git_init(const std::filesystem::path& folder);

}  // namespace pelmor::git::local_copy
