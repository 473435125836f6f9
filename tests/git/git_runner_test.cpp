#include "git/git_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_test_support.h"
#include "git_fixture.h"
#include "process_watch.h"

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

// A run's answer as text, so that a failing case shows what came back.
std::string answer_text(const std::expected<std::string, GitError>& answer) {
  if (answer) return "output: " + *answer;
  const auto* failed = std::get_if<GitError::CommandFailed>(&answer.error().value);
  if (failed == nullptr) return "error: " + display_text(answer.error());
  const std::string status = failed->status ? std::to_string(*failed->status) : "none";
  return "failed: " + failed->command + " | " + failed->stderr_text + " | status " + status;
}

// What the stand-in git below was given: its arguments, working folder, the variables the runner
// sets, and its standard input (nullopt when that was not a pipe).
struct SeenRun {
  std::vector<std::string> arguments;
  fs::path folder;
  std::map<std::string, std::string> variables;
  std::optional<std::string> input;
};

// A git that writes down what it was given, then does what the file "behaviour" beside it says.
constexpr std::string_view fake_git = R"sh(here=$(dirname "$0")
{
  printf 'argument=%s\n' "$@"
  printf 'folder=%s\n' "$(pwd -P)"
  for name in GIT_OPTIONAL_LOCKS GIT_INDEX_FILE LC_ALL LANG GIT_TERMINAL_PROMPT; do
    eval "printf '%s=%s\n' $name \"\${$name-unset}\""
  done
} > "$here/seen"
if [ -p /dev/stdin ]; then cat > "$here/seen.input"; fi
. "$here/behaviour")sh";

class FakeGit {
 public:
  explicit FakeGit(const fs::path& folder) : folder_(folder), configured_(write_script(folder, "git", fake_git)) {}

  void behave(std::string_view script) {
    std::ofstream(folder_ / "behaviour") << script << "\n";
    fs::remove(folder_ / "seen");
    fs::remove(folder_ / "seen.input");
  }

  std::optional<SeenRun> seen() const {
    if (!fs::exists(folder_ / "seen")) return std::nullopt;
    SeenRun run;
    for (const std::string& line : read_lines(folder_ / "seen")) {
      const auto equals = line.find('=');
      const std::string name = line.substr(0, equals);
      const std::string value = line.substr(equals + 1);
      if (name == "argument") {
        run.arguments.push_back(value);
      } else if (name == "folder") {
        run.folder = value;
      } else {
        run.variables[name] = value;
      }
    }
    if (fs::exists(folder_ / "seen.input")) {
      std::ifstream file(folder_ / "seen.input", std::ios::binary);
      run.input = std::string(std::istreambuf_iterator<char>(file), {});
    }
    return run;
  }

 private:
  fs::path folder_;
  ScopedConfiguredGit configured_;
};

