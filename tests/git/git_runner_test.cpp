#include "git/git_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_test_support.h"
#include "git_fixture.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ScopedConfiguredGit;
using test::ScopedVariable;
using test::write_script;

constexpr std::string_view https_hint =
    "Authentication hint: HTTPS auth failed. Check your credential helper/token (`git config --global "
    "credential.helper`, `gh auth status`).";

GitError command_failed(std::string command, std::string stderr_text, std::optional<std::int32_t> status) {
  return {GitError::CommandFailed{std::move(command), std::move(stderr_text), status}};
}

std::vector<std::string> read_lines(const fs::path& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

bool wait_for(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class GitRunner : public ::testing::Test {
 protected:
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();

  std::string store_blob(const std::string& contents) {
    auto output = fixture.run_git(repo, {"hash-object", "-w", "--stdin"}, contents);
    EXPECT_TRUE(output.succeeded()) << output.stderr_text();
    std::string id = output.stdout_text();
    id.pop_back();
    return id;
  }
};

TEST_F(GitRunner, AllowedExitCodesLetAMissingConfigKeyThrough) {
  const GitArgumentList lookup = {"config", "--get", "no.such"};
  EXPECT_EQ(run_git_allow_exit_codes_with_optional_locks(lookup, repo, {1}, true), "");

  auto refused = run_git_allow_exit_codes_with_optional_locks(lookup, repo, {}, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), command_failed("git config --get no.such", "", 1));
  EXPECT_EQ(display_text(refused.error()),
            "Git failed before the operation could complete.\nGit command failed: git config --get no.such");

  auto other_code = run_git_allow_exit_codes_with_optional_locks({"rev-parse", "--verify", "nope"}, repo, {1}, true);
  ASSERT_FALSE(other_code);
  EXPECT_EQ(std::get<GitError::CommandFailed>(other_code.error().value).status, 128);
}

TEST_F(GitRunner, EachRunnerTrimsItsOutputItsOwnWay) {
  const std::string contents = "  value  \r\n\r\n";
  const std::string id = store_blob(contents);
  const GitArgumentList show = {"cat-file", "blob", id};
  EXPECT_EQ(run_git_allow_exit_codes_with_optional_locks(show, repo, {}, true), "  value  ");
  EXPECT_EQ(run_git_with_overrides_allow_exit_codes({"-c", "core.pager=cat"}, show, repo, {}), "  value  ");
  EXPECT_EQ(run_git_with_index(repo, repo / ".git" / "index", show), "  value");
  EXPECT_EQ(run_git_with_stdin(show, repo, ""), "  value");
  EXPECT_EQ(run_git_bytes(show, repo), contents);
}

TEST_F(GitRunner, BytesRunnerKeepsNulAndInvalidUtf8) {
  fixture.write_file(repo, "caf\xE9", "x");
  fixture.write_file(repo, "plain", "y");
  fixture.git(repo, {"add", "--all"});
  EXPECT_EQ(run_git_bytes({"ls-files", "-z"}, repo), std::string("caf\xE9\0plain\0", 11));
  EXPECT_EQ(run_git_allow_exit_codes_with_optional_locks({"-c", "core.quotepath=false", "ls-files"}, repo, {}, true),
            "caf\xEF\xBF\xBD\nplain");
}

TEST_F(GitRunner, OptionalLocksAreTurnedOffOnlyWhenAsked) {
  ScopedVariable unset("GIT_OPTIONAL_LOCKS", std::nullopt);
  ScopedConfiguredGit git(write_script(fixture.root(), "git", "echo \"${GIT_OPTIONAL_LOCKS-unset}\""));
  EXPECT_EQ(run_git_allow_exit_codes_with_optional_locks({"status"}, repo, {}, false), "0");
  EXPECT_EQ(run_git_allow_exit_codes_with_optional_locks({"status"}, repo, {}, true), "unset");
  EXPECT_EQ(run_git_with_overrides_allow_exit_codes({}, {"status"}, repo, {}), "unset");
}

TEST_F(GitRunner, EndBySignalFailsWithoutStatus) {
  ScopedConfiguredGit git(write_script(fixture.root(), "git", "echo '  oops  ' >&2; kill -TERM $$"));
  auto killed = run_git_allow_exit_codes_with_optional_locks({"status"}, repo, {-1, 15, 143}, true);
  ASSERT_FALSE(killed);
  EXPECT_EQ(killed.error(), command_failed("git status", "oops", std::nullopt));
}

TEST_F(GitRunner, FailuresToStartAreIoOrMissingGit) {
  const fs::path missing = fixture.root() / "no-such-folder";
  const fs::path index = repo / ".git" / "index";
  struct Runner {
    std::string name;
    std::function<std::optional<GitError>(const fs::path&)> run;
  };
  auto error_of = [](const auto& result) -> std::optional<GitError> {
    if (result) return std::nullopt;
    return result.error();
  };
  const std::vector<Runner> runners = {
      {"central",
       [&](const fs::path& d) {
         return error_of(run_git_allow_exit_codes_with_optional_locks({"status"}, d, {}, false));
       }},
      {"overrides",
       [&](const fs::path& d) {
         return error_of(run_git_with_overrides_allow_exit_codes({"-c", "a.b=c"}, {"status"}, d, {}));
       }},
      {"bytes", [&](const fs::path& d) { return error_of(run_git_bytes({"status"}, d)); }},
      {"index", [&](const fs::path& d) { return error_of(run_git_with_index(d, index, {"status"})); }},
      {"stdin",
       [&](const fs::path& d) {
         return error_of(run_git_with_stdin({"hash-object", "--stdin"}, d, "x"));
       }},
      {"index paths", [&](const fs::path& d) { return error_of(run_git_index_paths(d, index, {"add"}, {"a"})); }},
      {"detached", [&](const fs::path& d) { return error_of(spawn_git_with_overrides({}, {"--version"}, d)); }},
  };
  for (const auto& runner : runners) {
    auto error = runner.run(missing);
    ASSERT_TRUE(error) << runner.name;
    ASSERT_TRUE(std::holds_alternative<GitError::Io>(error->value)) << runner.name << ": " << display_text(*error);
    EXPECT_TRUE(display_text(*error).starts_with("I/O error: ")) << runner.name;
    EXPECT_NE(display_text(*error).find(missing.string()), std::string::npos) << display_text(*error);
  }
  ScopedVariable path("PATH", (fixture.root() / "no-bin").string());
  for (const auto& runner : runners) {
    auto error = runner.run(repo);
    ASSERT_TRUE(error) << runner.name;
    EXPECT_EQ(*error, GitError{GitError::GitNotFound{}}) << runner.name << ": " << display_text(*error);
    EXPECT_EQ(display_text(*error), "Git executable was not found on PATH");
  }
}

TEST_F(GitRunner, FailuresCarryTheAuthenticationHintAndNoPassword) {
  ScopedConfiguredGit git(
      write_script(fixture.root(), "git",
                   "echo \"fatal: Authentication failed for 'https://ada:s3cret@example.com/r.git/'\" >&2; exit 128"));
  const GitArgumentList fetch = {"fetch", "https://ada:s3cret@example.com/r.git"};
  const std::string command = "git fetch https://ada:<redacted>@example.com/r.git";
  const std::string errors = "fatal: Authentication failed for 'https://ada:<redacted>@example.com/r.git/'";
  const GitError with_hint = command_failed(command, errors + "\n" + std::string(https_hint), 128);
  EXPECT_EQ(run_git_allow_exit_codes_with_optional_locks(fetch, repo, {}, true).error(), with_hint);
  EXPECT_EQ(run_git_bytes(fetch, repo).error(), with_hint);
  EXPECT_EQ(run_git_with_stdin(fetch, repo, "").error(), with_hint);
  EXPECT_EQ(run_git_with_index(repo, repo / ".git" / "index", fetch).error(), command_failed(command, errors, 128));
  const std::string shown = display_text(with_hint);
  EXPECT_TRUE(shown.starts_with("Git could not authenticate with the remote.\nGit command failed: " + command))
      << shown;
  EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
}

// Input several pipe buffers long while git answers each line as it reads: written all before
// reading, both sides would wait on each other.
TEST_F(GitRunner, StandardInputAndOutputFlowAtOnce) {
  fixture.write_file(repo, ".gitignore", "name-0.txt\n");  // git exits 1 when nothing is ignored
  std::string input;
  std::string expected;
  for (int i = 0; i < 10000; ++i) {
    const std::string path = "some/longer/path/name-" + std::to_string(i) + ".txt";
    input += path + "\n";
    expected += (i == 0 ? ".gitignore:1:name-0.txt\t" : "::\t") + path + "\n";
  }
  expected.pop_back();
  auto output = run_git_with_stdin({"check-ignore", "--stdin", "--verbose", "--non-matching"}, repo, input);
  ASSERT_TRUE(output) << display_text(output.error());
  EXPECT_TRUE(*output == expected) << output->size() << " bytes instead of " << expected.size();
  EXPECT_EQ(run_git_with_stdin({"hash-object", "--stdin"}, repo, "hello\n"),
            "ce013625030ba8dba906f756967f9e9ca394464a");
}

TEST_F(GitRunner, PathListGoesThroughATemporaryFileAsLiteralPathspecs) {
  for (const auto* name : {"*.txt", "a.txt", "b.txt"}) fixture.write_file(repo, name, name);
  const fs::path index = fixture.root() / "other-index";
  auto added = run_git_index_paths(repo, index, {"add"}, {"*.txt", "b.txt", "*.txt"});
  ASSERT_TRUE(added) << display_text(added.error());
  EXPECT_EQ(run_git_with_index(repo, index, {"ls-files"}), "*.txt\nb.txt");
  EXPECT_EQ(fixture.git(repo, {"ls-files"}), "") << "the repository's own index is left alone";

  auto failed = run_git_index_paths(repo, index, {"add", "--no-such-option"}, {"a.txt"});
  ASSERT_FALSE(failed);
  const auto& failure = std::get<GitError::CommandFailed>(failed.error().value);
  const std::string prefix = "git add --no-such-option --pathspec-from-file=";
  const std::string suffix = " --pathspec-file-nul";
  ASSERT_TRUE(failure.command.starts_with(prefix) && failure.command.ends_with(suffix)) << failure.command;
  const fs::path list = failure.command.substr(prefix.size(), failure.command.size() - prefix.size() - suffix.size());
  EXPECT_EQ(list.parent_path(), fs::temp_directory_path());
  EXPECT_FALSE(fs::exists(list)) << list << " was left behind";

  // A NUL would end one pathspec and start another, with magic of its own.
  auto smuggled = run_git_index_paths(repo, index, {"add"}, {std::string("b.txt\0:(glob)*", 14)});
  ASSERT_FALSE(smuggled);
  EXPECT_EQ(display_text(smuggled.error()), "Invalid input: Path cannot contain a NUL character");
}

TEST_F(GitRunner, PathListsStillWorkWhenTmpdirNamesNoFolder) {
  fixture.write_file(repo, "a.txt", "a");
  const fs::path index = fixture.root() / "other-index";
  ScopedVariable tmpdir("TMPDIR", (fixture.root() / "missing").string());
  auto added = run_git_index_paths(repo, index, {"add"}, {"a.txt"});
  ASSERT_TRUE(added) << display_text(added.error());
  EXPECT_EQ(run_git_with_index(repo, index, {"ls-files"}), "a.txt");
}

TEST_F(GitRunner, OverridesComeFirstAndAreNamedInTheCommand) {
  const GitArgumentList overrides = {"-c", "pelmor.test=from-override"};
  EXPECT_EQ(run_git_with_overrides_allow_exit_codes(overrides, {"config", "--get", "pelmor.test"}, repo, {}),
            "from-override");
  EXPECT_EQ(run_git_with_overrides_allow_exit_codes(overrides, {"config", "--get", "no.such"}, repo, {}).error(),
            command_failed("git -c pelmor.test=from-override config --get no.such", "", 1));
  EXPECT_EQ(run_git_with_overrides_allow_exit_codes(overrides, {"config", "--get", "no.such"}, repo, {1}), "");
}

TEST_F(GitRunner, DetachedGitGetsOverridesThenArgumentsAndIsReaped) {
  const fs::path report = repo / "report";
  ScopedConfiguredGit git(
      write_script(fixture.root(), "git", "printf '%s\\n' \"$@\" $$ > report.tmp; mv report.tmp report; sleep 0.2"));
  auto started = spawn_git_with_overrides({"-c", "diff.tool=x"}, {"difftool", "-y", "--", "a file"}, repo);
  ASSERT_TRUE(started) << display_text(started.error());
  ASSERT_TRUE(wait_for([&] { return fs::exists(report); }));
  auto lines = read_lines(report);
  ASSERT_EQ(lines.size(), 7U);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1),
            (std::vector<std::string>{"-c", "diff.tool=x", "difftool", "-y", "--", "a file"}));
  const fs::path process = fs::path("/proc") / lines.back();
  EXPECT_TRUE(wait_for([&] { return !fs::exists(process); })) << "git " << lines.back() << " was left unreaped";
}

TEST_F(GitRunner, RevParseAnswersOnlyForRevisions) {
  EXPECT_EQ(try_rev_parse(repo, "HEAD"), std::nullopt) << "an unborn branch";
  const std::string head = fixture.commit_all(repo, "first");
  EXPECT_EQ(try_rev_parse(repo, "HEAD"), head);
  EXPECT_EQ(try_rev_parse(repo, "main"), head);
  EXPECT_EQ(try_rev_parse(repo, "no-such-branch"), std::nullopt);
  // Read as options these would print the repository's folder or every ref.
  EXPECT_EQ(try_rev_parse(repo, "--git-dir"), std::nullopt);
  EXPECT_EQ(try_rev_parse(repo, "--all"), std::nullopt);
}

}  // namespace
}  // namespace pelmor::git
