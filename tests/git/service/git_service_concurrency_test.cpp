// Runs under ThreadSanitizer as well as in the normal test build.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "git/service/git_service.h"
#include "git_fixture.h"
#include "recording_handler.h"
#include "settings/config_lock.h"
#include "settings/settings.h"
#include "settings/settings_toml.h"

namespace pelmor::git {
namespace {

TEST(GitServiceConcurrency, ReadsSettersSavesAndRoutedCallsRunTogether) {
  test::GitFixture fixture;
  GitService service(std::make_shared<RecordingHandler>(), std::make_shared<RecordingHandler>());
  service.settings().initialise_config(fixture.root() / "config" / "config.toml");

  std::atomic<bool> stop = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      while (!stop) {
        (void)service.settings().get_settings();
        (void)service.get_repo_status(RepoRequest{});
        (void)service.stage_hunk(HunkStageRequest{});
        (void)service.active_read_handler()->get_commit_history(CommitHistoryRequest{});
        (void)service.settings().get_config_folder_path();
      }
    });
  }
  threads.emplace_back([&] {
    while (!stop) (void)service.settings().persist_settings();
  });
  for (int round = 0; round < 40; ++round) {
    service.settings().set_backend_mode(round % 2 == 0 ? settings::BackendMode::git_cli_only
                                                       : settings::BackendMode::default_mode);
    service.settings().set_ui_text_scale(round % 2 == 0 ? 1.2 : 0.9);
    service.settings().set_default_clone_dir("/clones/" + std::to_string(round));
  }
  stop = true;
  for (auto& thread : threads) thread.join();

  const settings::Settings settings = service.settings().get_settings();
  EXPECT_EQ(settings.backend_mode, settings::BackendMode::default_mode);
  EXPECT_EQ(settings.default_clone_dir, "/clones/39");
}

// A backend that changes the settings while it runs: it would wait forever if the service held
// the settings lock around the call.
class SettingsChangingHandler final : public GitOperationHandler {
 public:
  explicit SettingsChangingHandler(GitService*& service) : service_(service) {}

#define PELMOR_GIT_OPERATION(route, inprocess, name, Argument, Reply) \
  std::expected<Reply, GitError> name(Argument) const override {      \
    service_->settings().set_confirm_revert(false);                   \
    return std::unexpected(io_error("changed"));                      \
  }
#include "git/git_operations.def"

 private:
  GitService*& service_;
};

// Each AI store operation works on the record the one before it stored: none is lost while
// setters and readers run beside them.
TEST(GitServiceConcurrency, AiStoreOperationsFromManyThreadsEachLand) {
  test::GitFixture fixture;
  GitService service(std::make_shared<RecordingHandler>(), std::make_shared<RecordingHandler>());
  service.settings().initialise_config(fixture.root() / "config" / "config.toml");

  std::atomic<bool> stop = false;
  std::thread reader([&] {
    while (!stop) (void)service.settings().get_settings();
  });
  std::vector<std::thread> writers;
  for (std::uint64_t thread = 0; thread < 4; ++thread) {
    writers.emplace_back([&service, thread] {
      for (std::uint64_t i = 0; i < 5; ++i) {
        ai::AiUsageRecord record;
        record.timestamp = 10'000'000 + thread * 10 + i;
        service.settings().record_ai_usage(record);
        (void)service.settings().grant_ai_destination_consent("d" + std::to_string(thread));
      }
    });
  }
  for (int round = 0; round < 10; ++round) (void)service.settings().set_ai_commit_context_limit_kib(8 + round);
  for (auto& writer : writers) writer.join();
  stop = true;
  reader.join();

  const auto ai = service.settings().get_settings().extensions.ai;
  EXPECT_EQ(ai.usage_history.size(), 20u);
  EXPECT_EQ(ai.consented_destinations.size(), 4u);
  EXPECT_EQ(ai.commit_context_limit_kib, 17u);
}

TEST(GitServiceConcurrency, NoLockIsHeldWhileABackendRuns) {
  GitService* self = nullptr;
  GitService service(std::make_shared<SettingsChangingHandler>(self), std::make_shared<SettingsChangingHandler>(self));
  self = &service;
  (void)service.get_repo_status(RepoRequest{});
  (void)service.stage_hunk(HunkStageRequest{});
  EXPECT_FALSE(service.settings().get_settings().confirm_revert);
}

