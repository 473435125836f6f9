#include "ai/writing/writing_context.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ai/commit/commit_context.h"
#include "cli_test_support.h"
#include "git_fixture.h"

namespace pelmor::ai {
namespace {

namespace fs = std::filesystem;
using enum AiWritingTask;

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A repository whose main branch tracks a bare "origin" and is one commit ahead of it: that commit
// renames old.txt and changes app.txt.
class WritingContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo = fixture.init_repository();
    fixture.write_file(repo, "app.txt", "one\n");
    fixture.write_file(repo, "old.txt", "line 1\nline 2\nline 3\n");
    start = fixture.commit_all(repo, "Start");
    fixture.git(fixture.root(), {"init", "--quiet", "--bare", "--initial-branch=main", "origin.git"});
    fixture.git(repo, {"remote", "add", "origin", (fixture.root() / "origin.git").string()});
    fixture.git(repo, {"push", "--quiet", "-u", "origin", "main"});
    fixture.git(repo, {"mv", "old.txt", "new.txt"});
    fixture.write_file(repo, "app.txt", "two\n");
    fixture.commit_all(repo, "Rename and change");
  }
  std::expected<WritingContext, AiError> build(AiWritingTask task, const std::string& base = {}, bool history = true,
                                               const std::vector<std::string>& exclusions = {}) {
    return writing_context(context, repo, task, base, history, exclusions);
  }
  void expect_error(AiWritingTask task, const std::string& base, AiErrorCode code, const std::string& label) {
    auto built = build(task, base);
    ASSERT_FALSE(built) << label;
    EXPECT_EQ(built.error(), ai_error(code)) << label << ": " << built.error().code.text();
  }

  test::GitFixture fixture;
  const test::ScopedGitEnvironment environment{fixture};
  fs::path repo;
  std::string start;
  OperationContext context;
};

TEST_F(WritingContextTest, TheBranchTextIsLaidOutExactly) {
  auto built = build(branch_summary);
  ASSERT_TRUE(built) << built.error().code.text();
  const std::string diff =
      fixture.git(repo, {"diff", "--no-ext-diff", "--no-textconv", "--no-color", "--unified=1", start + "...HEAD",
                         "--no-renames", "--", "app.txt", "old.txt", "new.txt"});
  const std::string hash = trimmed(fixture.git(repo, {"rev-parse", "--short=7", "HEAD"}));
  EXPECT_EQ(built->text,
            "Protected changes omitted: 0\nBranch: main\nBase reference: origin/main\nChanged files:\n"
            "M\tapp.txt\nR100\told.txt -> new.txt\n\nCommits:\n" +
                hash + " Rename and change\nChanges:\n" + diff);
  EXPECT_NE(diff.find("+two"), std::string::npos);
  EXPECT_EQ(built->files, (std::vector<std::string>{"app.txt", "old.txt -> new.txt"}));
  EXPECT_TRUE(built->excluded_files.empty());

  auto without_history = build(branch_summary, {}, false);
  ASSERT_TRUE(without_history);
  EXPECT_NE(without_history->text.find("\n\nCommits:\nNot included.\nChanges:\ndiff --git"), std::string::npos);

  fixture.git(repo, {"checkout", "--quiet", "--detach"});
  auto detached = build(pull_request_description, "origin/main");
  ASSERT_TRUE(detached) << detached.error().code.text();
  EXPECT_TRUE(
      detached->text.starts_with("Protected changes omitted: 0\nBranch: detached HEAD\nBase reference: "
                                 "origin/main\n"));
}

