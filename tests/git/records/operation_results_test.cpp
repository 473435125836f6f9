/*
 * Checks how finished Git operations are reported as JSON and how a failed push is explained. An
 * interpreted Git error goes into analyse_push_rejection with the repository and branch names, and
 * the resulting analysis goes with the same interpretation into failed_push_result. The tests
 * follow that path and compare the complete text at its end. They also pin the mapping from error
 * category to push failure kind, and the hyphenated names used on the wire.
 */
#include "git/records/operation_results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json_record.h"

namespace pelmor::git {
namespace {

using support::write_json;

// Shared input for the confidence test and the failed push test. It leaves the backend unset, so
// the "git-cli" those tests expect inside the interpretation comes from the default.
InterpretedGitError rejected_push_interpretation() {
  return {.category = GitErrorCategory::non_fast_forward,
          .summary = "Push was rejected because the remote branch has new commits.",
          .suggested_actions = {"fetch", "review", "integrate"},
          .confidence = 0.9f,
          .raw_message = "! [rejected] main -> main (fetch first)",
          .operation = "push"};
}

TEST(OperationResults, OperationResultWritesNullsAndLeavesOutAnAbsentInterpretation) {
  // Two kinds of absence differ here: output and repoPath are written as null, while
  // interpretedError has no key at all. A reader of the JSON has to handle both.
  EXPECT_EQ(write_json(OperationResult{.message = "Done", .backend_used = "git-cli"}),
            R"({"message":"Done","output":null,"repoPath":null,"backendUsed":"git-cli"})");

  // The in-process backend is named twice, by a label string in backend_used and by an enumerator
  // inside the interpretation. Both must come out as "gix".
  const OperationResult failed{.message = "Fetch failed",
                               .output = "  fatal: x\n",
                               .repo_path = "/r",
                               .backend_used = std::string(in_process_backend_label),
                               .interpreted_error = InterpretedGitError{
                                   .category = GitErrorCategory::network,
                                   .summary = "Git could not reach the remote.",
                                   .suggested_actions = {"check-network", "retry"},
                                   .confidence = 0.85f,
                                   .backend = GitBackendSource::RepositoryLibrary,
                                   .raw_message = "connection refused",
                               }};
  // The output keeps its two leading spaces and its final newline, so nothing is trimmed on the
  // way. Inside the interpretation an absent operation is written as null rather than left out.
  EXPECT_EQ(write_json(failed),
            R"({"message":"Fetch failed","output":"  fatal: x\n","repoPath":"/r","backendUsed":"gix",)"
            R"("interpretedError":{"category":"network","summary":"Git could not reach the remote.",)"
            R"("suggestedActions":["check-network","retry"],"confidence":0.85,"backend":"gix",)"
            R"("rawMessage":"connection refused","operation":null}})");
}

TEST(OperationResults, InterpretationWritesItsConfidenceAsTheFloatItIs) {
  // The confidence must be printed with float precision: 0.9f widened to double would print as
  // 0.8999999761581421 instead of 0.9. The last piece uses the raw string delimiter j because its
  // text contains a closing parenthesis followed by a quote, which would end a plain raw string
  // early.
  EXPECT_EQ(write_json(rejected_push_interpretation()),
            R"({"category":"non-fast-forward","summary":"Push was rejected because the remote branch has new )"
            R"(commits.","suggestedActions":["fetch","review","integrate"],"confidence":0.9,"backend":"git-cli",)"
            R"j("rawMessage":"! [rejected] main -> main (fetch first)","operation":"push"})j");
  // The name functions return the bare word, without the quotes that write_json puts around an
  // enumerator.
  EXPECT_EQ(git_error_category_name(GitErrorCategory::unmerged_branch_delete), "unmerged-branch-delete");
  EXPECT_EQ(git_backend_source_name(GitBackendSource::GitCli), "git-cli");
}

TEST(OperationResults, MergeAndRebaseResultsWriteConflictsAsAnArray) {
  // A merge without conflicts still writes conflictedFiles as an empty array, so a reader can loop
  // over it without a null check.
  EXPECT_EQ(write_json(MergeResult{.message = "Merged", .backend_used = "git-cli", .success = true}),
            R"({"message":"Merged","output":null,"repoPath":null,"backendUsed":"git-cli","success":true,)"
            R"("hasConflicts":false,"conflictedFiles":[]})");
  // success is left at its default, and the JSON shows false: a result counts as failed unless the
  // code that builds it says otherwise.
  const RebaseResult stopped{.message = "Conflicts",
                             .repo_path = "/r",
                             .backend_used = "git-cli",
                             .has_conflicts = true,
                             .conflicted_files = {"a.txt", "dir/b.txt"},
                             .rebase_in_progress = true};
  EXPECT_EQ(write_json(stopped),
            R"({"message":"Conflicts","output":null,"repoPath":"/r","backendUsed":"git-cli","success":false,)"
            R"("hasConflicts":true,"conflictedFiles":["a.txt","dir/b.txt"],"rebaseInProgress":true})");
}

