#include "watcher/repository_watch.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "event_log.h"
#include "git_fixture.h"
#include "inotify_watches.h"
#include "manual_clock.h"
#include "watcher/own_writes.h"

namespace pelmor::watcher {
namespace {

namespace fs = std::filesystem;
using test::EventLog;
using namespace std::chrono_literals;

void write(const fs::path& path, std::string_view contents) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

// Stages a new file as the program's staging commands do, noting the index they leave.
void own_staging(test::GitFixture& git, const fs::path& repo, const std::string& file) {
  git.write_file(repo, file, "staged\n");
  git.git(repo, {"add", file});
  note_own_write(repo / ".git" / "index");
}

std::unique_ptr<RepositoryWatch> watch_counting(const fs::path& repo, EventLog& log) {
  auto watch = RepositoryWatch::start(repo.string(), [&log] { log.record(); });
  EXPECT_TRUE(watch) << watch.error();
  return watch ? std::move(*watch) : nullptr;
}

// The descriptors and threads of this process, to see that a watch leaves none behind.
std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

std::size_t inotify_descriptors() {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(entry.path(), error).string() == "anon_inode:inotify") ++count;
  }
  return count;
}

TEST(RepositoryWatch, RefreshesOnceForEachChangeThatMattersAndNeverForGitsOwnNoise) {
  struct Case {
    std::string name;
    std::function<void(test::GitFixture&, const fs::path& repo)> before;  // before the watch starts
    std::function<void(test::GitFixture&, const fs::path& repo)> change;
    std::size_t events;
  };
  const auto nothing = [](test::GitFixture&, const fs::path&) {};
  const std::vector<Case> cases = {
      {"HEAD written", nothing,
       [](test::GitFixture&, const fs::path& repo) { write(repo / ".git/HEAD", "ref: refs/heads/main\n"); }, 1},
      {"index.lock created and removed", nothing,
       [](test::GitFixture&, const fs::path& repo) {
         write(repo / ".git/index.lock", "x");
         fs::remove(repo / ".git/index.lock");
       },
       0},
      {"index.lock renamed to index", nothing,
       [](test::GitFixture&, const fs::path& repo) {
         write(repo / ".git/index.lock", "x");
         fs::rename(repo / ".git/index.lock", repo / ".git/index");
       },
       1},
      {"a file under objects in a new folder", nothing,
       [](test::GitFixture&, const fs::path& repo) { write(repo / ".git/objects/ab/cdef0123", "blob"); }, 0},
      {"an object written by git", nothing,
       [](test::GitFixture& git, const fs::path& repo) {
         const auto output = git.run_git(repo, {"hash-object", "-w", "--stdin"}, "new contents\n");
         EXPECT_TRUE(output.succeeded()) << output.stderr_text();
       },
       0},
      {"a file under modules/sub/objects",
       [](test::GitFixture&, const fs::path& repo) { fs::create_directories(repo / ".git/modules/sub/objects"); },
       [](test::GitFixture&, const fs::path& repo) { write(repo / ".git/modules/sub/objects/pack-1.idx", "x"); }, 1},
      {"a branch in a new folder under refs/heads", nothing,
       [](test::GitFixture& git, const fs::path& repo) { git.git(repo, {"branch", "feature/new"}); }, 1},
      {"a file behind a symbolic link to a folder",
       [](test::GitFixture& git, const fs::path& repo) {
         fs::create_directories(git.root() / "outside");
         fs::create_directory_symlink(git.root() / "outside", repo / ".git/linked");
       },
       [](test::GitFixture& git, const fs::path&) { write(git.root() / "outside/file", "x"); }, 0},
      // The program's own staging, which refreshes for itself: passed over while the index is
      // still as it left it, and only then.
      {"the index as the program's own staging wrote it", nothing,
       [](test::GitFixture& git, const fs::path& repo) { own_staging(git, repo, "own.txt"); }, 0},
      {"the index written again by another program after the program's own write", nothing,
       [](test::GitFixture& git, const fs::path& repo) {
         own_staging(git, repo, "own.txt");
         git.write_file(repo, "other.txt", "other\n");
         git.git(repo, {"add", "other.txt"});
       },
       1},
      {"the program's own index write beside a new branch", nothing,
       [](test::GitFixture& git, const fs::path& repo) {
         own_staging(git, repo, "own.txt");
         git.git(repo, {"branch", "beside"});
       },
       1},
  };

  // Every case at once, each in a repository of its own and on a clock of its own, which moves only
  // once the change is done: however far apart a loaded machine spreads a change's writes, they are
  // one burst.
  test::GitFixture fixture;
  std::vector<fs::path> repos;
  std::vector<std::unique_ptr<EventLog>> logs;
  std::vector<std::unique_ptr<test::ManualClock>> clocks;
  std::vector<std::unique_ptr<RepositoryWatch>> watches;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    repos.push_back(fixture.init_repository("repo" + std::to_string(i)));
    fixture.commit_all(repos.back(), "first");
    cases[i].before(fixture, repos.back());
    logs.push_back(std::make_unique<EventLog>());
    clocks.push_back(std::make_unique<test::ManualClock>());
    auto started =
        RepositoryWatch::start(repos.back().string(), [log = logs.back().get()] { log->record(); }, *clocks.back());
    ASSERT_TRUE(started) << started.error();
    watches.push_back(std::move(*started));
  }
  // Moves each clock past the settling time until its watch has given `calls(i)` calls: a write the
  // watch was still handling as the clock moved belongs to the burst, which then settles only at
  // the next move. Moving a clock with nothing pending changes nothing.
  const auto settle = [&](const std::function<std::size_t(std::size_t)>& calls) {
    for (int i = 0; i < 3000 && !test::inotify_queues_read(); ++i) std::this_thread::sleep_for(10ms);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      clocks[i]->advance(settle_time);
      for (int moves = 0; moves < 300 && !logs[i]->wait_for(calls(i), 100ms); ++moves) clocks[i]->advance(settle_time);
      EXPECT_GE(logs[i]->count(), calls(i)) << cases[i].name;
    }
  };
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i].change(fixture, repos[i]);
  // The changes are done, so the kernel has queued all they did.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].events > 0) {
      EXPECT_TRUE(clocks[i]->wait_for_read()) << cases[i].name << ": the change never reached the watch";
    }
  }
  settle([&](std::size_t i) { return cases[i].events; });
  // Then a change that matters in each, as a burst of its own: the watch has handled everything
  // the case did before it, so a call the case must not give has come by the time this one has.
  // It is one change, written as git writes a reference, through a lock file renamed into place.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    write(repos[i] / ".git/refs/tags/after.lock", "x");
    fs::rename(repos[i] / ".git/refs/tags/after.lock", repos[i] / ".git/refs/tags/after");
    EXPECT_TRUE(clocks[i]->wait_for_read()) << cases[i].name << ": the later change never reached the watch";
  }
  settle([&](std::size_t i) { return cases[i].events + 1; });
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(logs[i]->count(), cases[i].events + 1) << cases[i].name;
}