TEST_F(WritingContextTest, TheBaseIsGivenOrDetectedAndChecked) {
  const std::string long_name = std::string(127, 'x') + "/" + std::string(128, 'y');
  ASSERT_EQ(long_name.size(), 256U);
  fixture.git(repo, {"update-ref", "refs/heads/" + long_name, start});
  const std::string tree = trimmed(fixture.git(repo, {"rev-parse", "HEAD^{tree}"}));
  struct Case {
    AiWritingTask task;
    std::string base;
    std::optional<std::string> shown;  // the base line, or the error below
    AiErrorCode error = error_code::git_failed;
  };
  const std::vector<Case> cases = {
      {branch_summary, "", "origin/main"},
      {pull_request_description, " \t\u00A0", "origin/main"},
      {release_notes, " main~1\n", "main~1"},
      {release_notes, "", std::nullopt, error_code::base_reference_required},
      {branch_summary, long_name, long_name},
      {branch_summary, long_name + "z", std::nullopt, error_code::invalid_commit_control},
      {branch_summary, "main\x01", std::nullopt, error_code::invalid_commit_control},
      {branch_summary, "main\xC2\x9F", std::nullopt, error_code::invalid_commit_control},
      {branch_summary, "-x", std::nullopt, error_code::base_reference_invalid},
      {branch_summary, "--all", std::nullopt, error_code::base_reference_invalid},
      {branch_summary, "nosuch", std::nullopt, error_code::base_reference_invalid},
      {release_notes, tree, std::nullopt, error_code::base_reference_invalid},
  };
  for (const auto& [task, base, shown, error] : cases) {
    const std::string label = std::string(writing_task_label(task)) + " '" + base + "'";
    if (!shown) {
      expect_error(task, base, error, label);
      continue;
    }
    auto built = build(task, base);
    ASSERT_TRUE(built) << label << ": " << built.error().code.text();
    EXPECT_NE(built->text.find("\nBase reference: " + *shown + "\n"), std::string::npos) << label;
  }

  fixture.git(repo, {"tag", "v0", start});
  auto tagged = build(release_notes);
  ASSERT_TRUE(tagged) << tagged.error().code.text();
  EXPECT_NE(tagged->text.find("\nBase reference: v0\n"), std::string::npos);
  fixture.git(repo, {"tag", "v1"});
  expect_error(release_notes, "", error_code::no_changes, "a tag at HEAD");

  fixture.git(repo, {"checkout", "--quiet", "-b", "topic"});
  expect_error(branch_summary, "", error_code::base_reference_required, "no upstream");
  expect_error(pull_request_description, "", error_code::base_reference_required, "no upstream");
}

TEST_F(WritingContextTest, AnOperationInProgressEndsEveryBranchTaskBeforeTheBase) {
  std::ofstream(repo / ".git" / "MERGE_HEAD") << start << "\n";
  const test::LoggingGit logging(fixture.root() / "bin");
  for (const AiWritingTask task : {branch_summary, pull_request_description, release_notes}) {
    expect_error(task, "", error_code::operation_in_progress, std::string(writing_task_label(task)));
    expect_error(task, "nosuch", error_code::operation_in_progress, std::string(writing_task_label(task)));
  }
  EXPECT_TRUE(logging.calls_with("describe").empty());
  EXPECT_TRUE(logging.calls_with("@{upstream}").empty());
  EXPECT_TRUE(logging.calls_with("^{commit}").empty());
}

TEST_F(WritingContextTest, EachTaskAsksGitForItsRangeAndTheLogAlwaysForTwoDots) {
  const test::LoggingGit logging(fixture.root() / "bin");
  struct Case {
    AiWritingTask task;
    std::string diff_range;
  };
  for (const auto& [task, diff_range] :
       {Case{branch_summary, start + "...HEAD"}, Case{pull_request_description, start + "...HEAD"},
        Case{release_notes, start + "..HEAD"}}) {
    logging.clear();
    const std::string label(writing_task_label(task));
    ASSERT_TRUE(build(task, "origin/main")) << label;
    EXPECT_EQ(logging.calls_with("rev-parse --verify origin/main^{commit}").size(), 1U) << label;
    const auto diffs = logging.calls_with(" diff ");
    ASSERT_EQ(diffs.size(), 2U) << label;
    EXPECT_NE(diffs[0].find("--name-status -z --find-renames --find-copies --find-copies-harder " + diff_range),
              std::string::npos)
        << diffs[0];
    EXPECT_NE(diffs[1].find("--unified=1 " + diff_range + " --no-renames -- :(literal)app.txt"), std::string::npos)
        << diffs[1];
    const auto logs = logging.calls_with(" log ");
    ASSERT_EQ(logs.size(), 1U) << label;
    EXPECT_TRUE(logs[0].ends_with("log --abbrev=7 --no-show-signature --format=%h %s " + start + "..HEAD")) << logs[0];
  }
}

TEST_F(WritingContextTest, ALogOverItsLimitFailsTheContextWithoutSizes) {
  for (int i = 0; i < 70; ++i) {
    fixture.git(repo, {"commit", "--quiet", "--allow-empty", "-m", std::to_string(i) + std::string(1000, 's')});
  }
  auto built = build(release_notes, "origin/main");
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), ai_error(error_code::context_too_large));
  EXPECT_TRUE(build(release_notes, "origin/main", false));

  // A repository that asks for Latin-1 output gets its subjects so: no longer UTF-8.
  fixture.write_file(repo, "app.txt", "latin\n");
  fixture.git(repo, {"commit", "--quiet", "-a", "-m", "Caf\u00E9"});
  fixture.git(repo, {"config", "i18n.logOutputEncoding", "ISO-8859-1"});
  EXPECT_EQ(build(release_notes, "HEAD~1").error(), ai_error(error_code::git_failed));
}

