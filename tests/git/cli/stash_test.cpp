#include "git/cli/stash.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli_test_support.h"
#include "git/cli/stash_leftovers.h"
#include "git/git_error.h"
#include "working_copy_test_support.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class Stash : public test::WorkingCopyTest {
 protected:
  // The temporary files of a run land here, so a test sees whether any outlive it.
  fs::path temporary = made_folder(fixture.root() / "tmp");
  test::ScopedVariable tmpdir{"TMPDIR", temporary.string()};

  static fs::path made_folder(fs::path folder) {
    fs::create_directories(folder);
    return folder;
  }

  std::expected<OperationResult, GitError> stash_paths(Strings paths, bool include_untracked = false,
                                                       std::optional<std::string> message = std::nullopt) {
    return stash(StashPushRequest{.repo_path = repo.string(),
                                  .message = std::move(message),
                                  .include_untracked = include_untracked,
                                  .paths = paths});
  }

  std::string index_bytes() { return read(".git/index"); }
  Strings stash_entries() { return lines(git({"stash", "list", "--format=%gd %s"})); }
  std::string at(const std::string& revision) { return git({"show", revision}); }
  bool exists_at(const std::string& revision) {
    return fixture.run_git(repo, {"cat-file", "-e", revision}).succeeded();
  }
  Strings status() { return lines(git({"status", "--porcelain=v1", "--untracked-files=all"})); }

  static Strings lines(const std::string& text) {
    Strings result;
    std::string line;
    for (char c : text) {
      if (c != '\n') {
        line += c;
        continue;
      }
      result.push_back(line);
      line.clear();
    }
    if (!line.empty()) result.push_back(line);
    return result;
  }

  void expect_no_leftovers() {
    EXPECT_FALSE(fs::exists(repo / ".git/index.lock"));
    EXPECT_TRUE(fs::is_empty(temporary)) << "temporary files were left behind";
  }

  // A git that fails every run whose arguments hold the word `word`.
  void use_git_failing_on(std::string_view word) {
    // The stand-in is not on PATH, so "git" there is the real one.
    configured_ = std::make_unique<test::ScopedConfiguredGit>(
        test::write_script(fixture.root() / "stub", "git",
                           "case \" $* \" in *\" " + std::string(word) +
                               " \"*) echo 'injected failure' >&2; exit 1;; esac\nexec git \"$@\""));
  }

 private:
  std::unique_ptr<test::ScopedConfiguredGit> configured_;
};

TEST_F(Stash, EverythingGoesToGitStashPushWithTheTrimmedMessageOnlyWhenItSaysSomething) {
  const fs::path log = fixture.root() / "git.log";
  test::ScopedConfiguredGit logging(
      test::write_script(fixture.root() / "stub", "git", "echo \"$*\" >> '" + log.string() + "'\nexec git \"$@\""));
  write("a.txt", "one\n");
  fixture.commit_all(repo, "first");
  const struct {
    std::optional<std::string> message;
    bool include_untracked;
    std::string arguments;
  } cases[] = {
      {std::nullopt, false, "stash push"},
      {"", false, "stash push"},
      {" \t ", true, "stash push --include-untracked"},
      {"  my work  ", true, "stash push --include-untracked -m my work"},
  };
  for (const auto& c : cases) {
    write("a.txt", "changed\n");
    fs::remove(log);
    auto result = stash(
        StashPushRequest{.repo_path = repo.string(), .message = c.message, .include_untracked = c.include_untracked});
    ASSERT_TRUE(result) << display_text(result.error());
    EXPECT_EQ(result->message, "Stashed changes");
    Strings stash_runs;
    for (const auto& line : lines(read("../git.log"))) {
      if (line.starts_with("stash ")) stash_runs.push_back(line);
    }
    EXPECT_EQ(stash_runs, Strings{c.arguments}) << c.message.value_or("(absent)");
  }
  auto nothing = stash(StashPushRequest{.repo_path = repo.string()});
  ASSERT_TRUE(nothing) << display_text(nothing.error());
  EXPECT_EQ(nothing->message, "Stashed changes");
  EXPECT_EQ(nothing->output, "No local changes to save");
}

