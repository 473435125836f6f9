/*
 * Checks the branch, remote and tag commands together: how they are bound, how bad arguments are
 * refused, the JSON they answer with and which backend serves them. The fixture registers the
 * three groups in one registry and each test calls them by name. Depending on what is to be
 * proved, git is the real one, a logging one, a file that cannot run, or a pair of recording
 * handlers in place of the service's backends.
 */
#include "commands/branch_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/remote_commands.h"
#include "commands/tag_commands.h"
#include "git/service/git_service.h"
#include "recording_handler.h"
#include "reference_commands_fixture.h"
#include "settings/settings.h"

namespace pelmor::commands {
namespace {

using nlohmann::json;
using test::json_quoted;

class BranchRemoteTagCommands : public test::ReferenceCommandsTest {
 protected:
  BranchRemoteTagCommands() {
    register_branch_commands(harness.registry);
    register_remote_commands(harness.registry);
    register_tag_commands(harness.registry);
  }
};

// Asynchronous are the three lists and the five commands that take an onProgress channel:
// create_branch, switch_branch, push_tag, delete_remote_tag and delete_remote_branch. The other
// ten are synchronous.
TEST_F(BranchRemoteTagCommands, TheEighteenAreBoundTheListsAndHookRunnersOnThePool) {
  const struct {
    std::string name;
    CommandMode mode;
  } commands[] = {
      {"get_branches", CommandMode::asynchronous},      {"create_branch", CommandMode::asynchronous},
      {"switch_branch", CommandMode::asynchronous},     {"rename_branch", CommandMode::synchronous},
      {"delete_branch", CommandMode::synchronous},      {"set_branch_upstream", CommandMode::synchronous},
      {"get_remotes", CommandMode::asynchronous},       {"add_remote", CommandMode::synchronous},
      {"remove_remote", CommandMode::synchronous},      {"rename_remote", CommandMode::synchronous},
      {"set_remote_url", CommandMode::synchronous},     {"prune_remote", CommandMode::synchronous},
      {"get_tags", CommandMode::asynchronous},          {"create_tag", CommandMode::synchronous},
      {"delete_tag", CommandMode::synchronous},         {"push_tag", CommandMode::asynchronous},
      {"delete_remote_tag", CommandMode::asynchronous}, {"delete_remote_branch", CommandMode::asynchronous},
  };
  for (const auto& c : commands) {
    const Command* bound = harness.registry.find(c.name);
    // Stops the test here, because the next line dereferences the pointer.
    ASSERT_NE(bound, nullptr) << c.name;
    EXPECT_EQ(bound->mode, c.mode) << c.name;
  }
}

TEST_F(BranchRemoteTagCommands, MissingArgumentsAreRefusedInOrderAndStartNoGit) {
  harness.use_logging_git();
  const json push = request({{"remote", "origin"}, {"tagName", "v1"}});
  // Builds the text for an absent top-level key: push_tag and skipHooks give "invalid args
  // `skipHooks` for command `push_tag`: command push_tag missing required key skipHooks". A field
  // absent inside the request reads differently, as the last case shows: there the argument named
  // is `request`.
  const auto missing = [](std::string command, std::string key) {
    return "invalid args `" + key + "` for command `" + command + "`: command " + command + " missing required key " +
           key;
  };
  // The order of the checks shows where two things are wrong at once. The second push_tag case
  // lacks both skipHooks and onProgress and is told of skipHooks; delete_remote_branch with "no"
  // also lacks its channel and is told of the wrong type.
  const struct {
    std::string command;
    json payload;
    std::string text;
  } cases[] = {
      {"push_tag", {{"request", push}, {"onProgress", "__CHANNEL__:1"}}, missing("push_tag", "skipHooks")},
      {"push_tag", {{"request", push}}, missing("push_tag", "skipHooks")},
      {"delete_remote_tag",
       {{"request", push}, {"onProgress", "__CHANNEL__:1"}},
       missing("delete_remote_tag", "skipHooks")},
      {"delete_remote_branch",
       {{"request", request({{"remote", "origin"}, {"branch", "x"}})}, {"skipHooks", "no"}},
       "invalid args `skipHooks` for command `delete_remote_branch`: invalid type: string \"no\", expected a boolean"},
      {"push_tag", {{"request", push}, {"skipHooks", false}}, missing("push_tag", "onProgress")},
      {"delete_remote_tag", {{"request", push}, {"skipHooks", false}}, missing("delete_remote_tag", "onProgress")},
      {"delete_remote_branch",
       {{"request", request({{"remote", "origin"}, {"branch", "x"}})}, {"skipHooks", false}},
       missing("delete_remote_branch", "onProgress")},
      {"create_branch", {{"request", request({{"branchName", "x"}})}}, missing("create_branch", "onProgress")},
      {"switch_branch", {{"request", request({{"branchName", "x"}})}}, missing("switch_branch", "onProgress")},
      {"set_branch_upstream",
       {{"request", request({{"branchName", "x"}, {"remote", "origin"}})}},
       "invalid args `request` for command `set_branch_upstream`: missing field `remoteBranch`"},
  };
  for (const auto& c : cases) {
    const auto answer = harness.call(c.command, c.payload);
    EXPECT_FALSE(answer.ok) << c.command;
    EXPECT_EQ(answer.json, json_quoted(c.text)) << c.payload;
  }
  // The log covers the whole loop, so one git process started by any case would show here. Channel
  // 1 is the one channel the payloads name.
  EXPECT_EQ(harness.git_calls(), "");
  EXPECT_TRUE(harness.frames(1).empty());
}

TEST_F(BranchRemoteTagCommands, ListsAreArraysAndFailuresArePlainStrings) {
  // Without its remote the repository has nothing to list but the branch main, which leaves
  // upstream null and both counts at 0.
  fixture.git(repo, {"remote", "remove", "origin"});
  // Both backends must give the same text, down to the order of the keys, since the replies are
  // compared as strings.
  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->settings()->set_backend_mode(mode);
    EXPECT_EQ(harness.call("get_remotes", {{"request", request({})}}).json, "[]");
    EXPECT_EQ(harness.call("get_tags", {{"request", request({})}}).json, "[]");
    const auto branches = harness.call("get_branches", {{"request", request({})}});
    EXPECT_EQ(
        branches.json,
        R"([{"name":"main","isCurrent":true,"isRemote":false,"upstream":null,"upstreamStatus":"none","ahead":0,"behind":0}])");
  }
  // A plain text file is set as the git to run, from here to the end of the test. The failure
  // reads the same as when no git is found at all.
  const auto not_a_program = fixture.root() / "git-that-cannot-run";
  fixture.write_file(fixture.root(), not_a_program.filename(), "not executable");
  const test::ScopedConfiguredGit missing(not_a_program);
  const auto failed = harness.call("delete_tag", {{"request", request({{"tagName", "v1"}})}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.json, json_quoted("Git executable was not found on PATH"));
}

TEST_F(BranchRemoteTagCommands, TheSettingChoosesTheBackendOfTheListsAndWritesAlwaysRunGit) {
  // The handlers note each call and fail it with "I/O error: recorded". Every command below
  // therefore fails, and what counts is which handler was asked and in what order.
  auto in_process = std::make_shared<git::RecordingHandler>();
  auto cli = std::make_shared<git::RecordingHandler>();
  harness.app_state->git = std::make_shared<git::GitService>(in_process, cli);
  harness.app_state->settings()->initialise_config(fixture.root() / "config" / "config.toml");
  // The order of the modes matters: the expected call lists below are laid out for the default
  // mode first and git_cli_only second.
  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->settings()->set_backend_mode(mode);
    for (const char* list : {"get_branches", "get_remotes", "get_tags"}) {
      const auto answer = harness.call(list, {{"request", request({})}});
      EXPECT_EQ(answer.json, json_quoted("I/O error: recorded")) << list;
    }
    // In the order of `writes` below.
    for (const auto& [command, fields] : std::vector<std::pair<std::string, json>>{
             {"rename_branch", {{"oldName", "a"}, {"newName", "b"}}},
             {"delete_branch", {{"branchName", "a"}}},
             {"set_branch_upstream", {{"branchName", "a"}, {"remote", "o"}, {"remoteBranch", "b"}}},
             {"add_remote", {{"name", "a"}, {"url", "u"}}},
             {"remove_remote", {{"name", "a"}}},
             {"rename_remote", {{"oldName", "a"}, {"newName", "b"}}},
             {"set_remote_url", {{"name", "a"}, {"url", "u"}}},
             {"prune_remote", {{"name", "a"}}},
             {"create_tag", {{"tagName", "a"}}},
             {"delete_tag", {{"tagName", "a"}}},
         }) {
      EXPECT_FALSE(harness.call(command, {{"request", request(fields)}}).ok) << command;
    }
  }
  const std::vector<std::string> lists = {"get_branches", "get_remotes", "get_tags"};
  const std::vector<std::string> writes = {"rename_branch", "delete_branch", "set_branch_upstream", "add_remote",
                                           "remove_remote", "rename_remote", "set_remote_url",      "prune_remote",
                                           "create_tag",    "delete_tag"};
  // The in-process handler hears each list once, in the default round; the second round sends the
  // lists to the CLI handler.
  EXPECT_EQ(in_process->calls(), lists);
  // The first round leaves the ten writes with the CLI handler; the second adds the three lists
  // and then the ten writes again, 23 calls in all.
  std::vector<std::string> cli_calls = writes;
  cli_calls.insert(cli_calls.end(), lists.begin(), lists.end());
  cli_calls.insert(cli_calls.end(), writes.begin(), writes.end());
  EXPECT_EQ(cli->calls(), cli_calls);
}

TEST_F(BranchRemoteTagCommands, TagAndBranchWritesAnswerWithTheirResults) {
  // Started rather than called, so that a command which never answers fails at the timed wait. The
  // null message must be accepted like an absent one.
  auto answer = harness.start("create_tag", {{"request", request({{"tagName", "v2"}, {"message", nullptr}})}});
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const auto got = answer.get();
  EXPECT_EQ(json::parse(got.json).at("message"), "Created tag 'v2'");
  const auto deleted =
      harness.call("delete_branch", {{"request", request({{"branchName", "gone"}, {"force", nullptr}})}});
  EXPECT_FALSE(deleted.ok);
  EXPECT_TRUE(deleted.json.starts_with("\"")) << deleted.json;
}

}  // namespace
}  // namespace pelmor::commands
