/*
 * Checks commit_changes and commit_changes_with_progress, which pass the message to git in a
 * temporary file. The fixture points TMPDIR at a folder of its own, so a test can look there for
 * message files left behind after a success, a refusal, a failing hook or a git that cannot start.
 * Most tests stage a change, build a request and run a real commit; CommitArguments puts in a
 * script that records its arguments instead. A failing hook is a result of its own, separate from
 * the completed commit and from a GitError.
 */
#include "git/cli/commit.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "file_text.h"
#include "git_fixture.h"
#include "signing_keys.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using test::write_script;

using test::read_text;

class Commit : public ::testing::Test {
 protected:
  test::GitFixture fixture;
  // Has to come before tmpdir, which points TMPDIR at this folder; it lies inside the fixture's
  // root, so the fixture comes first.
  fs::path temporary = make_folder(fixture.root() / "tmp");
  test::ScopedVariable tmpdir{"TMPDIR", temporary.string()};
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();
  // Filled by commit() and not cleared between calls, so it gathers the events of a whole test.
  std::vector<CommitProgressEvent> events;

  // Returns the path so that the folder can be made within a member's initializer, before the
  // members that depend on it.
  static fs::path make_folder(const fs::path& path) {
    fs::create_directories(path);
    return path;
  }

  // Staging contents that are already committed leaves nothing to commit, so a second commit in a
  // test needs different ones.
  void stage(std::string_view contents = "content\n") {
    fixture.write_file(repo, "file.txt", contents);
    fixture.git(repo, {"add", "file.txt"});
  }

  void hook(std::string_view name, std::string_view body) { write_script(repo / ".git" / "hooks", name, body); }

  CommitRequest request(std::string message, bool skip_hooks = false) {
    return {.repo_path = repo.string(), .message = std::move(message), .skip_hooks = skip_hooks};
  }

  // Runs the variant with progress and keeps each event. The callback captures this, so the events
  // outlive the call.
  std::expected<CommitAttemptResult, GitError> commit(const CommitRequest& commit_request) {
    return commit_changes_with_progress(commit_request,
                                        [this](const CommitProgressEvent& event) { events.push_back(event); });
  }

  // Matches on the name's prefix, so other files that a program puts in the folder do not count as
  // leftovers.
  std::vector<std::string> message_files_left() const {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temporary)) {
      if (entry.path().filename().string().starts_with("pelmor-commit-message-")) left.push_back(entry.path());
    }
    return left;
  }

  // %B is the whole message as stored, and git log adds a newline of its own after it.
  std::string head_message() { return fixture.git(repo, {"log", "-1", "--format=%B"}); }
};

TEST_F(Commit, CommitsTheTrimmedMessageAndRemovesItsFile) {
  stage();
  // Blank lines and spaces at both ends are dropped while the blank line between subject and body
  // stays.
  auto committed = commit(request("  \n Add the file\n\nWith a body.  \n\n"));

  ASSERT_TRUE(committed) << display_text(committed.error());
  const auto* done = std::get_if<CommitCompleted>(&committed->value);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->result.message, "Committed changes in " + repo.string());
  EXPECT_EQ(done->result.repo_path, repo.string());
  EXPECT_EQ(done->result.backend_used, "git-cli");
  // git prints no summary of the commit: it would diff everything committed for nobody.
  EXPECT_EQ(done->result.output.value_or(""), "");
  EXPECT_FALSE(done->output_truncated);
  // One newline ends the stored message, the other comes from git log.
  EXPECT_EQ(head_message(), "Add the file\n\nWith a body.\n\n");
  EXPECT_TRUE(message_files_left().empty());

  stage("more\n");
  // The variant without progress returns the operation's result directly, with no hook outcome to
  // unpack.
  auto plain = commit_changes(request("Second"));
  ASSERT_TRUE(plain) << display_text(plain.error());
  EXPECT_EQ(plain->message, "Committed changes in " + repo.string());
  EXPECT_EQ(head_message(), "Second\n\n");
  EXPECT_TRUE(message_files_left().empty());
}

TEST_F(Commit, AHookThatPassesStillStreamsWhatItPrints) {
  stage();
  hook("pre-commit", "echo checking the staged files");

  auto committed = commit(request("Checked"));

  ASSERT_TRUE(committed) << display_text(committed.error());
  const auto* done = std::get_if<CommitCompleted>(&committed->value);
  ASSERT_NE(done, nullptr);
  // The hook's words must appear in the final output as well as having caused progress events.
  EXPECT_NE(done->result.output.value_or("").find("checking the staged files"), std::string::npos);
  EXPECT_FALSE(events.empty());
}

