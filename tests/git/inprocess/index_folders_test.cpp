#include "git/inprocess/index_folders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "index_bytes.h"
#include "library_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class IndexFolders : public test::LibraryTest {
 public:
  // The index of `paths` (given sorted), read back.
  inprocess::IndexFile index_of(const std::vector<test::IndexRecord>& records) {
    const fs::path file = repo / "crafted-index";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << test::index_bytes(2, records);
    auto index = inprocess::read_index_file(file);
    EXPECT_TRUE(index) << (index ? "" : index.error());
    return index ? std::move(*index) : inprocess::IndexFile{};
  }

  // Each folder as "path<parent: entries | subfolders", the top folder as "".
  static Strings described(const std::deque<inprocess::IndexFolder>& folders) {
    Strings texts;
    for (const auto& folder : folders) {
      std::string text = std::string(folder.path) + "<" + std::string(folders[folder.parent].path) + ":";
      for (const auto* entry : folder.entries) text += " " + std::string(entry->path);
      text += " |";
      for (const auto name : folder.subfolders) text += " " + std::string(name);
      texts.push_back(std::move(text));
    }
    return texts;
  }
};

// Names that sort between a folder's entries ("a.b" between "a" and "a/...") must not split the
// folder, and a folder is found again after its subfolders.
TEST_F(IndexFolders, EachEntrySitsInItsFolderOnce) {
  const inprocess::IndexFile index =
      index_of({{"a.b/d.txt"}, {"a.txt"}, {"a/b.txt"}, {"a/b/c.txt"}, {"a/b/deep/e.txt"}, {"a/z.txt"}, {"top.txt"}});
  const auto folders = inprocess::index_folders(index);
  ASSERT_TRUE(folders);
  EXPECT_EQ(described(*folders), (Strings{"<: a.txt top.txt | a a.b", "a.b<: a.b/d.txt |", "a<: a/b.txt a/z.txt | b",
                                          "a/b<a: a/b/c.txt | deep", "a/b/deep<a/b: a/b/deep/e.txt |"}));
}

TEST_F(IndexFolders, ADeepPathIsWalkedWithoutRecursion) {
  std::string deep;
  for (int component = 0; component < 2000; ++component) deep += "a/";
  // Files beside it give the index the size that so many folders may take.
  std::vector<test::IndexRecord> records = {{deep + "file"}};
  for (int file = 1000; file < 1600; ++file) records.push_back({"f" + std::to_string(file)});
  const inprocess::IndexFile index = index_of(records);
  const auto folders = inprocess::index_folders(index);
  ASSERT_TRUE(folders);
  ASSERT_EQ(folders->size(), 2001u);
  EXPECT_EQ(folders->back().path.size(), deep.size() - 1);
  EXPECT_EQ((*folders)[folders->back().parent].path.size(), deep.size() - 3);
  EXPECT_EQ(folders->back().entries.size(), 1u);
  EXPECT_EQ(folders->front().entries.size(), 600u);
}

TEST_F(IndexFolders, FarMoreFoldersThanTheIndexCouldHoldAreRefused) {
  std::string deep;
  for (int component = 0; component < 2000; ++component) deep += "a/";
  EXPECT_FALSE(inprocess::index_folders(index_of({{deep + "file"}})));
}

}  // namespace
}  // namespace pelmor::git
