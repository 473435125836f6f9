#pragma once
// The branches, remote-tracking branches and tags of a repository, listed in one order: by full
// name, bytewise. The library lists loose and packed references in no fixed order.

#include <git2.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library_error.h"

namespace pelmor::git::inprocess {

inline constexpr std::string_view local_branch_prefix = "refs/heads/";
inline constexpr std::string_view remote_branch_prefix = "refs/remotes/";
inline constexpr std::string_view tag_prefix = "refs/tags/";

struct ListedReference {
  std::string name;                 // the full name, as text
  git_oid target{};                 // the id it points at directly
  std::optional<git_oid> peeled{};  // for a packed tag, the object packed-refs says it peels to
  bool starts_with(std::string_view prefix) const { return name.starts_with(prefix); }
  std::string_view short_name() const;  // without its prefix
};

// Every reference under refs/heads/, refs/remotes/ and refs/tags/, a symbolic one (a remote's
// HEAD, a branch that names another) with the id its target points at.
std::expected<std::vector<ListedReference>, LibraryError> list_references(git_repository& repository);

// The commit `target` leads to through any annotated tags; absent when it is no such object.
std::optional<git_oid> peeled_commit(git_repository& repository, const git_oid& target);

// The object a tag reference leads to: the peeled id packed-refs records, read without opening
// the tag, or else its commit as peeled_commit finds it; absent when it leads to no commit.
std::optional<git_oid> tagged_object(git_repository& repository, const ListedReference& reference);

}  // namespace pelmor::git::inprocess
