/*
 * Runs the building of a commit-message context against real git repositories in a temporary
 * fixture. A test stages files, builds the context and checks what was included, left out or
 * refused; some also log the git command lines to see how the diff was fetched. Two concerns
 * recur: excluded changes must not reach the diff by any route, and sizes must stay within limits
 * on both the command line and the finished text. The snapshot tests check when the digest of the
 * staged state changes and when it does not.
 */
#include "ai/commit/commit_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "git_fixture.h"
#include "support/crypto.h"

namespace pelmor::ai {
namespace {

namespace fs = std::filesystem;

// Starts each test from one commit on main that holds a plain file and one with a sensitive name.
// The member order matters: environment is built from fixture, so it has to be declared after it,
// and it is then destroyed first.
class CommitContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo = fixture.init_repository();
    fixture.write_file(repo, "app.txt", "one\n");
    fixture.write_file(repo, "secrets.yml", "token: x\n");
    fixture.commit_all(repo, "Start the app");
  }
  void stage(const std::string& path, const std::string& contents) {
    fixture.write_file(repo, path, contents);
    fixture.git(repo, {"add", "--", path});
  }
  // Puts the arguments tests change most often first and gives them defaults, so a bare build() is
  // a normal commit with history and no exclusions.
  std::expected<CommitContext, AiError> build(AiCommitWorkflow workflow = AiCommitWorkflow::normal,
                                              const std::string& existing = {},
                                              const std::vector<std::string>& exclusions = {}, bool history = true,
                                              std::uint32_t subject_limit = 0) {
    return build_commit_context(context, repo, subject_limit, history, exclusions, workflow, existing);
  }
  // Uses EXPECT because ASSERT cannot return from a function with a result. After a failure it
  // hands back a zeroed array, so the comparisons that follow may fail as well.
  std::array<unsigned char, 16> snapshot() {
    auto taken = staged_snapshot(context, repo);
    EXPECT_TRUE(taken) << taken.error().code.text();
    return taken.value_or(std::array<unsigned char, 16>{});
  }

  test::GitFixture fixture;
  const test::ScopedGitEnvironment environment{fixture};
  fs::path repo;
  OperationContext context;
};

TEST_F(CommitContextTest, TheWorkflowMustFitTheOperationInProgress) {
  stage("app.txt", "two\n");
  // Pairs an entry under .git that marks an operation in progress with the workflow that fits it.
  // The empty entry stands for no operation.
  const std::vector<std::pair<std::string, AiCommitWorkflow>> operations = {
      {"", AiCommitWorkflow::normal},
      {"MERGE_HEAD", AiCommitWorkflow::merge},
      {"rebase-merge", AiCommitWorkflow::rebase},
      {"CHERRY_PICK_HEAD", AiCommitWorkflow::cherry_pick},
      {"REVERT_HEAD", AiCommitWorkflow::revert},
  };
  const std::vector<AiCommitWorkflow> workflows = {AiCommitWorkflow::normal,      AiCommitWorkflow::amend,
                                                   AiCommitWorkflow::merge,       AiCommitWorkflow::rebase,
                                                   AiCommitWorkflow::cherry_pick, AiCommitWorkflow::revert};
  for (const auto& [entry, fitting] : operations) {
    const fs::path state = repo / ".git" / entry;
    if (entry == "rebase-merge") fs::create_directory(state);
    if (!entry.empty() && entry != "rebase-merge") std::ofstream(state) << "0000000000000000000000000000000000000000\n";
    for (const AiCommitWorkflow workflow : workflows) {
      // Of the 30 combinations six fit: one for each operation, and amend when none is in
      // progress. The rule works both ways, so asking for merge without MERGE_HEAD is refused just
      // as normal is during a merge.
      const bool fits = workflow == fitting || (entry.empty() && workflow == AiCommitWorkflow::amend);
      auto built = build(workflow);
      if (fits) {
        // The streamed text is evaluated only when the check fails, so error() is not called on a
        // result that holds a value.
        EXPECT_TRUE(built) << entry << " " << workflow_description(workflow) << ": " << built.error().code.text();
        if (built) {
          EXPECT_EQ(built->workflow, workflow);
        }
      } else {
        ASSERT_FALSE(built) << entry << " " << workflow_description(workflow);
        EXPECT_EQ(built.error(), ai_error(error_code::operation_in_progress));
      }
    }
    // The check for an empty entry is essential: state would then be the .git directory itself,
    // and remove_all would delete the repository under test.
    if (!entry.empty()) fs::remove_all(state);
  }
}

