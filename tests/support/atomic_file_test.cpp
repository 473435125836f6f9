/*
 * Checks that a file is replaced as a whole: the new contents go to a temporary file in the same
 * folder, which is then renamed over the old one. A reader so sees one version or the other, and a
 * failure before the rename leaves the old file as it was. The before_rename hook lets the tests
 * inspect the finished temporary file, swap it or make the replacement fail. Several tests list
 * the folder at the end to show that no temporary file stays behind.
 */
#include "atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "temporary_folder.h"

namespace pelmor::support {
namespace {

namespace fs = std::filesystem;

class AtomicFile : public ::testing::Test {
 protected:
  // Takes each byte as it is, null bytes and blanks included. A file that cannot be opened reads
  // as empty text.
  static std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  static void write(const fs::path& path, std::string_view contents) {
    std::ofstream(path, std::ios::binary) << contents;
  }
  static mode_t mode_of(const fs::path& path) {
    struct stat status{};
    ::stat(path.c_str(), &status);
    // Leaves out the bits for the file type and keeps the permissions with the set-id and sticky
    // bits.
    return status.st_mode & 07777;
  }
  static std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }

  test::TemporaryFolder temporary_folder_;
  const fs::path folder_ = temporary_folder_.path();
};

TEST_F(AtomicFile, NewFileIsPrivate) {
  // With a umask of 0 nothing is masked off, so 0600 has to come from the replacing code and not
  // from the settings of whoever runs the test. The old mask is put back before an assertion can
  // leave the test.
  const mode_t old_umask = ::umask(0);
  const auto replaced = replace_file_atomically(folder_ / "new", "contents");
  ::umask(old_umask);
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(read(folder_ / "new"), "contents");
  EXPECT_EQ(mode_of(folder_ / "new"), 0600U);
  EXPECT_EQ(names_in(folder_), std::set<std::string>{"new"});
}

TEST_F(AtomicFile, ExistingFileKeepsItsMode) {
  // The read-only mode 0444 is replaced too: a rename needs write permission on the folder, not on
  // the file.
  for (const mode_t mode : {0600U, 0640U, 0644U, 0755U, 0444U}) {
    const fs::path path = folder_ / "file";
    fs::remove(path);
    write(path, "old");
    ::chmod(path.c_str(), mode);
    const auto replaced = replace_file_atomically(path, "new contents");
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_EQ(read(path), "new contents");
    // The temporary file starts out as 0600, so the old file's mode has to be carried over to it.
    EXPECT_EQ(mode_of(path), mode) << std::oct << mode;
  }
}

TEST_F(AtomicFile, AGivenModeReplacesTheExistingFilesMode) {
  const fs::path path = folder_ / "file";
  for (const mode_t existing : {0644U, 0400U}) {
    write(path, "old");
    ::chmod(path.c_str(), existing);
    ASSERT_TRUE(replace_file_atomically(path, "new", {.mode = 0600}));
    EXPECT_EQ(mode_of(path), 0600U) << std::oct << existing;
  }
  fs::remove(path);
  // With no file there, the given mode takes the place of the 0600 a new file would otherwise get.
  ASSERT_TRUE(replace_file_atomically(path, "new", {.mode = 0640}));
  EXPECT_EQ(mode_of(path), 0640U);
}

TEST_F(AtomicFile, FailureBeforeRenameLeavesTheOldFileAndNoTemporary) {
  const fs::path path = folder_ / "settings.json";
  const std::string old_contents = std::string("{\"a\":1}\n\0\xFF tail", 14);
  write(path, old_contents);
  fs::path seen_temporary;
  AtomicReplaceOptions options;
  options.before_rename = [&](const fs::path& temporary) -> std::expected<void, std::string> {
    seen_temporary = temporary;
    EXPECT_EQ(read(temporary), "replacement");  // written in full before the rename
    return std::unexpected("disk on fire");
  };
  const auto replaced = replace_file_atomically(path, "replacement", options);
  ASSERT_FALSE(replaced);
  // The hook's reason is searched for and not compared whole, so the error may say more around it.
  EXPECT_NE(replaced.error().find("disk on fire"), std::string::npos) << replaced.error();
  // A rename cannot cross file systems, so the temporary file has to be made in the folder of the
  // file it replaces.
  EXPECT_EQ(seen_temporary.parent_path(), folder_);
  EXPECT_EQ(read(path), old_contents);
  EXPECT_EQ(names_in(folder_), std::set<std::string>{"settings.json"});
}

TEST_F(AtomicFile, TheTemporaryFileTakesTheGivenPrefixAndSixLettersOrDigits) {
  const fs::path path = folder_ / "store.json";
  std::vector<std::string> seen;
  AtomicReplaceOptions options{.temporary_prefix = ".tmp"};
  options.before_rename = [&](const fs::path& temporary) -> std::expected<void, std::string> {
    seen.push_back(temporary.filename().string());
    EXPECT_EQ(temporary.parent_path(), folder_);
    // Looked at before the rename, because the contents must be private while they are still in
    // the temporary file too.
    EXPECT_EQ(fs::status(temporary).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    return {};
  };
  ASSERT_TRUE(replace_file_atomically(path, "one", options));
  ASSERT_TRUE(replace_file_atomically(path, "two", options));
  ASSERT_EQ(seen.size(), 2U);
  for (const auto& name : seen) EXPECT_TRUE(std::regex_match(name, std::regex(R"(\.tmp[A-Za-z0-9]{6})"))) << name;
  // Names that differ let two writers work at once without touching each other's temporary file.
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_EQ(read(path), "two");
  EXPECT_EQ(names_in(folder_), std::set<std::string>{"store.json"});
}

TEST_F(AtomicFile, AWriterStreamsThePiecesAndItsFailureLeavesTheOldFile) {
  const fs::path path = folder_ / "file";
  write(path, "old");
  const auto replaced =
      replace_file_atomically(path, [](const AtomicContentSink& sink) -> std::expected<void, std::string> {
        // The empty piece must succeed and add nothing; it does not mark the end of the contents.
        for (const std::string_view piece : {"one ", "", "two"}) {
          if (auto written = sink(piece); !written) return written;
        }
        return {};
      });
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(read(path), "one two");

  // Stopped half-way: what it wrote so far never reaches the file.
  const auto stopped =
      replace_file_atomically(path, [](const AtomicContentSink& sink) -> std::expected<void, std::string> {
        if (auto written = sink("partial"); !written) return written;
        return std::unexpected("the source failed");
      });
  ASSERT_FALSE(stopped);
  // Unlike the hook's reason, the writer's error is expected back word for word.
  EXPECT_EQ(stopped.error(), "the source failed");
  EXPECT_EQ(read(path), "one two");
  EXPECT_EQ(names_in(folder_), std::set<std::string>{"file"});
}

TEST_F(AtomicFile, RefusesToReplaceAFolder) {
  fs::create_directory(folder_ / "sub");
  const auto replaced = replace_file_atomically(folder_ / "sub", "x");
  ASSERT_FALSE(replaced);
  EXPECT_TRUE(fs::is_directory(folder_ / "sub"));
  // Nothing but the folder may be left, whether or not a temporary file was made before the
  // refusal.
  EXPECT_EQ(names_in(folder_), std::set<std::string>{"sub"});
}

TEST_F(AtomicFile, SymbolicLinkKeepsPointingAtTheReplacedTarget) {
  fs::create_directories(folder_ / "real");
  fs::create_directories(folder_ / "links");
  const fs::path target = folder_ / "real" / "config";
  write(target, "old");
  ::chmod(target.c_str(), 0640);
  // A chain of two links, one relative and one absolute.
  fs::create_symlink("../real/config", folder_ / "links" / "first");
  // The outer link holds an absolute path. The inner one's "../real/config" counts from the folder
  // the link is in, not from the working directory, so each step of the chain has to be resolved
  // from its own place.
  fs::create_symlink(folder_ / "links" / "first", folder_ / "links" / "config");

  fs::path seen_temporary;
  AtomicReplaceOptions options;
  options.before_rename = [&](const fs::path& temporary) -> std::expected<void, std::string> {
    seen_temporary = temporary;
    return {};
  };
  const auto replaced = replace_file_atomically(folder_ / "links" / "config", "new", options);
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(read(target), "new");
  EXPECT_EQ(mode_of(target), 0640U);
  EXPECT_TRUE(fs::is_symlink(folder_ / "links" / "config"));
  EXPECT_EQ(fs::read_symlink(folder_ / "links" / "config"), folder_ / "links" / "first");
  EXPECT_EQ(fs::read_symlink(folder_ / "links" / "first"), "../real/config");
  // The temporary file belongs beside the real target, since a rename beside the link would
  // replace the link itself. Both sides are made canonical so that ".." or links in the path do
  // not make equal folders look different.
  EXPECT_EQ(fs::canonical(seen_temporary.parent_path()), fs::canonical(folder_ / "real"));
  EXPECT_EQ(names_in(folder_ / "real"), std::set<std::string>{"config"});
  EXPECT_EQ(names_in(folder_ / "links"), (std::set<std::string>{"config", "first"}));
}

// Without following links, neither a link at the path nor one put in place of the temporary file
// is written through or ends up as the file.
TEST_F(AtomicFile, WithoutFollowingLinksNoPlantedLinkIsUsed) {
  const fs::path victim = folder_ / "victim";
  const fs::path path = folder_ / "file";
  write(victim, "keep");
  fs::create_symlink(victim, path);
  // A link at the path is refused, not replaced: it must still be there afterwards, and its target
  // must be untouched.
  const auto at_path = replace_file_atomically(path, "new", {.follow_links = false});
  EXPECT_FALSE(at_path);
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(read(victim), "keep");

  fs::remove(path);
  AtomicReplaceOptions options{.follow_links = false};
  // Swaps the finished temporary file for a link at the last moment. A plain rename would then
  // move that link to the path.
  options.before_rename = [&](const fs::path& temporary) -> std::expected<void, std::string> {
    fs::remove(temporary);
    fs::create_symlink(victim, temporary);
    return {};
  };
  const auto swapped = replace_file_atomically(path, "new", options);
  EXPECT_FALSE(swapped);
  // symlink_status does not follow links, so a link left at the path would be noticed even if its
  // target were gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  EXPECT_EQ(read(victim), "keep");
  // The link put in place of the temporary file has to be removed as well, without harm to what it
  // leads to.
  EXPECT_EQ(names_in(folder_), std::set<std::string>{"victim"});

  // With no link in the way the option does not hinder a replacement, so the refusals above come
  // from the links.
  ASSERT_TRUE(replace_file_atomically(path, "new", {.follow_links = false}));
  EXPECT_EQ(read(path), "new");
  EXPECT_EQ(mode_of(path), 0600U);
}

// Two writers race while a reader watches: every read must be one whole version.
TEST_F(AtomicFile, ConcurrentWritersNeverLeaveAMixedFile) {
  // The versions differ in letter and in length, 65536 bytes against 49159, so a mixture, a
  // cut-off file and one with an old tail would all be noticed.
  const fs::path path = folder_ / "shared";
  const std::string first(64 * 1024, 'a');
  const std::string second(48 * 1024 + 7, 'b');
  // Written before the fork, as the reader starts at once and a missing file would read as empty,
  // which counts as a bad read.
  write(path, first);

  std::vector<pid_t> writers;
  for (const std::string* version : {&first, &second}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < 200; ++i) {
        // The child reports a failure by its exit status, since a failed expectation in it would
        // not reach the parent.
        if (!replace_file_atomically(path, *version)) ::_exit(1);
      }
      ::_exit(0);
    }
    writers.push_back(pid);
  }

  int reads = 0;
  int bad_reads = 0;
  std::vector<int> statuses;
  // Reading goes on until both writers have been reaped. WNOHANG makes waitpid return at once, so
  // the check does not hold up the reads.
  while (statuses.size() < writers.size()) {
    const std::string seen = read(path);
    ++reads;
    if (seen != first && seen != second) ++bad_reads;
    for (pid_t& pid : writers) {
      int status = 0;
      if (pid != 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
        statuses.push_back(status);
        // Marks the writer as reaped. Waiting for the same id again would fail, and an id of 0
        // would mean any child in the process group, so zeros are skipped above.
        pid = 0;
      }
    }
  }
  EXPECT_EQ(bad_reads, 0) << "of " << reads << " reads";
  for (int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(names_in(folder_), std::set<std::string>{"shared"});
}

}  // namespace
}  // namespace pelmor::support
