/*
 * Checks that temporary folders differ from one another, start empty, go away with their contents
 * and can be made inside a chosen folder.
 */
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace pelmor::test {
namespace {

namespace fs = std::filesystem;

TEST(TemporaryFolder, EachIsANewEmptyFolderRemovedWithItsContents) {
  // The optional lets reset() end this folder's life in mid-test while `second` lives on to show
  // what must survive.
  std::optional<TemporaryFolder> first(std::in_place);
  const TemporaryFolder second;
  // A copy, because path() returns a reference and the path is still needed after reset() has
  // destroyed its owner.
  const fs::path kept = first->path();
  EXPECT_NE(kept, second.path());
  for (const fs::path& path : {kept, second.path()}) {
    EXPECT_TRUE(fs::is_directory(path)) << path;
    EXPECT_TRUE(fs::is_empty(path)) << path;
  }
  fs::create_directories(kept / "a" / "b");
  std::ofstream(kept / "a" / "b" / "file") << "text";
  std::ofstream(second.path() / "file") << "text";
  fs::create_directory_symlink(second.path(), kept / "a" / "link");

  first.reset();
  EXPECT_FALSE(fs::exists(fs::symlink_status(kept)));
  EXPECT_TRUE(fs::exists(second.path() / "file")) << "a link inside is removed, not followed";
}

TEST(TemporaryFolder, IsMadeInTheFolderAsked) {
  const TemporaryFolder outer;
  const TemporaryFolder inner(outer.path());
  EXPECT_EQ(inner.path().parent_path(), outer.path());
}

}  // namespace
}  // namespace pelmor::test
