/*
 * Reads pages of commit history and the head markers from real repositories and compares them with
 * commits made by the tests. The fixture supplies an empty repository and helpers that add
 * commits, either one at a time through git commit or by the thousand through fast-import. The
 * tests cover paging, the fields of a row, the choice of refs, labels and signatures. Several
 * write git settings or refs that could disturb the reading, and they do so only after the commits
 * they need exist.
 */
#include "git/cli/history.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_test_support.h"
#include "git/cli/history_walks.h"
#include "git_fixture.h"
#include "signing_keys.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

// git ends its output with a newline, which has to go before a hash can be compared with a field
// of a history item.
std::string without_line_end(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The order of the members matters: environment is built from fixture, and repo is created last,
// when both are ready.
class History : public ::testing::Test {
 protected:
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  fs::path repo = fixture.init_repository();

  // A walk may still be at work on the repository when a test ends. TearDown runs before the
  // members are destroyed, so the folder is still there while it finishes.
  void TearDown() override { test::wait_for_history_walks_of(repo); }

  // Fills in the repository path itself, overwriting one set by the caller, so tests name only the
  // fields they are about.
  std::expected<std::vector<CommitHistoryItem>, GitError> history(CommitHistoryRequest request = {}) {
    request.repo_path = repo.string();
    return get_commit_history(request);
  }

  std::vector<std::string> subjects(const std::vector<CommitHistoryItem>& items) {
    std::vector<std::string> found;
    for (const CommitHistoryItem& item : items) found.push_back(item.message);
    return found;
  }

  // `count` empty commits on main, "commit 1" first, one second apart.
  void import_commits(int count) {
    // The whole history goes to one fast-import as a single stream, which spares a git process for
    // each commit.
    std::string stream;
    for (int i = 1; i <= count; ++i) {
      const std::string message = fmt::format("commit {}\n", i);
      // The data line must give the exact byte count of the message, its newline included: "commit
      // 1\n" has 9. The mark gives the commit a number that the next one can name as its parent.
      stream += fmt::format(
          "commit refs/heads/main\nmark :{}\ncommitter Ada Tester <ada@example.com> {} +0000\n"
          "data {}\n{}",
          i, 1700000000 + i, message.size(), message);
      // The first commit has no parent; each later one names the mark before it, which makes a
      // straight line.
      if (i > 1) stream += fmt::format("from :{}\n", i - 1);
      stream += "\n";
    }
    support::ProcessOptions import{.argv = {"git", "fast-import", "--quiet"},
                                   .working_directory = repo,
                                   .environment = fixture.environment(),
                                   .unset_environment = fixture.unset_environment(),
                                   .stdin_bytes = std::move(stream)};
    // fast-import grows its heap in small steps; larger ones save thousands of system calls.
    import.environment.emplace_back("MALLOC_TOP_PAD_", "67108864");
    auto imported = support::run_process(import);
    // A failed assertion leaves only this helper, which must return void for that; the calling
    // test carries on.
    ASSERT_TRUE(imported) << imported.error().message;
    ASSERT_TRUE(imported->succeeded()) << imported->stderr_text();
  }

  // Puts the subcommand and its fixed options in front of the given arguments and returns the full
  // hash of the new commit. Empty commits are allowed, so tests need no file changes.
  std::string commit(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"commit", "--quiet", "--allow-empty"});
    fixture.git(repo, std::move(arguments));
    return without_line_end(fixture.git(repo, {"rev-parse", "HEAD"}));
  }
};

