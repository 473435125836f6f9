/*
 * Runs the submodule commands through the harness on a repository with a configured submodule at
 * "lib". One test sends every command a path that is not configured and expects the same refusal;
 * the other compares whole replies between the two backend modes. An update takes two calls: the
 * prepare call answers a preview, and the apply call is given that preview as its request.
 */
#include "commands/submodule_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "command_harness.h"
#include "git/service/git_service.h"
#include "ipc/command_table.h"
#include "settings/settings.h"
#include "submodule_test_support.h"

namespace pelmor::commands {
namespace {

using nlohmann::json;

constexpr std::string_view submodule_commands[] = {
    "submodule_init", "submodule_update", "submodule_prepare_update", "submodule_apply_update",
    "submodule_sync", "submodule_fetch",  "submodule_pull",
};

class SubmoduleCommands : public test::SubmoduleTest {
 public:
  SubmoduleCommands() { register_submodule_commands(harness.registry); }

  json action(const std::string& path) { return {{"request", {{"repoPath", repo.string()}, {"path", path}}}}; }

  test::CommandHarness harness{fixture};
};

TEST_F(SubmoduleCommands, EachRunsOnThePoolAndRefusesAPathGitmodulesDoesNotName) {
  for (std::string_view name : submodule_commands) {
    const CommandSpec* entry = find_command_spec(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->mode, CommandMode::asynchronous) << name;
    json payload = action("x");
    // The apply request has more fields than the others; they are filled in so that the answer is
    // about the path and not about a missing key.
    if (name == "submodule_apply_update") {
      payload["request"].update(
          {{"remote", "origin"}, {"branch", "main"}, {"targetCommit", ""}, {"configurationToken", ""}});
    }
    const auto answer = harness.call(std::string(name), payload);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.json, test::json_quoted("Invalid input: No configured submodule found at x")) << name;
  }
}

TEST_F(SubmoduleCommands, AnswerTheSameOnTheCommandLineUnderBothBackendModes) {
  const std::string tip = push_library_commit("two.txt");
  sub_git({"fetch", "--quiet"});  // so that both rounds fetch nothing new
  std::vector<std::string> first_replies;
  // The first round stores its replies and the second must repeat them word for word. Both have to
  // name git-cli, so the default mode does not switch these commands to another backend.
  for (const auto mode : {settings::BackendMode::git_cli_only, settings::BackendMode::default_mode}) {
    harness.app_state->settings()->set_backend_mode(mode);
    std::vector<std::string> replies;
    for (std::string_view name : {"submodule_update", "submodule_sync", "submodule_fetch"}) {
      const auto answer = harness.call(std::string(name), action("lib"));
      ASSERT_TRUE(answer.ok) << name << ": " << answer.json;
      EXPECT_EQ(json::parse(answer.json).at("backendUsed"), "git-cli") << name;
      replies.push_back(answer.json);
    }
    // The "unknown" key shows that keys the request does not have are ignored instead of refused.
    const auto preview = harness.call(
        "submodule_prepare_update",
        {{"request", {{"repoPath", repo.string()}, {"path", "lib"}, {"recursive", false}, {"unknown", 1}}}});
    ASSERT_TRUE(preview.ok) << preview.json;
    // The target is the commit pushed to the library at the start of the test, which the submodule
    // knows from the fetch.
    EXPECT_EQ(json::parse(preview.json).at("targetCommit"), tip);
    replies.push_back(preview.json);
    if (first_replies.empty()) {
      first_replies = replies;
    } else {
      EXPECT_EQ(replies, first_replies);
    }
  }
  // The preview comes back whole: its two flags are keys the apply request does not know.
  const auto preview = harness.call("submodule_prepare_update", action("lib"));
  const auto applied = harness.call("submodule_apply_update", {{"request", json::parse(preview.json)}});
  ASSERT_TRUE(applied.ok) << applied.json;
  EXPECT_EQ(json::parse(applied.json).at("message"), "submoduleUpdated");
  EXPECT_EQ(json::parse(applied.json).at("backendUsed"), "git-cli");
  // The submodule's head is read from the repository itself, so the update is proved by its effect
  // and not only by the reply.
  EXPECT_EQ(sub_head(), tip);
}

}  // namespace
}  // namespace pelmor::commands