TEST(RepositoryWatch, ASteadyStreamOfChangesGivesOneRefreshOnceItPauses) {
  // On a clock of the test's own, so that a pause of the loaded machine between two writes is no
  // pause of the stream: 20 changes 100 ms apart, each taken by the watch before the clock moves.
  // Each is written as git writes a reference, through a lock file renamed into place, so that it
  // is one change that matters and none of it comes after the clock has moved on.
  test::GitFixture fixture;
  const fs::path repo = fixture.init_repository();
  EventLog log;
  test::ManualClock clock;
  auto started = RepositoryWatch::start(repo.string(), [&log] { log.record(); }, clock);
  ASSERT_TRUE(started) << started.error();
  for (int i = 0; i < 20; ++i) {
    write(repo / ".git/refs/heads/main.lock", std::to_string(i));
    fs::rename(repo / ".git/refs/heads/main.lock", repo / ".git/refs/heads/main");
    ASSERT_TRUE(clock.wait_for_read()) << "change " << i << " never reached the watch";
    clock.advance(100ms);
  }
  // Never more than 100 ms of the clock without a change: nothing has settled.
  EXPECT_EQ(log.count(), 0u);
  // A change's events may come in more than one read, and one read after the clock moved is a
  // change at the new time: the clock moves on until the watch has seen the pause after it.
  clock.advance(settle_time);
  for (int round = 0; round < 10 && !log.wait_for(1, 3s); ++round) clock.advance(settle_time);
  ASSERT_EQ(log.count(), 1u);
  // Another call would need the clock to move again.
  EXPECT_EQ(log.count(), 1u);
}

TEST(RepositoryWatch, WatchesFoldersCreatedAfterItStarted) {
  test::GitFixture fixture;
  const fs::path repo = fixture.init_repository();
  EventLog log;
  auto watch = watch_counting(repo, log);
  fs::create_directories(repo / ".git/refs/heads/team/deep");
  ASSERT_TRUE(log.wait_for(1));
  write(repo / ".git/refs/heads/team/deep/topic", "x");
  EXPECT_TRUE(log.wait_for(2));
}

