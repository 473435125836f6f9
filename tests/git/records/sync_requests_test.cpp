#include "git/records/sync_requests.h"

#include <gtest/gtest.h>

#include <cstddef>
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

  const std::vector<RequestCase> pushes = {
      {R"(["/r",null,"origin"])", "accepted"},
      {R"({"repoPath":"/r","branchName":null})", "accepted"},
      {R"({"repoPath":"/r","setUpstream":null})", "invalid type: null, expected a boolean"},
      {R"(["/r",null,null,null,null])", "invalid type: null, expected a boolean"},
      {R"(["/r",null,null,null,false,false,false,1])", "invalid length 8, expected fewer elements in array"},
      {"[]", "invalid length 0, expected struct PushRequest with 7 elements"},
  };
  for (const auto& c : pushes) EXPECT_EQ(detail<PushRequest>(c.json), c.expected) << c.json;

  const std::vector<RequestCase> fetches = {
      {R"(["/r"])", "invalid length 1, expected struct FetchRequest with 2 elements"},
      {R"(["/r",null])", "accepted"},
      {R"({"repoPath":"/r"})", "accepted"},
      {"5", "invalid type: integer `5`, expected struct FetchRequest"},
  };
  for (const auto& c : fetches) EXPECT_EQ(detail<FetchRequest>(c.json), c.expected) << c.json;
  EXPECT_EQ(request<FetchRequest>(R"(["/r",null])")->remote, std::nullopt);
}

TEST(SyncRequests, HistoryPageDefaultsAndBounds) {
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

TEST(SyncRequests, EnumerationsTakeOnlyTheirExactWireNames) {
  const std::string resets = "expected one of `soft`, `mixed`, `hard`";
  const std::vector<RequestCase> reset_cases = {
      {R"(["/r","HEAD~1","hard"])", "accepted"},
      {R"(["/r","HEAD~1",{"hard":null}])", "accepted"},
      {R"(["/r","HEAD~1","Hard"])", "unknown variant `Hard`, " + resets},
      {R"({"repoPath":"/r","target":"t","mode":null})", "invalid type: null, expected string or map"},
      {R"({"repoPath":"/r","target":"t"})", "missing field `mode`"},
      {R"(["/r","t"])", "invalid length 2, expected struct ResetRequest with 3 elements"},
  };
  for (const auto& c : reset_cases) EXPECT_EQ(detail<ResetRequest>(c.json), c.expected) << c.json;
  EXPECT_EQ(request<ResetRequest>(R"(["/r","t",{"soft":null}])")->mode, ResetMode::soft);

  const std::string strategies = "expected one of `ff-only`, `rebase`, `merge`";
  const std::vector<RequestCase> pull_cases = {
      {R"(["/r","ff_only"])", "unknown variant `ff_only`, " + strategies},
      {R"(["/r","Rebase"])", "unknown variant `Rebase`, " + strategies},
      {R"({"repoPath":"/r"})", "missing field `strategy`"},
  };
  for (const auto& c : pull_cases) EXPECT_EQ(detail<PullStrategyRequest>(c.json), c.expected) << c.json;
  for (const auto& [name, strategy] : std::vector<std::pair<std::string, PullStrategy>>{
           {"ff-only", PullStrategy::ff_only}, {"rebase", PullStrategy::rebase}, {"merge", PullStrategy::merge}}) {
    EXPECT_EQ(request<PullStrategyRequest>(R"(["/r",")" + name + R"("])")->strategy, strategy) << name;
  }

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
  EXPECT_FALSE(search->topo_order);
}

TEST(SyncRequests, SequencerAndStashRecords) {
  const std::vector<RequestCase> merges = {
      {R"({"repoPath":"/r","branchName":"topic"})", "accepted"},
      {R"(["/r","topic"])", "invalid length 2, expected struct MergeRequest with 5 elements"},
      {R"(["/r","topic",null,true,"m"])", "accepted"},
      {R"({"repoPath":"/r","branchName":"t","noFf":"no"})", R"(invalid type: string "no", expected a boolean)"},
  };
  for (const auto& c : merges) EXPECT_EQ(detail<MergeRequest>(c.json), c.expected) << c.json;
  const auto merge = request<MergeRequest>(R"(["/r","topic",false,null,"Merge topic"])");
  ASSERT_TRUE(merge);
  EXPECT_EQ(merge->no_ff, false);
  EXPECT_EQ(merge->ff_only, std::nullopt);
  EXPECT_EQ(merge->message, "Merge topic");

  const std::vector<RequestCase> stashes = {
      {R"({"repoPath":"/r","stashIndex":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"repoPath":"/r","stashIndex":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"repoPath":"/r","stashIndex":4294967295})", "accepted"},
      {R"({"repoPath":"/r","stashIndex":1e0})", "invalid type: floating point `1.0`, expected u32"},
  };
  for (const auto& c : stashes) EXPECT_EQ(detail<StashRequest>(c.json), c.expected) << c.json;

  const std::vector<RequestCase> pushes = {
      {R"({"repoPath":"/r","paths":[]})", "missing field `includeUntracked`"},
      {R"({"repoPath":"/r","includeUntracked":true})", "missing field `paths`"},
      {R"(["/r",null,false,["a"]])", "accepted"},
      {R"(["/r",null,false])", "invalid length 3, expected struct StashPushRequest with 4 elements"},
  };
  for (const auto& c : pushes) EXPECT_EQ(detail<StashPushRequest>(c.json), c.expected) << c.json;

  EXPECT_EQ(detail<CherryPickRequest>(R"(["/r"])"),
            "invalid length 1, expected struct CherryPickRequest with 2 elements");
  EXPECT_EQ(detail<RevertCommitRequest>(R"(["/r"])"),
            "invalid length 1, expected struct RevertCommitRequest with 2 elements");
  EXPECT_EQ(detail<PullBranchRequest>(R"(["/r"])"),
            "invalid length 1, expected struct PullBranchRequest with 2 elements");
  EXPECT_EQ(detail<RebaseRequest>(R"({"repoPath":"/r"})"), "missing field `onto`");
  EXPECT_EQ(request<RevertCommitRequest>(R"(["/r"," abc "])")->commit_hash, " abc ");
}

}  // namespace
}  // namespace pelmor::git