TEST_F(CommitContextTest, TheExistingMessageIsCheckedAsGivenAndKeptTrimmed) {
  stage("app.txt", "two\n");
  // The explicit length 3 is needed, since a string made from the literal alone would end at the
  // NUL and contain just the letter a.
  for (const std::string& message : {std::string(4097, 'm'), std::string("a\0b", 3), std::string("a\x1B[1m")}) {
    auto built = build(AiCommitWorkflow::normal, message);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), ai_error(error_code::invalid_commit_control));
  }
  // Tabs and line ends are allowed where the escape character above is not. Trimming touches the
  // two ends only, so the CRLF pairs inside the message stay.
  auto built = build(AiCommitWorkflow::amend, "\n Subject\twith tab\r\n\r\nBody\r\n");
  ASSERT_TRUE(built) << built.error().code.text();
  EXPECT_EQ(built->existing_message, "Subject\twith tab\r\n\r\nBody");
}

TEST_F(CommitContextTest, NothingStagedOrNothingThatMayBeSentIsRefused) {
  EXPECT_EQ(build().error(), ai_error(error_code::no_staged_changes));
  stage(".env", "KEY=1\n");
  EXPECT_EQ(build().error(), ai_error(error_code::no_eligible_changes));
  // The .env file is still staged here, so the two changes are held back for different reasons,
  // one by its own name and one by the pattern, and nothing remains to send.
  stage("build.log", "log\n");
  EXPECT_EQ(build(AiCommitWorkflow::normal, {}, {"*.log"}).error(), ai_error(error_code::no_eligible_changes));
}

TEST_F(CommitContextTest, ARenameFromASensitiveFileIsLeftOutWholeAndNamedByItsLabel) {
  // The new name is harmless, yet the content is that of the sensitive file. The change is judged
  // by both of its paths, and neither the new name nor the token line may appear in the diff.
  fixture.git(repo, {"mv", "secrets.yml", "config.yml"});
  stage("app.txt", "two\n");
  auto built = build();
  ASSERT_TRUE(built) << built.error().code.text();
  EXPECT_EQ(built->excluded_files, std::vector<std::string>{"secrets.yml -> config.yml"});
  EXPECT_EQ(built->staged_files, "M\tapp.txt");
  EXPECT_EQ(built->staged_diff.find("config.yml"), std::string::npos);
  EXPECT_EQ(built->staged_diff.find("token"), std::string::npos);
  EXPECT_NE(built->staged_diff.find("+two"), std::string::npos);
  EXPECT_EQ(built->branch, "main");
  EXPECT_EQ(built->recent_messages, "Start the app");
  EXPECT_TRUE(render_commit_context(*built).starts_with("Protected changes omitted: 1\nBranch: main\n"));
}

TEST_F(CommitContextTest, ARenderedContextOverOneMebibyteIsTooLargeWithItsSize) {
  // A diff within its own limit, which the message history then carries past the whole one.
  std::string lines;
  // 10300 lines of 100 bytes, each with a plus sign, give 1,040,300 bytes, below the 1,048,576 of
  // one mebibyte. The 30000-byte commit message and the 4000-byte existing message bring it to
  // about 1049 KiB. Without the history about 4 KiB stay free for the headings.
  for (int i = 0; i < 10300; ++i) lines += std::string(99, 'a' + i % 26) + "\n";
  fixture.write_file(repo, "history.txt", "x\n");
  fixture.git(repo, {"add", "history.txt"});
  fixture.git(repo, {"commit", "-q", "-m", std::string(30000, 'h')});
  stage("big.txt", lines);
  auto built = build(AiCommitWorkflow::normal, std::string(4000, 'm'));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().code, error_code::context_too_large);
  EXPECT_EQ(built.error().context_limit_kib, 1024U);
  ASSERT_TRUE(built.error().context_size_kib);
  EXPECT_GT(*built.error().context_size_kib, 1024U);
  EXPECT_LT(*built.error().context_size_kib, 1100U);
  // Without the history it fits.
  EXPECT_TRUE(build(AiCommitWorkflow::normal, std::string(4000, 'm'), {}, false));
}

