/*
 * Checks the JSON text that the local-copy records turn into, comparing whole strings so that key
 * names, key order and null handling are pinned together. Progress records are wrapped in their
 * variant type before writing, which is what puts the "kind" tag in front. The last test covers
 * delivery through a sink that holds nothing.
 */
#include "git/records/local_copy_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json_record.h"

namespace pelmor::git {
namespace {

using support::write_json;

TEST(LocalCopyRecords, LocalCopyProgressHoldsExactlyItsTwoKeys) {
  using P = LocalCopyProgress;
  std::vector<std::string> phases;
  // Casting the counter visits the phases by value, so the enumerators must run from 0 without
  // gaps and end at rolling_back. A phase added after that one would not be reached until this
  // bound moves.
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

TEST(LocalCopyRecords, LocalCopyResultAndErrorWriteNullsForWhatIsAbsent) {
  EXPECT_EQ(write_json(LocalCopyResult{.destination_path = "/d", .backend = "git-cli"}),
            R"({"destinationPath":"/d","backend":"git-cli","warning":null})");
  // No code is set here, yet "backupCleanupFailed" is expected in the JSON, so a warning supplies
  // it without help from the caller.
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
  // The expected list follows enumerator order: value 0 must write "busy", and reordering the enum
  // breaks the comparison even if the names stay the same.
  for (int c = 0; c <= static_cast<int>(C::feature_disabled); ++c) codes.push_back(write_json(static_cast<C>(c)));
  EXPECT_EQ(codes, (std::vector<std::string>{R"("busy")", R"("invalidSource")", R"("overlappingPaths")",
                                             R"("invalidDestination")", R"("invalidBranch")", R"("destinationExists")",
                                             R"("destinationChanged")", R"("bareRepository")", R"("externalWorktree")",
                                             R"("submoduleUnavailable")", R"("symlinkFailure")",
                                             R"("unsupportedFileType")", R"("gitFailure")", R"("filesystemFailure")",
                                             R"("cancelled")", R"("rollbackFailure")", R"("featureDisabled")"}));
}

TEST(LocalCopyRecords, SendingWithoutASinkDropsTheRecord) {
  const ProgressSink none;
  // There is no expectation to check; the test passes when this call returns normally.
  send_progress(none, LocalCopyProgress{LocalCopyPhaseEvent{}});
}

}  // namespace
}  // namespace pelmor::git
