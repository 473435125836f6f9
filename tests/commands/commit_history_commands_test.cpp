/*
 * Runs `get_commit_history` on real repositories and checks the JSON page it answers with.
 * Settings are changed through the application state that the harness shares with the commands, so
 * a mode set in a test applies to the calls after it. Where the page can't show how it was made,
 * the tests read the log of git command lines instead. Each test goes through both backend modes,
 * since callers must not notice which one is active.
 */
#include "commands/commit_history_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "git/service/git_service.h"
#include "repository_history_fixture.h"
#include "settings/settings.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class CommitHistoryCommands : public test::RepositoryHistoryTest {
 protected:
  CommitHistoryCommands() { register_commit_history_commands(harness.registry); }

  // A failed call is recorded with EXPECT because the ASSERT macros can't be used in a function
  // that returns a value. Parsing goes on after a failure, so error text that isn't JSON then ends
  // the test with an exception.
  json history(json fields) {
    const auto answer = harness.call("get_commit_history", {{"request", request(std::move(fields))}});
    EXPECT_TRUE(answer.ok) << answer.json;
    return json::parse(answer.json);
  }
};

TEST_F(CommitHistoryCommands, TheDateSettingDecidesWhateverThePageAsks) {
  // `--date` sets the author date alone, so a page that starts with 2001-02-03 must have used it,
  // and the committer date can't be mistaken for it.
  fixture.git(repo, {"commit", "--quiet", "--allow-empty", "-m", "dated", "--date=2001-02-03T04:05:06+00:00"});
  const auto author_dated = [](const json& page) {
    return page.at(0).at("date").get<std::string>().starts_with("2001-02-03");
  };
  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->settings()->set_backend_mode(mode);
    harness.app_state->settings()->set_commit_date_mode(settings::CommitDateMode::author_date);
    // The request asks for the opposite of the setting, and the setting must win. The last check
    // below does the same the other way round.
    EXPECT_TRUE(author_dated(history({{"commitDateMode", "CommitterDate"}})));
    harness.app_state->settings()->set_commit_date_mode(settings::CommitDateMode::committer_date);
    EXPECT_FALSE(author_dated(history({})));
    EXPECT_FALSE(author_dated(history({{"commitDateMode", "AuthorDate"}})));
  }
}

TEST_F(CommitHistoryCommands, PagesAreBoundedAndOrderOrScopeAlwaysReachGit) {
  fixture.commit_all(repo, "second");
  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->settings()->set_backend_mode(mode);
    // A limit of 0 is raised to 1 and doesn't mean an empty or an unlimited page. Without a limit
    // both commits come back.
    EXPECT_EQ(history({{"limit", 0}}).size(), 1u);
    EXPECT_EQ(history({}).size(), 2u);
  }
  harness.use_logging_git();
  harness.app_state->settings()->set_backend_mode(settings::BackendMode::git_cli_only);
  // The null entry stands for leaving the field out, which must give 100. The others show the two
  // bounds: 0 becomes 1 and 10000 becomes 5000.
  for (const json& limit : {json(), json(0), json(10000)}) {
    json fields = json::object();
    if (!limit.is_null()) fields["limit"] = limit;
    history(fields);
  }
  const std::string calls = harness.git_calls();
  // The space at the end of each text matters: without it `-n 1` would also be found in `-n 100`.
  for (const auto* bound : {"log --abbrev=7 -n 100 ", "log --abbrev=7 -n 1 ", "log --abbrev=7 -n 5000 "})
    EXPECT_NE(calls.find(bound), std::string::npos) << bound << calls;

  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->settings()->set_backend_mode(mode);
    // The log is deleted before each call, so a match can't come from an earlier one.
    fs::remove(harness.git_log());
    history({{"topoOrder", true}});
    EXPECT_NE(harness.git_calls().find(" --topo-order"), std::string::npos) << harness.git_calls();
    fs::remove(harness.git_log());
    history({{"scope", "allRefs"}});
    // The request names only the scope, yet topological order is expected with it, in the default
    // mode too.
    EXPECT_NE(harness.git_calls().find(" --topo-order --ignore-missing --branches --tags --remotes HEAD"),
              std::string::npos)
        << harness.git_calls();
  }
}

TEST_F(CommitHistoryCommands, AnEmptyRepositoryHasAnEmptyPage) {
  const fs::path empty = fixture.init_repository("empty");
  for (const auto mode : {settings::BackendMode::default_mode, settings::BackendMode::git_cli_only}) {
    harness.app_state->settings()->set_backend_mode(mode);
    const auto answer = harness.call("get_commit_history", {{"request", {{"repoPath", empty.string()}}}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "[]");
  }
}

}  // namespace
}  // namespace pelmor::commands
