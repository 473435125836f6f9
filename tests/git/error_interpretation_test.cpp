/*
 * Feeds failure texts through the steps that turn them into something a user can act on: a message
 * is classified into a category with a confidence, the category and operation pick the summary and
 * suggested actions, and the raw text is kept with credentials removed. Command-line failures
 * enter as stderr text and exit status, library failures as a chain of causes, and both end in the
 * same interpreted type. Authentication hints are a separate step that appends to stderr text.
 * Most tests are tables of literal messages; the last one runs git in a temporary repository, so
 * that the rules are also held against wording git really produces.
 */
#include "git/error_interpretation.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "cli/cli_test_support.h"
#include "git/git_error.h"
#include "git/git_runner.h"
#include "git_fixture.h"

namespace pelmor::git {
namespace {

using Category = GitErrorCategory;

// The three hints are spelled out here and compared in full, so a change of wording in the
// implementation has to be repeated in these constants.
constexpr std::string_view ssh_hint =
    "Authentication hint: SSH auth failed. Check your key setup (`ssh-add -l`), SSH agent, and remote URL.";
constexpr std::string_view https_prompt_hint =
    "Authentication hint: HTTPS auth failed. Check your credential helper/token (`git config --global "
    "credential.helper`, `gh auth status`).";
// Chosen where git could not ask for a password or a credential helper command does not exist,
// which is told apart from a login that was refused.
constexpr std::string_view credential_hint =
    "Authentication hint: Credential helper may be missing or misconfigured. Verify `git config --show-origin "
    "--get-all credential.helper`.";

// A message can fit several rules, and the first match decides both category and confidence. The
// operation takes part too: "not fully merged" counts as an unmerged delete for delete-branch, but
// the same words under force-delete-branch fall through to other at 0.2.
TEST(ErrorInterpretation, RulesMatchInOrderIgnoringCase) {
  struct Case {
    std::optional<std::string> operation;
    std::string message;
    Category category;
    float confidence;
  };
  // Pairs of near-equal messages pin the order. "not fully merged, and permission denied" is an
  // unmerged delete under delete-branch and a permission problem under branch. "Could not read
  // from remote repository" ends both an auth and a remote-missing message, so the line before it
  // has to decide. A rejected push marked "stale info" must not be taken for a non-fast-forward.
  // Confidence 0.2 marks the fallback, while a full disk is also other but at 0.85, because its
  // cause is known.
  const std::vector<Case> cases = {
      {"delete-branch", "error: the branch 'x' is not fully merged.", Category::unmerged_branch_delete, 0.95f},
      {"force-delete-branch", "error: the branch 'x' is not fully merged.", Category::other, 0.2f},
      {std::nullopt, "error: The branch 'x' is not fully merged.", Category::other, 0.2f},
      {"delete-branch", "not fully merged, and permission denied", Category::unmerged_branch_delete, 0.95f},
      {"branch", "not fully merged, and permission denied", Category::permission, 0.75f},
      {"push", " ! [rejected]        main -> main (fetch first)", Category::non_fast_forward, 0.95f},
      {std::nullopt, "hint: Updates were rejected because the tip of your current branch is behind",
       Category::non_fast_forward, 0.95f},
      {std::nullopt, "! [REJECTED] main -> main\nerror: failed to PUSH some refs", Category::non_fast_forward, 0.95f},
      {std::nullopt, "! [rejected] main -> main (stale info)", Category::other, 0.2f},
      {"push", "fatal: The current branch topic has no upstream branch.", Category::no_upstream, 0.95f},
      {std::nullopt, "fatal: couldn't find remote ref refs/heads/gone", Category::upstream_missing, 0.9f},
      {std::nullopt, "Your configuration specifies to merge with the ref but no such ref was fetched.",
       Category::upstream_missing, 0.9f},
      {std::nullopt, "error: Remote branch topic not found in upstream origin", Category::upstream_missing, 0.9f},
      {std::nullopt, "the remote branch is fine", Category::other, 0.2f},
      {std::nullopt, "ssh: Could not resolve hostname example.invalid: Name or service not known", Category::network,
       0.85f},
      {std::nullopt, "fatal: unable to access 'https://h/': Failed to connect to h port 443: Connection refused",
       Category::network, 0.85f},
      {std::nullopt, "git@h: Permission denied (publickey).\nfatal: Could not read from remote repository.",
       Category::auth, 0.9f},
      {std::nullopt, "remote: Permission to owner/repo.git denied to ada.", Category::auth, 0.9f},
      {std::nullopt,
       "fatal: 'r.git' does not appear to be a git repository\nfatal: Could not read from remote repository.",
       Category::remote_missing, 0.9f},
      {std::nullopt, "fatal: could not read Username for 'https://h': terminal prompts disabled", Category::auth, 0.9f},
      {std::nullopt, "The requested URL returned error: 403", Category::auth, 0.9f},
      {std::nullopt, "error: you need to resolve your current index first", Category::conflict_in_progress, 0.9f},
      {std::nullopt, "fatal: Unable to create '/r/.git/index.lock': File exists.", Category::index_lock, 0.85f},
      // A full disk fails the lock file too: the lock is not the trouble then.
      {std::nullopt, "fatal: Unable to create '/r/.git/index.lock': No space left on device", Category::other, 0.85f},
      {std::nullopt, "error: unable to create temporary file: Disk quota exceeded", Category::other, 0.85f},
      {std::nullopt, "fatal: not a git repository (or any of the parent directories): .git", Category::repo_state,
       0.75f},
      {std::nullopt,
       "error: Your local changes to the following files would be overwritten by checkout:\n\ta\nPlease commit "
       "your changes or stash them before you switch branches.",
       Category::repo_state, 0.75f},
      {std::nullopt, "error: cannot open .git/FETCH_HEAD: Permission denied", Category::permission, 0.75f},
      {std::nullopt, "fatal: something nobody expected", Category::other, 0.2f},
      {std::nullopt, "", Category::other, 0.2f},
  };
  for (const auto& c : cases) {
    const MessageClass found = classify_message(c.operation, c.message);
    // Compares names, not enum values, so that a failure prints readable words.
    EXPECT_EQ(git_error_category_name(found.category), git_error_category_name(c.category)) << c.message;
    EXPECT_FLOAT_EQ(found.confidence, c.confidence) << c.message;
  }
}

// Calls build_interpretation with a ready category, so no message rule is involved and the texts
// are tested by themselves.
TEST(ErrorInterpretation, SummariesAndActionsFollowTheCategory) {
  struct Case {
    Category category;
    std::optional<std::string> operation;
    std::string name;
    std::string summary;
    std::vector<std::string> actions;
  };
  // The operation changes the summary but not the actions: a non-fast-forward speaks of a rejected
  // push for push and of missing remote commits for pull. The unmerged delete has a fixed marker
  // in place of a sentence, so its exact spelling matters.
  const std::vector<Case> cases = {
      {Category::non_fast_forward,
       "push",
       "non-fast-forward",
       "Push was rejected because the remote branch has new commits.",
       {"fetch", "review", "integrate"}},
      {Category::non_fast_forward,
       "pull",
       "non-fast-forward",
       "The remote branch has new commits that are not present locally.",
       {"fetch", "review", "integrate"}},
      {Category::no_upstream, "push", "no-upstream", "This branch does not have an upstream yet.", {"set-upstream"}},
      {Category::no_upstream,
       std::nullopt,
       "no-upstream",
       "This branch does not have an upstream configured.",
       {"set-upstream"}},
      {Category::auth,
       std::nullopt,
       "auth",
       "Git could not authenticate with the remote.",
       {"fix-auth-ssh", "fix-auth-https", "retry"}},
      {Category::unmerged_branch_delete,
       "delete-branch",
       "unmerged-branch-delete",
       "PELMOR_ERROR_UNMERGED_BRANCH_DELETE",
       {"force-delete-branch"}},
      {Category::conflict_in_progress,
       std::nullopt,
       "conflict-in-progress",
       "A merge, rebase, cherry-pick, or revert needs attention first.",
       {"resolve-conflicts", "continue-sequencer", "abort-sequencer"}},
      {Category::tool_unavailable,
       std::nullopt,
       "tool-unavailable",
       "The Git executable or a required Git tool is unavailable.",
       {"open-settings-git-executable"}},
      {Category::other, std::nullopt, "other", "Git failed before the operation could complete.", {"review", "retry"}},
  };
  for (const auto& c : cases) {
    // The confidence of 1.5 is out of range on purpose: each result must come back clamped to 1.0.
    // The lower end is checked after the loop, where -1.0 becomes 0.0.
    const InterpretedGitError built =
        build_interpretation(c.category, GitBackendSource::GitCli, c.operation, "raw", 1.5f);
    EXPECT_EQ(git_error_category_name(built.category), c.name);
    EXPECT_EQ(built.summary, c.summary) << c.name;
    EXPECT_EQ(built.suggested_actions, c.actions) << c.name;
    EXPECT_FLOAT_EQ(built.confidence, 1.0f) << c.name;
    EXPECT_EQ(built.operation, c.operation) << c.name;
  }
  EXPECT_FLOAT_EQ(build_interpretation(Category::other, GitBackendSource::GitCli, {}, "", -1.0f).confidence, 0.0f);
  EXPECT_EQ(git_backend_source_name(GitBackendSource::GitCli), "git-cli");
  EXPECT_EQ(git_backend_source_name(GitBackendSource::RepositoryLibrary), in_process_backend_label);
}

TEST(ErrorInterpretation, RawMessageOfAGitFailureNamesTheExitStatus) {
  struct Case {
    std::string stderr_text;
    std::optional<int> status;
    std::string raw_message;
  };
  // Stderr is trimmed first, so " \n" counts as empty and the status supplies the whole message.
  // With both text and status, the status goes on a line of its own; without a status, as after a
  // signal, the trimmed text stands alone. In a URL the user name goes along with the password:
  // "ada:s3cret" becomes one "<redacted>".
  const std::vector<Case> cases = {
      {"fatal: bad revision 'x'", 128, "fatal: bad revision 'x'\n(exit status 128)"},
      {"", 128, "Git exited with status 128."},
      {" \n", 1, "Git exited with status 1."},
      {"  killed half way  \n", std::nullopt, "killed half way"},
      {"fatal: unable to access 'https://ada:s3cret@h/r.git/'", 128,
       "fatal: unable to access 'https://<redacted>@h/r.git/'\n(exit status 128)"},
  };
  for (const auto& c : cases) {
    const InterpretedGitError interpreted = interpret_cli_error("fetch", c.stderr_text, c.status);
    EXPECT_EQ(interpreted.raw_message, c.raw_message) << c.stderr_text;
    EXPECT_EQ(interpreted.backend, GitBackendSource::GitCli);
    EXPECT_EQ(interpreted.operation, "fetch");
  }
  // Shows that the operation passed in reaches the summary: the push wording appears only because
  // "push" was given.
  EXPECT_EQ(interpret_cli_error("push", "! [rejected] main -> main (fetch first)", 1).summary,
            "Push was rejected because the remote branch has new commits.");
}

// A library failure has no stderr, so the evidence is the texts of the chain, the I/O kinds and
// the library classes. The scores are lower than for git's own words: a repository-state message
// gives 0.75 in the command-line table and 0.6 here, and the fallback drops from 0.2 to 0.1.
TEST(ErrorInterpretation, LibraryFailuresCountForLessAndFallBackOnTheChain) {
  struct Case {
    std::string name;
    FailureChain chain;
    Category category;
    float confidence;
  };
  // Evidence may sit in any link, not just the first. A network I/O kind beats a library class
  // even when the class comes earlier: permission in the first link and timed_out in the second
  // give network at 0.8. Between two classes the earlier link wins, so repository_state before
  // authentication gives repo_state. An I/O kind of other says nothing and ends in the fallback.
  const std::vector<Case> cases = {
      {"message rule", {{.text = "not a git repository"}}, Category::repo_state, 0.6f},
      {"auth message", {{.text = "authentication failed"}}, Category::auth, 0.75f},
      {"network in the chain",
       {{.text = "fetch failed"}, {.text = "socket error", .io_kind = IoErrorKind::connection_refused}},
       Category::network,
       0.8f},
      {"plain I/O error", {{.text = "disk trouble", .io_kind = IoErrorKind::other}}, Category::other, 0.1f},
      {"library class",
       {{.text = "open failed"},
        {.text = "state", .library_class = LibraryErrorClass::repository_state},
        {.text = "auth", .library_class = LibraryErrorClass::authentication}},
       Category::repo_state,
       0.7f},
      {"network before class",
       {{.text = "x", .library_class = LibraryErrorClass::permission},
        {.text = "y", .io_kind = IoErrorKind::timed_out}},
       Category::network,
       0.8f},
      {"nothing known", {{.text = "odd"}}, Category::other, 0.1f},
  };
  for (const auto& c : cases) {
    // No operation is given, so the result rests on the chain alone.
    const InterpretedGitError interpreted = interpret_gix_error(std::nullopt, c.chain);
    EXPECT_EQ(git_error_category_name(interpreted.category), git_error_category_name(c.category)) << c.name;
    EXPECT_FLOAT_EQ(interpreted.confidence, c.confidence) << c.name;
    EXPECT_EQ(interpreted.backend, GitBackendSource::RepositoryLibrary) << c.name;
  }
}

// Links are joined with ": ", empty texts are skipped and a repeated text is dropped even when it
// is not next to its first use: the six links below shrink to three. An empty chain gives an empty
// message.
TEST(ErrorInterpretation, LibraryMessageKeepsEachTextOnce) {
  const FailureChain chain = {{.text = "cannot open"},  {.text = ""},
                              {.text = "no such file"}, {.text = "cannot open"},
                              {.text = "no such file"}, {.text = "final"}};
  EXPECT_EQ(gix_error_message(chain), "cannot open: no such file: final");
  EXPECT_EQ(gix_error_message({}), "");
  // The library path has to remove credentials as well, since its error texts can quote the remote
  // URL.
  EXPECT_EQ(interpret_gix_error("clone", {{.text = "https://ada:pw@h/r.git: not found"}}).raw_message,
            "https://<redacted>@h/r.git: not found");
}

TEST(ErrorInterpretation, AuthenticationHintsByKind) {
  struct Case {
    std::string stderr_text;
    std::string_view hint;  // empty: none
  };
  // The wording decides the kind. "permission denied" alone gets no hint, as it may concern a
  // local file, but with "SSH:" in front it gets the SSH one. "Could not read from remote
  // repository" means SSH unless git also says that the address is no repository; then keys are
  // not the cause and the text is left alone.
  const std::vector<Case> cases = {
      {"git@h: Permission denied (publickey).", ssh_hint},
      {"fatal: Could not read from remote repository.", ssh_hint},
      {"SSH: permission denied for ada", ssh_hint},
      {"fatal: could not read Username for 'https://h': terminal prompts disabled", https_prompt_hint},
      {"fatal: Authentication failed for 'https://h/r.git/'", https_prompt_hint},
      {"remote: HTTP Basic: Access denied", https_prompt_hint},
      {"The requested URL returned error: 403", https_prompt_hint},
      {"error 403 somewhere", https_prompt_hint},
      {"fatal: could not read Password: No such device or address", credential_hint},
      {"git: 'credential-nope' is not a git command.", credential_hint},
      {"fatal: '/r.git' does not appear to be a git repository\nfatal: Could not read from remote repository.", ""},
      {"permission denied", ""},
      {"fatal: not a git repository", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The original text must survive unchanged, with the hint on a new line after it; where no
    // hint applies, not even a newline may be added.
    const std::string expected = c.hint.empty() ? c.stderr_text : c.stderr_text + "\n" + std::string(c.hint);
    EXPECT_EQ(append_auth_help(c.stderr_text), expected) << c.stderr_text;
  }
}

// Git's own words for causes that are not credentials, made by real runs: the headline names the
// cause, git's reason is not dressed as an authentication failure, and the repository library's
// interpretation of the same text agrees.
TEST(ErrorInterpretation, RealGitFailuresAreToldByTheirCause) {
  test::GitFixture fixture;
  // Declared after the fixture it refers to, so it is destroyed first.
  const test::ScopedGitEnvironment environment{fixture};
  const auto repo = fixture.init_repository();
  // Gives HEAD a commit to name. In an empty repository the push of HEAD would fail on the local
  // side, before the remote is ever tried.
  fixture.git(repo, {"commit", "--allow-empty", "-m", "first"});
  // A path that is never created, as opposed to the "plain" remote below, whose folder exists but
  // is no repository.
  const std::string missing = "file://" + (fixture.root() / "does-not-exist.git").string();
  fixture.git(repo, {"remote", "add", "gone", missing});
  fixture.git(repo, {"remote", "add", "plain", fixture.root().string()});
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::optional<std::string> variable;  // NAME=value set for the run
    Category category;
    std::string summary;
  };
  const std::vector<Case> cases = {
      {"fetch from a missing repository",
       {"fetch", "gone"},
       {},
       Category::remote_missing,
       "Git found no repository at the remote's address."},
      {"push to a missing repository",
       {"push", "gone", "HEAD"},
       {},
       Category::remote_missing,
       "Git found no repository at the remote's address."},
      {"prune a remote whose path is no repository",
       {"remote", "prune", "plain"},
       {},
       Category::remote_missing,
       "Git found no repository at the remote's address."},
      {"a path outside the repository",
       {"add", "--", "/etc/hostname"},
       {},
       Category::invalid_input,
       "Git rejected the supplied input."},
      {"a repository of another owner",
       {"status"},
       "GIT_TEST_ASSUME_DIFFERENT_OWNER=1",
       Category::permission,
       "Git does not have permission to read or write a required path."},
      {"nothing listening at the address",
       {"fetch", "http://127.0.0.1:9/r.git"},
       {},
       Category::network,
       "Git could not reach the remote."},
  };
  for (const auto& c : cases) {
    // Declared outside the if, so that the variable is still in place when git runs and is gone
    // before the next case starts.
    std::optional<test::ScopedVariable> variable;
    if (c.variable) {
      // Splits at the first equals sign: the text before it is the name, the rest the value.
      const auto equals = c.variable->find('=');
      variable.emplace(c.variable->substr(0, equals), c.variable->substr(equals + 1));
    }
    auto ran = run_git({.kind = GitRunKind::requested, .arguments = c.arguments, .working_directory = repo});
    ASSERT_FALSE(ran) << c.name;
    // Git has to have started and failed by itself; an error of another kind, such as git not
    // being found, carries no stderr to interpret and stops the test here.
    const auto* failed = std::get_if<GitError::CommandFailed>(&ran.error().value);
    ASSERT_NE(failed, nullptr) << c.name << ": " << display_text(ran.error());
    // The stderr kept in the error must come without a hint, since none of these causes is about
    // credentials.
    EXPECT_EQ(failed->stderr_text.find("Authentication hint"), std::string::npos) << c.name;
    const std::string shown = display_text(ran.error());
    // The headline is everything up to the first newline. If there is none, find returns npos and
    // substr takes the whole text.
    EXPECT_EQ(shown.substr(0, shown.find('\n')), c.summary) << c.name << ":\n" << shown;
    const InterpretedGitError cli = interpret_cli_error(c.arguments.front(), failed->stderr_text, failed->status);
    // The same stderr is passed as a one-link chain with no I/O kind or class, so both backends
    // have only the words to go by and must agree on category and summary. Their confidence may
    // differ and is not compared.
    const InterpretedGitError library = interpret_gix_error(c.arguments.front(), {{.text = failed->stderr_text}});
    for (const auto* interpreted : {&cli, &library}) {
      EXPECT_EQ(git_error_category_name(interpreted->category), git_error_category_name(c.category))
          << c.name << " (" << git_backend_source_name(interpreted->backend) << "): " << failed->stderr_text;
      EXPECT_EQ(interpreted->summary, c.summary) << c.name;
    }
  }
}

}  // namespace
}  // namespace pelmor::git