TEST_F(History, PagesAreBoundedAndCountedFromTheTop) {
  // Ten commits more than the largest page, so that the cap of 5000 shows and a page beyond it
  // still has something to return.
  import_commits(5010);
  struct Case {
    std::optional<std::size_t> limit;
    std::optional<std::size_t> offset;
    std::size_t size;
    std::string first;
  };
  // No limit means 100, a limit of 0 is raised to 1, and 10000 is cut to 5000. An offset of 5000
  // skips "commit 5010" down to "commit 11", which leaves 10 of the 20 asked for. An offset at or
  // past the end gives an empty page, not an error.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, 100, "commit 5010"},
      {0, std::nullopt, 1, "commit 5010"},
      {10000, std::nullopt, 5000, "commit 5010"},
      {20, 5000, 10, "commit 10"},
      {20, 5010, 0, ""},
      {20, 99999, 0, ""},
  };
  for (const Case& c : cases) {
    auto page = history({.limit = c.limit, .offset = c.offset});
    ASSERT_TRUE(page) << display_text(page.error());
    ASSERT_EQ(page->size(), c.size) << c.limit.value_or(0) << " from " << c.offset.value_or(0);
    if (!page->empty()) {
      EXPECT_EQ(page->front().message, c.first);
    }
  }
  // The hash has no effect: the offset of 1 alone skips "commit 5010".
  auto with_after_hash = history({.limit = 3, .after_hash = "ignored", .offset = 1});
  ASSERT_TRUE(with_after_hash);
  EXPECT_EQ(subjects(*with_after_hash), (std::vector<std::string>{"commit 5009", "commit 5008", "commit 5007"}));
}

TEST_F(History, ARepositoryWithoutCommitsOrWithABrokenHeadHasNoHistory) {
  auto empty = history();
  ASSERT_TRUE(empty) << display_text(empty.error());
  EXPECT_TRUE(empty->empty());

  commit({"-m", "first"});
  // Overwrites the branch that HEAD points to with something that is no hash, so HEAD can no
  // longer be resolved.
  fixture.write_file(repo, ".git/refs/heads/main", "garbage\n");
  auto broken = history();
  ASSERT_TRUE(broken) << display_text(broken.error());
  EXPECT_TRUE(broken->empty());

  // The fixture's root holds the repository but is not one itself. Unlike a missing or broken
  // head, this has to be reported as an error.
  auto not_a_repository = get_commit_history({.repo_path = fixture.root().string()});
  ASSERT_FALSE(not_a_repository);
  EXPECT_TRUE(std::holds_alternative<GitError::CommandFailed>(not_a_repository.error().value));
}

TEST_F(History, ReadsEveryFieldOfARow) {
  const std::string root = commit({"-m", "root"});
  // The separator character inside the subject must not split the row into wrong fields. The date
  // option changes the author date alone, so the two date modes below give different answers.
  const std::string second = commit({"--date=2020-05-06T07:08:09+02:00", "-m", "Subject\x1Fwith a separator\n\nbody"});
  // The file need not be committed: git reads it from the working tree. The commits keep the old
  // name and address, and only what is shown changes.
  fixture.write_file(repo, ".mailmap", "Ada Lovelace <ada@lovelace.example> Ada Tester <ada@example.com>\n");

  struct Case {
    settings::CommitDateMode mode;
    std::string date;
  };
  for (const Case& c : {Case{settings::CommitDateMode::author_date, "2020-05-06T07:08:09+02:00"},
                        Case{settings::CommitDateMode::committer_date, "2024-01-02T03:04:05+00:00"}}) {
    auto page = history({.commit_date_mode = c.mode});
    ASSERT_TRUE(page) << display_text(page.error());
    ASSERT_EQ(page->size(), 2U);
    const CommitHistoryItem& item = page->front();
    EXPECT_EQ(item.hash, second);
    EXPECT_EQ(item.short_hash, second.substr(0, 7));
    EXPECT_EQ(item.author, "Ada Lovelace");
    EXPECT_EQ(item.author_email, "ada@lovelace.example");
    EXPECT_EQ(item.date, c.date);
    // The message is the subject line alone, without the body.
    EXPECT_EQ(item.message, "Subject\x1Fwith a separator");
    EXPECT_EQ(item.parent_hashes, std::vector<std::string>{root});
    EXPECT_EQ(item.signature_status, SignatureStatus::none);
    EXPECT_FALSE(item.key_type);
    EXPECT_TRUE(page->back().parent_hashes.empty());
  }
}

