#pragma once
// Owning pointers for the repository library's handles: each is released by the library's own
// free function when its owner goes out of scope.

#include <git2.h>

#include <memory>

namespace pelmor::git::inprocess {

template <class Handle, void (*release)(Handle*)>
struct LibraryDeleter {
  void operator()(Handle* handle) const { release(handle); }
};

template <class Handle, void (*release)(Handle*)>
using LibraryPtr = std::unique_ptr<Handle, LibraryDeleter<Handle, release>>;

using RepositoryPtr = LibraryPtr<git_repository, git_repository_free>;
using IndexPtr = LibraryPtr<git_index, git_index_free>;
using TreePtr = LibraryPtr<git_tree, git_tree_free>;
using DiffPtr = LibraryPtr<git_diff, git_diff_free>;
using ConfigPtr = LibraryPtr<git_config, git_config_free>;
using ConfigIteratorPtr = LibraryPtr<git_config_iterator, git_config_iterator_free>;
using ReferencePtr = LibraryPtr<git_reference, git_reference_free>;
using ReferenceIteratorPtr = LibraryPtr<git_reference_iterator, git_reference_iterator_free>;
using ObjectPtr = LibraryPtr<git_object, git_object_free>;
using OdbPtr = LibraryPtr<git_odb, git_odb_free>;
using CommitPtr = LibraryPtr<git_commit, git_commit_free>;
using TagPtr = LibraryPtr<git_tag, git_tag_free>;
using RevwalkPtr = LibraryPtr<git_revwalk, git_revwalk_free>;
using MailmapPtr = LibraryPtr<git_mailmap, git_mailmap_free>;

// A buffer the library filled; its memory is the library's.
struct LibraryBuffer {
  git_buf value = GIT_BUF_INIT;
  LibraryBuffer() = default;
  ~LibraryBuffer() { git_buf_dispose(&value); }
  LibraryBuffer(const LibraryBuffer&) = delete;
  LibraryBuffer& operator=(const LibraryBuffer&) = delete;
};

}  // namespace pelmor::git::inprocess
