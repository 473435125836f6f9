// Runs under ThreadSanitizer as well as in the normal test build.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "git/service/git_service.h"
#include "git_fixture.h"
#include "recording_handler.h"
#include "settings/settings.h"

namespace pelmor::git {
namespace {

TEST(GitServiceConcurrency, ReadsSettersSavesAndRoutedCallsRunTogether) {
  test::GitFixture fixture;
  GitService service(std::make_shared<RecordingHandler>(), std::make_shared<RecordingHandler>());
  service.initialise_config(fixture.root() / "config" / "config.toml");

  std::atomic<bool> stop = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      while (!stop) {
        (void)service.get_settings();
        (void)service.get_repo_status(RepoRequest{});
        (void)service.stage_hunk(HunkStageRequest{});
        (void)service.active_read_handler()->get_commit_history(CommitHistoryRequest{});
        (void)service.get_config_folder_path();
      }
    });
  }
  threads.emplace_back([&] {
    while (!stop) (void)service.persist_settings();
  });
  for (int round = 0; round < 40; ++round) {
    service.set_backend_mode(round % 2 == 0 ? BackendMode::git_cli_only : BackendMode::default_mode);
    service.set_ui_text_scale(round % 2 == 0 ? 1.2 : 0.9);
    service.set_default_clone_dir("/clones/" + std::to_string(round));
  }
  stop = true;
  for (auto& thread : threads) thread.join();

  const Settings settings = service.get_settings();
  EXPECT_EQ(settings.backend_mode, BackendMode::default_mode);
  EXPECT_EQ(settings.default_clone_dir, "/clones/39");
}

// A backend that changes the settings while it runs: it would wait forever if the service held
// the settings lock around the call.
class SettingsChangingHandler final : public GitOperationHandler {
 public:
  explicit SettingsChangingHandler(GitService*& service) : service_(service) {}

#define PELMOR_GIT_OPERATION(route, inprocess, name, Argument, Reply) \
  std::expected<Reply, GitError> name(Argument) const override {      \
    service_->set_confirm_revert(false);                              \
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
  service.initialise_config(fixture.root() / "config" / "config.toml");

  std::atomic<bool> stop = false;
  std::thread reader([&] {
    while (!stop) (void)service.get_settings();
  });
  std::vector<std::thread> writers;
  for (std::uint64_t thread = 0; thread < 4; ++thread) {
    writers.emplace_back([&service, thread] {
      for (std::uint64_t i = 0; i < 5; ++i) {
        ai::AiUsageRecord record;
        record.timestamp = 10'000'000 + thread * 10 + i;
        service.record_ai_usage(record);
        (void)service.grant_ai_destination_consent("d" + std::to_string(thread));
      }
    });
  }
  for (int round = 0; round < 10; ++round) (void)service.set_ai_commit_context_limit_kib(8 + round);
  for (auto& writer : writers) writer.join();
  stop = true;
  reader.join();

  const auto ai = service.get_settings().extensions.ai;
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
  EXPECT_FALSE(service.get_settings().confirm_revert);
}

}  // namespace
}  // namespace pelmor::git
