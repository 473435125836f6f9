#include "commands/working_copy_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include "command_harness.h"
#include "commands/repository_setup_commands.h"
#include "git/cli/cli_git_handler.h"
#include "git/service/git_service.h"
#include "settings/settings.h"
#include "watcher/own_writes.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::json_quoted;

// Each test starts from one commit holding `tracked.txt` with three lines and `other.txt` with
// one, and a clean work tree.
class WorkingCopyCommands : public ::testing::Test {
 protected:
  WorkingCopyCommands() {
    register_working_copy_commands(harness.registry);
    fixture.write_file(repo, "tracked.txt", "one\ntwo\nthree\n");
    fixture.write_file(repo, "other.txt", "other\n");
    fixture.commit_all(repo, "first");
  }

  // Paths whose index entry differs from HEAD, one per line in path order; empty when nothing is
  // staged.
  std::string staged_names() { return fixture.git(repo, {"diff", "--cached", "--name-only"}); }

  // The order of these members matters: they are built from top to bottom, and the environment,
  // the repository and the harness all use the fixture. The constructor's body runs after all four
  // exist.
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();
  test::CommandHarness harness{fixture};
};

TEST_F(WorkingCopyCommands, BadArgumentsAreRefusedWithTheReaderTextAndStartNoGit) {
  // Installed before the calls, so that an empty log afterwards shows that git was not started.
  harness.use_logging_git();
  const std::string r = repo.string();
  // In these nlohmann initialiser lists, a list of pairs that each begin with a string becomes an
  // object, and other lists become arrays. So `{r, "extra"}` is a request given by position, with
  // two elements.
  const struct {
    std::string command;
    json payload;
    std::string reason;
  } cases[] = {
      {"get_repo_status", json::object(), "command get_repo_status missing required key request"},
      {"get_repo_status", {{"repoPath", r}}, "command get_repo_status missing required key request"},
      {"get_repo_status", {{"request", r}}, "invalid type: string \"" + r + "\", expected struct RepoRequest"},
      {"get_repo_status", {{"request", nullptr}}, "invalid type: null, expected struct RepoRequest"},
      {"get_repo_status", {{"request", {r, "extra"}}}, "invalid length 2, expected fewer elements in array"},
      {"unstage_file", {{"request", {r}}}, "invalid length 1, expected struct FileRequest with 2 elements"},
      {"unstage_files", {{"request", {{"repoPath", r}}}}, "missing field `files`"},
      {"get_numstat",
       {{"request", {r, "tracked.txt"}}},
       "invalid length 2, expected struct NumstatRequest with 3 elements"},
      {"get_diff", {{"request", {r, "tracked.txt"}}}, "invalid length 2, expected struct DiffRequest with 3 elements"},
      {"get_diff",
       {{"request", {{"repoPath", r}, {"filePath", "tracked.txt"}, {"staged", "no"}}}},
       "invalid type: string \"no\", expected a boolean"},
      {"stage_hunk",
       {{"request", {{"repoPath", r}, {"filePath", "tracked.txt"}, {"hunkIndex", -1}}}},
       "invalid value: integer `-1`, expected usize"},
      {"stage_hunk",
       {{"request", {{"repoPath", r}, {"filePath", "tracked.txt"}, {"hunkIndex", "0"}}}},
       "invalid type: string \"0\", expected usize"},
      {"discard_file", {{"request", {{"filePath", "tracked.txt"}}}}, "missing field `repoPath`"},
  };
  for (const auto& c : cases) {
    const auto answer = harness.call(c.command, c.payload);
    EXPECT_FALSE(answer.ok) << c.payload;
    // The answer is itself a JSON string. Its prefix names the `request` argument and the command
    // in every case, including those where the key is absent; only the reason differs.
    EXPECT_EQ(answer.json, json_quoted("invalid args `request` for command `" + c.command + "`: " + c.reason))
        << c.payload;
  }
  EXPECT_EQ(harness.git_calls(), "");
  // The stand-in does run for a call that is read in full.
  EXPECT_TRUE(harness.call("get_numstat", {{"request", {r, "tracked.txt", false}}}).ok);
  EXPECT_NE(harness.git_calls(), "");
}

