#include "folder_below.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temporary_folder.h"

namespace pelmor::support {
namespace {

namespace fs = std::filesystem;

// a/b/c is a folder; "link" and a/link lead to a/b through symbolic links; file is a plain file.
class FolderBelow : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_.path() / "a" / "b" / "c");
    fs::create_directory_symlink("a/b", folder_.path() / "link");
    fs::create_directory_symlink("b", folder_.path() / "a" / "link");
    std::ofstream(folder_.path() / "file") << "plain\n";
    top_.reset(::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(top_.is_open());
  }

  // The inode of the open folder, to tell which folder was reached.
  static ino_t inode_of(int fd) {
    struct stat status{};
    return ::fstat(fd, &status) == 0 ? status.st_ino : 0;
  }
  ino_t inode_of(const fs::path& relative) const {
    struct stat status{};
    return ::stat((folder_.path() / relative).c_str(), &status) == 0 ? status.st_ino : 0;
  }

  test::TemporaryFolder folder_;
  FileDescriptor top_;
};

TEST_F(FolderBelow, ReachesFoldersButNoLinkOrFile) {
  // A link refused for being one (ELOOP) or for being no folder (ENOTDIR), as the kernel says.
  const std::vector<int> link = {ELOOP, ENOTDIR};
  struct Case {
    std::string relative;
    std::vector<int> errors;  // none: opens the folder of that name
  };
  const std::vector<Case> cases = {
      {"", {}},           {"a", {}},        {"a/b/c", {}},         {"link", link},
      {"a/link", link},   {"link/c", link}, {"missing", {ENOENT}}, {"a/missing/c", {ENOENT}},
      {"file", {ENOTDIR}}};
  for (const auto& c : cases) {
    errno = 0;
    const FileDescriptor opened = open_folder_below(top_.get(), c.relative);
    if (c.errors.empty()) {
      ASSERT_TRUE(opened.is_open()) << c.relative;
      EXPECT_EQ(inode_of(opened.get()), inode_of(c.relative)) << c.relative;
    } else {
      EXPECT_FALSE(opened.is_open()) << c.relative;
      EXPECT_NE(std::ranges::find(c.errors, errno), c.errors.end()) << c.relative << ": errno " << errno;
    }
  }
}

TEST_F(FolderBelow, AListingLeavesItsFolderOpen) {
  const FileDescriptor a = open_folder_below(top_.get(), "a");
  std::vector<std::string> names;
  {
    const DirectoryListing listing = list_open_folder(a.get());
    ASSERT_TRUE(listing);
    while (const dirent* entry = ::readdir(listing.get())) names.emplace_back(entry->d_name);
  }
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "b", "link"}));
  // Still usable after the listing has gone.
  EXPECT_TRUE(open_folder_below(a.get(), "b").is_open());
}

}  // namespace
}  // namespace pelmor::support