// One stand-in git run through the fields of the record: what reaches git, and what comes back.
TEST_F(GitRunner, EachFieldOfTheRecordReachesGitOrShapesItsAnswer) {
  // The runner sets these itself, whatever this process has.
  ScopedVariable locks("GIT_OPTIONAL_LOCKS", std::nullopt);
  ScopedVariable index_variable("GIT_INDEX_FILE", std::nullopt);
  ScopedVariable all("LC_ALL", "de_DE.UTF-8");
  ScopedVariable lang("LANG", "de_DE.UTF-8");
  ScopedVariable prompt("GIT_TERMINAL_PROMPT", "1");
  FakeGit git(fixture.root() / "fake");
  const fs::path sub = repo / "sub folder";
  fs::create_directories(sub);
  const fs::path index = fixture.root() / "other index";
  const std::string auth_failure = "fatal: Authentication failed for 'https://example.com/r.git/'";

  struct Case {
    std::string name;
    GitRun run;
    std::string behaviour;  // what the stand-in does once it has written down what it was given
    std::expected<std::string, GitError> answer;
    std::string optional_locks = "unset";  // GIT_OPTIONAL_LOCKS as git saw it
    std::string index_file = "unset";      // GIT_INDEX_FILE as git saw it
    std::optional<std::string> input{};    // its standard input, nullopt: not a pipe
  };
  const std::vector<Case> cases = {
      {.name = "defaults: text trimmed at line ends only",
       .run = {.kind = GitRunKind::requested, .arguments = {"status", "a file", "--", ""}, .working_directory = repo},
       .behaviour = R"(printf '  two  \r\n\tlines \r\n\r\n\n')",
       .answer = "  two  \r\n\tlines "},
      {.name = "all trailing white space trimmed",
       .run = {.kind = GitRunKind::requested,
               .arguments = {"log"},
               .working_directory = repo,
               .output = GitOutputForm::trimmed_text},
       .behaviour = R"(printf '  two  \r\n\tlines \r\n \t\n')",
       .answer = "  two  \r\n\tlines"},
      {.name = "bytes exactly as written",
       .run = {.kind = GitRunKind::requested,
               .arguments = {"ls-files", "-z"},
               .working_directory = repo,
               .output = GitOutputForm::bytes},
       .behaviour = R"(printf 'caf\351\000b \r\n')",
       .answer = std::string("caf\xE9\0b \r\n", 9)},
      {.name = "text with ill-formed UTF-8 replaced",
       .run = {.kind = GitRunKind::requested, .arguments = {"ls-files"}, .working_directory = repo},
       .behaviour = R"(printf 'caf\351\n')",
       .answer = "caf\xEF\xBF\xBD"},
      {.name = "-c overrides are arguments like any other",
       .run = {.kind = GitRunKind::requested,
               .arguments = {"-c", "a.b=c", "config", "--get", "a.b"},
               .working_directory = sub},
       .behaviour = "exit 1",
       .answer = std::unexpected(command_failed("git -c a.b=c config --get a.b", "", 1))},
      {.name = "an allowed exit code succeeds",
       .run = {.kind = GitRunKind::requested,
               .arguments = {"config", "--get", "a.b"},
               .working_directory = repo,
               .allowed_exit_codes = {1}},
       .behaviour = "echo found; exit 1",
       .answer = "found"},
      {.name = "a code not allowed fails with git's trimmed standard error",
       .run =
           {.kind = GitRunKind::requested, .arguments = {"diff"}, .working_directory = repo, .allowed_exit_codes = {1}},
       .behaviour = "echo out; printf '  broken \\n\\n' >&2; exit 2",
       .answer = std::unexpected(command_failed("git diff", "broken", 2))},
      {.name = "an end by signal fails even when its numbers are allowed",
       .run = {.kind = GitRunKind::requested,
               .arguments = {"status"},
               .working_directory = repo,
               .allowed_exit_codes = {-1, 15, 143}},
       .behaviour = "kill -TERM $$",
       .answer = std::unexpected(command_failed(
           "git status", "Git was ended by signal 15 (SIGTERM: Terminated) before it finished.", std::nullopt))},
      {.name = "no optional locks",
       .run =
           {.kind = GitRunKind::requested, .arguments = {"status"}, .working_directory = repo, .optional_locks = false},
       .behaviour = "echo read",
       .answer = "read",
       .optional_locks = "0"},
      {.name = "a read never takes the optional locks either",
       .run = {.kind = GitRunKind::read,
               .arguments = {"diff"},
               .working_directory = repo,
               .shared_programs = ReadPrograms{}},
       .behaviour = "echo read",
       .answer = "read",
       .optional_locks = "0"},
      {.name = "another index",
       .run =
           {.kind = GitRunKind::requested, .arguments = {"ls-files"}, .working_directory = repo, .index_file = index},
       .behaviour = "echo listed",
       .answer = "listed",
       .index_file = index.string()},
      {.name = "standard input",
       .run = {.kind = GitRunKind::requested,
               .arguments = {"apply"},
               .working_directory = repo,
               .standard_input = std::string("one\n\0two\n", 9)},
       .behaviour = "echo applied",
       .answer = "applied",
       .input = std::string("one\n\0two\n", 9)},
      {.name = "empty standard input is still a pipe",
       .run = {.kind = GitRunKind::requested, .arguments = {"apply"}, .working_directory = repo, .standard_input = ""},
       .behaviour = "echo applied",
       .answer = "applied",
       .input = ""},
      {.name = "all at once",
       .run = {.kind = GitRunKind::requested,
               .arguments = {"add", "--pathspec-from-file=-"},
               .working_directory = sub,
               .allowed_exit_codes = {3},
               .optional_locks = false,
               .index_file = index,
               .standard_input = "a\n",
               .output = GitOutputForm::trimmed_text,
               .authentication_hint = false},
       .behaviour = "printf 'added \\n'; exit 3",
       .answer = "added",
       .optional_locks = "0",
       .index_file = index.string(),
       .input = "a\n"},
      {.name = "a login failure with the hint",
       .run = {.kind = GitRunKind::requested, .arguments = {"fetch"}, .working_directory = repo},
       .behaviour = "echo \"" + auth_failure + "\" >&2; exit 128",
       .answer = std::unexpected(command_failed("git fetch", auth_failure + "\n" + std::string(https_hint), 128))},
      {.name = "a login failure without the hint",
       .run = {.kind = GitRunKind::requested,
               .arguments = {"fetch"},
               .working_directory = repo,
               .authentication_hint = false},
       .behaviour = "echo \"" + auth_failure + "\" >&2; exit 128",
       .answer = std::unexpected(command_failed("git fetch", auth_failure, 128))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    git.behave(c.behaviour);
    EXPECT_EQ(answer_text(run_git(c.run)), answer_text(c.answer));
    const std::optional<SeenRun> seen = git.seen();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->arguments, c.run.arguments);
    EXPECT_EQ(seen->folder, fs::canonical(c.run.working_directory));
    EXPECT_EQ(seen->variables, (std::map<std::string, std::string>{{"GIT_INDEX_FILE", c.index_file},
                                                                   {"GIT_OPTIONAL_LOCKS", c.optional_locks},
                                                                   {"GIT_TERMINAL_PROMPT", "0"},
                                                                   {"LANG", "C"},
                                                                   {"LC_ALL", "C"}}));
    EXPECT_EQ(seen->input, c.input);
  }
}

