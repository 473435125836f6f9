#include "git/records/commit_history_requests.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "request_detail.h"

namespace pelmor::git {
namespace {

using test::detail;
using test::request;
using test::RequestCase;

TEST(CommitHistoryRequests, HistoryPageDefaultsAndBounds) {
  const auto plain = request<CommitHistoryRequest>(R"({"repoPath":"/r"})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(commit_history_limit(*plain), 100u);
  EXPECT_EQ(commit_history_offset(*plain), 0u);
  EXPECT_EQ(plain->after_hash, std::nullopt);
  EXPECT_EQ(plain->commit_date_mode, settings::CommitDateMode::author_date);
  EXPECT_EQ(plain->scope, CommitLogScope::current_checkout);
  EXPECT_FALSE(plain->topo_order);

  struct Limit {
    std::string limit;
    std::size_t rows;
  };
  const std::vector<Limit> limits = {{"0", 1},
                                     {"1", 1},
                                     {"250", 250},
                                     {"5000", 5000},
                                     {"5001", 5000},
                                     {"10000", 5000},
                                     {"18446744073709551615", 5000}};
  for (const auto& [limit, rows] : limits) {
    const auto read = request<CommitHistoryRequest>(R"({"repoPath":"/r","limit":)" + limit + "}");
    ASSERT_TRUE(read) << limit;
    EXPECT_EQ(commit_history_limit(*read), rows) << limit;
  }
  EXPECT_EQ(commit_history_offset(*request<CommitHistoryRequest>(R"(["/r",null,null,300])")), 300u);

  const auto all = request<CommitHistoryRequest>(R"(["/r",5,"abc",10,"CommitterDate","allRefs",true])");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->commit_date_mode, settings::CommitDateMode::committer_date);
  EXPECT_EQ(all->scope, CommitLogScope::all_refs);
  EXPECT_TRUE(all->topo_order);
  EXPECT_EQ(all->after_hash, "abc");

  const std::vector<RequestCase> cases = {
      {R"(["/r",null,null,null])", "accepted"},
      {R"(["/r"])", "invalid length 1, expected struct CommitHistoryRequest with 7 elements"},
      {R"(["/r",null,null])", "invalid length 3, expected struct CommitHistoryRequest with 7 elements"},
      {R"({"repoPath":"/r","limit":1.5})", "invalid type: floating point `1.5`, expected usize"},
      {R"({"repoPath":"/r","offset":-1})", "invalid value: integer `-1`, expected usize"},
      {R"({"repoPath":"/r","afterHash":7})", "invalid type: integer `7`, expected a string"},
      {R"({"repoPath":"/r","commitDateMode":null})", "invalid type: null, expected string or map"},
      {R"({"repoPath":"/r","commitDateMode":"authorDate"})",
       "unknown variant `authorDate`, expected `AuthorDate` or `CommitterDate`"},
      {R"({"repoPath":"/r","topoOrder":null})", "invalid type: null, expected a boolean"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail<CommitHistoryRequest>(c.json), c.expected) << c.json;
}

}  // namespace
}  // namespace pelmor::git