// More paths than a command line holds: one run of the whole diff less the excluded paths while
// those fit on it, batches within the budget only when neither list does. Either way the diff is
// git's own diff of the included paths, in git's order.
TEST_F(CommitContextTest, ManyPathsAreDiffedInOneRunUnlessNeitherListFitsACommandLine) {
  // Makes paths of about 180 bytes, so 200 of them with their pathspec prefix need roughly 38,000
  // bytes, far above the 8192 allowed for a command line. Adding 1000 keeps the number at four
  // digits, and *1001.skip therefore names the file with i equal to 1.
  const std::string folder = std::string(90, 'd');
  const auto long_path = [&folder](int i, const std::string& end) {
    return folder + "/" + std::string(80, 'f') + std::to_string(1000 + i) + end;
  };
  for (int i = 0; i < 200; ++i) fixture.write_file(repo, long_path(i, ".txt"), std::to_string(i) + "\n");
  for (int i = 0; i < 200; ++i) fixture.write_file(repo, long_path(i, ".skip"), "skipped\n");
  fixture.git(repo, {"add", "."});
  struct Case {
    std::string name;
    std::vector<std::string> exclusions;
    bool batched;
  };
  const std::vector<Case> cases = {
      {"every path included", {}, false},
      {"a few paths excluded", {"*1001.skip", "*1002.skip"}, false},
      {"hundreds excluded", {"*.skip"}, true},
  };
  for (const Case& each : cases) {
    // What git itself diffs of the paths that may be sent.
    std::vector<std::string> expected_run = {"diff",       "--cached",    "--no-ext-diff", "--no-textconv",
                                             "--no-color", "--unified=1", "--no-renames",  "--"};
    for (int i = 0; i < 200; ++i) {
      expected_run.push_back(":(literal)" + long_path(i, ".txt"));
      // Tells the cases apart by their number of patterns: one means all .skip files, two means
      // those with i equal to 1 and 2. A new case needs its own rule here.
      const bool skipped = each.exclusions.size() == 1 || (each.exclusions.size() == 2 && (i == 1 || i == 2));
      if (!skipped) expected_run.push_back(":(literal)" + long_path(i, ".skip"));
    }
    const std::string expected = fixture.git(repo, expected_run);

    // Set up after the expected diff was taken, so that run cannot be counted. The folder number
    // is the position of the case in the vector, which works because each is a reference and not a
    // copy.
    const test::LoggingGit logging(fixture.root() / ("bin-" + std::to_string(&each - cases.data())));
    auto built = build(AiCommitWorkflow::normal, {}, each.exclusions);
    ASSERT_TRUE(built) << each.name << ": " << built.error().code.text();
    const auto runs = logging.calls_with("--no-renames --");
    if (each.batched) {
      ASSERT_GT(runs.size(), 1U) << each.name;
    } else {
      ASSERT_EQ(runs.size(), 1U) << each.name;
    }
    for (const auto& line : runs) {
      // "-C <repository> <arguments...>": three bytes more than the budget counts.
      EXPECT_LE(line.size() - 3, 8192U) << each.name;
    }
    // Equality with one undivided run shows that batches lose nothing, repeat nothing and are
    // joined in the right order.
    EXPECT_EQ(built->staged_diff, expected) << each.name;
  }
}

TEST_F(CommitContextTest, PathsReachGitLiterallyAndOnlyWhatMayBeSentIsDiffed) {
  // To git the brackets are a pattern that also matches data1.csv, which is excluded below. If the
  // path were not passed literally, the word plain would turn up in the diff.
  stage("data[1].csv", "bracket\n");
  stage("data1.csv", "plain\n");
  stage("copy.txt", "one\n");  // a copy of app.txt
  auto built = build(AiCommitWorkflow::normal, {}, {"data1.csv"});
  ASSERT_TRUE(built) << built.error().code.text();
  EXPECT_EQ(built->excluded_files, std::vector<std::string>{"data1.csv"});
  EXPECT_NE(built->staged_diff.find("+bracket"), std::string::npos);
  EXPECT_EQ(built->staged_diff.find("plain"), std::string::npos);
  // The list of staged files names the source of the copy, but app.txt itself has not changed. The
  // diff shows copy.txt as a file of its own and does not mention app.txt.
  EXPECT_NE(built->staged_files.find("C100\tapp.txt -> copy.txt"), std::string::npos);
  EXPECT_NE(built->staged_diff.find("diff --git a/copy.txt b/copy.txt"), std::string::npos);
  EXPECT_EQ(built->staged_diff.find("a/app.txt"), std::string::npos);

  // A path that an excluded change touches too is not diffed for the included one.
  const std::vector<ChangedPath> included = {{"M", {"data1.csv"}}, {"A", {"data[1].csv"}}};
  // This excluded rename ends at data1.csv, which the included list names too. The exclusion wins,
  // so only the file with brackets is diffed.
  const std::vector<ChangedPath> excluded = {{"R100", {"secrets.yml", "data1.csv"}}};
  const std::vector<std::string> base = {"diff",          "--cached",   "--no-ext-diff",
                                         "--no-textconv", "--no-color", "--unified=1"};
  auto diff = context_diff(context, repo, base, included, excluded);
  ASSERT_TRUE(diff);
  EXPECT_EQ(diff->find("plain"), std::string::npos);
  EXPECT_NE(diff->find("+bracket"), std::string::npos);
  // Once the shared path is taken away no path is left. That has to be an error, because a git
  // diff without any path would cover the whole index.
  EXPECT_EQ(context_diff(context, repo, base, {{"M", {"data1.csv"}}}, excluded).error(),
            ai_error(error_code::no_eligible_changes));
  // One pathspec that no command line can hold.
  EXPECT_EQ(context_diff(context, repo, base, {{"M", {std::string(8200, 'p')}}}, {}).error(),
            ai_error(error_code::context_too_large));
}