TEST_F(Stash, ChosenPathsMakeAnEntryOfGitsLayoutAndLeaveEverythingElseAsItWas) {
  write("a.txt", "renamed file\n");
  write("both.txt", "base\n");
  write("gone.txt", "to be deleted\n");
  write("keep staged.txt", "base\n");
  write("keep-unstaged.txt", "base\n");
  const std::string head = fixture.commit_all(repo, "first");
  git({"mv", "a.txt", "b.txt"});
  write("both.txt", "staged\n");
  git({"add", "both.txt"});
  write("both.txt", "work tree\n");
  fs::remove(repo / "gone.txt");
  write("keep staged.txt", "staged kept\n");
  git({"add", "keep staged.txt"});
  write("keep-unstaged.txt", "unstaged kept\r\nno end");
  write("loose.txt", "untracked, not chosen\n");

  auto result = stash_paths({"b.txt", "both.txt", "gone.txt"}, false, "  chosen  ");
  ASSERT_TRUE(result) << display_text(result.error());
  EXPECT_EQ(result->message, "Stashed changes");
  EXPECT_EQ(result->output, std::nullopt);
  expect_no_leftovers();

  EXPECT_EQ(stash_entries(), Strings{"stash@{0} chosen"});
  EXPECT_EQ(git({"rev-parse", "stash@{0}^1", "stash@{0}^2^1"}), head + "\n" + head + "\n");
  EXPECT_FALSE(exists_at("stash@{0}^3"));
  EXPECT_EQ(git({"log", "-1", "--format=%s", "stash@{0}^2"}), "index\n");
  // The index commit: the staged side of the chosen paths only, the rename whole.
  EXPECT_EQ(at("stash@{0}^2:both.txt"), "staged\n");
  EXPECT_EQ(at("stash@{0}^2:b.txt"), "renamed file\n");
  EXPECT_FALSE(exists_at("stash@{0}^2:a.txt"));
  EXPECT_EQ(at("stash@{0}^2:keep staged.txt"), "base\n");
  // The stash commit: the work tree of the chosen paths.
  EXPECT_EQ(at("stash@{0}:both.txt"), "work tree\n");
  EXPECT_FALSE(exists_at("stash@{0}:gone.txt"));
  EXPECT_FALSE(exists_at("stash@{0}:a.txt"));
  EXPECT_EQ(at("stash@{0}:keep-unstaged.txt"), "base\n");

  // The chosen paths are back at HEAD; the rest survives byte for byte.
  EXPECT_EQ(status(), (Strings{"M  \"keep staged.txt\"", " M keep-unstaged.txt", "?? loose.txt"}));
  EXPECT_EQ(read("both.txt"), "base\n");
  EXPECT_EQ(read("a.txt"), "renamed file\n");
  EXPECT_FALSE(fs::exists(repo / "b.txt"));
  EXPECT_EQ(read("gone.txt"), "to be deleted\n");
  EXPECT_EQ(at(":keep staged.txt"), "staged kept\n");
  EXPECT_EQ(read("keep staged.txt"), "staged kept\n");
  EXPECT_EQ(read("keep-unstaged.txt"), "unstaged kept\r\nno end");

  // Git takes the entry back as the selection and nothing more.
  git({"stash", "apply"});
  EXPECT_EQ(read("both.txt"), "work tree\n");
  EXPECT_EQ(read("b.txt"), "renamed file\n");
  EXPECT_FALSE(fs::exists(repo / "a.txt"));
  EXPECT_FALSE(fs::exists(repo / "gone.txt"));
  EXPECT_EQ(read("keep-unstaged.txt"), "unstaged kept\r\nno end");
  EXPECT_EQ(at(":keep staged.txt"), "staged kept\n");
}

TEST_F(Stash, ChosenUntrackedFilesGoToAThirdParentWithoutHistory) {
  write("tracked.txt", "base\n");
  const std::string head = fixture.commit_all(repo, "first");
  write("tracked.txt", "changed\n");
  write("new dir/new.txt", "new\n");
  write("other.txt", "stays\n");

  auto result = stash_paths({"new dir/new.txt", "tracked.txt"}, true);
  ASSERT_TRUE(result) << display_text(result.error());
  expect_no_leftovers();
  EXPECT_EQ(git({"log", "-1", "--format=%s", "stash@{0}"}), "WIP\n");
  EXPECT_EQ(git({"log", "-1", "--format=%s|%P", "stash@{0}^3"}), "untracked files|\n");
  EXPECT_EQ(git({"ls-tree", "-r", "--name-only", "stash@{0}^3"}), "new dir/new.txt\n");
  EXPECT_EQ(at("stash@{0}:tracked.txt"), "changed\n");
  EXPECT_FALSE(fs::exists(repo / "new dir/new.txt"));
  EXPECT_EQ(status(), Strings{"?? other.txt"});
  git({"stash", "pop"});
  EXPECT_EQ(read("new dir/new.txt"), "new\n");
  EXPECT_EQ(read("tracked.txt"), "changed\n");
}