// Three instances of one user, each saving its own fields over and over at the same moment, on
// one real file under its real lock: none takes back another's change, and each, after a save of
// its own, holds them all.
TEST(GitServiceConcurrency, ThreeInstancesSavingAtOnceLoseNoChange) {
  test::GitFixture fixture;
  const std::filesystem::path config = fixture.root() / "config" / "config.toml";
  std::vector<std::unique_ptr<GitService>> instances;
  for (int i = 0; i < 3; ++i) {
    instances.push_back(
        std::make_unique<GitService>(std::make_shared<RecordingHandler>(), std::make_shared<RecordingHandler>()));
    instances.back()->settings().initialise_config(config);
  }
  constexpr std::uint32_t rounds = 30;
  const std::function<void(GitService&, std::uint32_t)> changes[] = {
      [](GitService& s, std::uint32_t i) { (void)s.settings().set_commit_message_recommended_length(i); },
      [](GitService& s, std::uint32_t i) { (void)s.settings().set_panel_layout(1000 + i, 2000 + i); },
      [](GitService& s, std::uint32_t i) { (void)s.settings().set_error_toast_clear_delay_ms(5000 + i); },
  };
  std::vector<std::thread> savers;
  for (std::size_t i = 0; i < 3; ++i) {
    savers.emplace_back([&, i] {
      for (std::uint32_t round = 1; round <= rounds; ++round) changes[i](*instances[i], round);
    });
  }
  for (auto& saver : savers) saver.join();

  const auto holds_all = [&](const settings::Settings& settings) {
    return settings.commit_message_recommended_length == rounds && settings.left_pane_width == 1000 + rounds &&
           settings.right_pane_width == 2000 + rounds && settings.error_toast_clear_delay_ms == 5000 + rounds;
  };
  std::ifstream file(config, std::ios::binary);
  const auto in_file = settings::settings_read_toml(std::string(std::istreambuf_iterator<char>(file), {}));
  ASSERT_TRUE(in_file) << in_file.error();
  EXPECT_TRUE(holds_all(*in_file));
  for (auto& instance : instances) {
    // A save that changes nothing still finds what the others wrote.
    const settings::SavedSettings saved = instance->settings().set_confirm_revert(true);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_TRUE(holds_all(*saved));
    EXPECT_TRUE(holds_all(instance->settings().get_settings()));
  }
}

// Whether a request to lock `file` waits in the kernel: /proc/locks lists a waiting flock with
// "->" before it, by the inode of the lock file.
bool lock_waited_for(const std::filesystem::path& file) {
  struct stat status{};
  if (::stat((file.string() + ".lock").c_str(), &status) != 0) return false;
  const std::string inode = ":" + std::to_string(status.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
  }
  return false;
}

// A save that waits (another instance holds the file, a long file is read) holds up neither the
// readers of the settings nor the routed calls, which see the settings as they were until the save
// is done.
TEST(GitServiceConcurrency, ASaveInProgressHoldsUpNoReader) {
  test::GitFixture fixture;
  const std::filesystem::path config = fixture.root() / "config" / "config.toml";
  GitService service(std::make_shared<RecordingHandler>(), std::make_shared<RecordingHandler>());
  service.settings().initialise_config(config);

  auto locked = settings::lock_config_file(config);
  ASSERT_TRUE(locked) << locked.error();
  std::optional<settings::ConfigFileLock> other_instance(std::move(*locked));
  std::atomic<bool> saved = false;
  std::thread saver([&] {
    (void)service.settings().set_backend_mode(settings::BackendMode::git_cli_only);
    saved = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!lock_waited_for(config) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(lock_waited_for(config));

  // The save is still waiting for the file: the lock is held here.
  EXPECT_EQ(service.settings().get_settings().backend_mode, settings::BackendMode::default_mode);
  (void)service.get_repo_status(RepoRequest{});
  EXPECT_TRUE(service.settings().get_config_file_path());
  EXPECT_FALSE(saved);

  other_instance.reset();
  saver.join();
  EXPECT_EQ(service.settings().get_settings().backend_mode, settings::BackendMode::git_cli_only);
}

}  // namespace
}  // namespace pelmor::git
