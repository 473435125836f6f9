/*
 * Checks the in-process tag listing for its order, short ids and subjects, and for handing over to
 * the git command line when the references cannot be read. The tags are made by git itself, so
 * packed and loose, annotated and lightweight ones are covered as git writes them.
 */
#include "git/inprocess/tags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "library_test_support.h"

namespace pelmor::git {
namespace {

using Strings = std::vector<std::string>;

class InProcessTags : public test::LibraryTest {
 public:
  std::vector<TagInfo> tags() {
    auto listed = inprocess::get_tags({.repo_path = repo.string()}, command_line);
    EXPECT_TRUE(listed) << (listed ? "" : display_text(listed.error()));
    return listed ? *listed : std::vector<TagInfo>{};
  }
  // rev-parse ends its output with a newline, which the cut to 40 hex digits drops. For an
  // annotated tag's name this is the id of the tag object, not of the commit.
  std::string id_of(const std::string& revision) {
    std::string id = git({"rev-parse", revision});
    return id.substr(0, 40);
  }
};

TEST_F(InProcessTags, AreListedHighestVersionFirstWithTheirShortIdsAndSubjects) {
  write("a.txt", "1\n");
  const std::string commit = commit_all("first");
  for (const char* name : {"1.2", "1.10", "1.9", "beta-9", "rc-2", "1.0", "1.0-rc1", "01", "1"}) {
    git({"tag", name});
  }
  // The subject is expected without the surrounding blanks, the carriage return and the later
  // paragraph.
  git({"tag", "-a", "-m", "  Release 2.0  \r\n\nMore text.", "2.0"});
  // An empty message is expected as no message at all, not as an empty string.
  git({"tag", "-a", "-m", "", "--cleanup=verbatim", "2.1"});
  git({"pack-refs", "--all"});
  // Made after pack-refs, so it stays a loose reference and the listing has to merge both kinds.
  git({"tag", "0.5"});

  Strings names;
  for (const auto& tag : tags()) names.push_back(tag.name);
  // git's version order: a leading zero makes a fraction, below 0.5 as below 1.
  EXPECT_EQ(names, (Strings{"rc-2", "beta-9", "2.1", "2.0", "1.10", "1.9", "1.2", "1.0-rc1", "1.0", "1", "0.5", "01"}));

  const std::vector<TagInfo> listed = tags();
  auto find = [&](const std::string& name) { return *std::ranges::find(listed, name, &TagInfo::name); };
  // The tag object's id for an annotated tag, as git's own listing abbreviates it.
  EXPECT_EQ(find("2.0").hash, id_of("refs/tags/2.0").substr(0, 7));
  EXPECT_NE(find("2.0").hash, commit.substr(0, 7));
  EXPECT_EQ(find("2.0").message, "Release 2.0");
  EXPECT_EQ(find("2.1").message, std::nullopt);
  // A lightweight tag's subject is its commit's.
  EXPECT_EQ(find("1.9").hash, commit.substr(0, 7));
  EXPECT_EQ(find("1.9").message, "first");
}

TEST_F(InProcessTags, ARepositoryWithoutTagsHasNone) {
  write("a.txt", "1\n");
  commit_all("first");
  EXPECT_TRUE(tags().empty());
}

TEST_F(InProcessTags, ReferencesTheLibraryCannotReadAreGitsToAnswer) {
  write("a.txt", "1\n");
  commit_all("first");
  git({"tag", "v1"});
  // This line is no valid packed reference, so reading the references in the library fails.
  write(".git/packed-refs", "zzzz refs/tags/unreadable\n");
  // Must exist before the listing, since ran() is to tell whether that call started git.
  test::RecordingGit recording(fixture.root() / "bin");
  auto listed = inprocess::get_tags({.repo_path = repo.string()}, command_line);
  EXPECT_TRUE(recording.ran());
  auto through_git = command_line.get_tags({.repo_path = repo.string()});
  ASSERT_EQ(listed.has_value(), through_git.has_value());
  if (!listed) {
    // Where git fails too, its error has to reach the caller unchanged.
    EXPECT_EQ(display_text(listed.error()), display_text(through_git.error()));
  }
}

}  // namespace
}  // namespace pelmor::git
