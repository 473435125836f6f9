/*
 * Checks how reset, merge, cherry-pick, revert and rebase requests decode from objects and arrays,
 * down to the exact failure text. Tables pair a payload with its expected outcome, and separate
 * reads look at the decoded fields.
 */
#include "git/records/sequencer_requests.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "request_detail.h"

namespace pelmor::git {
namespace {

using test::detail;
using test::request;
using test::RequestCase;

TEST(SequencerRequests, ResetModeTakesOnlyItsExactWireNames) {
  const std::string resets = "expected one of `soft`, `mixed`, `hard`";
  // A mode is given as text or as an object whose single key is the name and whose value is null.
  // Names are case-sensitive, so "Hard" is unknown. A null mode is a type error, while an absent
  // one is a missing field.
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
}

TEST(SequencerRequests, MergeAndCommitRecords) {
  // The last three fields may be left out of an object, but an array needs all five elements, with
  // null for an option that is not given.
  const std::vector<RequestCase> merges = {
      {R"({"repoPath":"/r","branchName":"topic"})", "accepted"},
      {R"(["/r","topic"])", "invalid length 2, expected struct MergeRequest with 5 elements"},
      {R"(["/r","topic",null,true,"m"])", "accepted"},
      {R"({"repoPath":"/r","branchName":"t","noFf":"no"})", R"(invalid type: string "no", expected a boolean)"},
  };
  for (const auto& c : merges) EXPECT_EQ(detail<MergeRequest>(c.json), c.expected) << c.json;
  const auto merge = request<MergeRequest>(R"(["/r","topic",false,null,"Merge topic"])");
  ASSERT_TRUE(merge);
  // The false and the null beside it decode differently: `no_ff` holds false, `ff_only` holds
  // nothing.
  EXPECT_EQ(merge->no_ff, false);
  EXPECT_EQ(merge->ff_only, std::nullopt);
  EXPECT_EQ(merge->message, "Merge topic");

  EXPECT_EQ(detail<CherryPickRequest>(R"(["/r"])"),
            "invalid length 1, expected struct CherryPickRequest with 2 elements");
  EXPECT_EQ(detail<RevertCommitRequest>(R"(["/r"])"),
            "invalid length 1, expected struct RevertCommitRequest with 2 elements");
  EXPECT_EQ(detail<RebaseRequest>(R"({"repoPath":"/r"})"), "missing field `onto`");
  // The hash is kept with its spaces, neither trimmed nor refused by decoding.
  EXPECT_EQ(request<RevertCommitRequest>(R"(["/r"," abc "])")->commit_hash, " abc ");
}

}  // namespace
}  // namespace pelmor::git
