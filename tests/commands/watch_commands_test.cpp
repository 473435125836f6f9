/*
 * Checks that a watched repository reports changes in its .git directory to the app, and that one
 * watch exists at a time: a new one replaces the last, a failed one leaves it, and unwatching ends
 * it. The tests call the command functions directly with a fake app that collects events. They
 * look at the inotify watches themselves, so silence need not be proved by waiting.
 */
#include "commands/watch_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_app.h"
#include "git_fixture.h"
#include "inotify_watches.h"

namespace pelmor::commands {
namespace {

namespace fs = std::filesystem;

// Opening the file this way truncates and rewrites it, which is a change to the watcher even when
// the text stays the same.
void touch_head(const fs::path& repo) { std::ofstream(repo / ".git/HEAD") << "ref: refs/heads/main\n"; }

class WatchCommands : public ::testing::Test {
 protected:
  test::GitFixture fixture;
  test::FakeApp app;
  watcher::FsWatcherState state;
  // Refers to state, so it is declared after it.
  Managed<watcher::FsWatcherState> slot{state};
};

TEST_F(WatchCommands, RefusesAFolderWithoutGitDirectoryNamingThePathAsPassed) {
  fs::create_directories(fixture.root() / "plain folder");
  for (const std::string& path : {(fixture.root() / "plain folder").string() + "/",
                                  (fixture.root() / "missing").string(), std::string("relative/folder")}) {
    EXPECT_EQ(watch_repo(path, app, slot), std::unexpected("No .git directory found in " + path)) << path;
  }
  EXPECT_EQ(state.watch, nullptr);
}

TEST_F(WatchCommands, ASecondWatchSilencesTheFirstRepositoryAndAFailedOneKeepsTheWatch) {
  const fs::path first = fixture.init_repository("first");
  const fs::path second = fixture.init_repository("second");
  ASSERT_TRUE(watch_repo(first.string(), app, slot));
  ASSERT_TRUE(watch_repo(second.string(), app, slot));
  ASSERT_FALSE(watch_repo((fixture.root() / "missing").string(), app, slot));

  // The first repository's watch ended with the second watch_repo, so nothing can come from it.
  EXPECT_FALSE(test::inotify_watches(first / ".git"));
  ASSERT_TRUE(test::inotify_watches(second / ".git"));
  // The first repository is touched before the second, so a stray event from it would not come
  // later than the expected one.
  touch_head(first);
  touch_head(second);
  ASSERT_TRUE(app.emitted.wait_for(1));
  const auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "git-fs-changed");
  EXPECT_EQ(events[0].payload, "null");
  EXPECT_EQ(events[0].label, std::nullopt);
}

TEST_F(WatchCommands, UnwatchEndsTheWatchAndSucceedsWithNothingWatched) {
  EXPECT_TRUE(unwatch_repo(slot));
  const fs::path repo = fixture.init_repository();
  ASSERT_TRUE(watch_repo(repo.string(), app, slot));
  EXPECT_TRUE(unwatch_repo(slot));
  EXPECT_TRUE(unwatch_repo(slot));
  // No watch of the repository is left to tell of the change.
  EXPECT_FALSE(test::inotify_watches(repo / ".git"));
  touch_head(repo);
  EXPECT_EQ(app.emitted.count(), 0u);
}

}  // namespace
}  // namespace pelmor::commands