TEST_F(GitRunner, AStopAskedForBeforehandStartsNoGit) {
  FakeGit git(fixture.root() / "fake");
  git.behave("echo ran");
  std::stop_source stop;
  stop.request_stop();
  auto stopped = run_git(
      {.kind = GitRunKind::requested, .arguments = {"status"}, .working_directory = repo, .stop = stop.get_token()});
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(std::holds_alternative<GitError::Io>(stopped.error().value)) << display_text(stopped.error());
  EXPECT_FALSE(git.seen()) << "git was started";
}

TEST_F(GitRunner, AllowedExitCodesLetAMissingConfigKeyThrough) {
  const GitArgumentList lookup = {"config", "--get", "no.such"};
  EXPECT_EQ(
      run_git(
          {.kind = GitRunKind::requested, .arguments = lookup, .working_directory = repo, .allowed_exit_codes = {1}}),
      "");

  auto refused = run_git({.kind = GitRunKind::requested, .arguments = lookup, .working_directory = repo});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), command_failed("git config --get no.such", "", 1));
  EXPECT_EQ(display_text(refused.error()),
            "Git failed before the operation could complete.\nGit command failed: git config --get no.such");

  auto other_code = run_git({.kind = GitRunKind::requested,
                             .arguments = {"rev-parse", "--verify", "nope"},
                             .working_directory = repo,
                             .allowed_exit_codes = {1}});
  ASSERT_FALSE(other_code);
  EXPECT_EQ(std::get<GitError::CommandFailed>(other_code.error().value).status, 128);
}

