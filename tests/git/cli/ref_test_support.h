#pragma once
// What the tests of the branch, remote and tag operations share: a repository with one commit on
// main and a bare repository on disk as its remote "origin", and the texts of their replies.

#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "git/git_error.h"
#include "git/records/hook_outcomes.h"
#include "git/records/operation_results.h"
#include "working_copy_test_support.h"

namespace pelmor::test {

class RefTest : public WorkingCopyTest {
 public:
  RefTest() {
    write("a.txt", "base\n");
    fixture.commit_all(repo, "base");
  }

  // A bare "origin" holding main, fetched.
  std::filesystem::path add_origin() {
    const std::filesystem::path remote = fixture.root() / "origin.git";
    fixture.git(fixture.root(), {"init", "--quiet", "--bare", remote.string()});
    git({"remote", "add", "origin", remote.string()});
    git({"push", "--quiet", "origin", "main"});
    git({"fetch", "--quiet", "origin"});
    return remote;
  }

  // The references of `repository` under `prefix`, one a line.
  std::string refs(const std::filesystem::path& repository, const std::string& prefix) {
    return fixture.git(repository, {"for-each-ref", "--format=%(refname)", prefix});
  }
};

// The reply's message, or the display text of its error.
template <typename T>
std::string message_or_error(const std::expected<T, git::GitError>& result) {
  if (!result) return git::display_text(result.error());
  return result->message;
}

// The completed reply's message, "hookRejected <hook>", or the display text of the error.
inline std::string attempt_outcome(
    const std::expected<git::GitHookAttemptResult<git::OperationResult>, git::GitError>& attempt) {
  if (!attempt) return git::display_text(attempt.error());
  if (const auto* rejected = std::get_if<git::GitHookFailure>(&attempt->value)) {
    return "hookRejected " + rejected->hook_name;
  }
  return std::get<git::GitHookAttemptCompleted<git::OperationResult>>(attempt->value).result.message;
}

}  // namespace pelmor::test
