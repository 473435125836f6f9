/*
 * Pins the exact JSON text that `write_json` gives for lists of branch, tag, remote and stash
 * rows. Each expectation compares the whole string, so key order, key spelling and the nulls
 * written for unset optionals are all held fixed.
 */
#include "git/records/reference_replies.h"

#include <gtest/gtest.h>

#include <vector>

namespace pelmor::git {
namespace {

using support::write_json;

TEST(ReferenceReplies, ListsWriteEveryKeyOfEveryRow) {
  const std::vector<BranchInfo> branches = {
      {.name = "main",
       .is_current = true,
       .upstream = "origin/main",
       .upstream_status = UpstreamStatus::tracked,
       .ahead = 2,
       .behind = 1},
      {.name = "gone", .upstream = "origin/gone", .upstream_status = UpstreamStatus::missing},
      {.name = "origin/main", .is_remote = true},
  };
  // The second and third rows leave fields unset to show the defaults: `ahead` and `behind` come
  // out as 0, an unset upstream as null with the status "none". A missing upstream still keeps its
  // name, as the "gone" row shows.
  EXPECT_EQ(write_json(branches),
            R"([{"name":"main","isCurrent":true,"isRemote":false,"upstream":"origin/main","upstreamStatus":"tracked",)"
            R"("ahead":2,"behind":1},{"name":"gone","isCurrent":false,"isRemote":false,"upstream":"origin/gone",)"
            R"("upstreamStatus":"missing","ahead":0,"behind":0},{"name":"origin/main","isCurrent":false,)"
            R"("isRemote":true,"upstream":null,"upstreamStatus":"none","ahead":0,"behind":0}])");
  EXPECT_EQ(write_json(std::vector<TagInfo>{{.name = "v2", .hash = "1234567", .message = "Release 2"},
                                            {.name = "v1", .hash = "89abcde"}}),
            R"([{"name":"v2","hash":"1234567","message":"Release 2"},{"name":"v1","hash":"89abcde","message":null}])");
  EXPECT_EQ(write_json(std::vector<RemoteInfo>{{"origin", "https://example.com/r.git"}}),
            R"([{"name":"origin","url":"https://example.com/r.git"}])");
  EXPECT_EQ(write_json(std::vector<StashEntry>{{.index = 0, .message = "WIP on main", .short_hash = "abcdef0"}}),
            R"([{"index":0,"message":"WIP on main","shortHash":"abcdef0"}])");
  // A list without rows is an empty array, not null.
  EXPECT_EQ(write_json(std::vector<StashEntry>{}), "[]");
}

}  // namespace
}  // namespace pelmor::git
