/*
 * Checks the commands that describe single commits: their changed files, their details and the
 * repository's markers. The fixture builds a small history of two file commits and an empty one,
 * and keeps their hashes for the tests to ask about. Answers are compared between the two backend
 * modes and between requests sent as objects and as arrays. For a merge, the expected list is
 * taken from git itself, and malformed requests are compared with their exact error text.
 */
#include "commands/commit_inspection_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "command_harness.h"
#include "git/service/git_service.h"
#include "settings/settings.h"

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
    // `rev-parse` ends its output with a newline, which has to go before the hash can be compared
    // or sent in a request.
    empty = fixture.git(repo, {"rev-parse", "HEAD"});
    empty.pop_back();
  }

  // The order of these members matters: they are constructed from top to bottom, and the
  // environment, the repository and the harness need the fixture before them. Destruction runs the
  // other way, so the fixture goes last.
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();
  std::string first, second, empty;
  test::CommandHarness harness{fixture};
};

TEST_F(CommitInspectionCommands, AnswerTheSameUnderBothBackendsAndInBothRequestForms) {
  const std::string r = repo.string();
  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->settings()->set_backend_mode(mode);
    const auto files = harness.call("get_commit_files", {{"request", {{"repoPath", r}, {"commitHash", second}}}});
    EXPECT_EQ(files.json, R"([{"path":"b.txt","status":"added"}])");
    // The array form gives the fields by position, the repository path first and the commit hash
    // second, and must give the same bytes as the object form.
    EXPECT_EQ(harness.call("get_commit_files", {{"request", {r, second}}}).json, files.json);
    EXPECT_EQ(harness.call("get_commit_files", {{"request", {r, empty}}}).json, "[]");

    const auto details = harness.call("get_commit_details", {{"request", {r, second}}});
    ASSERT_TRUE(details.ok) << details.json;
    const auto reply = json::parse(details.json);
    EXPECT_EQ(reply.at("hash"), second);
    EXPECT_EQ(reply.at("parentHashes"), json::array({first}));
    // Here the object has its keys in the other order, which must make no difference.
    EXPECT_EQ(harness.call("get_commit_details", {{"request", {{"commitHash", second}, {"repoPath", r}}}}).json,
              details.json);

    const auto markers = harness.call("get_commit_markers", {{"request", {r}}});
    EXPECT_EQ(json::parse(markers.json).at("localHead"), empty) << markers.json;
  }
}

// A merge's files are what it brought in over its first parent, as `git diff M^1 M` lists them;
// git's own form for a merge (the combined diff) would list none of these.
TEST_F(CommitInspectionCommands, AMergeListsItsFilesAgainstItsFirstParentInBothBackends) {
  // The branch starts at the first commit while the main line already has two more, so the merge
  // below can't be a fast-forward and gets two parents.
  fixture.git(repo, {"checkout", "--quiet", "-b", "topic", first});
  fixture.write_file(repo, "a.txt", "a from topic\n");
  fixture.write_file(repo, "topic.txt", "t\n");
  fixture.write_file(repo, "nested/deep.txt", "d\n");
  fixture.commit_all(repo, "topic work");
  fixture.git(repo, {"checkout", "--quiet", "-"});
  fixture.git(repo, {"merge", "--quiet", "--no-edit", "topic"});
  const std::string r = repo.string();
  const std::string merge = fixture.git(repo, {"rev-parse", "HEAD"}).substr(0, 40);
  // Confirms the premise of the test: for this merge, git's own form lists nothing, so a backend
  // that relied on it would answer with an empty list.
  ASSERT_EQ(fixture.git(repo, {"show", "--name-status", "--format=", merge}), "");
  // Without rename detection each line holds one status letter and one path, which is what the
  // parsing below relies on.
  const std::string by_git = fixture.git(repo, {"diff", "--name-status", "--no-renames", merge + "^1", merge});
  const std::map<char, std::string> names{{'A', "added"}, {'M', "modified"}, {'D', "deleted"}};
  json expected = json::array();
  std::istringstream lines(by_git);
  for (std::string line; std::getline(lines, line);) {
    // A line such as `A`, tab, `topic.txt` becomes the path `topic.txt` with the status `added`. A
    // letter outside the map makes `at` throw.
    expected.push_back({{"path", line.substr(line.find('\t') + 1)}, {"status", names.at(line[0])}});
  }
  // The three are `a.txt` modified, and `nested/deep.txt` and `topic.txt` added. `b.txt` is
  // missing because the first parent already has it.
  ASSERT_EQ(expected.size(), 3u) << by_git;
  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->settings()->set_backend_mode(mode);
    const auto files = harness.call("get_commit_files", {{"request", {{"repoPath", r}, {"commitHash", merge}}}});
    ASSERT_TRUE(files.ok) << files.json;
    // JSON arrays compare element by element, so the order of the files must match git's as well.
    EXPECT_EQ(json::parse(files.json), expected);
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
    // The reason is wrapped in a prefix that names the argument and the command, so a request of
    // `5` for the markers ends in `expected struct RepoRequest`.
    EXPECT_EQ(answer.json, json_quoted("invalid args `request` for command `" + c.command + "`: " + c.reason));
  }
}

}  // namespace
}  // namespace pelmor::commands
