/*
 * Checks push, fetch and pull requests, with attention to how short an array may be and where null
 * is allowed. Those rules differ between the records, so each has its own table or reads.
 */
#include "git/records/sync_requests.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "request_detail.h"

namespace pelmor::git {
namespace {

using test::detail;
using test::request;
using test::RequestCase;

TEST(SyncRequests, PushMayEndAfterAnyElementButFetchNeedsItsRemote) {
  // The path alone is a complete push request: the texts that follow stay empty and the flags
  // become false.
  const auto push = request<PushRequest>(R"(["/r"])");
  ASSERT_TRUE(push);
  EXPECT_EQ(push->branch_name, std::nullopt);
  EXPECT_EQ(push->remote, std::nullopt);
  EXPECT_EQ(push->remote_branch, std::nullopt);
  EXPECT_FALSE(push->set_upstream);
  EXPECT_FALSE(push->force_with_lease);
  EXPECT_FALSE(push->push_follow_tags);

  const auto full = request<PushRequest>(R"(["/r","main","origin","trunk",true,true,true])");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->remote_branch, "trunk");
  EXPECT_TRUE(full->force_with_lease);
  EXPECT_TRUE(full->push_follow_tags);

  // Null is allowed for the optional texts but not for the flags, which can be left out yet not be
  // null. In the array of five the failure therefore comes from the last null, the place of
  // `setUpstream`. An empty array is told the full size of 7 although one element would do.
  const std::vector<RequestCase> pushes = {
      {R"(["/r",null,"origin"])", "accepted"},
      {R"({"repoPath":"/r","branchName":null})", "accepted"},
      {R"({"repoPath":"/r","setUpstream":null})", "invalid type: null, expected a boolean"},
      {R"(["/r",null,null,null,null])", "invalid type: null, expected a boolean"},
      {R"(["/r",null,null,null,false,false,false,1])", "invalid length 8, expected fewer elements in array"},
      {"[]", "invalid length 0, expected struct PushRequest with 7 elements"},
  };
  for (const auto& c : pushes) EXPECT_EQ(detail<PushRequest>(c.json), c.expected) << c.json;

  // The remote may be absent from the object, but the array has to carry it, if only as null.
  const std::vector<RequestCase> fetches = {
      {R"(["/r"])", "invalid length 1, expected struct FetchRequest with 2 elements"},
      {R"(["/r",null])", "accepted"},
      {R"({"repoPath":"/r"})", "accepted"},
      {"5", "invalid type: integer `5`, expected struct FetchRequest"},
  };
  for (const auto& c : fetches) EXPECT_EQ(detail<FetchRequest>(c.json), c.expected) << c.json;
  EXPECT_EQ(request<FetchRequest>(R"(["/r",null])")->remote, std::nullopt);
}

TEST(SyncRequests, PullStrategyTakesOnlyItsExactWireNamesAndPullBranchItsBranch) {
  const std::string strategies = "expected one of `ff-only`, `rebase`, `merge`";
  // The C++ spelling `ff_only` is not a wire name, and neither is a capitalised "Rebase".
  const std::vector<RequestCase> pull_cases = {
      {R"(["/r","ff_only"])", "unknown variant `ff_only`, " + strategies},
      {R"(["/r","Rebase"])", "unknown variant `Rebase`, " + strategies},
      {R"({"repoPath":"/r"})", "missing field `strategy`"},
  };
  for (const auto& c : pull_cases) EXPECT_EQ(detail<PullStrategyRequest>(c.json), c.expected) << c.json;
  // Splices each wire name into an array payload, for example ["/r","ff-only"], and checks the
  // variant it selects. Acceptance alone would not show two names mapped to each other's variant.
  for (const auto& [name, strategy] : std::vector<std::pair<std::string, PullStrategy>>{
           {"ff-only", PullStrategy::ff_only}, {"rebase", PullStrategy::rebase}, {"merge", PullStrategy::merge}}) {
    EXPECT_EQ(request<PullStrategyRequest>(R"(["/r",")" + name + R"("])")->strategy, strategy) << name;
  }
  EXPECT_EQ(detail<PullBranchRequest>(R"(["/r"])"),
            "invalid length 1, expected struct PullBranchRequest with 2 elements");
}

}  // namespace
}  // namespace pelmor::git
