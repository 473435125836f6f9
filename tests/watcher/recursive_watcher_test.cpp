/*
 * Runs a recursive watcher on real folders and checks what reaches its handler when the kernel
 * queue overflows, when folders move and when the root cannot be watched. The watcher calls a
 * Recorder, which stores paths, overflows and errors under a mutex, and the test thread waits on
 * that record. Each Recorder is declared before its watcher, so it outlives the handler that
 * refers to it.
 */
#include "watcher/recursive_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "temporary_folder.h"

namespace pelmor::watcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::TemporaryFolder;

// What the handler saw; the first call can be held back, which keeps the reader from reading.
class Recorder {
 public:
  explicit Recorder(bool hold_first = false) : holding_(hold_first) {}

  // Records the result and notifies before it blocks, so a test can see the first path while the
  // handler is still held. Waiting gives up the mutex, which leaves the other methods usable
  // meanwhile. Once holding_ is false, calls pass straight through.
  void operator()(const WatchResult& result) {
    std::unique_lock lock(mutex_);
    if (const auto* event = std::get_if<WatchEvent>(&result)) {
      if (event->overflowed) {
        ++overflows_;
      } else {
        paths_.insert(event->path);
      }
    } else {
      errors_.push_back(std::get<WatchError>(result).text);
    }
    changed_.notify_all();
    changed_.wait(lock, [this] { return !holding_; });
  }

  void release() {
    {
      std::lock_guard lock(mutex_);
      holding_ = false;
    }
    changed_.notify_all();
  }

  bool wait_for_path(const fs::path& path) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return paths_.contains(path); });
  }

  bool wait_for_overflow() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return overflows_ > 0; });
  }

  // Looks without waiting, so a false answer means something only after a later change is known to
  // have arrived.
  bool saw_path(const fs::path& path) {
    std::lock_guard lock(mutex_);
    return paths_.contains(path);
  }

  std::vector<std::string> errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_;
  // Several events for one path merge into one entry, so the record cannot tell how often a path
  // was reported.
  std::set<fs::path> paths_;
  int overflows_ = 0;
  std::vector<std::string> errors_;
};

// The temporary stream closes at the end of the statement, so the file is created, written and
// closed before this returns.
void touch(const fs::path& path) { std::ofstream{path}.put('x'); }

// The handler keeps a reference to `recorder`, which must therefore outlive the returned watcher.
// A failed start marks the test as failed and gives null.
std::unique_ptr<RecursiveWatcher> start(const fs::path& root, Recorder& recorder) {
  auto watcher = RecursiveWatcher::start(root, [&recorder](const WatchResult& result) { recorder(result); });
  EXPECT_TRUE(watcher) << watcher.error();
  return watcher ? std::move(*watcher) : nullptr;
}

TEST(RecursiveWatcher, AnOverflowIsReportedAndFoldersMissedMeanwhileAreWatchedAfterIt) {
  std::size_t queue_limit = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queue_limit;
  // An unreadable limit leaves 0 and skips the test, as does one that would need too many files.
  // With a limit of 16384, the loop below makes 9192 files, at least 18384 changes.
  if (queue_limit == 0 || queue_limit > 200000) GTEST_SKIP() << "queue limit " << queue_limit;

  TemporaryFolder folder;
  fs::create_directories(folder.path() / "burst");
  Recorder recorder(/*hold_first=*/true);
  auto watcher = start(folder.path(), recorder);
  touch(folder.path() / "first");
  // The reader is now stuck in the handler; filling the queue before that would let it drain the
  // changes as they come.
  ASSERT_TRUE(recorder.wait_for_path(folder.path() / "first"));

  // Each new file is at least two changes (created, closed after writing).
  for (std::size_t i = 0; i < queue_limit / 2 + 1000; ++i) touch(folder.path() / "burst" / std::to_string(i));
  // Made while the queue is full, so its creation event is lost and the watcher must find the
  // folder by another way.
  fs::create_directories(folder.path() / "late");
  recorder.release();
  ASSERT_TRUE(recorder.wait_for_overflow());

  touch(folder.path() / "late" / "after");
  EXPECT_TRUE(recorder.wait_for_path(folder.path() / "late" / "after"));
  EXPECT_EQ(recorder.errors(), std::vector<std::string>{});
}

TEST(RecursiveWatcher, AFolderMovedWithinTheTreeIsReportedUnderItsNewNameAndOneMovedOutIsDropped) {
  TemporaryFolder folder;
  const fs::path tree = folder.path() / "tree";
  fs::create_directories(tree / "old" / "inner");
  Recorder recorder;
  auto watcher = start(tree, recorder);

  // An inotify watch stays with the folder itself across a rename, so the path recorded for it and
  // for `inner` has to be updated.
  fs::rename(tree / "old", tree / "renamed");
  ASSERT_TRUE(recorder.wait_for_path(tree / "renamed"));
  touch(tree / "renamed" / "inner" / "file");
  EXPECT_TRUE(recorder.wait_for_path(tree / "renamed" / "inner" / "file"));

  // The new place is outside the watched tree but the folder still exists, so a watch left on
  // `inner` would go on reporting under a stale name.
  fs::rename(tree / "renamed", folder.path() / "moved-out");
  touch(folder.path() / "moved-out" / "inner" / "later");
  // Changes of one watcher arrive in order: once the marker is in, "later" would have been too.
  touch(tree / "marker");
  ASSERT_TRUE(recorder.wait_for_path(tree / "marker"));
  EXPECT_FALSE(recorder.saw_path(tree / "renamed" / "inner" / "later"));
  EXPECT_FALSE(recorder.saw_path(tree / "old" / "inner" / "later"));
}

TEST(RecursiveWatcher, ARootThatIsNoFolderCannotBeWatched) {
  TemporaryFolder folder;
  touch(folder.path() / "file");
  for (const fs::path& root : {folder.path() / "file", folder.path() / "missing"}) {
    Recorder recorder;
    const auto watcher = RecursiveWatcher::start(root, [&recorder](const WatchResult& result) { recorder(result); });
    ASSERT_FALSE(watcher) << root;
    // Only the start is compared, because the reason after it differs between a regular file and a
    // missing path.
    EXPECT_TRUE(watcher.error().starts_with("Cannot watch " + root.string() + ": ")) << watcher.error();
  }
}

}  // namespace
}  // namespace pelmor::watcher
