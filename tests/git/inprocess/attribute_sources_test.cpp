/*
 * Checks whether the in-process code can tell that an attribute file bears on given paths. One
 * test moves such a file from place to place, and the fixture's helper reads the index, repository
 * and configuration afresh at each call, so what one step changes is seen by the next expectation.
 */
#include "git/inprocess/attribute_sources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "git/inprocess/repository.h"
#include "library_leak_suppression.h"
#include "library_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

class AttributeSources : public test::LibraryTest {
 public:
  bool exist_for(const std::vector<std::string>& paths) {
    const auto index = inprocess::read_index_file(repo / ".git" / "index");
    auto repository = inprocess::discover_repository(repo.string());
    auto snapshot = repository ? inprocess::config_snapshot(**repository) : std::unexpected(inprocess::LibraryError{});
    EXPECT_TRUE(index && repository && snapshot);
    // A failed EXPECT_TRUE does not stop the test, so this return keeps the missing values from
    // being dereferenced.
    if (!index || !repository || !snapshot) return true;
    return inprocess::attribute_files_exist(**repository, **snapshot, *index, paths);
  }
};

// Each place an attribute file can be is found, for the paths below it only; with none, none.
TEST_F(AttributeSources, FindsEachPlaceAnAttributeFileCanBe) {
  write("a/b/deep.txt", "x\n");
  write("c/other.txt", "x\n");
  write("top.txt", "x\n");
  commit_all("first");
  EXPECT_FALSE(exist_for({"a/b/deep.txt", "c/other.txt", "top.txt"}));

  write("a/.gitattributes", "*.txt -diff\n");  // not yet added
  EXPECT_TRUE(exist_for({"a/b/deep.txt"}));
  EXPECT_FALSE(exist_for({"c/other.txt", "top.txt"}));
  git({"add", "a/.gitattributes"});
  fs::remove(repo / "a" / ".gitattributes");  // only the index holds it
  // No attribute file lies above top.txt, so one affected path in the list is enough.
  EXPECT_TRUE(exist_for({"top.txt", "a/b/deep.txt"}));
  EXPECT_FALSE(exist_for({"c/other.txt"}));

  // Only c/other.txt is asked about from here on, because the index still holds a/.gitattributes.
  std::ofstream(repo / ".git" / "info" / "attributes") << "*.txt binary\n";
  EXPECT_TRUE(exist_for({"c/other.txt"}));
  fs::remove(repo / ".git" / "info" / "attributes");
  // This test never creates the named file: the setting alone must give true.
  git({"config", "core.attributesFile", (fixture.root() / "elsewhere").string()});
  EXPECT_TRUE(exist_for({"c/other.txt"}));
  git({"config", "--unset", "core.attributesFile"});
  fs::create_directories(fixture.home() / ".config" / "git");
  std::ofstream(fixture.home() / ".config" / "git" / "attributes") << "*.txt binary\n";
  EXPECT_TRUE(exist_for({"c/other.txt"}));
}

}  // namespace
}  // namespace pelmor::git