// A caller that finds git did nothing answers with git's own words: an allowed exit code keeps
// them beside the output.
TEST_F(GitRunner, ARunToItsEndKeepsTheExitCodeAndGitsWordsForAnAllowedFailure) {
  const auto program = write_script(fixture.root() / "stub", "git", "echo out; echo 'error: refused' >&2; exit $1");
  const ScopedConfiguredGit configured(program);
  auto stopped = run_git_to_end(
      {.kind = GitRunKind::requested, .arguments = {"1"}, .working_directory = repo, .allowed_exit_codes = {1}});
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->output, "out");
  EXPECT_EQ(stopped->exit_code, 1);
  EXPECT_EQ(stopped->refusal, command_failed("git 1", "error: refused", 1));
  auto clean = run_git_to_end(
      {.kind = GitRunKind::requested, .arguments = {"0"}, .working_directory = repo, .allowed_exit_codes = {1}});
  ASSERT_TRUE(clean);
  EXPECT_EQ(clean->exit_code, 0);
  EXPECT_FALSE(clean->refusal);
  EXPECT_EQ(
      run_git_to_end(
          {.kind = GitRunKind::requested, .arguments = {"2"}, .working_directory = repo, .allowed_exit_codes = {1}})
          .error(),
      command_failed("git 2", "error: refused", 2));
}

TEST_F(GitRunner, EachOutputFormTrimsItsOwnWay) {
  const std::string contents = "  value  \r\n\r\n";
  const std::string id = store_blob(contents);
  const GitArgumentList show = {"cat-file", "blob", id};
  EXPECT_EQ(run_git({.kind = GitRunKind::requested, .arguments = show, .working_directory = repo}), "  value  ");
  EXPECT_EQ(run_git({.kind = GitRunKind::requested,
                     .arguments = {"-c", "core.pager=cat", "cat-file", "blob", id},
                     .working_directory = repo}),
            "  value  ");
  EXPECT_EQ(run_git({.kind = GitRunKind::requested,
                     .arguments = show,
                     .working_directory = repo,
                     .index_file = repo / ".git" / "index",
                     .output = GitOutputForm::trimmed_text}),
            "  value");
  EXPECT_EQ(run_git({.kind = GitRunKind::requested,
                     .arguments = show,
                     .working_directory = repo,
                     .standard_input = "",
                     .output = GitOutputForm::trimmed_text}),
            "  value");
  EXPECT_EQ(run_git({.kind = GitRunKind::requested,
                     .arguments = show,
                     .working_directory = repo,
                     .output = GitOutputForm::bytes}),
            contents);
}

TEST_F(GitRunner, BytesKeepNulAndInvalidUtf8) {
  fixture.write_file(repo, "caf\xE9", "x");
  fixture.write_file(repo, "plain", "y");
  fixture.git(repo, {"add", "--all"});
  EXPECT_EQ(run_git({.kind = GitRunKind::requested,
                     .arguments = {"ls-files", "-z"},
                     .working_directory = repo,
                     .output = GitOutputForm::bytes}),
            std::string("caf\xE9\0plain\0", 11));
  EXPECT_EQ(run_git({.kind = GitRunKind::requested,
                     .arguments = {"-c", "core.quotepath=false", "ls-files"},
                     .working_directory = repo}),
            "caf\xEF\xBF\xBD\nplain");
}

TEST_F(GitRunner, OptionalLocksAreTurnedOffOnlyWhenAsked) {
  ScopedVariable unset("GIT_OPTIONAL_LOCKS", std::nullopt);
  ScopedConfiguredGit git(write_script(fixture.root(), "git", "echo \"${GIT_OPTIONAL_LOCKS-unset}\""));
  EXPECT_EQ(
      run_git(
          {.kind = GitRunKind::requested, .arguments = {"status"}, .working_directory = repo, .optional_locks = false}),
      "0");
  EXPECT_EQ(
      run_git(
          {.kind = GitRunKind::requested, .arguments = {"status"}, .working_directory = repo, .optional_locks = true}),
      "unset");
  EXPECT_EQ(run_git({.kind = GitRunKind::requested, .arguments = {"status"}, .working_directory = repo}), "unset");
}

