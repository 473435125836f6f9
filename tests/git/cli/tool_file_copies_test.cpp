// Where copies for external tools go when there is no $XDG_RUNTIME_DIR: the temporary folder is
// everyone's, and a folder another user made there first, under the name this program would pick,
// must neither be used nor stop the copies.
#include "git/cli/tool_file_copies.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "cli_test_support.h"
#include "temporary_folder.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

class TemporaryCopies : public testing::Test {
 protected:
  test::TemporaryFolder temporary;
  test::ScopedVariable runtime_dir{"XDG_RUNTIME_DIR", std::nullopt};
  test::ScopedVariable tmpdir{"TMPDIR", temporary.path().string()};
  const std::string uid = std::to_string(::getuid());
};

// The folder of the fixed name, as another user would leave it: theirs when the test may give it
// away, else open to everyone.
void plant_foreign_folder(const fs::path& folder) {
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0777);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder.c_str(), 4242, 4242), 0);
  }
}

TEST_F(TemporaryCopies, AnotherUsersFolderOfTheFixedNameIsLeftAloneAndTheCopiesGoToAFolderOfTheirOwn) {
  const fs::path squatted = temporary.path() / ("pelmor-" + uid);
  plant_foreign_folder(squatted);
  fs::create_directory(squatted / ("instance-" + std::to_string(::getpid())));

  const auto folder = private_copies_folder();
  ASSERT_TRUE(folder) << display_text(folder.error());
  EXPECT_EQ(folder->parent_path(), temporary.path());
  EXPECT_TRUE(folder->filename().string().starts_with("pelmor-" + uid + "-" + std::to_string(::getpid()) + "-"))
      << *folder;
  struct stat metadata{};
  ASSERT_EQ(::lstat(folder->c_str(), &metadata), 0);
  EXPECT_TRUE(S_ISDIR(metadata.st_mode));
  EXPECT_EQ(metadata.st_uid, ::getuid());
  EXPECT_EQ(metadata.st_mode & 0777, 0700u);
  // Later copies of the instance go to the same folder.
  EXPECT_EQ(private_copies_folder(), folder);
  ASSERT_TRUE(write_file_copy(*folder, "a/b.txt", "copy\n"));

  // Its copies and an ended instance's are removed; a running instance's, the foreign folder and
  // what lies in it stay.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const fs::path ended = temporary.path() / ("pelmor-" + uid + "-" + std::to_string(child) + "-abcdef");
  const fs::path running = temporary.path() / ("pelmor-" + uid + "-1-abcdef");
  for (const fs::path& other : {ended, running}) fs::create_directory(other);
  remove_tool_file_copies();
  EXPECT_FALSE(fs::exists(*folder));
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(squatted / ("instance-" + std::to_string(::getpid()))));

  // A new one is made once it has gone.
  const auto again = private_copies_folder();
  ASSERT_TRUE(again) << display_text(again.error());
  EXPECT_TRUE(fs::is_directory(*again));
  remove_tool_file_copies();
}

// A folder that is not a folder of this user alone is left alone by the removal, even when its
// name is an instance's.
TEST_F(TemporaryCopies, TheRemovalEntersNoFolderOfAnotherUserOrLink) {
  const fs::path elsewhere = temporary.path() / "elsewhere";
  fs::create_directories(elsewhere / "keep");
  const fs::path link = temporary.path() / ("pelmor-" + uid + "-" + std::to_string(::getpid()) + "-linked");
  fs::create_directory_symlink(elsewhere, link);
  remove_tool_file_copies();
  EXPECT_TRUE(fs::exists(elsewhere / "keep"));
}

}  // namespace
}  // namespace pelmor::git
