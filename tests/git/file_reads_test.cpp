/*
 * Checks that a file is read whole as valid UTF-8, and that an unreadable path gives no value,
 * which callers can tell from the empty text of an empty file.
 */
#include "git/file_reads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "temporary_folder.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

TEST(FileText, ReadsTheWholeFileAndReplacesIllFormedUtf8) {
  const test::TemporaryFolder folder;
  const fs::path file = folder.path() / "MERGE_MSG";
  // The byte \xff cannot occur in UTF-8, so it comes back as the three-byte replacement character;
  // the valid pair \xc3\xa9 must pass untouched.
  std::ofstream(file, std::ios::binary) << "Merge branch 'caf\xc3\xa9'\n\xff end\n";
  EXPECT_EQ(read_file_text(file), "Merge branch 'caf\xc3\xa9'\n\xef\xbf\xbd end\n");
  std::ofstream(file, std::ios::binary | std::ios::trunc).flush();
  EXPECT_EQ(read_file_text(file), "");
}

TEST(FileText, AFileThatCannotBeReadIsNothing) {
  const test::TemporaryFolder folder;
  EXPECT_EQ(read_file_text(folder.path() / "missing"), std::nullopt);
  EXPECT_EQ(read_file_text(folder.path()), std::nullopt) << "a folder is not a file";
}

}  // namespace
}  // namespace pelmor::git