// A positional request lists the fields in a fixed order, such as path, file and staged flag.
// Extra members are ignored both inside the request object and beside it, even under names like
// `state` and `app`.
TEST_F(WorkingCopyCommands, PositionalRequestsAnswerAsTheObjectFormAndOtherMembersAreIgnored) {
  fixture.write_file(repo, "tracked.txt", "one\n2\nthree\nfour\n");
  const std::string r = repo.string();
  const struct {
    std::string command;
    json object;
    json positional;
  } cases[] = {
      {"get_repo_status", {{"repoPath", r}, {"unknown", 1}}, {r}},
      {"get_diff", {{"repoPath", r}, {"filePath", "tracked.txt"}, {"staged", false}}, {r, "tracked.txt", false}},
      {"get_numstat", {{"repoPath", r}, {"filePath", "tracked.txt"}, {"staged", false}}, {r, "tracked.txt", false}},
  };
  for (const auto& c : cases) {
    const auto by_key = harness.call(c.command, {{"request", c.object}, {"state", "x"}, {"app", 1}, {"extra", true}});
    const auto by_position = harness.call(c.command, {{"request", c.positional}});
    ASSERT_TRUE(by_key.ok) << c.command << " " << by_key.json;
    // Compared as text, so the order of the members in the answer must agree as well.
    EXPECT_EQ(by_key.json, by_position.json) << c.command;
  }
  // Line two became `2` and `four` was added: two lines added, one removed.
  EXPECT_EQ(harness.call("get_numstat", {{"request", {r, "tracked.txt", false}}}).json,
            R"({"filePath":"tracked.txt","additions":2,"deletions":1})");
}

TEST_F(WorkingCopyCommands, LineCountsComeFromGitWhateverTheBackendSetting) {
  // Cutting three lines down to the first gives no additions and two deletions.
  fixture.write_file(repo, "tracked.txt", "one\n");
  harness.use_logging_git();
  const json request = {{"request", {{"repoPath", repo.string()}, {"filePath", "tracked.txt"}, {"staged", false}}}};
  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->settings()->set_backend_mode(mode);
    // Without this, the second mode could pass on the log entry written by the first.
    std::filesystem::remove(harness.git_log());
    const auto answer = harness.call("get_numstat", request);
    EXPECT_EQ(answer.json, R"({"filePath":"tracked.txt","additions":0,"deletions":2})");
    // The literal pathspec keeps special characters in a name from acting as patterns, and the
    // exclusion with a trailing slash drops entries below a directory of the same name.
    EXPECT_NE(harness.git_calls().find(
                  "diff-files --numstat --no-textconv -z -- :(literal)tracked.txt :(exclude,literal)tracked.txt/"),
              std::string::npos)
        << harness.git_calls();
  }
}

TEST_F(WorkingCopyCommands, StagingCommandsChangeTheIndexAndAnswerAnOperationResult) {
  fixture.write_file(repo, "tracked.txt", "changed\n");
  fixture.write_file(repo, "other.txt", "changed\n");
  fixture.write_file(repo, "new.txt", "new\n");
  const std::string r = repo.string();
  // The steps build on one another, so their order cannot be changed. Staging two files and
  // unstaging `new.txt` leaves `tracked.txt`, which the third step removes from the index again;
  // the last two steps stage all three files and clear them.
  const struct {
    std::string command;
    json request;
    std::string staged_after;
  } steps[] = {
      {"stage_files", {{"repoPath", r}, {"files", {"tracked.txt", "new.txt"}}}, "new.txt\ntracked.txt\n"},
      {"unstage_files", {{"repoPath", r}, {"files", {"new.txt"}}}, "tracked.txt\n"},
      {"unstage_file", {{"repoPath", r}, {"filePath", "tracked.txt"}}, ""},
      {"stage_all", {{"repoPath", r}}, "new.txt\nother.txt\ntracked.txt\n"},
      {"unstage_all", {{"repoPath", r}}, ""},
  };
  for (const auto& step : steps) {
    const auto answer = harness.call(step.command, {{"request", step.request}});
    ASSERT_TRUE(answer.ok) << step.command << " " << answer.json;
    const auto reply = json::parse(answer.json);
    EXPECT_EQ(reply.at("backendUsed"), "git-cli") << step.command;
    EXPECT_TRUE(reply.at("message").is_string()) << step.command;
    EXPECT_EQ(staged_names(), step.staged_after) << step.command;
    // The page reads the status after each: the repository's watch passes over this index.
    EXPECT_TRUE(watcher::is_own_write(repo / ".git" / "index")) << step.command;
  }
  // Written by another program, it is no longer the program's own.
  fixture.git(repo, {"add", "new.txt"});
  EXPECT_FALSE(watcher::is_own_write(repo / ".git" / "index"));
}

