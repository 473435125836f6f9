#include "git/git_program.h"

#include <gtest/gtest.h>

#include <expected>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "git_fixture.h"
#include "support/process_runner.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using test::ScopedConfiguredGit;
using test::ScopedVariable;
using test::write_script;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(GitProgram, FixedEnvironmentComesFirstThenTheCallersPairsInOrder) {
  test::GitFixture fixture;
  const fs::path script = write_script(fixture.root(), "git", "exit 0");
  ScopedConfiguredGit configured(script);
  const auto command = git_command_with_environment({{"FIRST", "1"}, {"LANG", "C.UTF-8"}, {"FIRST", "2"}});
  EXPECT_EQ(command.argv, std::vector<std::string>{script.string()});
  const EnvironmentPairs expected = {{"LC_ALL", "C"}, {"LANG", "C"},       {"GIT_TERMINAL_PROMPT", "0"},
                                     {"FIRST", "1"},  {"LANG", "C.UTF-8"}, {"FIRST", "2"}};
  EXPECT_EQ(command.environment, expected);
}

// The same as the child sees it: fixed values win over the parent's, the caller's pairs over both,
// a later pair over an earlier one, and the rest of the parent's environment is inherited.
TEST(GitProgram, ConfiguredGitSeesItsArgumentsAndEnvironment) {
  test::GitFixture fixture;
  const fs::path script = write_script(fixture.root(), "git",
                                       "printf 'arg:%s\\n' \"$@\"\n"
                                       "printf '%s\\n' \"LC_ALL=$LC_ALL\" \"LANG=$LANG\" "
                                       "\"GIT_TERMINAL_PROMPT=$GIT_TERMINAL_PROMPT\" \"PELMOR_PAIR=$PELMOR_PAIR\" "
                                       "\"PELMOR_INHERITED=$PELMOR_INHERITED\"");
  ScopedConfiguredGit configured(script);
  ScopedVariable locale("LC_ALL", "de_DE.UTF-8");
  ScopedVariable prompt("GIT_TERMINAL_PROMPT", "1");
  ScopedVariable inherited("PELMOR_INHERITED", "yes");
  auto command = git_command_with_environment({{"PELMOR_PAIR", "one"}, {"LANG", "C.UTF-8"}, {"PELMOR_PAIR", "two"}});
  command.argv.insert(command.argv.end(), {"log", "a b", "--format=%H"});
  auto output = support::run_process(command);
  ASSERT_TRUE(output) << output.error().message;
  EXPECT_EQ(lines_of(output->stdout_text()),
            (std::vector<std::string>{"arg:log", "arg:a b", "arg:--format=%H", "LC_ALL=C", "LANG=C.UTF-8",
                                      "GIT_TERMINAL_PROMPT=0", "PELMOR_PAIR=two", "PELMOR_INHERITED=yes"}));
}

TEST(GitProgram, ConfiguredPathLosesBlanksAndQuotesAndCountsOnlyWhileItExists) {
  test::GitFixture fixture;
  const fs::path script = write_script(fixture.root(), "my git", "exit 0");
  const std::string p = script.string();
  struct Case {
    std::string value;
    std::optional<fs::path> expected;
  };
  const std::vector<Case> cases = {
      {p, script},
      {"  " + p + "\t\n", script},
      {"\"" + p + "\"", script},
      {"\"\"" + p + "\"\"", script},
      {" \"" + p + "\" ", script},
      {"\" " + p + "\"", std::nullopt},  // blanks inside the quotes stay: no such file
      {"   ", std::nullopt},
      {"\"\"", std::nullopt},  // an empty path, which never exists
      {(fixture.root() / "missing").string(), std::nullopt},
  };
  for (const auto& c : cases) {
    set_configured_git_executable_path(c.value);
    EXPECT_EQ(configured_git_executable_path(), c.expected) << "[" << c.value << "]";
  }
  set_configured_git_executable_path("");
}

