/*
 * Checks the text shown for each kind of Git error and the conversion of process failures into Git
 * errors. For a failed command the display text is put together from an interpreted headline, the
 * command line and the stderr, with credentials removed from both. The operation behind the
 * headline is not stored in the error but read back from the command string, so the form of that
 * string affects the result.
 */
#include "git/git_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::git {
namespace {

GitError failed(std::string command, std::string stderr_text, std::optional<std::int32_t> status) {
  return {GitError::CommandFailed{std::move(command), std::move(stderr_text), status}};
}

TEST(GitError, DisplayTexts) {
  // Its category is one that the text "odd" would not lead to, so the last case shows that an
  // attached interpretation is used in place of a new one. Its own raw text "raw" does not appear
  // in the output.
  InterpretedGitError attached =
      build_interpretation(GitErrorCategory::auth, GitBackendSource::RepositoryLibrary, std::nullopt, "raw", 0.5f);
  struct Case {
    std::string name;
    GitError error;
    std::string text;
  };
  // The word right after "git" names the operation: "git -c a=b push" has -c there, so it misses
  // the push wording, and a command without a leading "git" has no operation at all. Runs of
  // spaces do not matter, and --delete counts like -d while -D does not. With empty stderr the
  // text ends after the command line, without a trailing newline.
  const std::vector<Case> cases = {
      {"invalid input", invalid_input("Repository path cannot be empty"),
       "Invalid input: Repository path cannot be empty"},
      {"git not found", {GitError::GitNotFound{}}, "Git executable was not found on PATH"},
      {"io", io_error("cannot write /tmp/x: No space left on device"),
       "I/O error: cannot write /tmp/x: No space left on device"},
      {"empty stderr", failed("git config --get no.such", "", 1),
       "Git failed before the operation could complete.\nGit command failed: git config --get no.such"},
      {"stderr", failed("git rev-parse nope", "fatal: bad revision 'nope'", 128),
       "The repository state blocks this operation.\nGit command failed: git rev-parse nope\nfatal: bad revision "
       "'nope'"},
      {"push rejected", failed("git push origin main", "! [rejected] main -> main (fetch first)", 1),
       "Push was rejected because the remote branch has new commits.\nGit command failed: git push origin "
       "main\n! [rejected] main -> main (fetch first)"},
      {"override words come first: no push", failed("git -c a=b push", "! [rejected] x (fetch first)", 1),
       "The remote branch has new commits that are not present locally.\nGit command failed: git -c a=b push\n! "
       "[rejected] x (fetch first)"},
      {"branch -d", failed("git branch -d topic", "error: the branch 'topic' is not fully merged", 1),
       "PELMOR_ERROR_UNMERGED_BRANCH_DELETE\nGit command failed: git branch -d topic\nerror: the branch 'topic' is "
       "not fully merged"},
      {"branch --delete", failed("git  branch   --delete topic", "not fully merged", 1),
       "PELMOR_ERROR_UNMERGED_BRANCH_DELETE\nGit command failed: git  branch   --delete topic\nnot fully merged"},
      {"branch -D", failed("git branch -D topic", "not fully merged", 1),
       "Git failed before the operation could complete.\nGit command failed: git branch -D topic\nnot fully merged"},
      {"no git word", failed("branch -d topic", "not fully merged", 1),
       "Git failed before the operation could complete.\nGit command failed: branch -d topic\nnot fully merged"},
      {"signal", failed("git gc", "", std::nullopt),
       "Git failed before the operation could complete.\nGit command failed: git gc"},
      {"password", failed("git clone https://ada:s3cret@h/r.git", "fatal: 'https://ada:s3cret@h/r.git' failed", 128),
       "Git failed before the operation could complete.\nGit command failed: git clone "
       "https://<redacted>@h/r.git\nfatal: 'https://<redacted>@h/r.git' failed"},
      {"library, no interpretation",
       {GitError::RepositoryLibrary{"not a git repository", std::nullopt}},
       "The repository state blocks this operation.\nnot a git repository"},
      {"library, interpretation attached",
       {GitError::RepositoryLibrary{"odd", attached}},
       "Git could not authenticate with the remote.\nodd"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_text(c.error), c.text) << c.name;
}

TEST(GitError, ProcessFailuresConvert) {
  using support::ProcessErrorKind;
  // The process message is dropped here, because GitNotFound has a fixed text of its own.
  EXPECT_EQ(git_error_from_process({ProcessErrorKind::not_found, "cannot run \"git\": program not found"}),
            GitError{GitError::GitNotFound{}});
  // The remaining kinds, cancellation included, become I/O errors that keep the message unchanged.
  for (auto kind : {ProcessErrorKind::start_failed, ProcessErrorKind::io_failed, ProcessErrorKind::cancelled}) {
    EXPECT_EQ(git_error_from_process({kind, "cannot run \"git\": no such folder"}),
              io_error("cannot run \"git\": no such folder"));
  }
}

}  // namespace
}  // namespace pelmor::git
