/*
 * Checks how the request to sync the recent repositories is read from JSON, and which of its paths
 * are then recorded. A request may come as an object with named members or as an array in field
 * order, and the first test compares the outcome for both forms, down to the exact error text. The
 * second reads valid requests and passes them to paths_to_record.
 */
#include "recent/recent_repositories_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "git/records/request_detail.h"

namespace pelmor::recent {
namespace {

using git::test::detail;
using git::test::request;
using git::test::RequestCase;

TEST(RecentRepositoriesSyncRequest, ReadsTheObjectAndTheFourValueArray) {
  // In an object only accessedPath may be missing or null, and an unknown member is ignored. An
  // array has no names, so that place must still be filled, with null if there is no path. Values
  // are read in turn: [[],"",[]] fails on the type of its third value before its length matters,
  // while [[],"",null] gets past it and is reported as length 3.
  const std::vector<RequestCase> cases = {
      {R"({"paths":["/p"],"categoryLabel":"Recent","accessedPath":"/a","linuxSeedPaths":["/s"]})", "accepted"},
      {R"({"paths":[],"categoryLabel":"","linuxSeedPaths":[],"other":1})", "accepted"},
      {R"({"paths":[],"categoryLabel":"","accessedPath":null,"linuxSeedPaths":[]})", "accepted"},
      {R"({"categoryLabel":"","linuxSeedPaths":[]})", "missing field `paths`"},
      {R"({"paths":[],"linuxSeedPaths":[]})", "missing field `categoryLabel`"},
      {R"({"paths":[],"categoryLabel":"","accessedPath":"/a"})", "missing field `linuxSeedPaths`"},
      {R"({"paths":[],"categoryLabel":"","accessedPath":7,"linuxSeedPaths":[]})",
       "invalid type: integer `7`, expected a string"},
      {R"({"paths":[],"categoryLabel":"","linuxSeedPaths":"/s"})", R"(invalid type: string "/s", expected a sequence)"},
      {R"({"paths":[],"categoryLabel":null,"linuxSeedPaths":[]})", "invalid type: null, expected a string"},
      {R"([[],"",null,[]])", "accepted"},
      {R"([["/p"],"Recent","/a",["/s"]])", "accepted"},
      {R"([[],"",null])", "invalid length 3, expected struct RecentRepositoriesSyncRequest with 4 elements"},
      {R"([[],"",[]])", "invalid type: sequence, expected a string"},
      {R"([[],""])", "invalid length 2, expected struct RecentRepositoriesSyncRequest with 4 elements"},
      {R"([[],"",null,[],1])", "invalid length 5, expected fewer elements in array"},
      {R"("/a")", R"(invalid type: string "/a", expected struct RecentRepositoriesSyncRequest)"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail<RecentRepositoriesSyncRequest>(c.json), c.expected) << c.json;

  // Reading through request adds the prefix naming the argument and the command, which the texts
  // compared above do not carry.
  const auto missing = request<RecentRepositoriesSyncRequest>("null", "sync_recent_repositories");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "invalid args `request` for command `sync_recent_repositories`: invalid type: null, expected struct "
            "RecentRepositoriesSyncRequest");
}

TEST(RecentRepositoriesSyncRequest, RecordsTheSeedsThenTheRepositoryJustOpened) {
  struct PathCase {
    std::string json;
    std::vector<std::string> recorded;
  };
  // The paths member does not contribute: "/p" appears in no result. Seeds keep their order and
  // accessedPath follows them, adding nothing when null or absent. Duplicates are kept, so a seed
  // "/a" with accessedPath "/a" is recorded twice.
  const std::vector<PathCase> cases = {
      {R"({"paths":["/p"],"categoryLabel":"","accessedPath":"/a","linuxSeedPaths":["/s1","/s2"]})",
       {"/s1", "/s2", "/a"}},
      {R"([["/p"],"",null,["/s"]])", {"/s"}},
      {R"({"paths":["/p"],"categoryLabel":"","linuxSeedPaths":[]})", {}},
      {R"({"paths":[],"categoryLabel":"","accessedPath":"/a","linuxSeedPaths":["/a"]})", {"/a", "/a"}},
  };
  for (const auto& c : cases) {
    const auto read = request<RecentRepositoriesSyncRequest>(c.json);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(paths_to_record(*read), c.recorded) << c.json;
  }
}

}  // namespace
}  // namespace pelmor::recent