TEST_F(Commit, ABlankMessageIsRefusedBeforeAnyFileIsWritten) {
  stage();
  // The last one is the ideographic space U+3000: blank means Unicode white space, not just ASCII.
  for (const std::string message : {"", " \n\t \r\n", "\u3000"}) {
    CommitRequest blank = request(message);
    // Even an amend, where there is an earlier message to fall back on, needs a message of its
    // own.
    blank.amend = true;
    const auto with_progress = commit(blank);
    const auto without_progress = commit_changes(blank);
    ASSERT_FALSE(with_progress);
    ASSERT_FALSE(without_progress);
    EXPECT_EQ(display_text(with_progress.error()), "Invalid input: Commit message cannot be empty");
    EXPECT_EQ(display_text(without_progress.error()), "Invalid input: Commit message cannot be empty");
  }
  // Stricter than message_files_left(): nothing at all may have been created in the folder.
  EXPECT_TRUE(fs::is_empty(temporary));
}

// A git that, for "commit", writes down what it was given instead of committing.
class CommitArguments : public Commit {
 protected:
  fs::path record = fixture.root() / "record";
  // The script relies on the order "commit --quiet --file PATH", which makes the message file its
  // fourth argument. It copies that file and its mode while the commit runs, because the file is
  // gone afterwards. Commands other than commit are handed on to git.
  test::ScopedConfiguredGit fake_git{write_script(fixture.root() / "bin", "git",
                                                  "if [ \"$1\" = commit ]; then\n"
                                                  "  mkdir -p '" +
                                                      record.string() +
                                                      "'\n"
                                                      "  printf '%s\\n' \"$@\" > '" +
                                                      record.string() +
                                                      "/args'\n"
                                                      "  cat \"$4\" > '" +
                                                      record.string() +
                                                      "/message'\n"
                                                      "  stat -c %a \"$4\" > '" +
                                                      record.string() +
                                                      "/mode'\n"
                                                      "  exit 0\n"
                                                      "fi\n"
                                                      "exec git \"$@\"")};

  // The arguments of the last commit, the message file's path replaced by FILE.
  std::vector<std::string> recorded_arguments() {
    std::vector<std::string> arguments;
    std::istringstream lines(read_text(record / "args"));
    for (std::string line; std::getline(lines, line);) {
      // The rest of the file's name is not fixed, so the path is replaced to make the arguments
      // comparable.
      if (line.starts_with((temporary / "pelmor-commit-message-").string()) && line.ends_with(".txt")) line = "FILE";
      arguments.push_back(line);
    }
    return arguments;
  }
};

TEST_F(CommitArguments, FollowTheRequestAndTheSigningSetting) {
  struct Case {
    bool skip_hooks;
    std::optional<bool> amend;
    std::optional<std::string> gpgsign;
    std::vector<std::string> with_progress;
    std::vector<std::string> without_progress;
  };
  // The values of commit.gpgsign cover git's spellings of a boolean: "TRUE" and "2" sign, "Off"
  // and "no" do not, and letter case is ignored. The two functions add the same options in
  // different orders, hence two lists for each case.
  const std::vector<Case> cases = {
      {false,
       std::nullopt,
       std::nullopt,
       {"commit", "--quiet", "--file", "FILE"},
       {"commit", "--quiet", "--file", "FILE"}},
      {true,
       true,
       "TRUE",
       {"commit", "--quiet", "--file", "FILE", "--no-verify", "--amend", "-S"},
       {"commit", "--quiet", "--file", "FILE", "-S", "--amend", "--no-verify"}},
      {false, false, "Off", {"commit", "--quiet", "--file", "FILE"}, {"commit", "--quiet", "--file", "FILE"}},
      {false,
       true,
       "2",
       {"commit", "--quiet", "--file", "FILE", "--amend", "-S"},
       {"commit", "--quiet", "--file", "FILE", "-S", "--amend"}},
      {true,
       std::nullopt,
       "no",
       {"commit", "--quiet", "--file", "FILE", "--no-verify"},
       {"commit", "--quiet", "--file", "FILE", "--no-verify"}},
  };
  for (const Case& c : cases) {
    if (c.gpgsign) {
      fixture.git(repo, {"config", "commit.gpgsign", *c.gpgsign});
    } else {
      // Unsetting a setting that is absent makes git config fail, as in the first case, so the
      // outcome is ignored here.
      fixture.run_git(repo, {"config", "--unset", "commit.gpgsign"});
    }
    CommitRequest commit_request = request("  Subject line \n\n", c.skip_hooks);
    commit_request.amend = c.amend;
    const std::string label = c.gpgsign.value_or("unset");

    // The script exits with success and commits nothing, so even the amend cases pass in a
    // repository without a commit.
    ASSERT_TRUE(commit(commit_request)) << label;
    EXPECT_EQ(recorded_arguments(), c.with_progress) << label;
    EXPECT_EQ(read_text(record / "message"), "Subject line\n") << label;
    // Only the owner may read or write the file, since a temporary folder can be shared with other
    // users.
    EXPECT_EQ(read_text(record / "mode"), "600\n") << label;

    ASSERT_TRUE(commit_changes(commit_request)) << label;
    EXPECT_EQ(recorded_arguments(), c.without_progress) << label;
    EXPECT_TRUE(message_files_left().empty()) << label;
  }
}