TEST(OperationResults, PushResultOnSuccessAndOnFailure) {
  // A successful push writes rejection as null but has no interpretedError key, the same split
  // between null and left out as in OperationResult.
  EXPECT_EQ(write_json(PushResult{.message = "Pushed", .repo_path = "/r", .backend_used = "git-cli", .success = true}),
            R"({"message":"Pushed","output":null,"repoPath":"/r","backendUsed":"git-cli","success":true,)"
            R"("rejection":null})");

  // The interpretation is used twice, first to build the analysis and then to build the result, so
  // it is kept in a named value. The analysis is moved into the result and is not read again.
  const InterpretedGitError interpretation = rejected_push_interpretation();
  PushRejectionAnalysis rejection = analyse_push_rejection("/r", "main", "origin/main", interpretation);
  const PushResult failed =
      failed_push_result(std::move(rejection), interpretation, "error: failed to push\n", "git-cli");
  // The interpretation's summary appears three times: as the result's message, as the rejection's
  // message and inside interpretedError. The result's repoPath is "/r", which reached it through
  // the analysis, as failed_push_result is given no path of its own.
  EXPECT_EQ(write_json(failed),
            R"({"message":"Push was rejected because the remote branch has new commits.",)"
            R"("output":"error: failed to push\n","repoPath":"/r","backendUsed":"git-cli","success":false,)"
            R"("rejection":{"repoPath":"/r","currentBranch":"main","upstreamBranch":"origin/main",)"
            R"("kind":"non-fast-forward","message":"Push was rejected because the remote branch has new commits.",)"
            R"("suggestedNextActions":["fetch","review","integrate"]},)"
            R"("interpretedError":{"category":"non-fast-forward","summary":"Push was rejected because the remote )"
            R"(branch has new commits.","suggestedActions":["fetch","review","integrate"],"confidence":0.9,)"
            R"j("backend":"git-cli","rawMessage":"! [rejected] main -> main (fetch first)","operation":"push"}})j");

  // Empty command output becomes an absent value, so it would be written as null and not as "".
  // The call also shows that both branch names may be absent.
  EXPECT_EQ(failed_push_result(analyse_push_rejection("/r", std::nullopt, std::nullopt, interpretation), interpretation,
                               "", "git-cli")
                .output,
            std::nullopt);
}

TEST(OperationResults, PushFailureKindAndNextActionsFollowTheCategory) {
  using C = GitErrorCategory;
  using K = PushFailureKind;
  // The first five categories keep their own kind; the last four, such as index_lock and
  // permission, have no matching kind and fall to other.
  const std::vector<std::pair<C, K>> kinds = {
      {C::auth, K::auth},
      {C::network, K::network},
      {C::non_fast_forward, K::non_fast_forward},
      {C::no_upstream, K::no_upstream},
      {C::upstream_missing, K::upstream_missing},
      {C::conflict_in_progress, K::other},
      {C::index_lock, K::other},
      {C::permission, K::other},
      {C::other, K::other},
  };
  for (const auto& [category, kind] : kinds) {
    // The category name is added to the failure message, since the enumerators alone would not
    // show which row failed.
    EXPECT_EQ(push_failure_kind(category), kind) << git_error_category_name(category);
  }

  // For a missing upstream the analysis does not pass on the interpretation's actions:
  // "set-upstream" goes in and "publish" comes out.
  const InterpretedGitError no_upstream{.category = C::no_upstream,
                                        .summary = "This branch does not have an upstream yet.",
                                        .suggested_actions = {"set-upstream"}};
  const PushRejectionAnalysis unpublished = analyse_push_rejection("/r", "topic", std::nullopt, no_upstream);
  EXPECT_EQ(write_json(unpublished),
            R"({"repoPath":"/r","currentBranch":"topic","upstreamBranch":null,"kind":"no-upstream",)"
            R"("message":"This branch does not have an upstream yet.","suggestedNextActions":["publish"]})");

  // For an authentication failure the three suggested actions pass through unchanged and in the
  // same order, in contrast to the missing upstream above.
  const InterpretedGitError auth{.category = C::auth, .suggested_actions = {"fix-auth-ssh", "fix-auth-https", "retry"}};
  EXPECT_EQ(analyse_push_rejection("/r", "main", "origin/main", auth).suggested_next_actions, auth.suggested_actions);
}

TEST(OperationResults, EnumerationsUseTheirExactWireNames) {
  using K = PushFailureKind;
  std::vector<std::string> kinds;
  // The kinds are listed by name, so this check does not depend on their numeric values.
  for (const K kind : {K::non_fast_forward, K::no_upstream, K::upstream_missing, K::auth, K::network, K::other}) {
    kinds.push_back(write_json(kind));
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{R"("non-fast-forward")", R"("no-upstream")", R"("upstream-missing")",
                                             R"("auth")", R"("network")", R"("other")"}));
  std::vector<std::string> categories;
  // This loop needs the categories to be numbered from 0 without gaps, with other as the last. The
  // 14 expected names therefore also fix the order of the enumerators.
  for (int c = 0; c <= static_cast<int>(GitErrorCategory::other); ++c) {
    categories.emplace_back(git_error_category_name(static_cast<GitErrorCategory>(c)));
  }
  EXPECT_EQ(categories,
            (std::vector<std::string>{"auth", "network", "non-fast-forward", "no-upstream", "upstream-missing",
                                      "conflict-in-progress", "index-lock", "repo-state", "unmerged-branch-delete",
                                      "invalid-input", "tool-unavailable", "permission", "remote-missing", "other"}));
}

}  // namespace
}  // namespace pelmor::git
