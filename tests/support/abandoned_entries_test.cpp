/*
 * Checks how leftover files and folders are recognised by the process id in their names once that
 * process has ended. naming_process reads the id from a name, process_gone tells whether the
 * process has ended, and abandoned_entries lists what a folder holds of one naming and one file
 * type. The tests fork children that end at once, to have real ids of ended processes.
 */
#include "abandoned_entries.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "temporary_folder.h"

namespace pelmor::support {
namespace {

namespace fs = std::filesystem;

constexpr ProcessNaming naming{.prefix = "pelmor-commit-message-", .suffix = ".txt"};

// The id of a process that has ended and been reaped.
pid_t ended_process() {
  const pid_t child = ::fork();
  // _exit leaves at once, without the exit handlers and the buffered output the child has copied
  // from the test program.
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(AbandonedEntries, NamesCarryTheirProcessOnlyInTheirExactForm) {
  struct Case {
    std::string name;
    std::optional<pid_t> pid;
  };
  // The form is the prefix, three numbers joined by dashes and the suffix, with nothing before or
  // after. The first number is the process: "pelmor-commit-message-7-0-99.txt" gives 7. An id of 0
  // is refused, and so is one too large for pid_t.
  for (const Case& c : {
           Case{"pelmor-commit-message-4242-1700000000000000000-0.txt", 4242},
           Case{"pelmor-commit-message-7-0-99.txt", 7},
           Case{"pelmor-commit-message-4242-1700000000000000000.txt", std::nullopt},
           Case{"pelmor-commit-message-4242-17x-0.txt", std::nullopt},
           Case{"pelmor-commit-message--1-0.txt", std::nullopt},
           Case{"pelmor-commit-message-0-1-0.txt", std::nullopt},
           Case{"pelmor-commit-message-4242-1-0.txt.bak", std::nullopt},
           Case{"pelmor-commit-message-4242-1-0-5.txt", std::nullopt},
           Case{"pelmor-commit-message-99999999999999999999-1-0.txt", std::nullopt},
           Case{"my-pelmor-commit-message-4242-1-0.txt", std::nullopt},
           Case{"pelmor-commit-message-.txt", std::nullopt},
       }) {
    EXPECT_EQ(naming_process(c.name, naming), c.pid) << c.name;
  }
  // With an empty suffix the name has to end with the third number.
  EXPECT_EQ(naming_process(".pelmor-local-copy-12-3-4", {.prefix = ".pelmor-local-copy-", .suffix = ""}), 12);
}

TEST(AbandonedEntries, AProcessThatEndedIsGoneBeforeItIsReaped) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  // Not yet reaped: the id is still taken, by a process that runs no more.
  siginfo_t info{};
  // WNOWAIT waits for the child to end but leaves it unreaped. Its id then still exists, so a
  // check that only asks whether the id is taken would call it running.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_TRUE(process_gone(child));
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(process_gone(child));
  EXPECT_FALSE(process_gone(::getpid()));
}

TEST(AbandonedEntries, FindsOnlyThisUsersEntriesOfTheNamingWhoseProcessIsGone) {
  test::TemporaryFolder folder;
  const pid_t ended = ended_process();
  // A reaped id is free for a new process to take, so the test stops here if that has happened.
  ASSERT_TRUE(process_gone(ended));
  ASSERT_FALSE(process_gone(::getpid()));
  // The last number keeps several names of one process apart.
  const auto name = [](pid_t pid, int n) {
    return "pelmor-commit-message-" + std::to_string(pid) + "-1700000000000000000-" + std::to_string(n) + ".txt";
  };
  const auto write = [&](const std::string& file) {
    std::ofstream(folder.path() / file) << "message\n";
    return folder.path() / file;
  };
  const fs::path abandoned = write(name(ended, 0));
  write(name(::getpid(), 0));  // this run's own, in use
  write(name(1, 0));           // a process that runs
  write("pelmor-commit-message-notes.txt");
  fs::create_directory(folder.path() / name(ended, 1));  // a folder, where a file is of this naming
  // The name fits and the target is a regular file, yet the link must not be listed: the type of
  // the entry itself counts, not that of its target.
  fs::create_symlink(abandoned, folder.path() / name(ended, 2));
  std::vector<fs::path> expected = {abandoned};
  // Giving a file to another user takes root's rights, so other users skip this part.
  if (::geteuid() == 0) {
    // Another user's file of the same naming is theirs to remove.
    const fs::path theirs = write(name(ended, 3));
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  }

  // The folder named after the same ended process shows up only when folders are asked for. Each
  // call expects one entry, so the order of the listing does not matter.
  EXPECT_EQ(abandoned_entries(folder.path(), naming, fs::file_type::regular), expected);
  EXPECT_EQ(abandoned_entries(folder.path(), naming, fs::file_type::directory),
            std::vector<fs::path>{folder.path() / name(ended, 1)});
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(abandoned_entries(folder.path() / "missing", naming, fs::file_type::regular).empty());
}

}  // namespace
}  // namespace pelmor::support