TEST_F(WritingContextTest, SensitiveAndExcludedChangesAreCountedButNeverSent) {
  fixture.write_file(repo, "id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n");
  fixture.write_file(repo, "build/out.log", "log line\n");
  const std::string before = fixture.commit_all(repo, "Add a key and a log");
  const std::vector<std::string> exclusions = {"build/*"};
  auto refused = build(branch_summary, "HEAD~1", true, exclusions);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ai_error(error_code::no_eligible_changes));

  fixture.write_file(repo, "README.md", "# Read me\n");
  fixture.commit_all(repo, "Add a read-me");
  auto built = build(branch_summary, before + "~1", true, exclusions);
  ASSERT_TRUE(built) << built.error().code.text();
  EXPECT_TRUE(built->text.starts_with("Protected changes omitted: 2\n"));
  EXPECT_NE(built->text.find("\nChanged files:\nA\tREADME.md\n\nCommits:\n"), std::string::npos);
  EXPECT_EQ(built->files, std::vector<std::string>{"README.md"});
  EXPECT_EQ(built->excluded_files, (std::vector<std::string>{"build/out.log", "id_rsa"}));
  EXPECT_EQ(built->text.find("secret"), std::string::npos);
  EXPECT_EQ(built->text.find("log line"), std::string::npos);
}

TEST_F(WritingContextTest, TheStagedReviewLaysOutTheCommitContext) {
  EXPECT_EQ(build(staged_review).error(), ai_error(error_code::no_staged_changes));
  fixture.write_file(repo, "app.txt", "three\n");
  fixture.write_file(repo, "a\nb.txt", "odd name\n");
  fixture.write_file(repo, ".env", "KEY=1\n");
  fixture.git(repo, {"add", "--all"});
  auto built = build(staged_review, "ignored");
  ASSERT_TRUE(built) << built.error().code.text();
  auto commit = build_commit_context(context, repo, 0, true, {}, AiCommitWorkflow::normal, {});
  ASSERT_TRUE(commit);
  EXPECT_EQ(built->text, "Protected changes omitted: 1\nBranch: main\nStaged files:\n" + commit->staged_files +
                             "\n\nRecent commit messages:\nRename and change\n---\nStart\n\nStaged diff:\n" +
                             commit->staged_diff);
  // The line that the new-line in a path begins has no tab: it stays in the text only.
  EXPECT_NE(built->text.find("\nb.txt\n"), std::string::npos);
  EXPECT_EQ(built->files, (std::vector<std::string>{"a", "app.txt"}));
  EXPECT_EQ(built->excluded_files, std::vector<std::string>{".env"});
  EXPECT_EQ(built->snapshot, commit->snapshot);
  auto without_history = build(staged_review, {}, false);
  ASSERT_TRUE(without_history);
  EXPECT_NE(without_history->text.find("\n\nRecent commit messages:\nNot included.\n\nStaged diff:\n"),
            std::string::npos);
}

TEST_F(WritingContextTest, TheSnapshotMovesWithHeadTheBaseAndTheStagedState) {
  fixture.git(repo, {"branch", "base", start});
  const auto first = build(pull_request_description, "base").value().snapshot;
  EXPECT_EQ(build(pull_request_description, "base").value().snapshot, first);

  // A base that moves aside leaves the merge base, and so the text, as it was.
  const std::string side =
      trimmed(fixture.git(repo, {"commit-tree", start + "^{tree}", "-p", start, "-m", "Side work"}));
  fixture.git(repo, {"update-ref", "refs/heads/base", side});
  auto moved = build(pull_request_description, "base");
  ASSERT_TRUE(moved);
  EXPECT_NE(moved->snapshot, first);
  fixture.git(repo, {"update-ref", "refs/heads/base", start});
  EXPECT_EQ(build(pull_request_description, "base").value().snapshot, first);

  fixture.git(repo, {"commit", "--quiet", "--allow-empty", "-m", "More"});
  EXPECT_NE(build(pull_request_description, "base").value().snapshot, first);

  fixture.write_file(repo, "app.txt", "staged\n");
  fixture.git(repo, {"add", "app.txt"});
  const auto staged = build(staged_review).value().snapshot;
  EXPECT_EQ(build(staged_review).value().snapshot, staged);
  fixture.write_file(repo, "other.txt", "more\n");
  fixture.git(repo, {"add", "other.txt"});
  EXPECT_NE(build(staged_review).value().snapshot, staged);
}

}  // namespace
}  // namespace pelmor::ai
