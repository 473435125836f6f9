/*
 * Checks how search requests are read from JSON, as arrays by position or as objects by key, and
 * which message a refused one gives.
 */
#include "git/records/commit_search_requests.h"

#include <gtest/gtest.h>

#include <vector>

#include "request_detail.h"

namespace pelmor::git {
namespace {

using test::detail;
using test::request;
using test::RequestCase;

TEST(CommitSearchRequests, ScopeTakesOnlyItsExactWireNamesAndBlankTextsAreLeftToTheSearch) {
  // Three elements are enough though the message for two speaks of five, because the last two have
  // defaults. Blank query and session texts are accepted here.
  const std::vector<RequestCase> search_cases = {
      {R"(["/r","fix","s1"])", "accepted"},
      {R"(["/r","fix"])", "invalid length 2, expected struct CommitSearchRequest with 5 elements"},
      {R"(["/r","fix","s1","AllRefs"])", "unknown variant `AllRefs`, expected `currentCheckout` or `allRefs`"},
      {R"({"repoPath":"/r","query":"  ","sessionId":""})", "accepted"},
      {R"({"repoPath":"/r","query":"q"})", "missing field `sessionId`"},
  };
  for (const auto& c : search_cases) EXPECT_EQ(detail<CommitSearchRequest>(c.json), c.expected) << c.json;
  const auto search = request<CommitSearchRequest>(R"(["/r","fix","s1","allRefs"])");
  ASSERT_TRUE(search);
  EXPECT_EQ(search->scope, CommitLogScope::all_refs);
  // The array ends at the scope, so topo_order falls back to false.
  EXPECT_FALSE(search->topo_order);
}

}  // namespace
}  // namespace pelmor::git