TEST(GitProgram, RemovedConfiguredProgramFallsBackToTheSearchPath) {
  test::GitFixture fixture;
  const fs::path on_path = fixture.root() / "bin";
  write_script(on_path, "git", "echo 'git version 9.9.9'");
  const fs::path configured_script = write_script(fixture.root(), "configured-git", "echo 'git version 1.0'");
  ScopedVariable path("PATH", on_path.string() + ":/usr/bin:/bin");
  ScopedConfiguredGit configured(configured_script);

  EXPECT_EQ(resolve_active_git_executable_path(), configured_script.string());
  EXPECT_EQ(git_version_string(), "1.0");
  fs::remove(configured_script);
  EXPECT_EQ(resolve_active_git_executable_path(), (on_path / "git").string());
  EXPECT_EQ(git_version_string(), "9.9.9");
  EXPECT_EQ(git_command_with_environment({}).argv, std::vector<std::string>{"git"});
}

TEST(GitProgram, ActiveProgramIsTheFirstGitOnTheSearchPath) {
  test::GitFixture fixture;
  const fs::path empty = fixture.root() / "empty";
  fs::create_directories(empty);
  const fs::path first = write_script(fixture.root() / "first", "git", "exit 0").parent_path();
  const fs::path second = write_script(fixture.root() / "second", "git", "exit 0").parent_path();
  struct Case {
    std::optional<std::string> path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {empty.string() + ":" + first.string() + ":" + second.string(), (first / "git").string()},
      {second.string() + ":" + first.string(), (second / "git").string()},
      {empty.string(), "git"},
      {"", "git"},
      {std::nullopt, "git"},
  };
  for (const auto& c : cases) {
    ScopedVariable path("PATH", c.path);
    EXPECT_EQ(resolve_active_git_executable_path(), c.expected) << c.path.value_or("(unset)");
  }
}

TEST(GitProgram, VersionStringTakesTheNumberOrSaysWhyNot) {
  test::GitFixture fixture;
  struct Case {
    std::string name;
    std::string script;
    std::expected<std::string, std::string> expected;
  };
  const std::vector<Case> cases = {
      {"plain", "printf 'git version 2.45.1\\n'", "2.45.1"},
      {"blanks around", "printf '  git version   2.45.1 (Apple)  \\r\\n'", "2.45.1 (Apple)"},
      {"no prefix", "printf 'version 2.45.1\\n'", std::unexpected("Failed to detect Git version")},
      {"prefix only", "printf 'git version \\n'", std::unexpected("Failed to detect Git version")},
      {"no prefix, a warning", "echo 2.45; echo '  odd build  ' >&2", std::unexpected("odd build")},
      {"failure", "echo 'git version 2.45.1'; echo 'fatal: broken' >&2; exit 3", std::unexpected("fatal: broken")},
      {"killed", "echo 'git version 2.45.1'; kill -KILL $$", std::unexpected("Failed to detect Git version")},
  };
  for (const auto& c : cases) {
    ScopedConfiguredGit configured(write_script(fixture.root(), "git-" + std::to_string(&c - cases.data()), c.script));
    EXPECT_EQ(git_version_string(), c.expected) << c.name;
  }
  ScopedVariable path("PATH", (fixture.root() / "nothing").string());
  EXPECT_EQ(git_version_string(), std::unexpected("Git executable was not found on PATH"));
}

TEST(GitProgram, VersionOfTheRealGit) {
  auto version = git_version_string();
  ASSERT_TRUE(version) << version.error();
  EXPECT_TRUE(version->find('.') != std::string::npos && !version->starts_with("git")) << *version;
}