TEST_F(GitRunner, EndBySignalFailsWithoutStatus) {
  ScopedConfiguredGit git(write_script(fixture.root(), "git", "echo '  oops  ' >&2; kill -TERM $$"));
  auto killed = run_git({.kind = GitRunKind::requested,
                         .arguments = {"status"},
                         .working_directory = repo,
                         .allowed_exit_codes = {-1, 15, 143}});
  ASSERT_FALSE(killed);
  EXPECT_EQ(killed.error(),
            command_failed("git status", "Git was ended by signal 15 (SIGTERM: Terminated) before it finished.\noops",
                           std::nullopt));
}

// Git's reason is where git wrote it: standard error first, else the start of standard output (git
// stash pop says "needs merge" there), and a git that was ended by a signal says so first.
TEST_F(GitRunner, AFailureCarriesGitsReasonFromEitherStream) {
  struct Case {
    std::string_view script;
    GitOutputForm form;
    std::string_view reason;
  };
  const std::string long_output = "for n in $(seq 1 500); do echo \"line $n\"; done; exit 1";
  const Case cases[] = {
      {"echo 'f1.txt: needs merge'; echo 'The stash entry is kept'; exit 1", GitOutputForm::text,
       "f1.txt: needs merge\nThe stash entry is kept"},
      {"echo 'out'; echo 'fatal: the reason' >&2; exit 128", GitOutputForm::text, "fatal: the reason"},
      {"printf 'a\\0b\\0'; exit 1", GitOutputForm::bytes, ""},
      {"echo 'partial'; kill -KILL $$", GitOutputForm::text,
       "Git was ended by signal 9 (SIGKILL: Killed) before it finished.\npartial"},
      {"kill -SEGV $$", GitOutputForm::bytes,
       "Git was ended by signal 11 (SIGSEGV: Segmentation fault) before it finished."},
  };
  for (const Case& test_case : cases) {
    ScopedConfiguredGit git(write_script(fixture.root() / "reason", "git", test_case.script));
    auto failed = run_git(
        {.kind = GitRunKind::requested, .arguments = {"stash"}, .working_directory = repo, .output = test_case.form});
    ASSERT_FALSE(failed) << test_case.script;
    const auto* command = std::get_if<GitError::CommandFailed>(&failed.error().value);
    ASSERT_NE(command, nullptr) << test_case.script;
    EXPECT_EQ(command->stderr_text, test_case.reason) << test_case.script;
  }
  ScopedConfiguredGit git(write_script(fixture.root() / "reason", "git", long_output));
  auto failed = run_git({.kind = GitRunKind::requested, .arguments = {"log"}, .working_directory = repo});
  ASSERT_FALSE(failed);
  const std::string reason = std::get<GitError::CommandFailed>(failed.error().value).stderr_text;
  EXPECT_TRUE(reason.starts_with("line 1\nline 2\n")) << reason;
  EXPECT_TRUE(reason.ends_with("line 20")) << reason;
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
      {"without optional locks",
       [&](const fs::path& d) {
         return error_of(run_git({.kind = GitRunKind::requested,
                                  .arguments = {"status"},
                                  .working_directory = d,
                                  .optional_locks = false}));
       }},
      {"overrides",
       [&](const fs::path& d) {
         return error_of(
             run_git({.kind = GitRunKind::requested, .arguments = {"-c", "a.b=c", "status"}, .working_directory = d}));
       }},
      {"bytes",
       [&](const fs::path& d) {
         return error_of(run_git({.kind = GitRunKind::requested,
                                  .arguments = {"status"},
                                  .working_directory = d,
                                  .output = GitOutputForm::bytes}));
       }},
      {"index",
       [&](const fs::path& d) {
         return error_of(run_git(
             {.kind = GitRunKind::requested, .arguments = {"status"}, .working_directory = d, .index_file = index}));
       }},
      {"stdin",
       [&](const fs::path& d) {
         return error_of(run_git({.kind = GitRunKind::requested,
                                  .arguments = {"hash-object", "--stdin"},
                                  .working_directory = d,
                                  .standard_input = "x"}));
       }},
      {"pathspec file",
       [&](const fs::path& d) {
         return error_of(run_git_with_pathspec_file(
             {.kind = GitRunKind::requested, .arguments = {"add"}, .working_directory = d, .index_file = index},
             {"a"}));
       }},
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
  const std::string command = "git fetch https://<redacted>@example.com/r.git";
  const std::string errors = "fatal: Authentication failed for 'https://<redacted>@example.com/r.git/'";
  const GitError with_hint = command_failed(command, errors + "\n" + std::string(https_hint), 128);
  EXPECT_EQ(run_git({.kind = GitRunKind::requested, .arguments = fetch, .working_directory = repo}).error(), with_hint);
  EXPECT_EQ(run_git({.kind = GitRunKind::requested,
                     .arguments = fetch,
                     .working_directory = repo,
                     .output = GitOutputForm::bytes})
                .error(),
            with_hint);
  EXPECT_EQ(
      run_git({.kind = GitRunKind::requested, .arguments = fetch, .working_directory = repo, .standard_input = ""})
          .error(),
      with_hint);
  EXPECT_EQ(
      run_git(
          {.kind = GitRunKind::requested, .arguments = fetch, .working_directory = repo, .authentication_hint = false})
          .error(),
      command_failed(command, errors, 128));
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
  auto output = run_git({.kind = GitRunKind::requested,
                         .arguments = {"check-ignore", "--stdin", "--verbose", "--non-matching"},
                         .working_directory = repo,
                         .standard_input = input,
                         .output = GitOutputForm::trimmed_text});
  ASSERT_TRUE(output) << display_text(output.error());
  EXPECT_TRUE(*output == expected) << output->size() << " bytes instead of " << expected.size();
  EXPECT_EQ(run_git({.kind = GitRunKind::requested,
                     .arguments = {"hash-object", "--stdin"},
                     .working_directory = repo,
                     .standard_input = "hello\n"}),
            "ce013625030ba8dba906f756967f9e9ca394464a");
}

