/*
 * Tests lock_file with real contention: a forked process and a second thread each ask for a lock
 * that is already held. Where a test must know that the other side is waiting, it asks the kernel
 * through lock_waiters.h, and only then checks that the lock was not handed over. Leaving the
 * inner scope releases the holder's lock, after which the waiter must get it. The remaining tests
 * cover file modes, kept contents and a missing folder.
 */
#include "lock_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "lock_waiters.h"
#include "temporary_folder.h"

namespace pelmor::support {
namespace {

namespace fs = std::filesystem;

TEST(LockFile, AnotherProcessWaitsUntilTheHolderLetsGo) {
  const test::TemporaryFolder folder;
  const fs::path path = folder.path() / "state.lock";
  // The child starts before the lock is taken, so that it holds no copy of the holder's descriptor:
  // the lock would otherwise outlive the holder's release in the child.
  int go[2];
  // A byte through go tells the child that the lock is held and it may ask; a byte through taken
  // reports that the child has it.
  int taken[2];
  ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(taken, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char byte = 0;
    // The child leaves by _exit, so it runs neither the rest of the test nor the destructors of
    // objects copied by the fork. Codes 2, 3 and 4 tell which step failed.
    if (::read(go[0], &byte, 1) != 1) ::_exit(2);
    const auto lock = lock_file(path);
    if (!lock) ::_exit(3);
    ::_exit(::write(taken[1], "t", 1) == 1 ? 0 : 4);
  }
  ::close(go[0]);
  ::close(taken[1]);
  {
    auto held = lock_file(path);
    ASSERT_TRUE(held) << held.error().message();
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    EXPECT_TRUE(test::someone_comes_to_wait_for_the_lock_on(path));
    ::fcntl(taken[0], F_SETFL, O_NONBLOCK);
    // The pipe is non-blocking for this look, so an empty one gives -1 at once. It is made
    // blocking again for the read after the release, which has to wait for the child.
    char byte = 0;
    EXPECT_EQ(::read(taken[0], &byte, 1), -1) << "the child took the lock while it was held";
    ::fcntl(taken[0], F_SETFL, 0);
  }
  char byte = 0;
  EXPECT_EQ(::read(taken[0], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::close(go[1]);
  ::close(taken[0]);
  // The file stays for the next holder, as it was.
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(fs::file_size(path), 0U);
}

std::atomic<int> interruptions = 0;
void count_interruption(int /*signal*/) { interruptions.fetch_add(1); }

TEST(LockFile, ASignalDuringTheWaitDoesNotEndIt) {
  const test::TemporaryFolder folder;
  const fs::path path = folder.path() / "state.lock";
  // Without SA_RESTART the kernel ends the waiting flock with EINTR when the signal comes.
  struct sigaction action{};
  struct sigaction previous{};
  action.sa_handler = count_interruption;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
  interruptions = 0;

  std::atomic<bool> second_holds = false;
  // Written before second_holds is set and read after the join, so it needs no lock.
  std::optional<std::error_code> second_error;
  std::thread second;
  {
    auto first = lock_file(path);
    ASSERT_TRUE(first) << first.error().message();
    // A flock belongs to the open file, not to the process, so a second opening waits even within
    // one process.
    second = std::thread([&] {
      auto lock = lock_file(path);
      if (!lock) second_error = lock.error();
      second_holds = true;
    });
    ASSERT_TRUE(test::someone_comes_to_wait_for_the_lock_on(path));
    // Aimed at the waiting thread: a signal to the process could be handled by another thread and
    // leave the wait undisturbed.
    ASSERT_EQ(::pthread_kill(second.native_handle(), SIGUSR1), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (interruptions == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(interruptions, 1);
    // Back among the waiters, not gone with an error.
    EXPECT_TRUE(test::someone_comes_to_wait_for_the_lock_on(path));
    EXPECT_FALSE(second_holds);
  }
  second.join();
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_TRUE(second_holds);
  EXPECT_FALSE(second_error) << second_error->message();
}

TEST(LockFile, ANewFileGetsTheModeAskedForAndAnOldOneKeepsItsOwn) {
  const test::TemporaryFolder folder;
  // The mask can only take bits away. Under 022 both 0600 and 0644 pass unchanged, whatever mask
  // the test was started with.
  const mode_t mask = ::umask(022);
  {
    const auto made = lock_file(folder.path() / "made.lock");
    ASSERT_TRUE(made);
    const auto wider = lock_file(folder.path() / "wider.lock", {.mode = 0644});
    ASSERT_TRUE(wider);
  }
  ::umask(mask);
  // Four bytes of content, so that opening the file with truncation would show in its size.
  std::ofstream(folder.path() / "old.lock") << "kept";
  fs::permissions(folder.path() / "old.lock", fs::perms(0640));
  ASSERT_TRUE(lock_file(folder.path() / "old.lock"));

  const auto mode = [&](const char* name) {
    struct stat file{};
    EXPECT_EQ(::stat((folder.path() / name).c_str(), &file), 0);
    return file.st_mode & 07777;
  };
  EXPECT_EQ(mode("made.lock"), 0600U);
  EXPECT_EQ(mode("wider.lock"), 0644U);
  EXPECT_EQ(mode("old.lock"), 0640U);
  EXPECT_EQ(fs::file_size(folder.path() / "old.lock"), 4U);
}

TEST(LockFile, AMissingFolderIsAnError) {
  const test::TemporaryFolder folder;
  const auto lock = lock_file(folder.path() / "no-such-folder" / "state.lock");
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace pelmor::support
