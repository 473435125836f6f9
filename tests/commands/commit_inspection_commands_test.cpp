#include "commands/commit_inspection_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "command_harness.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::json_quoted;

class CommitInspectionCommands : public ::testing::Test {
 protected:
  CommitInspectionCommands() {
    register_commit_inspection_commands(harness.registry);
    fixture.write_file(repo, "a.txt", "a\n");
    first = fixture.commit_all(repo, "first");
    fixture.write_file(repo, "b.txt", "b\n");
    second = fixture.commit_all(repo, "second\n\nThe body.");
    fixture.git(repo, {"commit", "--allow-empty", "-m", "empty"});
    empty = fixture.git(repo, {"rev-parse", "HEAD"});
    empty.pop_back();
  }

  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();
  std::string first, second, empty;
  test::CommandHarness harness{fixture};
};

TEST_F(CommitInspectionCommands, AnswerTheSameUnderBothBackendsAndInBothRequestForms) {
  const std::string r = repo.string();
  for (const auto mode : {git::BackendMode::default_mode, git::BackendMode::git_cli_only}) {
    harness.app_state->git->set_backend_mode(mode);
    const auto files = harness.call("get_commit_files", {{"request", {{"repoPath", r}, {"commitHash", second}}}});
    EXPECT_EQ(files.json, R"([{"path":"b.txt","status":"added"}])");
    EXPECT_EQ(harness.call("get_commit_files", {{"request", {r, second}}}).json, files.json);
    EXPECT_EQ(harness.call("get_commit_files", {{"request", {r, empty}}}).json, "[]");

    const auto details = harness.call("get_commit_details", {{"request", {r, second}}});
    ASSERT_TRUE(details.ok) << details.json;
    const auto reply = json::parse(details.json);
    EXPECT_EQ(reply.at("hash"), second);
    EXPECT_EQ(reply.at("parentHashes"), json::array({first}));
    EXPECT_EQ(harness.call("get_commit_details", {{"request", {{"commitHash", second}, {"repoPath", r}}}}).json,
              details.json);

    const auto markers = harness.call("get_commit_markers", {{"request", {r}}});
    EXPECT_EQ(json::parse(markers.json).at("localHead"), empty) << markers.json;
  }
}

TEST_F(CommitInspectionCommands, RefuseMalformedRequestsByTheirOwnRecordNames) {
  const std::string r = repo.string();
  const struct {
    std::string command;
    json request;
    std::string reason;
  } cases[] = {
      {"get_commit_files", {r, second, "x"}, "invalid length 3, expected fewer elements in array"},
      {"get_commit_files", {r}, "invalid length 1, expected struct CommitFilesRequest with 2 elements"},
      {"get_commit_details", {r}, "invalid length 1, expected struct CommitDetailsRequest with 2 elements"},
      {"get_commit_details", {{"repoPath", r}}, "missing field `commitHash`"},
      {"get_commit_markers", 5, "invalid type: integer `5`, expected struct RepoRequest"},
  };
  for (const auto& c : cases) {
    const auto answer = harness.call(c.command, {{"request", c.request}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, json_quoted("invalid args `request` for command `" + c.command + "`: " + c.reason));
  }
}

}  // namespace
}  // namespace pelmor::commands