TEST_F(WorkingCopyCommands, HunkCommandsAndDiscardChangeTheIndexAndTheFile) {
  // One appended line gives a single hunk, so index 0 is the only valid one.
  fixture.write_file(repo, "tracked.txt", "one\ntwo\nthree\nfour\n");
  const json hunk = {{"request", {{"repoPath", repo.string()}, {"filePath", "tracked.txt"}, {"hunkIndex", 0}}}};
  const json file = {{"request", {{"repoPath", repo.string()}, {"filePath", "tracked.txt"}}}};
  // Each row works on the state the previous one left: the hunk goes into the index, comes out
  // again, and the file is then put back to its committed text.
  for (const auto& [command, payload, staged] :
       {std::tuple{"stage_hunk", hunk, "tracked.txt\n"}, std::tuple{"unstage_hunk", hunk, ""},
        std::tuple{"discard_file", file, ""}}) {
    auto answer = harness.start(command, payload);
    // Waiting with a limit reports a command that does not answer as a failure at this point, with
    // its name.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready) << command;
    const auto got = answer.get();
    EXPECT_TRUE(got.ok) << command << " " << got.json;
    EXPECT_EQ(staged_names(), staged) << command;
    // Discarding is left out here: the check covers only the two commands that move a hunk into or
    // out of the index.
    if (std::string_view(command) != "discard_file") {
      EXPECT_TRUE(watcher::is_own_write(repo / ".git" / "index")) << command;
    }
  }
  EXPECT_EQ(test::read_file_text(repo / "tracked.txt"), "one\ntwo\nthree\n");
  // The discard left the file without changes, so there is no hunk 3 to stage.
  const auto outside = harness.call(
      "stage_hunk", {{"request", {{"repoPath", repo.string()}, {"filePath", "tracked.txt"}, {"hunkIndex", 3}}}});
  EXPECT_FALSE(outside.ok);
  EXPECT_TRUE(outside.json.starts_with("\"Invalid input: ")) << outside.json;
}

TEST_F(WorkingCopyCommands, DiscardRefusesPathsThatAreNotOneFileOfTheWorkTree) {
  fixture.write_file(repo, "tracked.txt", "changed\n");
  // A file outside the repository, so that a path climbing out of the work tree has something to
  // damage and the later check would show it.
  fixture.write_file(fixture.root(), "x", "outside\n");
  // Covers the empty path, the work tree itself, git's own folder, an absolute path, and climbing
  // out both directly and through a subfolder.
  for (const std::string path : {"", ".", "../x", ".git", "./", "sub/../../x", "/etc/passwd"}) {
    const auto answer = harness.call("discard_file", {{"request", {repo.string(), path}}});
    EXPECT_FALSE(answer.ok) << path;
    EXPECT_TRUE(answer.json.starts_with("\"Invalid input: ")) << path << " gave " << answer.json;
  }
  EXPECT_EQ(test::read_file_text(repo / "tracked.txt"), "changed\n");
  EXPECT_EQ(test::read_file_text(fixture.root() / "x"), "outside\n");
  EXPECT_TRUE(fs::exists(repo / ".git" / "HEAD"));
  // The blank first column means the index is untouched; the M in the second means the edit is
  // still in the work tree.
  EXPECT_EQ(fixture.git(repo, {"status", "--porcelain"}), " M tracked.txt\n");
}