TEST_F(Stash, ASelectionThatNoLongerMatchesTheRepositoryIsRefusedAndChangesNothing) {
  write("tracked.txt", "base\n");
  fixture.commit_all(repo, "first");
  write("tracked.txt", "changed\n");
  write("untracked.txt", "new\n");
  const std::string index = index_bytes();
  const struct {
    Strings paths;
    bool include_untracked;
  } cases[] = {
      {{"tracked.txt", "untracked.txt"}, false},
      {{"tracked.txt", "nowhere.txt"}, true},
      {{"tracked.txt", std::string("untracked.txt\0x", 15)}, true},
  };
  for (const auto& c : cases) {
    auto result = stash_paths(c.paths, c.include_untracked);
    ASSERT_FALSE(result);
    EXPECT_EQ(display_text(result.error()), "Invalid input: stash_selection_changed") << c.paths.back();
    expect_no_leftovers();
  }
  EXPECT_EQ(index_bytes(), index);
  EXPECT_EQ(stash_entries(), Strings{});
  EXPECT_EQ(read("tracked.txt"), "changed\n");
}

TEST_F(Stash, AnIndexLockOfAnotherGitStopsItBeforeAnyChange) {
  write("tracked.txt", "base\n");
  fixture.commit_all(repo, "first");
  write("tracked.txt", "changed\n");
  write(".git/index.lock", "someone else's");
  auto result = stash_paths({"tracked.txt"});
  ASSERT_FALSE(result);
  EXPECT_TRUE(std::holds_alternative<GitError::Io>(result.error().value)) << display_text(result.error());
  EXPECT_NE(display_text(result.error()).find("index.lock"), std::string::npos) << display_text(result.error());
  EXPECT_EQ(read(".git/index.lock"), "someone else's");
  EXPECT_EQ(read("tracked.txt"), "changed\n");
  EXPECT_EQ(stash_entries(), Strings{});
  EXPECT_TRUE(fs::is_empty(temporary));
}

