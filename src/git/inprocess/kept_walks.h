#pragma once
// The history walk of the last page read, kept so that the next page continues it instead of
// walking again past every commit before it. A walk from one commit always yields the same
// commits in the same order, so a kept walk serves any later page of the same starting commit
// whose first row is the walk's next one.

#include <git2.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "library_handles.h"

namespace pelmor::git::inprocess {

// A walk from `head` in the repository whose git folder is `git_folder`, `yielded` commits into it.
struct KeptWalk {
  std::string git_folder;
  git_oid head{};
  std::size_t yielded = 0;
  RepositoryPtr repository;  // the handle the walk reads through
  RevwalkPtr walk;           // declared after `repository`, so released before it
};

// The walk kept for that folder and head that has yielded exactly `yielded` commits, taken out:
// one page at a time continues a walk.
std::optional<KeptWalk> take_kept_walk(std::string_view git_folder, const git_oid& head, std::size_t yielded);

// Keeps `walk` for the next page, in place of any other of its folder; beyond a few folders the
// least recently kept walk is dropped.
void keep_walk(KeptWalk walk);

}  // namespace pelmor::git::inprocess
