/*
 * Checks the tag list against a real repository: its order, the abbreviated ids and the subject
 * shown for both kinds of tag.
 */
#include "git/cli/tags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

using Strings = std::vector<std::string>;

class Tags : public test::WorkingCopyTest {};

TEST_F(Tags, ComeHighestVersionFirstWithAbbreviatedIdsAndSubjects) {
  write("a.txt", "1\n");
  fixture.commit_all(repo, "first");
  git({"tag", "v1.2"});
  // By version 1.10 is above 1.2, while plain text order would put them the other way round.
  git({"tag", "v1.10"});
  git({"tag", "-a", "-m", "Release | two\n\nbody", "v2.0"});
  git({"tag", "odd|name"});
  auto tags = get_tags({.repo_path = repo.string()});
  ASSERT_TRUE(tags) << display_text(tags.error());
  Strings texts;
  for (const auto& tag : *tags) texts.push_back(tag.name + "=" + tag.message.value_or("(none)"));
  // A lightweight tag's subject is its commit's.
  EXPECT_EQ(texts, (Strings{"v2.0=Release | two", "v1.10=first", "v1.2=first", "odd|name=first"}));
  // An annotated tag shows the id of its tag object, not of the commit it points to.
  EXPECT_EQ((*tags)[0].hash, short_id("refs/tags/v2.0"));
  EXPECT_EQ((*tags)[1].hash, short_id("HEAD"));
}

TEST_F(Tags, ARepositoryWithoutTagsHasNone) {
  auto tags = get_tags({.repo_path = repo.string()});
  ASSERT_TRUE(tags) << display_text(tags.error());
  EXPECT_TRUE(tags->empty());
}

}  // namespace
}  // namespace pelmor::git
