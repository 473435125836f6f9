#include "git/cli/remotes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

using Strings = std::vector<std::string>;

class Remotes : public test::WorkingCopyTest {
 public:
  Strings listed() {
    auto remotes = get_remotes({.repo_path = repo.string()});
    EXPECT_TRUE(remotes) << (remotes ? "" : display_text(remotes.error()));
    Strings texts;
    if (remotes) {
      for (const auto& remote : *remotes) texts.push_back(remote.name + "=" + remote.url);
    }
    return texts;
  }
};

TEST_F(Remotes, EachRemoteOnceWithItsFetchUrl) {
  git({"remote", "add", "upstream", "https://example.com/upstream.git"});
  git({"remote", "add", "origin", "/srv/with space/repo (old).git"});
  git({"remote", "set-url", "--push", "origin", "ssh://push.example.com/repo.git"});
  EXPECT_EQ(listed(), (Strings{"origin=/srv/with space/repo (old).git", "upstream=https://example.com/upstream.git"}));
}

TEST_F(Remotes, ARepositoryWithoutRemotesHasNone) { EXPECT_TRUE(listed().empty()); }

}  // namespace
}  // namespace pelmor::git
