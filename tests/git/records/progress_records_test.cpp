/*
 * Checks the JSON of the progress events for commits, local copies and commit searches, and the
 * way they are sent. Events that can take several shapes are wrapped in their variant type, which
 * writes a leading tag, while a search event is one record whose status tells its stage. The
 * sending test feeds a run of events to a sink that starts to throw, and shows that the sender
 * carries on. Expected texts are complete, so the order of keys counts as well as their names.
 */
#include "git/records/progress_records.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/json_record.h"

namespace pelmor::git {
namespace {

using support::write_json;

TEST(ProgressRecords, CommitProgressEventsCarryTheirTagFirst) {
  using E = CommitProgressEvent;
  // The tab and newline in the text must leave as the escapes \t and \n, which the raw string on
  // the next line shows literally.
  EXPECT_EQ(write_json(E{CommitOutputEvent{.stream = CommitOutputStream::standard_error, .text = "a\tb\n"}}),
            R"({"event":"output","stream":"stderr","text":"a\tb\n","truncated":false})");
  // With only truncated set, the defaults show through: the stream is stdout and the text is
  // empty, but both keys are still written.
  EXPECT_EQ(write_json(E{CommitOutputEvent{.truncated = true}}),
            R"({"event":"output","stream":"stdout","text":"","truncated":true})");
  EXPECT_EQ(write_json(E{HookStartedEvent{"pre-commit"}}), R"({"event":"hookStarted","hookName":"pre-commit"})");
  EXPECT_EQ(write_json(E{HookFinishedEvent{"pre-commit", 1}}),
            R"({"event":"hookFinished","hookName":"pre-commit","exitStatus":1})");
  // An absent exit status is written as null, so it stays distinct from an exit status of 0.
  EXPECT_EQ(write_json(E{HookFinishedEvent{"post-checkout", std::nullopt}}),
            R"({"event":"hookFinished","hookName":"post-checkout","exitStatus":null})");
}

TEST(ProgressRecords, LocalCopyProgressHoldsExactlyItsTwoKeys) {
  using P = LocalCopyProgress;
  std::vector<std::string> phases;
  // The cast relies on phases numbered from 0 without gaps and ending at rolling_back. Seven texts
  // are expected, so a phase inserted in between makes the comparison fail until it is added
  // there.
  for (int p = 0; p <= static_cast<int>(LocalCopyProgressPhase::rolling_back); ++p) {
    phases.push_back(write_json(P{LocalCopyPhaseEvent{static_cast<LocalCopyProgressPhase>(p)}}));
  }
  EXPECT_EQ(phases, (std::vector<std::string>{
                        R"({"kind":"phase","phase":"preparing"})", R"({"kind":"phase","phase":"scanning"})",
                        R"({"kind":"phase","phase":"cloning"})", R"({"kind":"phase","phase":"copying"})",
                        R"({"kind":"phase","phase":"initialising"})", R"({"kind":"phase","phase":"finalising"})",
                        R"({"kind":"phase","phase":"rollingBack"})"}));
  EXPECT_EQ(write_json(P{LocalCopyOutputEvent{"Cloning into 'copy'..."}}),
            R"({"kind":"externalOutput","line":"Cloning into 'copy'..."})");
}

TEST(ProgressRecords, LocalCopyResultAndErrorWriteNullsForWhatIsAbsent) {
  EXPECT_EQ(write_json(LocalCopyResult{.destination_path = "/d", .backend = "git-cli"}),
            R"({"destinationPath":"/d","backend":"git-cli","warning":null})");
  // The warning is given a path and a detail but no code; the code in the JSON comes from the
  // record itself.
  const LocalCopyResult warned{.destination_path = "/d",
                               .backend = "git-cli",
                               .warning = LocalCopyWarning{.path = "/d.backup", .detail = "Permission denied"}};
  EXPECT_EQ(write_json(warned),
            R"({"destinationPath":"/d","backend":"git-cli","warning":{"code":"backupCleanupFailed",)"
            R"("path":"/d.backup","detail":"Permission denied"}})");
  EXPECT_EQ(write_json(LocalCopyError{.code = LocalCopyErrorCode::busy}),
            R"({"code":"busy","path":null,"detail":null})");

  using C = LocalCopyErrorCode;
  std::vector<std::string> codes;
  // This walks the codes by number up to feature_disabled, which has to stay the last enumerator
  // for the check to cover them all.
  for (int c = 0; c <= static_cast<int>(C::feature_disabled); ++c) codes.push_back(write_json(static_cast<C>(c)));
  EXPECT_EQ(codes, (std::vector<std::string>{R"("busy")", R"("invalidSource")", R"("overlappingPaths")",
                                             R"("invalidDestination")", R"("invalidBranch")", R"("destinationExists")",
                                             R"("destinationChanged")", R"("bareRepository")", R"("externalWorktree")",
                                             R"("submoduleUnavailable")", R"("symlinkFailure")",
                                             R"("unsupportedFileType")", R"("gitFailure")", R"("filesystemFailure")",
                                             R"("cancelled")", R"("rollbackFailure")", R"("featureDisabled")"}));
}

TEST(ProgressRecords, SearchEventsCarryAnErrorOnlyWhenTheSearchFailed) {
  // A new event starts in the scanning state with no commits and a count of 0. It has no error key
  // at all, not even a null one.
  const CommitSearchEvent started{.session_id = "s1"};
  EXPECT_EQ(write_json(started), R"({"sessionId":"s1","commits":[],"scannedCount":0,"status":"scanning"})");
  // The count is the largest unsigned 64-bit value, 2^64 - 1. It must be written digit for digit;
  // a signed type would give -1 and a double would round it up to 18446744073709551616. The commit
  // sets three fields, so the rest of its JSON shows the defaults, including a null keyType.
  const CommitSearchEvent paused{.session_id = "s1",
                                 .commits = {{.hash = "h", .short_hash = "h", .message = "m"}},
                                 .scanned_count = 18446744073709551615u,
                                 .status = CommitSearchStatus::paused};
  EXPECT_EQ(write_json(paused),
            R"({"sessionId":"s1","commits":[{"hash":"h","shortHash":"h","author":"","authorEmail":"","date":"",)"
            R"("message":"m","parentHashes":[],"refDecorations":[],"signatureStatus":"none","keyType":null}],)"
            R"("scannedCount":18446744073709551615,"status":"paused"})");
  // A failure reports its error next to the count reached so far, 40 here, so the progress made is
  // not lost from the event.
  const CommitSearchEvent failed{
      .session_id = "s1",
      .scanned_count = 40,
      .status = CommitSearchStatus::error,
      .error = CommitSearchFailure{.code = CommitSearchFailureCode::parse_failed, .details = "field=3"}};
  EXPECT_EQ(write_json(failed), R"({"sessionId":"s1","commits":[],"scannedCount":40,"status":"error",)"
                                R"("error":{"code":"COMMIT_SEARCH_PARSE_FAILED","details":"field=3"}})");

  using C = CommitSearchFailureCode;
  std::vector<std::string> codes;
  // These codes are written in capitals with a common prefix, unlike the camel-case codes of the
  // local copy. The loop needs them numbered from 0 up to git_failed.
  for (int c = 0; c <= static_cast<int>(C::git_failed); ++c) codes.push_back(write_json(static_cast<C>(c)));
  EXPECT_EQ(codes, (std::vector<std::string>{R"("COMMIT_SEARCH_INVALID_REQUEST")", R"("COMMIT_SEARCH_SESSION_MISSING")",
                                             R"("COMMIT_SEARCH_START_FAILED")", R"("COMMIT_SEARCH_READ_FAILED")",
                                             R"("COMMIT_SEARCH_PARSE_FAILED")", R"("COMMIT_SEARCH_GIT_FAILED")"}));
  // Missing details are written as an empty string, whereas an absent detail in LocalCopyError is
  // written as null.
  EXPECT_EQ(write_json(CommitSearchFailure{.code = C::invalid_request}),
            R"({"code":"COMMIT_SEARCH_INVALID_REQUEST","details":""})");
}

TEST(ProgressRecords, SendingGoesOnWhenThePageHasGone) {
  std::vector<std::string> delivered;
  int attempts = 0;
  // The page takes the first record and is gone after it: its channel fails every later send.
  const ProgressSink closing = [&](std::string json) {
    // The attempt is counted before the throw, so failed sends are included in the count while
    // delivered holds just the records that got through.
    if (++attempts > 1) throw std::runtime_error("sending on a closed channel");
    delivered.push_back(std::move(json));
  };
  const std::vector<CommitProgressEvent> run = {
      {HookStartedEvent{"pre-commit"}},
      {CommitOutputEvent{.text = "checking\n"}},
      {HookFinishedEvent{"pre-commit", 0}},
  };
  // An exception that escaped the second send would end this loop. Reaching the third event
  // therefore needs send_progress to swallow it.
  for (const auto& event : run) send_progress(closing, event);
  // Three attempts with one delivery show that the sender neither stops calling a sink that has
  // failed nor sends a record again.
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(delivered, (std::vector<std::string>{R"({"event":"hookStarted","hookName":"pre-commit"})"}));

  // A sink with no function in it must be accepted as well, for more than one record type.
  const ProgressSink none;
  send_progress(none, LocalCopyProgress{LocalCopyPhaseEvent{}});
  send_progress(none, CommitSearchEvent{.session_id = "s"});
  // Checked at compile time, and nothing is sent because the operand of noexcept is not evaluated.
  // Callers may rely on this promise; an exception leaving a noexcept function would terminate the
  // program.
  static_assert(noexcept(send_progress(none, run.front())));
}

}  // namespace
}  // namespace pelmor::git
