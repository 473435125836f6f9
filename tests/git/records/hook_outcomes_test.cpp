/*
 * Fixes the JSON for an operation that may run git hooks, whether it completed, completed with a
 * warning or was refused by a hook. Each outcome is wrapped in its result type and written by
 * write_json, which puts the status first. A completed outcome nests its result under a key of its
 * own, while a refusal spreads its fields next to the status.
 */
#include "git/records/hook_outcomes.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmor::git {
namespace {

using support::write_json;

// Shared by the completed and the committed case; it must match done_json below field for field,
// so change both together.
const OperationResult done{.message = "Done", .repo_path = "/r", .backend_used = "git-cli"};
constexpr std::string_view done_json = R"({"message":"Done","output":null,"repoPath":"/r","backendUsed":"git-cli"})";

TEST(HookOutcomes, CompletedNestsTheResultThenTheWarningThenTheCut) {
  const GitHookAttemptResult<OperationResult> clean{GitHookAttemptCompleted<OperationResult>{.result = done}};
  EXPECT_EQ(write_json(clean), std::string(R"({"status":"completed","result":)") + std::string(done_json) +
                                   R"(,"hookWarning":null,"outputTruncated":false})");

  // The same template with another result type: the fields of MergeResult appear inside result,
  // and the warning becomes a nested object without a status of its own.
  const GitHookAttemptResult<MergeResult> warned{GitHookAttemptCompleted<MergeResult>{
      .result = {.message = "Merged", .backend_used = "git-cli", .success = true},
      .hook_warning = GitHookFailure{.hook_name = "post-merge", .exit_status = 1, .output = "lint\n"},
      .output_truncated = true}};
  EXPECT_EQ(write_json(warned),
            R"({"status":"completed","result":{"message":"Merged","output":null,"repoPath":null,)"
            R"("backendUsed":"git-cli","success":true,"hasConflicts":false,"conflictedFiles":[]},)"
            R"("hookWarning":{"hookName":"post-merge","exitStatus":1,"output":"lint\n","outputTruncated":false,)"
            R"("bypassSupported":false},"outputTruncated":true})");
}

TEST(HookOutcomes, ARefusalStandsFlatBesideItsStatus) {
  const GitHookFailure refusal{.hook_name = "pre-push", .output = "no pushing on Fridays\n", .bypass_supported = true};
  EXPECT_EQ(write_json(GitHookAttemptResult<PushResult>{refusal}),
            R"({"status":"hookRejected","hookName":"pre-push","exitStatus":null,)"
            R"("output":"no pushing on Fridays\n","outputTruncated":false,"bypassSupported":true})");
  // An exit status of -1 is a value and is written as such, while the unset one above becomes
  // null.
  EXPECT_EQ(write_json(CommitAttemptResult{GitHookFailure{.hook_name = "pre-commit", .exit_status = -1}}),
            R"({"status":"hookRejected","hookName":"pre-commit","exitStatus":-1,"output":null,)"
            R"("outputTruncated":false,"bypassSupported":false})");
}

TEST(HookOutcomes, CommittedCarriesNoHookWarning) {
  // The status word is committed rather than completed, and the hookWarning key is missing
  // altogether instead of being null.
  EXPECT_EQ(write_json(CommitAttemptResult{CommitCompleted{.result = done, .output_truncated = true}}),
            std::string(R"({"status":"committed","result":)") + std::string(done_json) + R"(,"outputTruncated":true})");
}

}  // namespace
}  // namespace pelmor::git