// Holds two status reads inside git and checks that they overlap, and that a synchronous command
// still gets its answer before either is let go.
TEST_F(WorkingCopyCommands, ASynchronousCommandAnswersWhileAsynchronousOnesWaitOnASlowGit) {
  harness.app_state->settings()->set_backend_mode(settings::BackendMode::git_cli_only);
  register_repository_setup_commands(harness.registry);
  const fs::path release = fixture.root() / "release";
  // Every status read waits for the release file; everything else runs at once.
  harness.use_logging_git(R"(case "$*" in *"status --porcelain=v2"*) i=0; while [ ! -e ')" + release.string() +
                          R"(' ] && [ $i -lt 1000 ]; do sleep 0.02; i=$((i+1)); done;; esac
exec "$REAL_GIT" "$@")");
  const json request = {{"request", {{"repoPath", repo.string()}}}};
  auto first = harness.start("get_repo_status", request);
  auto second = harness.start("get_repo_status", request);
  // Both reads are under way at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Counts the status reads logged so far. Searching again from `at + 1` moves past each match, so
  // each one is counted once.
  const auto status_calls = [&] {
    const std::string log = harness.git_calls();
    std::size_t count = 0;
    for (auto at = log.find("status --porcelain=v2"); at != std::string::npos;
         at = log.find("status --porcelain=v2", at + 1)) {
      ++count;
    }
    return count;
  };
  while (status_calls() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Two entries while the release file does not exist yet mean that both reads have started and
  // neither was queued behind the other.
  ASSERT_EQ(status_calls(), 2u) << harness.git_calls();

  // A synchronous command that runs git of its own answers in the meantime.
  auto validated = harness.start("validate_repo_path", {{"repoPath", repo.string()}});
  ASSERT_EQ(validated.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(validated.get().ok);
  // A wait of zero only asks for the current state. The timeout shows that the first read is still
  // held, so the validation did not simply answer after it.
  EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  // The script tests only that the file exists, so its content does not matter.
  std::ofstream(release.string()) << "go";
  for (auto* answer : {&first, &second}) {
    ASSERT_EQ(answer->wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto got = answer->get();
    EXPECT_TRUE(got.ok) << got.json;
  }
}

// The operations' record types by their own names, as the list of operations spells them.
namespace faulty {
using namespace pelmor::git;

// Forwards every operation to the command-line backend, but throws from the named one while
// failures are left: a fault nobody planned for.
class FaultyBackend final : public git::GitOperationHandler {
 public:
  // `failing` is compared with the operation's name as spelled in the list, and `failures` is how
  // many calls to it throw before it starts to work.
  FaultyBackend(std::string failing, int failures) : failing_(std::move(failing)), failures_(failures) {}

// Expanded once for each entry of the included list, which gives one override per operation. The
// name is compared first, so calls to other operations do not use up the count. `fetch_sub`
// returns the value before subtracting: with a count of 1 the first call sees 1 and throws, and
// the second sees 0 and is forwarded.
#define PELMOR_GIT_OPERATION(route, inprocess, name, Argument, Reply)                       \
  std::expected<Reply, git::GitError> name(Argument request) const override {               \
    if (failing_ == #name && failures_.fetch_sub(1) > 0) throw std::runtime_error(fault()); \
    return cli_.name(request);                                                              \
  }
#include "git/git_operations.def"

  // Holds quotes, a newline, a backslash and a tab, the characters that must come out escaped in
  // the reported text.
  static std::string fault() { return "index \"broken\"\n\\ at\tend"; }

 private:
  git::CliGitHandler cli_;
  std::string failing_;
  // Mutable because the operations are const, and atomic so that overlapping calls cannot use the
  // same failure twice.
  mutable std::atomic<int> failures_;
};

}  // namespace faulty
using faulty::FaultyBackend;

TEST(WorkingCopyCommandFaults, AnUnexpectedFailureRejectsOnlyItsOwnCallWithTheFailedTaskText) {
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  const fs::path repo = fixture.init_repository();
  test::CommandHarness harness{fixture};
  auto backend = std::make_shared<FaultyBackend>("get_repo_status", 1);
  // The same backend fills both places, so the fault is met whichever one the service chooses.
  harness.app_state->git = std::make_shared<git::GitService>(backend, backend);
  register_working_copy_commands(harness.registry);

  const json request = {{"request", {{"repoPath", repo.string()}}}};
  const auto failed = harness.call("get_repo_status", request);
  EXPECT_FALSE(failed.ok);
  // Parsing removes the JSON string's own escaping. The escapes that the pattern still expects,
  // such as a backslash before each quote, belong to the message itself.
  const std::string text = json::parse(failed.json);
  EXPECT_TRUE(
      std::regex_match(text, std::regex(R"(task [0-9]+ panicked with message "index \\"broken\\"\\n\\\\ at\\tend")")))
      << text;
  // The single failure is used up, so the same request now succeeds on the same registry and
  // service.
  const auto next = harness.call("get_repo_status", request);
  EXPECT_TRUE(next.ok) << next.json;
}

TEST(WorkingCopyCommandFaults, WithoutTheApplicationStateEachCallFailsOnItsOwn) {
  test::GitFixture fixture;
  test::CommandHarness harness{fixture, /*manage_app_state=*/false};
  register_working_copy_commands(harness.registry);
  // The path need not exist, since the call fails on the missing state.
  const auto asynchronous = harness.call("get_repo_status", {{"request", {"/r"}}});
  EXPECT_FALSE(asynchronous.ok);
  const std::string text = json::parse(asynchronous.json);
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(task [0-9]+ panicked with message ".*AppState.*")"))) << text;
  // The synchronous command reports the missing state as an ordinary error that names the field
  // and the command, while the asynchronous one above reports it as a failed task.
  EXPECT_EQ(harness.call("stage_hunk", {{"request", {"/r", "f", 0}}}).json,
            json_quoted("state not managed for field `state` on command `stage_hunk`: AppState was not registered"));
}

}  // namespace
}  // namespace pelmor::commands
