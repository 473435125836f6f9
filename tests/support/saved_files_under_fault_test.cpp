// The three files the program saves of its own (the settings, the instance registry and the commit
// message it hands to git) when the system refuses the write: a write past the file-size limit fails
// as a failing disk does, and a full file system (a small tmpfs of its own, when the run has one)
// refuses with ENOSPC. Each time the old file stays as it was, no temporary file is left, and the
// caller is told why in the system's words.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "coordinator/instance_registry.h"
#include "file_text.h"
#include "git/cli/commit.h"
#include "git/git_error.h"
#include "git/service/git_service.h"
#include "git_fixture.h"
#include "settings/settings.h"
#include "support/file_descriptor.h"
#include "temporary_folder.h"

namespace pelmor {
namespace {

namespace fs = std::filesystem;

using test::read_text;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// While it lives, no file of this process or of what it starts may grow past `bytes`: a write past
// that fails with EFBIG, as a write to a failing disk fails, instead of raising the signal that would
// end the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// Fills the file system holding `folder` until it has no byte left, and frees it again.
class FullFileSystem {
 public:
  explicit FullFileSystem(const fs::path& folder) : filler_(folder / "filler") {
    support::FileDescriptor file(::open(filler_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    EXPECT_TRUE(file.is_open());
    const std::string block(64 * 1024, 'f');
    for (std::size_t size = block.size(); size > 0; size /= 2) {
      while (::write(file.get(), block.data(), size) == static_cast<ssize_t>(size)) {
      }
    }
    EXPECT_EQ(errno, ENOSPC);
  }
  ~FullFileSystem() { ::unlink(filler_.c_str()); }
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

 private:
  fs::path filler_;
};

// The settings, the registry and a commit's message file, each under `folder`; what `fault` makes is
// in place while each one saves, and `reason` is the system's text the caller must get.
void expect_every_save_refused_whole(const fs::path& folder, const std::function<std::shared_ptr<void>()>& fault,
                                     const std::string& reason) {
  test::GitFixture fixture;
  test::ScopedGitEnvironment environment{fixture};
  const fs::path repository = fixture.init_repository();
  fixture.write_file(repository, "a.txt", "one\n");
  const std::string head = fixture.commit_all(repository, "First");
  fixture.write_file(repository, "a.txt", "two\n");
  fixture.git(repository, {"add", "a.txt"});

  const fs::path settings_folder = folder / "config";
  const fs::path registry_folder = folder / "registry";
  const fs::path temporary_folder = folder / "tmp";
  fs::create_directories(registry_folder);
  fs::create_directories(temporary_folder);
  git::GitService service;
  service.settings().initialise_config(settings_folder / "config.toml");
  const fs::path registry = registry_folder / "instance-registry.json";
  ASSERT_TRUE(coordinator::update_registry(registry, [](coordinator::InstanceRegistry& r) {
    r.instances["1-1"] = {.instance_id = "1-1", .pid = 1, .port = 2, .token = std::string(64, 't')};
  }));
  const std::string old_settings = read_text(settings_folder / "config.toml");
  const std::string old_registry = read_text(registry);
  const auto settings_names = names_in(settings_folder);
  const auto registry_names = names_in(registry_folder);
  ASSERT_FALSE(old_settings.empty());

  const char* const saved_tmpdir = std::getenv("TMPDIR");
  const std::optional<std::string> tmpdir = saved_tmpdir ? std::optional<std::string>(saved_tmpdir) : std::nullopt;
  ::setenv("TMPDIR", temporary_folder.c_str(), 1);
  std::expected<settings::Settings, std::string> settings_saved;
  std::expected<void, std::string> registry_saved;
  std::optional<std::string> commit_failure;
  {
    std::shared_ptr<void> in_place = fault();
    settings_saved = service.settings().set_theme_mode(settings::ThemeMode::dark);
    registry_saved = coordinator::update_registry(
        registry, [](coordinator::InstanceRegistry& r) { r.instances["2-2"] = {.instance_id = "2-2", .port = 3}; });
    const auto committed =
        git::commit_changes({.repo_path = repository.string(), .message = "A message\n\n" + std::string(500, 'm')});
    if (!committed) commit_failure = git::display_text(committed.error());
  }
  if (tmpdir)
    ::setenv("TMPDIR", tmpdir->c_str(), 1);
  else
    ::unsetenv("TMPDIR");

  ASSERT_FALSE(settings_saved);
  EXPECT_NE(settings_saved.error().find(reason), std::string::npos) << settings_saved.error();
  EXPECT_EQ(read_text(settings_folder / "config.toml"), old_settings);
  EXPECT_EQ(names_in(settings_folder), settings_names);

  ASSERT_FALSE(registry_saved);
  EXPECT_NE(registry_saved.error().find(reason), std::string::npos) << registry_saved.error();
  EXPECT_EQ(read_text(registry), old_registry);
  EXPECT_EQ(names_in(registry_folder), registry_names);

  ASSERT_TRUE(commit_failure) << "the commit was made";
  EXPECT_NE(commit_failure->find(reason), std::string::npos) << *commit_failure;
  EXPECT_TRUE(names_in(temporary_folder).empty());
  EXPECT_EQ(fixture.git(repository, {"rev-parse", "HEAD"}), head + "\n");
}

TEST(SavedFilesUnderFault, AFailedWriteLeavesEachOldFileAndNoTemporaryAndSaysWhy) {
  test::TemporaryFolder folder;
  expect_every_save_refused_whole(folder.path(), [] { return std::make_shared<FileSizeLimit>(64); }, "File too large");
}

// Runs where the test run gives it a small file system of its own (tests/support/with_small_tmpfs.sh).
TEST(SavedFilesUnderFault, AFullFileSystemLeavesEachOldFileAndNoTemporaryAndSaysWhy) {
  const char* small = std::getenv("PELMOR_TEST_SMALL_TMPFS");
  if (small == nullptr) GTEST_SKIP() << "no small file system of this test's own";
  const fs::path folder = fs::path(small) / "saves";
  fs::create_directories(folder);
  expect_every_save_refused_whole(
      folder, [&folder] { return std::make_shared<FullFileSystem>(folder); }, "No space left on device");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace pelmor