TEST_F(Commit, AFailingHookRejectsTheCommitAndSaysWhetherSkippingHooksHelps) {
  struct Case {
    std::string hook_name;
    bool skip_hooks;
    bool rejected;
    bool bypass_supported;
  };
  // --no-verify skips pre-commit and commit-msg but not prepare-commit-msg. That hook therefore
  // still rejects the commit with skip_hooks set, and offering to skip hooks would not help. In
  // the last case pre-commit is skipped and the commit goes through.
  const std::vector<Case> cases = {
      {"pre-commit", false, true, true},          {"commit-msg", false, true, true},
      {"prepare-commit-msg", false, true, false}, {"prepare-commit-msg", true, true, false},
      {"pre-commit", true, false, false},
  };
  int attempt = 0;
  for (const Case& c : cases) {
    // Leaves just the hook of this case, so a rejection cannot come from an earlier one.
    fs::remove_all(repo / ".git" / "hooks");
    hook(c.hook_name, "echo refused by " + c.hook_name + " >&2\nexit 7");
    // The counter makes the contents new each time, so there is something to commit whatever the
    // earlier attempts did.
    stage("attempt " + std::to_string(++attempt) + "\n");
    auto outcome = commit(request("Attempt", c.skip_hooks));
    ASSERT_TRUE(outcome) << c.hook_name << ": " << display_text(outcome.error());
    EXPECT_TRUE(message_files_left().empty()) << c.hook_name;
    const auto* failure = std::get_if<GitHookFailure>(&outcome->value);
    ASSERT_EQ(failure != nullptr, c.rejected) << c.hook_name << " skip " << c.skip_hooks;
    if (!failure) continue;
    EXPECT_EQ(failure->hook_name, c.hook_name);
    // The status is the hook's own 7, not the one git commit exits with after a rejected hook.
    EXPECT_EQ(failure->exit_status, 7);
    EXPECT_EQ(failure->bypass_supported, c.bypass_supported) << c.hook_name;
    EXPECT_NE(failure->output.value_or("").find("refused by " + c.hook_name), std::string::npos);
  }
}

TEST_F(Commit, AFailedCommitWithoutAFailingHookIsTheCommandThatFailed) {
  stage();
  fixture.git(repo, {"commit", "--quiet", "-m", "first"});
  // A hook that ran and passed must not be blamed when the commit then fails for another reason.
  hook("pre-commit", "exit 0");

  auto nothing = commit(request("Nothing staged"));

  ASSERT_FALSE(nothing);
  // std::get throws if the error is of another kind, which fails the test.
  const auto& failed = std::get<GitError::CommandFailed>(nothing.error().value);
  EXPECT_EQ(failed.command, "git commit");
  EXPECT_EQ(failed.status, 1);
  // Git prints this sentence on standard output, but the error has to carry it in stderr_text all
  // the same.
  EXPECT_NE(failed.stderr_text.find("nothing to commit"), std::string::npos) << failed.stderr_text;
  EXPECT_TRUE(message_files_left().empty());
}

TEST_F(Commit, ARunThatCannotStartLeavesNoMessageFile) {
  stage();
  const fs::path not_a_program = fixture.root() / "git-that-cannot-run";
  // The file exists but cannot be executed, so the process never starts; that counts as
  // GitNotFound, and the message file still has to go.
  fixture.write_file(fixture.root(), not_a_program.filename(), "not executable");
  const test::ScopedConfiguredGit broken(not_a_program);

  auto failed = commit(request("Never made"));

  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<GitError::GitNotFound>(failed.error().value)) << display_text(failed.error());
  EXPECT_TRUE(message_files_left().empty());
}

TEST_F(Commit, SignsWhenTheRepositoryAsksForIt) {
  const test::TemporaryGpgKey key(fixture.root() / "gnupg", "Ada Tester <ada@example.com>");
  // The request has no field for signing: the repository's settings alone choose the key and ask
  // for the signature.
  fixture.git(repo, {"config", "user.signingkey", key.fingerprint()});
  fixture.git(repo, {"config", "commit.gpgsign", "true"});
  stage();

  auto committed = commit(request("Signed"));

  ASSERT_TRUE(committed) << display_text(committed.error());
  ASSERT_TRUE(std::holds_alternative<CommitCompleted>(committed->value));
  // verify-commit succeeds only for a good signature, so this proves more than that -S was passed.
  const support::ProcessOutput verified = fixture.run_git(repo, {"verify-commit", "HEAD"});
  EXPECT_TRUE(verified.succeeded()) << verified.stderr_text();
}

}  // namespace
}  // namespace pelmor::git
