// The work tree's folders scanned on several threads at once: every thread hashes files through a
// library handle of its own and fills its own folders' finds (run under ThreadSanitizer in CI).

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "git/inprocess/working_tree_status.h"
#include "library_leak_suppression.h"
#include "library_test_support.h"
#include "support/json_record.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

class WorkTreeScanOnThreads : public test::LibraryTest {
 public:
  std::string status_on(std::size_t threads) {
    auto repository = inprocess::discover_repository(repo.string());
    if (!repository) return "cannot open: " + repository.error().message;
    auto status = inprocess::collect_repo_status_with_gix(**repository, threads);
    if (!status) return "failed: " + status.error().message;
    return support::write_json(*status);
  }
};

TEST_F(WorkTreeScanOnThreads, SeeWhatOneThreadSees) {
  for (int folder = 0; folder < 24; ++folder) {
    for (int file = 0; file < 6; ++file) {
      write("f" + std::to_string(folder) + "/n" + std::to_string(file) + ".txt", "line " + std::to_string(file) + "\n");
    }
  }
  write(".gitignore", "*.log\n");
  commit_all("first");
  for (int folder = 0; folder < 24; folder += 3) {
    const std::string name = "f" + std::to_string(folder);
    write(name + "/n1.txt", "LINE 1\n");  // the same size: only the content tells
    fs::remove(repo / name / "n2.txt");
    write(name + "/new.txt", "untracked\n");
    write(name + "/debug.log", "ignored\n");
  }
  write("untracked-folder/inside.txt", "untracked\n");
  // An index older than every file: no entry's stat information is trusted, each file is hashed.
  const struct timespec long_ago[2] = {{.tv_sec = 1, .tv_nsec = 0}, {.tv_sec = 1, .tv_nsec = 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (repo / ".git" / "index").c_str(), long_ago, 0), 0);

  const std::string alone = status_on(1);
  ASSERT_NE(alone.find("f0/n1.txt"), std::string::npos) << alone;
  for (int round = 0; round < 3; ++round) EXPECT_EQ(status_on(6), alone) << "round " << round;
}

}  // namespace
}  // namespace pelmor::git
