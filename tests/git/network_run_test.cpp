#include "git/network_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "git/git_program.h"
#include "git_fixture.h"

namespace pelmor::git {
namespace {

using namespace std::chrono_literals;

TEST(NetworkRun, TellsTheRunsThatTalkToARemote) {
  const struct {
    GitArgumentList arguments;
    bool remote;
  } cases[] = {
      {{"fetch", "--prune"}, true},
      {{"-c", "core.hooksPath=/x", "push", "origin", "main"}, true},
      {{"pull", "--ff-only"}, true},
      {{"ls-remote", "origin"}, true},
      {{"remote", "prune", "origin"}, true},
      {{"remote", "update"}, true},
      {{"submodule", "update", "--init", "--recursive"}, true},
      {{"clone", "--progress", "--", "https://example.com/r.git", "dest"}, true},
      {{"clone", "--", "git@example.com:r.git", "dest"}, true},
      {{"clone", "--", "/home/ada/project", "dest"}, false},
      {{"clone", "--", "file:///home/ada/project", "dest"}, false},
      {{"remote", "add", "origin", "https://example.com/r.git"}, false},
      {{"remote", "set-url", "origin", "https://example.com/r.git"}, false},
      {{"submodule", "sync"}, false},
      {{"status", "--porcelain=v2"}, false},
      {{"log", "--format=%H", "fetch"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    std::string words;
    for (const auto& word : c.arguments) words += word + " ";
    EXPECT_EQ(talks_to_remote(c.arguments), c.remote) << words;
  }
}

TEST(NetworkRun, TheTextNamesTheRemoteAsTheRunGaveIt) {
  const struct {
    GitArgumentList arguments;
    std::optional<std::chrono::seconds> silence;
    std::string text;
  } cases[] = {
      {{"fetch", "--prune", "origin"},
       60s,
       R"(The remote "origin" did not answer. Nothing came from it for 60 seconds.)"},
      {{"remote", "prune", "upstream"}, std::nullopt, R"(The remote "upstream" did not answer.)"},
      {{"push", "--force-with-lease", "mirror", "main"},
       3s,
       R"(The remote "mirror" did not answer. Nothing came from it for 3 seconds.)"},
      {{"clone", "--", "https://ada:secret@example.com/r.git", "d"},
       std::nullopt,
       "The remote \"https://<redacted>@example.com/r.git\" did not answer."},
  };
  for (const auto& c : cases) EXPECT_EQ(remote_did_not_answer_text(c.arguments, {}, c.silence), c.text);
}

TEST(NetworkRun, GitsOwnGivingUpIsTold) {
  EXPECT_TRUE(gave_up_waiting("error: RPC failed; curl 28 Operation too slow. Less than 1 bytes/sec transferred"));
  EXPECT_TRUE(gave_up_waiting("Timeout, server example.com not responding.\nfatal: Could not read from remote"));
  EXPECT_TRUE(gave_up_waiting("ssh: connect to host example.com port 22: Connection timed out"));
  EXPECT_FALSE(gave_up_waiting("fatal: repository 'https://example.com/r.git/' not found"));
}

class NetworkBounds : public ::testing::Test {
 protected:
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  std::filesystem::path repo = fixture.init_repository();

  // The command for `arguments` in the repository, with the bounds it is given.
  support::ProcessOptions bounded(const GitArgumentList& arguments, EnvironmentPairs pairs = {}) {
    support::ProcessOptions command = git_command_with_environment(pairs);
    const std::size_t at = command.argv.size();
    command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
    command.working_directory = repo;
    bound_network_waits(command, at);
    return command;
  }
  static std::vector<std::string> settings_given(const support::ProcessOptions& command) {
    std::vector<std::string> given;
    for (std::size_t i = 0; i + 1 < command.argv.size(); ++i) {
      if (command.argv[i] == "-c") given.push_back(command.argv[i + 1].substr(0, command.argv[i + 1].find('=')));
    }
    return given;
  }
};

// Each bound is given only where the user has set none of their own; the user's low-speed time is
// also how long any transport may stay silent.
TEST_F(NetworkBounds, AreGivenOnlyWhereTheUserSetNone) {
  const auto all = bounded({"fetch", "origin"});
  EXPECT_EQ(settings_given(all),
            (std::vector<std::string>{"http.lowspeedlimit", "http.lowspeedtime", "core.sshcommand"}));
  EXPECT_EQ(all.silence_limit, default_silence_limit);
  EXPECT_EQ(all.argv.back(), "origin");

  fixture.git(repo, {"config", "http.lowSpeedTime", "5"});
  fixture.git(fixture.home(), {"config", "--global", "core.sshCommand", "ssh -i key"});
  const auto theirs = bounded({"fetch", "origin"});
  EXPECT_EQ(settings_given(theirs), (std::vector<std::string>{"http.lowspeedlimit"}));
  EXPECT_EQ(theirs.silence_limit, 5s);

  fixture.git(repo, {"config", "http.lowSpeedTime", "0"});
  EXPECT_EQ(bounded({"push"}).silence_limit, std::nullopt);

  fixture.git(fixture.home(), {"config", "--global", "--unset", "core.sshCommand"});
  const auto by_environment = bounded({"fetch"}, {{"GIT_SSH_COMMAND", "ssh -v"}});
  EXPECT_EQ(settings_given(by_environment), (std::vector<std::string>{"http.lowspeedlimit"}));

  const auto local = bounded({"status"});
  EXPECT_TRUE(settings_given(local).empty());
  EXPECT_EQ(local.silence_limit, std::nullopt);
}

// A run that names no remote goes to the current branch's remote, and its text names that one.
TEST_F(NetworkBounds, TheTextOfARunWithoutARemoteNamesTheOneGitChose) {
  EXPECT_EQ(remote_did_not_answer_text({"fetch", "--prune"}, repo), R"(The remote "origin" did not answer.)");
  fixture.git(repo, {"config", "branch.main.remote", "upstream"});
  EXPECT_EQ(remote_did_not_answer_text({"pull"}, repo), R"(The remote "upstream" did not answer.)");
}

}  // namespace
}  // namespace pelmor::git
