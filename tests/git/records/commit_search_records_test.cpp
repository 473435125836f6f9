/*
 * Fixes the JSON that a commit search reports while it scans, pauses or fails, and the wire name
 * of each failure code. Events are built with designated initializers, so whatever a case leaves
 * out shows the default of its field.
 */
#include "git/records/commit_search_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json_record.h"

namespace pelmor::git {
namespace {

using support::write_json;

TEST(CommitSearchRecords, SearchEventsCarryAnErrorOnlyWhenTheSearchFailed) {
  const CommitSearchEvent started{.session_id = "s1"};
  // A running search has no error key at all, not one set to null; only the failed event below
  // writes it.
  EXPECT_EQ(write_json(started), R"({"sessionId":"s1","commits":[],"scannedCount":0,"status":"scanning"})");
  // The count is 2^64 - 1, the largest 64-bit unsigned value. It must come out digit for digit,
  // which a detour through a double would not give.
  const CommitSearchEvent paused{.session_id = "s1",
                                 .commits = {{.hash = "h", .short_hash = "h", .message = "m"}},
                                 .scanned_count = 18446744073709551615u,
                                 .status = CommitSearchStatus::paused};
  EXPECT_EQ(write_json(paused),
            R"({"sessionId":"s1","commits":[{"hash":"h","shortHash":"h","author":"","authorEmail":"","date":"",)"
            R"("message":"m","parentHashes":[],"refDecorations":[],"signatureStatus":"none","keyType":null}],)"
            R"("scannedCount":18446744073709551615,"status":"paused"})");
  const CommitSearchEvent failed{
      .session_id = "s1",
      .scanned_count = 40,
      .status = CommitSearchStatus::error,
      .error = CommitSearchFailure{.code = CommitSearchFailureCode::parse_failed, .details = "field=3"}};
  EXPECT_EQ(write_json(failed), R"({"sessionId":"s1","commits":[],"scannedCount":40,"status":"error",)"
                                R"("error":{"code":"COMMIT_SEARCH_PARSE_FAILED","details":"field=3"}})");

  using C = CommitSearchFailureCode;
  std::vector<std::string> codes;
  // Walks the codes by number, so it needs them to run from 0 without gaps and git_failed to stay
  // last. A code added after git_failed would not be reached here.
  for (int c = 0; c <= static_cast<int>(C::git_failed); ++c) codes.push_back(write_json(static_cast<C>(c)));
  EXPECT_EQ(codes, (std::vector<std::string>{R"("COMMIT_SEARCH_INVALID_REQUEST")", R"("COMMIT_SEARCH_SESSION_MISSING")",
                                             R"("COMMIT_SEARCH_START_FAILED")", R"("COMMIT_SEARCH_READ_FAILED")",
                                             R"("COMMIT_SEARCH_PARSE_FAILED")", R"("COMMIT_SEARCH_GIT_FAILED")"}));
  EXPECT_EQ(write_json(CommitSearchFailure{.code = C::invalid_request}),
            R"({"code":"COMMIT_SEARCH_INVALID_REQUEST","details":""})");
}

TEST(CommitSearchRecords, SendingWithoutASinkDropsTheEvent) {
  // An empty std::function throws when called, so the test passes if send_progress returns without
  // calling it.
  const ProgressSink none;
  send_progress(none, CommitSearchEvent{.session_id = "s"});
}

}  // namespace
}  // namespace pelmor::git