// A partial stash whose process is killed while it holds the index lock: the next run removes the
// lock and the stash's folder once that process is gone, but never a lock that git took later.
TEST_F(Stash, WhatAKilledStashLeftIsRemovedOnceItsProcessIsGone) {
  write("tracked.txt", "base\n");
  fixture.commit_all(repo, "first");
  const fs::path marker = fixture.root() / "holding";
  // The stand-in is not on PATH, so "git" there is the real one.
  const test::ScopedConfiguredGit holding(test::write_script(fixture.root() / "stub", "git",
                                                             "case \" $* \" in *\" commit-tree \"*) echo $$ > " +
                                                                 marker.string() +
                                                                 "; exec sleep 600;; esac\nexec git \"$@\""));
  for (const bool git_took_the_lock_since : {false, true}) {
    SCOPED_TRACE(git_took_the_lock_since ? "a lock of git's since" : "the stash's own lock");
    write("tracked.txt", "changed\n");
    const std::string index = index_bytes();
    fs::remove(marker);
    const pid_t child = ::fork();
    if (child == 0) {
      (void)stash_paths({"tracked.txt"});
      ::_exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(marker) || fs::file_size(marker) == 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the stash never reached commit-tree";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const pid_t stand_in = std::stoi(read(marker));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::kill(-stand_in, SIGKILL);
    ASSERT_TRUE(fs::exists(repo / ".git/index.lock"));
    ASSERT_FALSE(fs::is_empty(temporary));

    // A lock at the same place that is not the file the stash made is git's, and stays.
    if (git_took_the_lock_since) {
      fs::remove(repo / ".git/index.lock");
      write(".git/index.lock", "git's own");
    }
    remove_abandoned_stash_files(temporary);
    EXPECT_TRUE(fs::is_empty(temporary));
    if (git_took_the_lock_since) {
      EXPECT_EQ(read(".git/index.lock"), "git's own");
      fs::remove(repo / ".git/index.lock");
    }
    EXPECT_FALSE(fs::exists(repo / ".git/index.lock"));
    EXPECT_EQ(index_bytes(), index);
    EXPECT_EQ(stash_entries(), Strings{});
    // git can write the index again.
    git({"add", "tracked.txt"});
    git({"reset", "-q"});
  }
}

TEST_F(Stash, ChosenPathsAsTheyAreInHeadGiveNoEntryAndKeepTheIndexBytes) {
  write("same.txt", "base\n");
  write("other.txt", "base\n");
  fixture.commit_all(repo, "first");
  write("other.txt", "staged\n");
  git({"add", "other.txt"});
  const std::string index = index_bytes();
  auto result = stash_paths({"same.txt"});
  ASSERT_TRUE(result) << display_text(result.error());
  EXPECT_EQ(result->output, "No local changes to save");
  EXPECT_EQ(stash_entries(), Strings{});
  EXPECT_EQ(index_bytes(), index);
  expect_no_leftovers();
}

// Files changed in the second their index was written, to text of the same size, match the
// index's stat data: git tells them changed only by the index's own time.
TEST_F(Stash, ChangesMadeInTheIndexsOwnSecondAreStashedAndTheOthersStayVisible) {
  git({"config", "core.trustctime", "false"});
  const auto second = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const auto at_second = [&](const std::string& path) { fs::last_write_time(repo / path, second); };
  for (const std::string path : {"chosen.txt", "other.txt"}) {
    write(path, "one\n");
    at_second(path);
  }
  fixture.commit_all(repo, "first");
  for (const std::string path : {"chosen.txt", "other.txt"}) {
    write(path, "two\n");
    at_second(path);
  }
  fs::last_write_time(repo / ".git/index", second);
  // Read as the program reads it: a status that may not write the index, which would mark them.
  ASSERT_EQ(lines(git({"--no-optional-locks", "status", "--porcelain=v1"})),
            (Strings{" M chosen.txt", " M other.txt"}));

  auto result = stash_paths({"chosen.txt"});
  ASSERT_TRUE(result) << display_text(result.error());
  ASSERT_EQ(stash_entries().size(), 1u);
  EXPECT_EQ(git({"show", "stash@{0}:chosen.txt"}), "two\n");
  EXPECT_EQ(read("chosen.txt"), "one\n");
  EXPECT_EQ(read("other.txt"), "two\n");
  EXPECT_EQ(status(), Strings{" M other.txt"});
  expect_no_leftovers();
}

TEST_F(Stash, AFailureOnceTheEntryIsStoredKeepsTheEntryAndTheOldIndex) {
  write("tracked.txt", "base\n");
  fixture.commit_all(repo, "first");
  write("tracked.txt", "staged\n");
  git({"add", "tracked.txt"});
  write("tracked.txt", "work tree\n");
  const std::string index = index_bytes();
  use_git_failing_on("restore");
  auto result = stash_paths({"tracked.txt"});
  ASSERT_FALSE(result);
  const std::string text = display_text(result.error());
  EXPECT_TRUE(text.starts_with("Invalid input: stash_saved_cleanup_failed: ")) << text;
  EXPECT_NE(text.find("injected failure"), std::string::npos) << text;
  EXPECT_EQ(index_bytes(), index);
  EXPECT_EQ(stash_entries().size(), 1u);
  EXPECT_EQ(read("tracked.txt"), "work tree\n");
  expect_no_leftovers();
}

TEST_F(Stash, ARepositoryWithoutCommitsGivesGitsOwnError) {
  write("new.txt", "new\n");
  git({"add", "new.txt"});
  for (const Strings& paths : {Strings{}, Strings{"new.txt"}}) {
    auto result = stash_paths(paths);
    ASSERT_FALSE(result);
    EXPECT_TRUE(std::holds_alternative<GitError::CommandFailed>(result.error().value)) << display_text(result.error());
    expect_no_leftovers();
  }
}

}  // namespace
}  // namespace pelmor::git