TEST_F(History, TheScopeChoosesTheCommitsWalked) {
  commit({"-m", "base"});
  fixture.git(repo, {"switch", "--quiet", "-c", "side"});
  commit({"-m", "on side"});
  fixture.git(repo, {"switch", "--quiet", "main"});
  commit({"-m", "on main"});

  // Asking for topological order must not widen the walk: the commit on side stays out.
  auto current = history({.topo_order = true});
  ASSERT_TRUE(current);
  EXPECT_EQ(subjects(*current), (std::vector<std::string>{"on main", "base"}));
  auto all = history({.scope = CommitLogScope::all_refs});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 3U);
  // Only the shared parent's place is checked; the order of the two tips is left open.
  EXPECT_EQ(all->back().message, "base");
}

TEST_F(History, LabelsBranchesAndTagsInTheirOrder) {
  const std::string labelled = commit({"-m", "labelled"});
  fixture.git(repo, {"update-ref", "refs/remotes/origin/main", labelled});
  // A symbolic ref to a remote branch and a ref under notes both point at the labelled commit, and
  // neither may appear among its labels.
  fixture.git(repo, {"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main"});
  // An annotated tag is an object of its own that points to the commit, so its label depends on
  // following that pointer. It is created before alpha but expected after it, which shows that
  // tags are ordered by name.
  fixture.git(repo, {"tag", "-a", "beta", "-m", "annotated"});
  fixture.git(repo, {"tag", "alpha"});
  fixture.git(repo, {"branch", "zeta"});
  fixture.git(repo, {"update-ref", "refs/notes/other", labelled});
  // Moves main on, so main labels the newer commit and the older one keeps the rest.
  commit({"-m", "unlabelled"});

  auto page = history();
  ASSERT_TRUE(page) << display_text(page.error());
  ASSERT_EQ(page->size(), 2U);
  EXPECT_EQ(page->front().ref_decorations, (std::vector<CommitRefDecoration>{{"main", CommitRefKind::local_branch}}));
  EXPECT_EQ(page->back().ref_decorations,
            (std::vector<CommitRefDecoration>{{"zeta", CommitRefKind::local_branch},
                                              {"origin/main", CommitRefKind::remote_branch},
                                              {"alpha", CommitRefKind::tag},
                                              {"beta", CommitRefKind::tag}}));
}

