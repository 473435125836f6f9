/*
 * Decodes branch, remote and tag requests from JSON literals and checks either the decoded fields
 * or the exact failure text. `detail` reduces a read to "accepted" or the failure without its
 * prefix, which suits tables, while `request` hands back the record so that its fields can be
 * looked at. Records are read from an object by key or from an array by position, and the forms
 * differ: an optional key may be left out of an object, but in an array null has to hold its
 * place.
 */
#include "git/records/reference_requests.h"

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

TEST(ReferenceRequests, DeleteBranchNeedsEveryElementOfItsArrayForm) {
  // Two elements are too few although `force` is optional. The two length failures are worded
  // differently: a short array names the record and its full size, a long one only asks for fewer
  // elements.
  const std::vector<RequestCase> cases = {
      {R"(["/r","b"])", "invalid length 2, expected struct DeleteBranchRequest with 3 elements"},
      {R"(["/r","b",null])", "accepted"},
      {R"(["/r","b",true,null])", "invalid length 4, expected fewer elements in array"},
      {R"({"repoPath":"/r"})", "missing field `branchName`"},
      {R"({"repoPath":"/r","branchName":"b","force":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail<DeleteBranchRequest>(c.json), c.expected) << c.json;
  // A null element, an absent key and a null key all leave `force` empty.
  for (const char* json : {R"(["/r","b",null])", R"({"repoPath":"/r","branchName":"b"})",
                           R"({"repoPath":"/r","branchName":"b","force":null})"}) {
    EXPECT_EQ(request<DeleteBranchRequest>(json)->force, std::nullopt) << json;
  }
  // A given false is a value of its own: an empty optional would not compare equal to false, so
  // this tells "given as false" from "not given".
  EXPECT_EQ(request<DeleteBranchRequest>(R"(["/r","b",false])")->force, false);
}

TEST(ReferenceRequests, RecordsOfOneLayoutReadTheSameValuesAndReportTheirOwnNames) {
  const auto rename_branch = request<RenameBranchRequest>(R"({"repoPath":"/r","oldName":"a","newName":"b"})");
  const auto rename_remote = request<RenameRemoteRequest>(R"({"repoPath":"/r","oldName":"a","newName":"b"})");
  // Stops the test before a failed read is dereferenced below.
  ASSERT_TRUE(rename_branch);
  ASSERT_TRUE(rename_remote);
  EXPECT_EQ(rename_branch->old_name, "a");
  EXPECT_EQ(rename_remote->new_name, "b");

  // What each record reports for an array one element short.
  const std::vector<std::pair<std::string, std::string>> short_arrays = {
      {detail<RenameBranchRequest>(R"(["/r","a"])"), "2, expected struct RenameBranchRequest with 3"},
      {detail<RenameRemoteRequest>(R"(["/r","a"])"), "2, expected struct RenameRemoteRequest with 3"},
      {detail<AddRemoteRequest>(R"(["/r","o"])"), "2, expected struct AddRemoteRequest with 3"},
      {detail<SetRemoteUrlRequest>(R"(["/r","o"])"), "2, expected struct SetRemoteUrlRequest with 3"},
      {detail<RemoveRemoteRequest>(R"(["/r"])"), "1, expected struct RemoveRemoteRequest with 2"},
      {detail<PruneRemoteRequest>(R"(["/r"])"), "1, expected struct PruneRemoteRequest with 2"},
      {detail<PushTagRequest>(R"(["/r","o"])"), "2, expected struct PushTagRequest with 3"},
      {detail<DeleteRemoteTagRequest>(R"(["/r","o"])"), "2, expected struct DeleteRemoteTagRequest with 3"},
      {detail<BranchRequest>(R"(["/r"])"), "1, expected struct BranchRequest with 2"},
      {detail<DeleteTagRequest>(R"(["/r"])"), "1, expected struct DeleteTagRequest with 2"},
      {detail<DeleteRemoteBranchRequest>(R"(["/r","o"])"), "2, expected struct DeleteRemoteBranchRequest with 3"},
      {detail<SetBranchUpstreamRequest>(R"(["/r","b","o"])"), "3, expected struct SetBranchUpstreamRequest with 4"},
      {detail<CreateTagRequest>(R"(["/r","t",null])"), "3, expected struct CreateTagRequest with 4"},
  };
  // The table keeps only the part that differs between records. "2, expected struct
  // AddRemoteRequest with 3" becomes "invalid length 2, expected struct AddRemoteRequest with 3
  // elements". Records that share a layout must still report their own name, so a mix-up between
  // them shows here.
  for (const auto& [found, expected] : short_arrays) EXPECT_EQ(found, "invalid length " + expected + " elements");
  // A value that is neither object nor array fails on its own type, and the message names the
  // record instead of a field.
  EXPECT_EQ(detail<AddRemoteRequest>("true"), "invalid type: boolean `true`, expected struct AddRemoteRequest");
  EXPECT_EQ(detail<PruneRemoteRequest>(R"("origin")"),
            R"(invalid type: string "origin", expected struct PruneRemoteRequest)");
}

TEST(ReferenceRequests, CreateBranchLeavesEveryOptionEmptyUnlessGiven) {
  const auto plain = request<CreateBranchRequest>(R"({"repoPath":"/r","branchName":"topic"})");
  ASSERT_TRUE(plain);
  // Absent options stay empty instead of turning into false, so code that uses the record can
  // still tell that nothing was asked for.
  EXPECT_EQ(plain->base_ref, std::nullopt);
  EXPECT_EQ(plain->checkout_after_creation, std::nullopt);
  EXPECT_EQ(plain->track_remote, std::nullopt);
  EXPECT_EQ(plain->match_tracking_branch, std::nullopt);

  // The elements after the branch name are the base, checkout, track and match options, in that
  // order. The false between two trues would reveal `track_remote` swapped with either neighbour.
  const auto full = request<CreateBranchRequest>(R"(["/r","topic","origin/topic",true,false,true])");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->base_ref, "origin/topic");
  EXPECT_EQ(full->checkout_after_creation, true);
  EXPECT_EQ(full->track_remote, false);
  EXPECT_EQ(full->match_tracking_branch, true);

  // An object left open after a comma: each case that uses it appends its last key and the closing
  // brace.
  const std::string object = R"({"repoPath":"/r","branchName":"b",)";
  const std::vector<RequestCase> cases = {
      {object + R"("checkoutAfterCreation":null})", "accepted"},
      {object + R"("checkoutAfterCreation":1})", "invalid type: integer `1`, expected a boolean"},
      {object + R"("baseRef":7})", "invalid type: integer `7`, expected a string"},
      // The branch name must be there even when the tracking branch names the new branch.
      {R"({"repoPath":"/r","matchTrackingBranch":true,"baseRef":"origin/x"})", "missing field `branchName`"},
      {R"(["/r","b",null,null,null])", "invalid length 5, expected struct CreateBranchRequest with 6 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail<CreateBranchRequest>(c.json), c.expected) << c.json;
}

TEST(ReferenceRequests, ATypeErrorGoesBeforeAMissingKeyAndOfMissingKeysTheFirstIsNamed) {
  // `repoPath` is absent as well, yet the wrong type of `branchName` is what gets reported.
  EXPECT_EQ(detail<BranchRequest>(R"({"branchName":5})"), "invalid type: integer `5`, expected a string");
  // Keys match by exact case, so `RepoPath` counts as an unknown key and the required one is still
  // missing.
  EXPECT_EQ(detail<BranchRequest>(R"({"RepoPath":"/r","branchName":"b"})"), "missing field `repoPath`");
  EXPECT_EQ(detail<SetBranchUpstreamRequest>(R"({"repoPath":"/r","branchName":"b","remote":"o"})"),
            "missing field `remoteBranch`");
  // Both `remote` and `remoteBranch` are absent here, and the failure names just the first of
  // them.
  EXPECT_EQ(detail<SetBranchUpstreamRequest>(R"({"repoPath":"/r","branchName":"b"})"), "missing field `remote`");
  // Null does not count as an absent key for a required text: it is a type error.
  EXPECT_EQ(detail<SetBranchUpstreamRequest>(R"({"repoPath":"/r","branchName":"b","remote":null,"remoteBranch":"m"})"),
            "invalid type: null, expected a string");
  // An unknown key is passed over whatever its value, here an array.
  EXPECT_EQ(detail<AddRemoteRequest>(R"({"repoPath":"/r","name":"o","url":"u","mirror":[1]})"), "accepted");
}

TEST(ReferenceRequests, TextsStayAsReceivedAndTagRecordsTakeTheRemoteBeforeTheTag) {
  // Spaces around a name survive decoding, so any trimming has to happen after it.
  EXPECT_EQ(request<RemoveRemoteRequest>(R"({"repoPath":"/r","name":"  origin "})")->name, "  origin ");

  // Remote and tag are both texts, so an array with the two swapped would decode without a
  // failure. Only reading the fields back shows which position feeds which field.
  const auto push = request<PushTagRequest>(R"(["/r","origin","v1.0"])");
  ASSERT_TRUE(push);
  EXPECT_EQ(push->remote, "origin");
  EXPECT_EQ(push->tag_name, "v1.0");
  EXPECT_EQ(detail<PushTagRequest>(R"(["/r","origin","v1.0","x"])"),
            "invalid length 4, expected fewer elements in array");
  EXPECT_EQ(request<DeleteRemoteTagRequest>(R"(["/r","upstream","v2"])")->remote, "upstream");

  // The null keeps the third place for the message, so that the fourth element still lands in
  // `target`.
  const auto tag = request<CreateTagRequest>(R"(["/r","v1",null,"HEAD~1"])");
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->message, std::nullopt);
  EXPECT_EQ(tag->target, "HEAD~1");
  const auto remote_branch = request<DeleteRemoteBranchRequest>(R"(["/r","origin","gone"])");
  ASSERT_TRUE(remote_branch);
  EXPECT_EQ(remote_branch->branch, "gone");
}

}  // namespace
}  // namespace pelmor::git
