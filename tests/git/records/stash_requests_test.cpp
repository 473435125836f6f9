/*
 * Checks which payloads the stash index and stash push requests accept, and the exact failure text
 * for the others.
 */
#include "git/records/stash_requests.h"

#include <gtest/gtest.h>

#include <vector>

#include "request_detail.h"

namespace pelmor::git {
namespace {

using test::detail;
using test::RequestCase;

TEST(StashRequests, IndexAndPushRecords) {
  // The index has to fit 32 unsigned bits: 4294967295 is the largest accepted, and one more is an
  // invalid value, just like -1. 1e0 equals one but parses as floating point, so it fails on its
  // type.
  const std::vector<RequestCase> stashes = {
      {R"({"repoPath":"/r","stashIndex":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"repoPath":"/r","stashIndex":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"repoPath":"/r","stashIndex":4294967295})", "accepted"},
      {R"({"repoPath":"/r","stashIndex":1e0})", "invalid type: floating point `1.0`, expected u32"},
  };
  for (const auto& c : stashes) EXPECT_EQ(detail<StashRequest>(c.json), c.expected) << c.json;

  // `includeUntracked` and `paths` are both required, though `paths` may be an empty list. In an
  // array the second element may be null.
  const std::vector<RequestCase> pushes = {
      {R"({"repoPath":"/r","paths":[]})", "missing field `includeUntracked`"},
      {R"({"repoPath":"/r","includeUntracked":true})", "missing field `paths`"},
      {R"(["/r",null,false,["a"]])", "accepted"},
      {R"(["/r",null,false])", "invalid length 3, expected struct StashPushRequest with 4 elements"},
  };
  for (const auto& c : pushes) EXPECT_EQ(detail<StashPushRequest>(c.json), c.expected) << c.json;
}

}  // namespace
}  // namespace pelmor::git