TEST_F(CommitContextTest, TheWholeDiffStopsAtOneMebibyte) {
  std::string lines;
  // 11000 lines of 101 bytes, the plus sign included, are 1,111,000 bytes and exceed the limit by
  // the diff alone. The error carries no sizes, unlike the one for a rendered context that is too
  // large.
  for (int i = 0; i < 11000; ++i) lines += std::string(99, 'b') + "\n";
  stage("big.txt", lines);
  auto built = build();
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), ai_error(error_code::context_too_large));
}

TEST_F(CommitContextTest, TheSnapshotFollowsTheStagedStateHeadAndOperationOnly) {
  const auto start = snapshot();
  fixture.write_file(repo, "app.txt", "unstaged\n");
  // An edit in the working tree alone leaves the digest as it was.
  EXPECT_EQ(snapshot(), start);
  fixture.git(repo, {"add", "app.txt"});
  const auto staged = snapshot();
  EXPECT_NE(staged, start);
  fixture.git(repo, {"reset", "-q", "--", "app.txt"});
  // Unstaging brings back the very first value, so the digest depends on the state and not on time
  // or on how the state was reached.
  EXPECT_EQ(snapshot(), start);
  fixture.git(repo, {"add", "app.txt"});
  fixture.git(repo, {"commit", "-q", "-m", "Change the app"});
  const auto committed = snapshot();
  EXPECT_NE(committed, staged);
  // Nothing is staged at either moment, so the difference comes from HEAD having moved.
  EXPECT_NE(committed, start);
  std::ofstream(repo / ".git" / "MERGE_HEAD") << "0000000000000000000000000000000000000000\n";
  EXPECT_NE(snapshot(), committed);
}

TEST_F(CommitContextTest, AnUnbornBranchAndADetachedHeadHaveTheirStandIns) {
  const fs::path unborn = fixture.init_repository("unborn");
  fixture.write_file(unborn, "a.txt", "a\n");
  fixture.git(unborn, {"add", "a.txt"});
  // The digest covers this output byte for byte, so the options matter: full object ids, NUL
  // separators and renames shown as separate changes.
  const std::string raw = fixture.git(unborn, {"diff", "--cached", "--raw", "-z", "--no-abbrev", "--no-renames"});
  const std::string expected = support::md5_hex("unborn" + std::string(1, '\0') + "none" + std::string(1, '\0') + raw);
  auto built = build_commit_context(context, unborn, 0, true, {}, AiCommitWorkflow::normal, {});
  ASSERT_TRUE(built) << built.error().code.text();
  EXPECT_EQ(support::hex_lower(std::string_view(reinterpret_cast<const char*>(built->snapshot.data()), 16)), expected);
  EXPECT_EQ(built->recent_messages, "None available.");
  EXPECT_EQ(built->branch, "main");

  fixture.git(repo, {"checkout", "-q", "--detach"});
  stage("app.txt", "two\n");
  EXPECT_EQ(build().value().branch, "detached HEAD");
}

TEST_F(CommitContextTest, WithoutHistoryTheLogIsNeverRun) {
  stage("app.txt", "two\n");
  const test::LoggingGit logging(fixture.root() / "bin");
  auto built = build(AiCommitWorkflow::normal, {}, {}, false);
  ASSERT_TRUE(built);
  EXPECT_EQ(built->recent_messages, "Not included.");
  // The spaces around the word make it match log as an argument of its own and not as part of a
  // path.
  EXPECT_TRUE(logging.calls_with(" log ").empty());
  // Drops the calls of the first build, so the count below belongs to the second one alone.
  logging.clear();
  EXPECT_EQ(build().value().recent_messages, "Start the app");
  EXPECT_EQ(logging.calls_with(" log ").size(), 1U);
}

TEST(RecentCommitMessages, JoinsTheTrimmedMessagesOfCommitsThatAreNoMerges) {
  test::GitFixture fixture;
  const fs::path repo = fixture.init_repository();
  for (const char* message : {"First\n\nWith a body", "  Second  ", "Third"}) {
    fixture.write_file(repo, "f", message);
    fixture.git(repo, {"add", "f"});
    fixture.git(repo, {"commit", "-q", "-m", message});
  }
  // The newest commit comes first. The separator stands between messages only, and the blank line
  // within a message is kept.
  EXPECT_EQ(recent_commit_messages({}, repo), "Third\n---\nSecond\n---\nFirst\n\nWith a body");
  EXPECT_EQ(recent_commit_messages({}, fixture.root()), "None available.");
}

}  // namespace
}  // namespace pelmor::ai