TEST_F(GitRunner, PathListGoesThroughATemporaryFileAsLiteralPathspecs) {
  for (const auto* name : {"*.txt", "a.txt", "b.txt"}) fixture.write_file(repo, name, name);
  const fs::path index = fixture.root() / "other-index";
  auto added = run_git_with_pathspec_file(
      {.kind = GitRunKind::requested, .arguments = {"add"}, .working_directory = repo, .index_file = index},
      {"*.txt", "b.txt", "*.txt"});
  ASSERT_TRUE(added) << display_text(added.error());
  EXPECT_EQ(
      run_git(
          {.kind = GitRunKind::requested, .arguments = {"ls-files"}, .working_directory = repo, .index_file = index}),
      "*.txt\nb.txt");
  EXPECT_EQ(fixture.git(repo, {"ls-files"}), "") << "the repository's own index is left alone";

  auto failed = run_git_with_pathspec_file({.kind = GitRunKind::requested,
                                            .arguments = {"add", "--no-such-option"},
                                            .working_directory = repo,
                                            .index_file = index},
                                           {"a.txt"});
  ASSERT_FALSE(failed);
  const auto& failure = std::get<GitError::CommandFailed>(failed.error().value);
  const std::string prefix = "git add --no-such-option --pathspec-from-file=";
  const std::string suffix = " --pathspec-file-nul";
  ASSERT_TRUE(failure.command.starts_with(prefix) && failure.command.ends_with(suffix)) << failure.command;
  const fs::path list = failure.command.substr(prefix.size(), failure.command.size() - prefix.size() - suffix.size());
  EXPECT_EQ(list.parent_path(), fs::temp_directory_path());
  EXPECT_FALSE(fs::exists(list)) << list << " was left behind";

  // A NUL would end one pathspec and start another, with magic of its own.
  auto smuggled = run_git_with_pathspec_file(
      {.kind = GitRunKind::requested, .arguments = {"add"}, .working_directory = repo, .index_file = index},
      {std::string("b.txt\0:(glob)*", 14)});
  ASSERT_FALSE(smuggled);
  EXPECT_EQ(display_text(smuggled.error()), "Invalid input: Path cannot contain a NUL character");
}