// Inside a Flatpak sandbox the backend is decided once per process, so each case runs a fresh
// process that builds a command, reports the active program and runs git once.
TEST(GitProgram, FlatpakFormsAreDecidedByOneProbe) {
  test::GitFixture fixture;
  const fs::path fake_bin = fixture.root() / "fake-bin";
  const fs::path log = fixture.root() / "flatpak-spawn.log";
  write_script(fake_bin, "flatpak-spawn",
               "printf '%s\\n' \"$*\" >> \"$PELMOR_FAKE_LOG\"\n"
               "if [ \"$*\" = '--host git --version' ]; then exit \"$PELMOR_FAKE_PROBE_STATUS\"; fi\n"
               "printf '%s|' \"$@\"");
  const fs::path configured_git = write_script(fixture.root(), "configured-git", "printf '%s|' \"$@\"");
  const fs::path empty_bin = fixture.root() / "empty-bin";
  fs::create_directories(empty_bin);

  const std::vector<std::string> host_form = {
      "argv flatpak-spawn",
      "argv --host",
      "argv --env=LC_ALL=C",
      "argv --env=LANG=C",
      "argv --env=GIT_TERMINAL_PROMPT=0",
      "argv --env=GIT_TRACE2_EVENT=P",
      "argv git",
      "active flatpak-spawn --host git",
      "run --host|--env=LC_ALL=C|--env=LANG=C|--env=GIT_TERMINAL_PROMPT=0|--env=GIT_FLUSH=0|--env=GIT_OPTIONAL_LOCKS=0|"
      "--env=GIT_CONFIG_COUNT=1|--env=GIT_CONFIG_KEY_0=core.fsmonitor|--env=GIT_CONFIG_VALUE_0=false|git|status|"
      "--short|",
  };
  const std::vector<std::string> sandbox_form = {
      "argv /app/bin/git",
      "active /app/bin/git",
      "run Git executable was not found on PATH",
  };
  struct Case {
    std::string name;
    std::optional<std::string> flatpak_id;
    fs::path bin;
    std::string probe_status;
    std::optional<fs::path> configured;
    std::vector<std::string> expected;
    int probes;
  };
  const std::vector<Case> cases = {
      {"host git answers", "org.example.App", fake_bin, "0", std::nullopt, host_form, 1},
      {"empty FLATPAK_ID still means a sandbox", "", fake_bin, "0", std::nullopt, host_form, 1},
      {"host git fails", "org.example.App", fake_bin, "1", std::nullopt, sandbox_form, 1},
      {"no flatpak-spawn", "org.example.App", empty_bin, "0", std::nullopt, sandbox_form, 0},
      {"configured program wins",
       "org.example.App",
       fake_bin,
       "0",
       configured_git,
       {"argv " + configured_git.string(), "active " + configured_git.string(), "run status|--short|"},
       0},
  };
  for (const auto& c : cases) {
    fs::remove(log);
    support::ProcessOptions probe{.argv = {GIT_PROGRAM_PROBE}, .working_directory = fixture.root()};
    if (c.configured) probe.argv.push_back(c.configured->string());
    probe.environment = {{"PATH", c.bin.string() + ":/usr/bin:/bin"},
                         {"PELMOR_FAKE_LOG", log.string()},
                         {"PELMOR_FAKE_PROBE_STATUS", c.probe_status}};
    if (c.flatpak_id) {
      probe.environment.emplace_back("FLATPAK_ID", *c.flatpak_id);
    } else {
      probe.unset_environment.push_back("FLATPAK_ID");
    }
    auto output = support::run_process(probe);
    ASSERT_TRUE(output) << c.name << ": " << output.error().message;
    EXPECT_EQ(output->exit_code, 0) << c.name << ": " << output->stderr_text();
    EXPECT_EQ(lines_of(output->stdout_text()), c.expected) << c.name;
    std::ifstream log_file(log);
    int probes = 0;
    for (std::string line; std::getline(log_file, line);) probes += line == "--host git --version" ? 1 : 0;
    EXPECT_EQ(probes, c.probes) << c.name;
  }
}

}  // namespace
}  // namespace pelmor::git
