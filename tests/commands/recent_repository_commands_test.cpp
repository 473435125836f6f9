/*
 * Calls sync_recent_repositories directly on a fake application that keeps what is recorded, and
 * checks the recorded lists, the reply and the error text.
 */
#include "commands/recent_repository_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_app.h"

namespace pelmor::commands {
namespace {

using Paths = std::vector<std::string>;

TEST(SyncRecentRepositories, RecordsTheSeedsThenTheOpenedRepositoryAndLeavesTheListAloneWithoutAny) {
  struct Case {
    Paths seeds;
    std::optional<std::string> accessed;
    std::vector<Paths> recorded;  // what reached the desktop's list, call by call
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt, {}},
      {{}, "/home/u/repo", {{"/home/u/repo"}}},
      {{"/a", "/b"}, std::nullopt, {{"/a", "/b"}}},
      {{"/a", "/b"}, "/home/u/repo", {{"/a", "/b", "/home/u/repo"}}},
  };
  for (const auto& c : cases) {
    test::FakeApp app;
    // The listed path is given in every case but must not be recorded. Seeds /a and /b with an
    // opened repository arrive as one call with three paths, the opened one last.
    const auto reply = sync_recent_repositories(app, {.paths = {"/listed/by/the/pages"},
                                                      .category_label = "Recent",
                                                      .accessed_path = c.accessed,
                                                      .linux_seed_paths = c.seeds});
    EXPECT_EQ(reply, Paths{});
    // Without seeds or an opened repository this is empty: no call at all, rather than one call
    // with an empty list.
    EXPECT_EQ(app.recorded(), c.recorded);
  }
}

TEST(SyncRecentRepositories, FailsWithTheTextOfTheFailedRecording) {
  test::FakeApp app;
  app.recording_failure = "Cannot convert repository path to URI: repo";
  const auto reply = sync_recent_repositories(app, {.accessed_path = "repo"});
  // Equal only if the reply holds an error and its text is the same.
  EXPECT_EQ(reply, std::unexpected(std::string("Cannot convert repository path to URI: repo")));
}

}  // namespace
}  // namespace pelmor::commands
