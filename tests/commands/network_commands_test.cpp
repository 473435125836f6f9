// Every command that can reach a remote is one the table calls remote work, so that it waits on the
// blocking pool and never holds a thread the repository reads need. The commands are not taken
// from a list: each repository command of the table is called on a superproject with a remote and
// a submodule, every git run it starts is logged, and a run git would make talk to a remote (as
// the runner tells them) makes its command one that must be remote.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_harness.h"
#include "commands/register_all_commands.h"
#include "git/network_run.h"
#include "inprocess/library_leak_suppression.h"
#include "ipc/command_table.h"
#include "submodule_test_support.h"

namespace pelmor::commands {
namespace {

using nlohmann::json;

class NetworkCommands : public test::SubmoduleTest {
 public:
  NetworkCommands() { register_all_commands(harness.registry); }

  // The payload of a call of `entry` on the fixture, or nothing for a command whose data this
  // test cannot make up.
  std::optional<json> payload_for(const CommandSpec& entry) const {
    const std::map<std::string_view, json> requests = {
        {"RepoRequest", {{"repoPath", repo.string()}}},
        {"FetchRequest", {{"repoPath", repo.string()}}},
        {"PushRequest", {{"repoPath", repo.string()}}},
        {"SubmoduleActionRequest", {{"repoPath", repo.string()}, {"path", "lib"}}},
        {"PullBranchRequest", {{"repoPath", repo.string()}, {"branchName", "main"}}},
    };
    json payload = json::object();
    for (const ParameterSpec& parameter : entry.parameters) {
      switch (parameter.kind) {
        case ParameterKind::data:
          if (parameter.type == "flag") {
            payload[parameter.key] = false;
          } else if (const auto found = requests.find(parameter.type); found != requests.end()) {
            payload[parameter.key] = found->second;
          } else if (parameter.key == "repoPath") {
            payload[parameter.key] = repo.string();
          } else {
            return std::nullopt;
          }
          break;
        case ParameterKind::channel:
          payload[parameter.key] = "__CHANNEL__:1";
          break;
        default:
          break;
      }
    }
    return payload;
  }

  test::CommandHarness harness{fixture};
};

bool talks_to_remote(const std::string& logged_arguments) {
  std::istringstream words(logged_arguments);
  git::GitArgumentList arguments;
  for (std::string word; std::getline(words, word, '\037');) arguments.push_back(word);
  return git::talks_to_remote(arguments);
}

TEST_F(NetworkCommands, EveryCommandWhoseRunsReachARemoteIsRemoteWork) {
  // The superproject's own remote, so that its fetch, pull and push have somewhere to go.
  const std::filesystem::path remote = fixture.root() / "top.git";
  fixture.git(fixture.root(), {"clone", "--quiet", "--bare", repo.string(), remote.string()});
  git({"remote", "add", "origin", remote.string()});
  git({"fetch", "--quiet", "origin"});
  git({"branch", "--quiet", "--set-upstream-to=origin/main"});
  // Each run's arguments, whole, separated by a unit separator, one run a line.
  const std::filesystem::path log = fixture.root() / "network-runs.log";
  const test::ScopedConfiguredGit logging(
      test::write_script(fixture.root() / "logging", "git",
                         "for a in \"$@\"; do printf '%s\\037' \"$a\" >> '" + log.string() + "'; done\necho >> '" +
                             log.string() + "'\nexec '" + test::real_git_program().string() + "' \"$@\""));

  std::set<std::string> called;
  std::set<std::string> network;
  for (const CommandSpec& entry : command_table()) {
    const auto payload = payload_for(entry);
    if (!payload || payload->empty()) continue;
    std::filesystem::remove(log);
    static_cast<void>(harness.call(std::string(entry.name), *payload));
    called.insert(std::string(entry.name));
    std::istringstream runs(test::read_file_text(log));
    for (std::string line; std::getline(runs, line);) {
      if (talks_to_remote(line)) network.insert(std::string(entry.name));
    }
  }
  for (const std::string& name : network) {
    EXPECT_EQ(find_command_spec(name)->work, CommandWork::remote) << name << " reaches a remote";
  }
  // The calls went far enough to reach git: each of these reaches a remote.
  for (const std::string name : {"auto_fetch_remote", "fetch_remote", "submodule_init", "submodule_fetch",
                                 "submodule_prepare_update", "pull_changes", "push_changes"}) {
    EXPECT_TRUE(called.contains(name)) << name;
    EXPECT_TRUE(network.contains(name)) << name;
  }
}

}  // namespace
}  // namespace pelmor::commands
