#include "commands/ai_conflict_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "ai/ai_extension_state.h"
#include "command_harness.h"
#include "memory_ai_credential_store.h"

namespace pelmor::ai {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The conflict commands as the page reaches them, on a repository stopped in a merge of app.txt,
// with AI off.
class AiConflictCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    commands::register_ai_conflict_commands(harness.registry);
    harness.app_state->ai = std::make_shared<AiExtensionState>(AiExtensionOptions{
        .launch_overrides = AiLaunchOverrides{}, .credential_store = std::make_shared<MemoryAiCredentialStore>()});
    repo = fixture.init_repository();
    fixture.write_file(repo, "app.txt", "base\n");
    fixture.write_file(repo, "notes.txt", "notes\n");
    fixture.commit_all(repo, "base");
    fixture.git(repo, {"checkout", "-q", "-b", "other"});
    fixture.write_file(repo, "app.txt", "other\n");
    fixture.commit_all(repo, "other");
    fixture.git(repo, {"checkout", "-q", "main"});
    fixture.write_file(repo, "app.txt", "main\n");
    fixture.commit_all(repo, "main");
    EXPECT_FALSE(fixture.run_git(repo, {"merge", "other"}).succeeded());
  }
  json file_request(const std::string& file) {
    return {{"request", {{"repoPath", repo.string()}, {"filePath", file}, {"operationId", "op-1"}}}};
  }

  test::GitFixture fixture;
  const test::ScopedGitEnvironment environment{fixture};
  test::CommandHarness harness{fixture};
  fs::path repo;
};

TEST_F(AiConflictCommandsTest, EligibilityIsAlwaysAReplyAndNoCommandLeavesATrace) {
  const std::string settings_before = test::read_file_text(fixture.root() / "config" / "config.toml");
  const struct {
    std::string command;
    json payload;
    bool ok;
    std::string answer;
  } cases[] = {
      {"get_ai_conflict_eligibility", file_request("app.txt"), true, R"({"eligible":true,"reason":null})"},
      {"get_ai_conflict_eligibility", file_request("notes.txt"), true,
       R"({"eligible":false,"reason":"noUnmergedIndex"})"},
      {"get_ai_conflict_context_preview", file_request("app.txt"), false, R"({"code":"notConfigured"})"},
      {"regenerate_ai_conflict_regions",
       {{"request", {{"proposalId", "p"}, {"regionIds", json::array()}, {"operationId", "op-1"}}}},
       false,
       R"({"code":"noConflictRegionsSelected"})"},
      {"regenerate_ai_conflict_regions",
       {{"request", json::array({"p", json::array({"r"}), "op-1"})}},
       false,
       R"({"code":"conflictProposalExpired"})"},
  };
  for (const auto& c : cases) {
    const auto answer = harness.call(c.command, c.payload);
    EXPECT_EQ(answer.ok, c.ok) << c.command << ": " << answer.json;
    EXPECT_EQ(answer.json, c.answer) << c.command;
  }
  EXPECT_TRUE(harness.app.events().empty());
  EXPECT_TRUE(harness.app_state->git->get_settings().extensions.ai.usage_history.empty());
  EXPECT_EQ(test::read_file_text(fixture.root() / "config" / "config.toml"), settings_before);
  EXPECT_TRUE(harness.app_state->ai->operations.begin("op-1")) << "no run was left under the id";

  const auto unread = harness.call("get_ai_conflict_eligibility", {{"request", {{"repoPath", repo.string()}}}});
  EXPECT_FALSE(unread.ok);
  EXPECT_NE(unread.json.find("filePath"), std::string::npos) << unread.json;
}

}  // namespace
}  // namespace pelmor::ai
