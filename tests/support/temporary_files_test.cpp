/*
 * Tests temporary files and folders that exist as long as the object that owns them. Each test
 * works in a fresh folder from the fixture, creates entries in it, and checks names, permission
 * bits and contents. Removal is checked by ending the owner's life, through a scope or an optional
 * that is reset. Failures are compared with std::errc values.
 */
#include "temporary_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "temporary_folder.h"

namespace pelmor::support {
namespace {

namespace fs = std::filesystem;

// Binary mode and stream iterators return the bytes as they are, including nulls and line ends.
std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The permission bits, as the file system holds them whatever the umask.
mode_t permissions(const fs::path& path) {
  // lstat describes the entry itself, so a symbolic link would not pass with its target's bits.
  // The mask 07777 also keeps the set-id and sticky bits, which an expected 0600 or 0700 requires
  // to be clear.
  struct stat metadata{};
  EXPECT_EQ(::lstat(path.c_str(), &metadata), 0) << path;
  return metadata.st_mode & 07777;
}

class TemporaryFiles : public ::testing::Test {
 protected:
  const test::TemporaryFolder folder;
};

TEST_F(TemporaryFiles, AFileWithARandomNameIsNewPrivateAndGoesWithItsObject) {
  auto created = TemporaryFile::create(folder.path(), "pelmor-pathspec-");
  ASSERT_TRUE(created) << created.error().message();
  // Held in an optional so that reset() can destroy the object in the middle of the test, while
  // the second file lives on.
  std::optional<TemporaryFile> first(std::move(*created));
  auto second = TemporaryFile::create(folder.path(), "pelmor-pathspec-");
  ASSERT_TRUE(second) << second.error().message();
  const fs::path path = first->path();
  EXPECT_EQ(path.parent_path(), folder.path());
  EXPECT_TRUE(path.filename().string().starts_with("pelmor-pathspec-")) << path;
  // The random part is six characters long, added straight after the prefix.
  EXPECT_EQ(path.filename().string().size(), std::string("pelmor-pathspec-").size() + 6) << path;
  EXPECT_NE(path, second->path());
  EXPECT_EQ(permissions(path), 0600);

  // The explicit length keeps the null byte: 4 bytes here and 3 from the next write make the 7
  // expected below.
  ASSERT_TRUE(first->write(std::string_view("one\0", 4)));
  ASSERT_TRUE(first->write("two"));
  ASSERT_TRUE(first->close());
  EXPECT_EQ(contents(path), std::string("one\0two", 7)) << "written in order, kept after closing";
  first.reset();
  // symlink_status does not follow links, so even a dangling link left at the path would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  EXPECT_TRUE(fs::exists(second->path()));
}

TEST_F(TemporaryFiles, AFileAtAChosenPathIsNewAndPrivate) {
  const fs::path path = folder.path() / "pelmor-commit-message-1-2-0.txt";
  {
    auto file = TemporaryFile::create_at(path);
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(file->path(), path);
    EXPECT_EQ(permissions(path), 0600);
    // Ownership moves to a second object in the same scope. Both are destroyed at its end, and the
    // file must then be gone.
    const TemporaryFile moved(std::move(*file));
    EXPECT_EQ(moved.path(), path);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "removed once, by the object it was moved to";
}

TEST_F(TemporaryFiles, WhatIsAlreadyAtAChosenPathIsRefusedAndLeftAlone) {
  const fs::path file = folder.path() / "planted";
  std::ofstream(file) << "someone else's";
  const fs::path link = folder.path() / "link";
  // The link dangles, because "target" is never created. A creation that followed it would make
  // that file, which the last check would show.
  fs::create_symlink(folder.path() / "target", link);
  // A regular file, a dangling link and an existing folder must all give the same error,
  // file_exists.
  for (const fs::path& path : {file, link, folder.path()}) {
    auto refused = TemporaryFile::create_at(path);
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error(), std::errc::file_exists) << path;
  }
  EXPECT_EQ(contents(file), "someone else's");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_FALSE(fs::exists(folder.path() / "target")) << "a link is not followed";
}

TEST_F(TemporaryFiles, AFolderIsNewPrivateAndGoesWithAllItHolds) {
  auto created = support::TemporaryFolder::create(folder.path(), "pelmor-line-counts-");
  ASSERT_TRUE(created) << created.error().message();
  std::optional<support::TemporaryFolder> made(std::move(*created));
  const fs::path path = made->path();
  EXPECT_EQ(path.parent_path(), folder.path());
  EXPECT_TRUE(path.filename().string().starts_with("pelmor-line-counts-")) << path;
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(permissions(path), 0700);
  // A file inside makes the folder non-empty, so a plain removal of an empty directory would not
  // be enough.
  std::ofstream(path / "index") << "entries";
  made.reset();
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST_F(TemporaryFiles, NothingIsMadeInAFolderThatIsNotThere) {
  // The parent is neither created on demand nor replaced by another place: both calls report the
  // missing folder, and it is still missing afterwards.
  const fs::path missing = folder.path() / "missing";
  auto file = TemporaryFile::create(missing, "x-");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), std::errc::no_such_file_or_directory);
  auto made = support::TemporaryFolder::create(missing, "x-");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace pelmor::support
