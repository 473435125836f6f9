#include "watcher/change_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::watcher {
namespace {

TEST(ChangeFilter, DropsLockFilesAndObjectStoresOnly) {
  struct Case {
    std::string git_directory;
    std::string path;
    bool noise;
  };
  const std::vector<Case> cases = {
      {"/r/.git", "/r/.git/HEAD", false},
      {"/r/.git", "/r/.git/index", false},
      {"/r/.git", "/r/.git/index.lock", true},
      {"/r/.git", "/r/.git/refs/heads/main.lock", true},
      {"/r/.git", "/r/.git/refs/heads/feature", false},
      {"/r/.git", "/r/.git/refs/heads/lock", false},
      {"/r/.git", "/r/.git/objects", true},
      {"/r/.git", "/r/.git/objects/ab/cdef", true},
      {"/r/.git", "/r/.git/objects/pack/pack-1.idx", true},
      {"/r/.git", "/r/.git/logs/objects", false},
      // A submodule's Git directory inside the superproject's: "objects" does not follow ".git".
      {"/r/.git", "/r/.git/modules/sub/objects/ab/cdef", false},
      {"/r/.git", "/r/.git/modules/sub/HEAD", false},
      // The Git directory that a ".git" file names has its own object store.
      {"/r/.git/modules/sub", "/r/.git/modules/sub/objects/ab/cdef", true},
      {"/r/.git/modules/sub", "/r/.git/modules/sub/refs/heads/main", false},
      {"/bare.git", "/bare.git/objects/ab/cdef", true},
      {"/bare.git/", "/bare.git/objects/ab/cdef", true},
      {"/bare.git", "/bare.git/refs/objects", false},
      {"/r/.git", "/r/.gitobjects/x", false},
      // Only a name of valid UTF-8 counts as a lock file.
      {"/r/.git", "/r/.git/refs/heads/caf\u00e9.lock", true},
      {"/r/.git", "/r/.git/refs/heads/caf\xe9.lock", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_noise_path(c.path, c.git_directory), c.noise) << c.path << " in " << c.git_directory;
  }
}

TEST(ChangeFilter, AnOverflowAlwaysCallsForARefresh) {
  EXPECT_TRUE(is_relevant_change(WatchEvent{.overflowed = true}, "/r/.git"));
  EXPECT_TRUE(is_relevant_change(WatchEvent{.path = "/r/.git/HEAD"}, "/r/.git"));
  EXPECT_FALSE(is_relevant_change(WatchEvent{.path = "/r/.git/index.lock"}, "/r/.git"));
}

}  // namespace
}  // namespace pelmor::watcher