TEST_F(History, TellsSignedCommitsAndTheirKindWithoutVerifyingThem) {
  const test::TemporaryGpgKey gpg(fixture.root() / "gnupg", "Ada Tester <ada@example.com>");
  const test::SshKeyPair ssh = test::make_ssh_key(fixture.root() / "keys" / "id_ed25519", "ada@example.com");
  const std::string unsigned_commit = commit({"-m", "unsigned"});
  const std::string gpg_commit = commit({"--gpg-sign=" + gpg.fingerprint(), "-m", "gpg"});
  // The commit helper cannot be used here, because the -c options must stand before the
  // subcommand. They hold for this one run and leave the repository's settings alone.
  fixture.git(repo, {"-c", "gpg.format=ssh", "-c", "user.signingkey=" + ssh.private_key.string(), "commit", "--quiet",
                     "--allow-empty", "-S", "-m", "ssh"});
  const std::string ssh_commit = without_line_end(fixture.git(repo, {"rev-parse", "HEAD"}));
  // Checking every signature of a page would be slow, and would print the checker's report
  // between the records.
  fixture.git(repo, {"config", "log.showSignature", "true"});
  const fs::path checked = fixture.root() / "a-signature-was-checked";
  // The script leaves a file behind whenever it is run, so the absence of that file at the end
  // shows that no signature was checked.
  const fs::path checker =
      test::write_script(fixture.root() / "bin", "checker", "touch '" + checked.string() + "'\nexit 1");
  // Set only after the signed commits exist: git signs with the same program, and this one fails
  // on each run.
  fixture.git(repo, {"config", "gpg.program", checker.string()});
  fixture.git(repo, {"config", "gpg.ssh.program", checker.string()});

  // Colours asked for everywhere must not hide a commit's id from the reader of its headers.
  fixture.git(repo, {"config", "color.ui", "always"});
  fixture.git(repo, {"config", "log.abbrevCommit", "true"});

  struct Expected {
    std::string hash;
    SignatureStatus status;
    std::optional<std::string> key_type;
  };
  // Newest first, as the pages list them.
  const std::vector<Expected> expected = {{ssh_commit, SignatureStatus::signed_commit, "ssh"},
                                          {gpg_commit, SignatureStatus::signed_commit, "gpg"},
                                          {unsigned_commit, SignatureStatus::none, std::nullopt}};
  // A page that stops early and a page of a walk in topological order have their headers read
  // by different runs.
  const std::vector<CommitHistoryRequest> walks = {{}, {.topo_order = true}, {.scope = CommitLogScope::all_refs}};
  for (const CommitHistoryRequest& walk : walks) {
    auto page = history(walk);
    ASSERT_TRUE(page) << display_text(page.error());
    ASSERT_EQ(page->size(), 3U);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ((*page)[i].hash, expected[i].hash) << i;
      EXPECT_EQ((*page)[i].signature_status, expected[i].status) << i << " topo " << walk.topo_order;
      EXPECT_EQ((*page)[i].key_type, expected[i].key_type) << i << " topo " << walk.topo_order;
    }
  }
  EXPECT_FALSE(fs::exists(checked));

  // This git fails for runs that have cat-file or --pretty=raw among their arguments and hands the
  // rest to the real one. The spaces around $* let the first and last argument match as whole
  // words too.
  const test::ScopedConfiguredGit no_header_reads(
      test::write_script(fixture.root() / "bin", "git",
                         "case \" $* \" in *' cat-file '*|*' --pretty=raw '*) exit 1 ;; esac\nexec git \"$@\""));
  // When the headers cannot be read, the page still arrives complete; only the signature status
  // falls back to none and the key type stays empty.
  for (const CommitHistoryRequest& walk : walks) {
    auto unread = history(walk);
    ASSERT_TRUE(unread) << display_text(unread.error());
    ASSERT_EQ(unread->size(), 3U);
    for (const CommitHistoryItem& item : *unread) {
      EXPECT_EQ(item.signature_status, SignatureStatus::none) << item.message;
      EXPECT_FALSE(item.key_type) << item.message;
    }
  }
}

TEST_F(History, MarkersShowTheHeadAndItsUpstream) {
  // A repository without commits is a success with empty markers, not an error.
  auto nothing = get_commit_markers({.repo_path = repo.string()});
  ASSERT_TRUE(nothing) << display_text(nothing.error());
  EXPECT_FALSE(nothing->local_head);
  EXPECT_FALSE(nothing->upstream_ref);

  const std::string first = commit({"-m", "first"});
  // A tracking ref with a matching name does not make an upstream. Until the branch settings below
  // name one, both upstream fields stay empty.
  fixture.git(repo, {"update-ref", "refs/remotes/origin/main", first});
  const std::string second = commit({"-m", "second"});
  auto without_upstream = get_commit_markers({.repo_path = repo.string()});
  ASSERT_TRUE(without_upstream);
  EXPECT_EQ(without_upstream->local_head, second);
  EXPECT_FALSE(without_upstream->upstream_ref);
  EXPECT_FALSE(without_upstream->upstream_head);

  // The remote's address leads to nothing that the test creates. The entry is needed for its fetch
  // mapping, through which git turns refs/heads/main into origin/main.
  fixture.git(repo, {"remote", "add", "origin", (fixture.root() / "elsewhere.git").string()});
  fixture.git(repo, {"config", "branch.main.remote", "origin"});
  fixture.git(repo, {"config", "branch.main.merge", "refs/heads/main"});
  auto with_upstream = get_commit_markers({.repo_path = repo.string()});
  ASSERT_TRUE(with_upstream);
  EXPECT_EQ(with_upstream->local_head, second);
  EXPECT_EQ(with_upstream->upstream_ref, "origin/main");
  // The upstream stays at the first commit while the local head is at the second, so mixing up the
  // two would show.
  EXPECT_EQ(with_upstream->upstream_head, first);
}

}  // namespace
}  // namespace pelmor::git