TEST_F(GitRunner, PathListsStillWorkWhenTmpdirNamesNoFolder) {
  fixture.write_file(repo, "a.txt", "a");
  const fs::path index = fixture.root() / "other-index";
  ScopedVariable tmpdir("TMPDIR", (fixture.root() / "missing").string());
  auto added = run_git_with_pathspec_file(
      {.kind = GitRunKind::requested, .arguments = {"add"}, .working_directory = repo, .index_file = index}, {"a.txt"});
  ASSERT_TRUE(added) << display_text(added.error());
  EXPECT_EQ(
      run_git(
          {.kind = GitRunKind::requested, .arguments = {"ls-files"}, .working_directory = repo, .index_file = index}),
      "a.txt");
}

TEST_F(GitRunner, OverridesComeFirstAndAreNamedInTheCommand) {
  const std::string override = "pelmor.test=from-override";
  EXPECT_EQ(run_git({.kind = GitRunKind::requested,
                     .arguments = {"-c", override, "config", "--get", "pelmor.test"},
                     .working_directory = repo}),
            "from-override");
  EXPECT_EQ(run_git({.kind = GitRunKind::requested,
                     .arguments = {"-c", override, "config", "--get", "no.such"},
                     .working_directory = repo})
                .error(),
            command_failed("git -c pelmor.test=from-override config --get no.such", "", 1));
  EXPECT_EQ(run_git({.kind = GitRunKind::requested,
                     .arguments = {"-c", override, "config", "--get", "no.such"},
                     .working_directory = repo,
                     .allowed_exit_codes = {1}}),
            "");
}

TEST_F(GitRunner, DetachedGitGetsOverridesThenArgumentsAndIsReaped) {
  const fs::path report = repo / "report";
  ScopedConfiguredGit git(write_script(
      fixture.root(), "git",
      test::programs_look_up_by_real_git() + "printf '%s\\n' \"$@\" $$ > report.tmp; mv report.tmp report; sleep 0.2"));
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

// A post-checkout hook leaves a job running that holds git's output: the real git's run answers
// while the job still runs, as the runner reads for a short time only once git has exited.
TEST(GitRunnerHooks, AHooksBackgroundJobDoesNotHoldTheRun) {
  test::GitFixture fixture;
  const test::ScopedGitEnvironment environment(fixture);
  const fs::path repo = fixture.init_repository();
  fixture.commit_all(repo, "first");
  const fs::path pid_file = fixture.root() / "job.pid";
  write_script(repo / ".git" / "hooks", "post-checkout",
               "echo checked out\n(sleep 15) &\necho $! > '" + pid_file.string() + "'");

  auto switched =
      run_git({.kind = GitRunKind::requested, .arguments = {"checkout", "-b", "topic"}, .working_directory = repo});
  ASSERT_TRUE(switched) << display_text(switched.error());
  const pid_t job = test::pid_written_to(pid_file);
  ASSERT_GT(job, 0);
  EXPECT_TRUE(test::process_running(job)) << "the job ended before the run answered";
  test::end_group_of(job);
  EXPECT_EQ(fixture.git(repo, {"branch", "--show-current"}), "topic\n");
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
