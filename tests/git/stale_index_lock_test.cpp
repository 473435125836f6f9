#include "git/stale_index_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "git_fixture.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

// A real git that works in `folder` until it is ended: it waits for objects to name on its input.
class GitAtWork {
 public:
  explicit GitAtWork(const fs::path& folder) {
    int input[2];
    EXPECT_EQ(::pipe(input), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(input[0], 0);
      ::close(input[1]);
      if (::chdir(folder.c_str()) != 0) ::_exit(90);
      ::execlp("git", "git", "cat-file", "--batch", static_cast<char*>(nullptr));
      ::_exit(91);
    }
    ::close(input[0]);
    input_ = input[1];
    // Until the exec, the child is this program, not git.
    for (int tries = 0; tries < 1000; ++tries) {
      std::error_code error;
      if (fs::read_symlink("/proc/" + std::to_string(pid_) + "/exe", error).filename() == "git") return;
      ::usleep(10000);
    }
    ADD_FAILURE() << "git never started";
  }
  ~GitAtWork() {
    ::close(input_);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
};

class StaleIndexLock : public ::testing::Test {
 protected:
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();
  fs::path lock = repo / ".git" / "index.lock";

  std::optional<fs::path> found() {
    auto stale = find_stale_index_lock(repo);
    EXPECT_TRUE(stale) << display_text(stale.error());
    return stale.value_or(std::nullopt);
  }
};

// What a git killed mid-way leaves is stale and goes once asked; one that a process holds open, or
// with a git at work in the repository, is not and stays.
TEST_F(StaleIndexLock, OnlyALockThatNoProcessHoldsIsFoundAndRemoved) {
  EXPECT_EQ(found(), std::nullopt);
  EXPECT_FALSE(remove_stale_index_lock(repo));

  std::ofstream(lock) << "left by a killed git";
  {
    const int held = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    EXPECT_EQ(found(), std::nullopt);
    EXPECT_FALSE(remove_stale_index_lock(repo));
    ::close(held);
  }
  for (const fs::path& folder : {repo, repo / ".git"}) {
    SCOPED_TRACE(folder.string());
    const GitAtWork git(folder);
    EXPECT_EQ(found(), std::nullopt);
    EXPECT_FALSE(remove_stale_index_lock(repo));
    EXPECT_TRUE(fs::exists(lock));
  }
  // A git at work in another repository holds nothing of this one.
  const fs::path other = fixture.init_repository("other");
  const GitAtWork elsewhere(other);
  EXPECT_EQ(found(), fs::canonical(lock));
  ASSERT_TRUE(remove_stale_index_lock(repo));
  EXPECT_FALSE(fs::exists(lock));
}

}  // namespace
}  // namespace pelmor::git
