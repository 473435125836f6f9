// The files-only copy run in a child process: killed at its failpoints (as a power loss would stop
// it), and run as an unprivileged user so that folder permissions take effect.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "git/local_copy/file_system.h"
#include "git/local_copy/local_copy_operation.h"
#include "local_copy_test_support.h"

namespace pelmor::git::local_copy {
namespace {

namespace fs = std::filesystem;
using test::tree_of;

constexpr uid_t nobody = 65534;

// Runs `body` in a forked child and answers how it ended (waitpid's status). The child takes no
// thread of this process along; `as_nobody` drops it to the nobody user first.
int run_in_child(const std::function<int()>& body, bool as_nobody = false) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (as_nobody && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// One files-only copy with no page and no cancel; 0 on success, else 1 + the error's code.
int copy_files(const fs::path& source, const fs::path& destination, git::LocalCopyDestinationMode mode) {
  auto done = run_files_only_copy(source.string(), destination.string(), mode, std::nullopt, {},
                                  std::make_shared<std::atomic<bool>>(false));
  return done ? 0 : 1 + static_cast<int>(done.error().code);
}

class LocalCopyInAChild : public ::testing::Test {
 protected:
  LocalCopyInAChild() {
    char pattern[] = "/tmp/pelmor-local-copy-child-XXXXXX";
    root = ::mkdtemp(pattern);
    fs::permissions(root, fs::perms(0777));
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
  }
  ~LocalCopyInAChild() override {
    std::error_code ignored;
    fs::permissions(root, fs::perms(0777), ignored);
    for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
      if (it->is_directory() && !it->is_symlink()) fs::permissions(it->path(), fs::perms(0777), ignored);
    }
    fs::remove_all(root, ignored);
  }

  void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  // Hands everything below the root to nobody.
  void give_to_nobody() {
    ::lchown(root.c_str(), nobody, nobody);
    for (const auto& entry : fs::recursive_directory_iterator(root)) ::lchown(entry.path().c_str(), nobody, nobody);
  }

  fs::path root;
};

// Killed at any point, the copy leaves the source as it was and every former entry of the
// destination either in place or in the backup that the flushed journal names.
TEST_F(LocalCopyInAChild, KilledAnywhereLosesNothing) {
  const fs::path source = root / "source";
  write(source / "a.txt", "from the source\n");
  write(source / "deep/b.txt", "b\n");
  const auto source_tree = tree_of(source);
  for (const std::string point : {"scan", "copy", "move-out", "move-in", "rollback"}) {
    const fs::path destination = root / ("d-" + point);
    write(destination / "mine.txt", "mine\n");
    write(destination / "old/kept.txt", "kept\n");
    write(destination / "other.txt", "other\n");
    const auto before = tree_of(destination);
    copy_fs::FaultPlan plan{.kill_at = point};
    if (point == "rollback") plan = {.fail_call = 3, .call_name = "rename_at", .kill_at = point};
    const int status = run_in_child([&] {
      copy_fs::set_fault_plan(plan);
      return copy_files(source, destination, git::LocalCopyDestinationMode::delete_existing);
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << point << " " << status;
    EXPECT_EQ(tree_of(source), source_tree);

    std::map<std::string, std::string> found = tree_of(destination);
    const auto staging = test::staging_folders_in(root);
    if (point == "move-out" || point == "move-in" || point == "rollback") {
      ASSERT_EQ(staging.size(), 1U) << point;
      const auto journal = nlohmann::json::parse(test::read_text(staging[0] / "journal.json"));
      const fs::path backup(journal.at("backup").get<std::string>());
      EXPECT_EQ(backup, staging[0] / "backup");
      for (const auto& [name, row] : tree_of(backup)) found.emplace(name, row);
    }
    for (const auto& [name, row] : before) EXPECT_EQ(found[name], row) << point << ": " << name;
    for (const auto& folder : staging) fs::remove_all(folder);
  }
}

// What a killed copy leaves goes with the next copy beside it: its staging folder, unless the
// folder's backup holds the destination's former entries; nothing else of the user's is touched.
TEST_F(LocalCopyInAChild, TheNextCopyRemovesWhatAKilledOneLeft) {
  const fs::path source = root / "source";
  write(source / "a.txt", "from the source\n");
  const auto killed_at = [&](const std::string& point) {
    const fs::path destination = root / ("d-" + point);
    write(destination / "mine.txt", "mine\n");
    const int status = run_in_child([&] {
      copy_fs::set_fault_plan({.kill_at = point});
      return copy_files(source, destination, git::LocalCopyDestinationMode::delete_existing);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << point << " " << status;
    return test::staging_folders_in(root);
  };
  // Killed while copying: the destination is untouched and the staging folder holds only copies.
  const auto after_copy = killed_at("copy");
  ASSERT_EQ(after_copy.size(), 1U);
  const fs::path removable = after_copy[0];
  // Killed while moving the copy in: the backup holds the destination's former entries. The copy
  // that died there removed the first one's folder on its way in.
  const auto after_move_in = killed_at("move-in");
  ASSERT_EQ(after_move_in.size(), 1U);
  const fs::path kept = after_move_in[0];
  EXPECT_FALSE(fs::exists(removable));
  ASSERT_FALSE(fs::is_empty(kept / "backup"));

  // The user's own things of similar names, and another user's folder of the staging naming.
  write(root / ".pelmor-local-copy-notes/keep.txt", "notes\n");
  write(root / ".pelmor-local-copy-1-2-3/keep.txt", "a process that runs\n");
  const std::string name = kept.filename().string();
  const fs::path theirs = root / (".pelmor-local-copy-" + name.substr(19, name.find('-', 19) - 19) + "-0-9");
  std::vector<fs::path> expected = {root / ".pelmor-local-copy-1-2-3", root / ".pelmor-local-copy-notes", kept};
  if (::geteuid() == 0) {
    write(theirs / "keep.txt", "theirs\n");
    ASSERT_EQ(::lchown(theirs.c_str(), nobody, nobody), 0);
    expected.push_back(theirs);
  }
  const auto untouched = tree_of(root / ".pelmor-local-copy-notes");

  ASSERT_EQ(copy_files(source, root / "next", git::LocalCopyDestinationMode::drop_on_top), 0);

  std::vector<fs::path> remaining = test::staging_folders_in(root);
  std::ranges::sort(remaining);
  std::ranges::sort(expected);
  EXPECT_EQ(remaining, expected);
  EXPECT_EQ(tree_of(root / ".pelmor-local-copy-notes"), untouched);
  EXPECT_EQ(test::read_text(root / "next" / "a.txt"), "from the source\n");
}

// As an unprivileged user, read-only folders move out, in and back with their modes, and a
// failed copy still removes a staging tree that holds read-only folders.
TEST_F(LocalCopyInAChild, ReadOnlyFoldersMoveWithTheirModes) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
  const fs::path source = root / "source";
  write(source / "sealed/inside.txt", "inside\n");
  write(source / "top.txt", "top\n");
  const fs::path destination = root / "destination";
  write(destination / "locked/held.txt", "held\n");
  const fs::path again = root / "again";
  write(again / "locked/held.txt", "held\n");
  give_to_nobody();
  fs::permissions(source / "sealed", fs::perms(0555));
  fs::permissions(destination / "locked", fs::perms(0555));
  fs::permissions(again / "locked", fs::perms(0555));
  const auto source_tree = tree_of(source);
  const auto again_before = tree_of(again);

  EXPECT_EQ(
      run_in_child([&] { return copy_files(source, destination, git::LocalCopyDestinationMode::drop_on_top); }, true),
      0);
  auto expected = source_tree;
  expected["locked"] = "d 555";
  expected["locked/held.txt"] = "f 644 held\n";
  EXPECT_EQ(tree_of(destination, true), expected);

  // The last move in fails: the read-only folder moved out comes back as it was.
  const int failed = run_in_child(
      [&] {
        copy_fs::set_fault_plan({.fail_call = 3, .call_name = "rename_at"});
        return copy_files(source, again, git::LocalCopyDestinationMode::delete_existing);
      },
      true);
  EXPECT_EQ(WEXITSTATUS(failed), 1 + static_cast<int>(git::LocalCopyErrorCode::filesystem_failure));
  EXPECT_EQ(tree_of(again), again_before);

  // A new destination whose copy fails at its one rename: the staging tree with sealed/ goes.
  const int missing = run_in_child(
      [&] {
        copy_fs::set_fault_plan({.fail_call = 1, .call_name = "rename_at"});
        return copy_files(source, root / "fresh", git::LocalCopyDestinationMode::drop_on_top);
      },
      true);
  EXPECT_EQ(WEXITSTATUS(missing), 1 + static_cast<int>(git::LocalCopyErrorCode::filesystem_failure));
  EXPECT_FALSE(fs::exists(root / "fresh"));
  EXPECT_TRUE(test::staging_folders_in(root).empty());
  EXPECT_EQ(tree_of(source), source_tree);
}

// On a full disk (a small tmpfs in a mount namespace of the child's own) the copy fails with the
// system's text, and the destination and its folder are as they were.
TEST_F(LocalCopyInAChild, AFullDiskChangesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
  const fs::path source = root / "source";
  write(source / "small.txt", "small\n");
  write(source / "large.bin", std::string(512 * 1024, 'x'));
  const fs::path disk = root / "disk";
  fs::create_directories(disk);
  const int status = run_in_child([&] {
    if (::unshare(CLONE_NEWNS) != 0) return 91;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 92;
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) return 93;
    const fs::path destination = disk / "destination";
    write(destination / "mine.txt", "mine\n");
    const auto before = tree_of(disk);
    auto done = run_files_only_copy(source.string(), destination.string(), git::LocalCopyDestinationMode::drop_on_top,
                                    std::nullopt, {}, std::make_shared<std::atomic<bool>>(false));
    if (done || done.error().detail != "No space left on device (os error 28)") return 94;
    if (!done.error().path || !done.error().path->ends_with("result/large.bin")) return 95;
    if (!test::staging_folders_in(disk).empty()) return 96;
    return tree_of(disk) == before ? 0 : 97;
  });
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace pelmor::git::local_copy