// A repository moved away, by its own folder or one above it, changes nothing inside its Git
// directory; the window still has to look again to find it gone.
TEST(RepositoryWatch, AMoveOfTheRepositoryOrAFolderAboveItRefreshes) {
  for (const bool move_parent : {false, true}) {
    SCOPED_TRACE(move_parent ? "a folder above it" : "its own folder");
    test::GitFixture fixture;
    const fs::path parent = fixture.root() / "projects";
    fs::create_directories(parent);
    const fs::path repo = fixture.init_repository("projects/repo");
    EventLog log;
    auto watch = watch_counting(repo, log);
    if (move_parent) {
      fs::rename(parent, fixture.root() / "archive");
    } else {
      fs::rename(repo, parent / "elsewhere");
    }
    EXPECT_TRUE(log.wait_for(1));
  }
}

TEST(RepositoryWatch, ACommitInALinkedWorktreeRefreshesItsWindowOnce) {
  test::GitFixture fixture;
  const fs::path main = fixture.init_repository("main");
  fixture.commit_all(main, "first");
  const fs::path linked = fixture.root() / "linked";
  fixture.git(main, {"worktree", "add", "--quiet", "-b", "side", linked.string()});
  fixture.write_file(linked, "file.txt", "in the linked worktree\n");
  fixture.git(linked, {"add", "file.txt"});
  EventLog log;
  // The commit's writes, however far apart a loaded machine spreads them, are one burst on the
  // test's clock, which moves only once the commit is done.
  test::ManualClock clock;
  auto started = RepositoryWatch::start(linked.string(), [&log] { log.record(); }, clock);
  ASSERT_TRUE(started) << started.error();
  fixture.git(linked, {"commit", "--quiet", "-m", "second"});
  ASSERT_TRUE(clock.wait_for_read()) << "the commit never reached the watch";
  EXPECT_EQ(log.count(), 0u);
  clock.advance(settle_time);
  ASSERT_TRUE(log.wait_for(1));
  EXPECT_EQ(log.count(), 1u);
}

TEST(RepositoryWatch, LeavesNoThreadOrDescriptorBehind) {
  test::GitFixture fixture;
  const fs::path repo = fixture.init_repository();
  const std::size_t threads = entries_in("/proc/self/task");
  const std::size_t descriptors = entries_in("/proc/self/fd");
  EventLog log;
  for (int i = 0; i < 50; ++i) {
    auto watch = watch_counting(repo, log);
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(inotify_descriptors(), 1u);
    write(repo / ".git/HEAD", "ref: refs/heads/main\n");
  }
  // At most as many as before: descriptors and threads that the fixture's git runs were still
  // closing when they were counted may be gone by now.
  EXPECT_LE(entries_in("/proc/self/task"), threads);
  EXPECT_LE(entries_in("/proc/self/fd"), descriptors);
  EXPECT_EQ(inotify_descriptors(), 0u);
}

// Runs `body` in a child process in a user namespace of its own whose limit of inotify watches is
// `limit`; the child's exit status is returned, or 77 when no such namespace can be made here.
int in_namespace_with_watch_limit(int limit, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    const auto write_file = [](const char* path, const std::string& text) {
      std::ofstream file(path);
      file << text;
      file.flush();
      return static_cast<bool>(file);
    };
    const std::string uid = std::to_string(::geteuid());
    const std::string gid = std::to_string(::getegid());
    if (::unshare(CLONE_NEWUSER) != 0 || !write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", uid + " " + uid + " 1") ||
        !write_file("/proc/self/gid_map", gid + " " + gid + " 1") ||
        !write_file("/proc/sys/user/max_inotify_watches", std::to_string(limit))) {
      ::_exit(77);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(RepositoryWatch, ReachingTheWatchLimitFailsWithATextInsteadOfWatchingPartOfTheTree) {
  test::GitFixture fixture;
  const fs::path repo = fixture.init_repository();
  for (int i = 0; i < 60; ++i) fs::create_directories(repo / ".git/refs/heads/many" / std::to_string(i));
  const fs::path report = fixture.root() / "report";

  const int status = in_namespace_with_watch_limit(40, [&] {
    auto watch = RepositoryWatch::start(repo.string(), [] {});
    std::ofstream(report) << (watch ? std::string("watching") : watch.error());
    return inotify_descriptors() == 0 ? 0 : 1;
  });
  if (status == 77) GTEST_SKIP() << "no user namespace with a watch limit of its own can be made here";
  EXPECT_EQ(status, 0) << "the failed watch kept its inotify descriptor";
  std::ifstream stream(report);
  const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(text.starts_with("Cannot watch " + (repo / ".git").string())) << text;
  EXPECT_TRUE(text.ends_with("the system's limit of file watches is reached (fs.inotify.max_user_watches)")) << text;
}

}  // namespace
}  // namespace pelmor::watcher
