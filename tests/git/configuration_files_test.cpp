// The record of what a configuration look-up was read from: every way a file can change is a
// change, a folder watched for its existence only is not changed by what happens inside it, and an
// include names the file git reads.
#include "git/configuration_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include "temporary_folder.h"

namespace pelmor::git {
namespace {

namespace fs = std::filesystem;

// The name becomes the last part of the generated test name, so it has to be unique among the
// values and made of letters, digits and underscores. The change receives the path of the watched
// file and may act on it or on a neighbour in the same folder.
struct FileChange {
  std::string name;
  std::function<void(const fs::path& file)> change;
  // GoogleTest finds this by argument-dependent lookup and prints the name for a failing
  // parameter; without it the dump would be the raw bytes of the struct.
  friend void PrintTo(const FileChange& c, std::ostream* out) { *out << c.name; }
};

class WatchedFileChanges : public ::testing::TestWithParam<FileChange> {
 protected:
  // Has to stay above file: members are initialised in declaration order, and the path of file is
  // built from folder.
  test::TemporaryFolder folder;
  fs::path file = folder.path() / "config";
};

// One record covers a file that exists and one that does not, so the same body serves changes to
// either. Each parameter alters one thing on disk, and still_current must notice it by comparing
// the disk with the record.
TEST_P(WatchedFileChanges, AreNoLongerCurrent) {
  std::ofstream(file) << "[core]\n\tbare = false\n";
  // The environment is filled in because still_current compares it as well as the files.
  ConfigurationFiles files{.environment = configuration_environment()};
  watch_file(files, file);
  watch_file(files, folder.path() / "absent");
  // Proves that the record matches before the change; otherwise a record that never matched would
  // pass the last expectation.
  ASSERT_TRUE(still_current(files));
  GetParam().change(file);
  EXPECT_FALSE(still_current(files));
}

// Same-size rewrites keep their old time, so that only the kind of change named is seen.
void keep_time(const fs::path& file, fs::file_time_type time) { fs::last_write_time(file, time); }

INSTANTIATE_TEST_SUITE_P(Ways, WatchedFileChanges,
                         ::testing::Values(FileChange{"edited_in_place_same_size_new_time",
                                                      [](const fs::path& file) {
                                                        // Read before the write, which would move it. The
                                                        // new text has as many bytes as the old, "falsE" for
                                                        // "false", so the time alone gives the edit away. It
                                                        // is set a full second on, so the result does not
                                                        // hang on how finely the file system keeps times.
                                                        const auto before = fs::last_write_time(file);
                                                        std::ofstream(file) << "[core]\n\tbare = falsE\n";
                                                        keep_time(file, before + std::chrono::seconds(1));
                                                      }},
                                           FileChange{"renamed_over_same_size_same_time",
                                                      [](const fs::path& file) {
                                                        // Follows git's own way of replacing a configuration
                                                        // file: write a lock file beside it, then rename it
                                                        // over the original. The old time is put on the lock
                                                        // file before the rename, so size and time at the
                                                        // path stay equal and what differs is which file
                                                        // stands there.
                                                        const auto before = fs::last_write_time(file);
                                                        const fs::path lock = file.string() + ".lock";
                                                        std::ofstream(lock) << "[core]\n\tbare = falsE\n";
                                                        keep_time(lock, before);
                                                        fs::rename(lock, file);
                                                      }},
                                           FileChange{"grown_same_time",
                                                      [](const fs::path& file) {
                                                        // One byte is appended and the old time put back,
                                                        // which leaves the size as the sign of the change.
                                                        const auto before = fs::last_write_time(file);
                                                        std::ofstream(file, std::ios::app) << "\n";
                                                        keep_time(file, before);
                                                      }},
                                           FileChange{"removed", [](const fs::path& file) { fs::remove(file); }},
                                           FileChange{"an_absent_one_created",
                                                      [](const fs::path& file) {
                                                        // Leaves the watched config alone and creates the
                                                        // neighbour that the test body recorded as missing.
                                                        std::ofstream(file.parent_path() / "absent") << "\n";
                                                      }}),
                         [](const ::testing::TestParamInfo<FileChange>& param_info) { return param_info.param.name; });

TEST(WatchedFiles, AFolderWatchedForItsExistenceChangesOnlyWhenItComesOrGoes) {
  test::TemporaryFolder folder;
  const fs::path dot_git = folder.path() / ".git";
  fs::create_directories(dot_git);
  ConfigurationFiles files{.environment = configuration_environment()};
  // The last argument asks for existence only. Creating index.lock inside the folder normally
  // moves the folder's modification time, so a full watch could report a change here.
  watch_file(files, dot_git, true);
  std::ofstream(dot_git / "index.lock") << "busy";
  EXPECT_TRUE(still_current(files));
  fs::remove_all(dot_git);
  EXPECT_FALSE(still_current(files));
}

TEST(WatchedFiles, TheEnvironmentThatPicksTheFilesIsPartOfTheRecord) {
  // No file is watched, so the environment alone decides the answers below.
  ConfigurationFiles files{.environment = configuration_environment()};
  const char* before = std::getenv("GIT_CONFIG_GLOBAL");
  // Copied before setenv, which may invalidate the pointer from getenv. The pointer itself is
  // later compared only with null, to tell an unset variable from an empty one.
  const std::string saved = before == nullptr ? std::string() : before;
  ::setenv("GIT_CONFIG_GLOBAL", "/nowhere/gitconfig", 1);
  EXPECT_FALSE(still_current(files));
  if (before == nullptr)
    ::unsetenv("GIT_CONFIG_GLOBAL");
  else
    ::setenv("GIT_CONFIG_GLOBAL", saved.c_str(), 1);
  // With the old value back the record is current again: the comparison looks at present values
  // and does not remember an earlier mismatch.
  EXPECT_TRUE(still_current(files));
}

TEST(WatchedFiles, AFileWrittenDuringTheReadIsNotSettled) {
  test::TemporaryFolder folder;
  const fs::path file = folder.path() / "config";
  std::ofstream(file) << "x";
  ConfigurationFiles files;
  watch_file(files, file);
  // The file was written a moment ago, so a further write could still leave the same time stamp;
  // such a record does not count as settled.
  EXPECT_FALSE(settled_before(files, std::chrono::system_clock::now()));
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(1));
  // Drops the entry that holds the fresh time, so that the second watch records the time of a
  // minute ago. The absent file added next has no time and must not keep the record from being
  // settled.
  files.files.clear();
  watch_file(files, file);
  watch_file(files, folder.path() / "absent");
  EXPECT_TRUE(settled_before(files, std::chrono::system_clock::now()));
}

// The origin is written as git reports it, "file:" and a path or "command line:", and a relative
// value is resolved against the folder of that path.
struct IncludeCase {
  std::string name;
  std::string value;
  std::string origin;
  std::string expected;  // relative to the folder, "~/" to HOME; empty: none
};

class IncludedFiles : public ::testing::TestWithParam<IncludeCase> {};

TEST_P(IncludedFiles, NameTheFileGitReads) {
  const fs::path folder = "/work/repo";
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  std::string expected = GetParam().expected;
  // Turns the short notation into a full path: with HOME at /home/u, "~/git/x" becomes
  // /home/u/git/x, and ".git/extra.inc" becomes /work/repo/.git/extra.inc. Absolute and empty
  // values stay as they are.
  if (expected.starts_with("~/"))
    expected = (fs::path(home) / expected.substr(2)).string();
  else if (!expected.empty() && !expected.starts_with('/'))
    expected = (folder / expected).string();
  // Compares text, so ".." has to survive unresolved, as in /etc/git/../shared/x.
  EXPECT_EQ(included_file(GetParam().value, GetParam().origin, folder).string(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IncludedFiles,
                         ::testing::Values(IncludeCase{"beside_the_including_file", "extra.inc", "file:.git/config",
                                                       ".git/extra.inc"},
                                           IncludeCase{"relative_to_an_absolute_origin", "../shared/x",
                                                       "file:/etc/git/main", "/etc/git/../shared/x"},
                                           IncludeCase{"absolute", "/opt/git/x", "file:.git/config", "/opt/git/x"},
                                           IncludeCase{"in_home", "~/git/x", "file:.git/config", "~/git/x"},
                                           IncludeCase{"another_users_home", "~root/x", "file:.git/config", ""},
                                           IncludeCase{"git_prefix", "%(prefix)/etc/x", "file:.git/config", ""},
                                           IncludeCase{"relative_from_the_command_line", "x.inc", "command line:", ""},
                                           IncludeCase{"empty", "", "file:.git/config", ""}),
                         [](const ::testing::TestParamInfo<IncludeCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace pelmor::git
