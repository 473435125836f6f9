#include "git/submodule_file_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/working_copy_test_support.h"

namespace pelmor::git {
namespace {

using test::describe;
using Strings = std::vector<std::string>;

FileStatusItem file(std::string path, std::string status) {
  return {.path = std::move(path), .status = std::move(status)};
}

SubmoduleStatus row(std::string path, std::optional<std::string> head, std::optional<std::string> index,
                    std::optional<std::string> checked_out, SubmoduleState state = SubmoduleState::clean) {
  SubmoduleStatus submodule{.path = std::move(path),
                            .expected_commit = std::move(index),
                            .parent_head_commit = std::move(head),
                            .checked_out_commit = std::move(checked_out),
                            .state = state};
  const bool conflicted = state == SubmoduleState::conflict;
  submodule.staged_gitlink = !conflicted && submodule.parent_head_commit != submodule.expected_commit;
  submodule.unstaged_gitlink =
      !conflicted && submodule.checked_out_commit && submodule.checked_out_commit != submodule.expected_commit;
  return submodule;
}

TEST(SubmoduleFileEntries, WithoutSubmodulesNothingChanges) {
  RepoStatus status;
  status.changed_files = {file("b", " M"), file("a", " M")};
  status.unversioned_files = {"z/"};
  remove_submodule_file_entries(status);
  EXPECT_EQ(describe(status.changed_files), (Strings{"b| M|-/-", "a| M|-/-"}));
  EXPECT_EQ(status.unversioned_files, (Strings{"z/"}));
}

TEST(SubmoduleFileEntries, PathsInsideGoAndChangedGitlinksStay) {
  RepoStatus status;
  status.submodules = {row("lib", "c1", "c1", "c2"),  // checked out elsewhere
                       row("new", std::nullopt, "c3", "c3"), row("old", "c4", std::nullopt, std::nullopt),
                       row("same", "c5", "c5", "c5"), row("torn", "c6", "c7", "c8", SubmoduleState::conflict)};
  status.changed_files = {file("zeta.txt", " M"),    file("lib", " M"),  file("lib/inner.txt", " M"),
                          file("library.txt", " M"), file("same", " M"), file("torn", " M")};
  status.staged_files = {file("old", "D "), file("torn", "M "), file("same/x", "A ")};
  status.unversioned_files = {"lib/", "same/new.txt", "other/"};
  status.unversioned_items = {{.path = "lib/"}, {.path = "same/new.txt"}, {.path = "other/"}};

  remove_submodule_file_entries(status);
  EXPECT_EQ(describe(status.changed_files), (Strings{"lib|M|-/-|submodule", "library.txt| M|-/-", "zeta.txt| M|-/-"}));
  EXPECT_EQ(describe(status.staged_files), (Strings{"new|A|-/-|submodule", "old|D|-/-|submodule"}));
  EXPECT_EQ(status.unversioned_files, (Strings{"other/"}));
  ASSERT_EQ(status.unversioned_items.size(), 1u);
  EXPECT_EQ(status.unversioned_items[0].path, "other/");
}

TEST(SubmoduleFileEntries, ListsAreSortedByBytes) {
  std::vector<FileStatusItem> files = {file("\xC3\xA9", " M"), file("Z", " M"), file("a", " M")};
  normalise_gitlink_entries(files, {row("b", "c1", "c1", "c2")}, false);
  EXPECT_EQ(describe(files), (Strings{"Z| M|-/-", "a| M|-/-", "b|M|-/-|submodule", "\xC3\xA9| M|-/-"}));
}

}  // namespace
}  // namespace pelmor::git
