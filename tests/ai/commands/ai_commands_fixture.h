#pragma once
// What the AI command logic works on, for its tests: a Git service with its configuration file in
// a folder of the test's own, AI state over keys in memory with the environment a test gives, and
// the events and announcements the logic makes.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai/ai_extension_state.h"
#include "ai/ai_launch_overrides.h"
#include "ai/commands/configuration_events.h"
#include "memory_ai_credential_store.h"
#include "settings/ai/ai_profile.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "temporary_folder.h"

namespace pelmor::ai::test {

struct ProfileFields {
  std::string id;
  AiProvider provider = AiProvider::open_ai;
  std::string endpoint;
  std::string model = "m";
};

inline AiProfile make_profile(const ProfileFields& fields) {
  AiProfile profile;
  profile.id = fields.id;
  profile.name = fields.id;
  profile.provider = fields.provider;
  profile.endpoint = fields.endpoint;
  profile.model = fields.model;
  return profile;
}

// Keys in memory that can be made unavailable, counting every call that reached the store.
class TestKeys final : public AiCredentialStore {
 public:
  std::expected<std::optional<std::string>, AiError> read_api_key(std::string_view scope) const override {
    if (auto refused = reached()) return *refused;
    return memory_.read_api_key(scope);
  }
  std::expected<void, AiError> set_api_key(std::string_view scope, std::string_view key) const override {
    if (auto refused = reached()) return *refused;
    return memory_.set_api_key(scope, key);
  }
  std::expected<void, AiError> clear_api_key(std::string_view scope) const override {
    if (auto refused = reached()) return *refused;
    return memory_.clear_api_key(scope);
  }
  std::expected<std::optional<std::string>, AiError> read_legacy_api_key() const override {
    if (auto refused = reached()) return *refused;
    return memory_.read_legacy_api_key();
  }
  std::expected<void, AiError> clear_legacy_api_key() const override {
    if (auto refused = reached()) return *refused;
    return memory_.clear_legacy_api_key();
  }

  // What is stored, without counting.
  std::optional<std::string> stored(std::string_view scope) const { return *memory_.read_api_key(scope); }
  void plant(std::string_view scope, std::string_view key) const { (void)memory_.set_api_key(scope, key); }

  std::atomic<bool> fail_every_call = false;
  mutable std::atomic<int> calls = 0;

 private:
  std::optional<std::unexpected<AiError>> reached() const {
    ++calls;
    if (fail_every_call) return std::unexpected(ai_error(error_code::credential_store_unavailable));
    return std::nullopt;
  }
  MemoryAiCredentialStore memory_;
};

class AiCommandsFixture {
 public:
  // Without a runtime unless `with_runtime`: no request leaves, and no ChatGPT account service.
  explicit AiCommandsFixture(const EnvironmentPairs& environment = {}, bool with_runtime = false) {
    git.initialise_config(config_path());
    AiExtensionOptions options{.launch_overrides = AiLaunchOverrides::from_values(environment, folder.path()),
                               .credential_store = keys};
    if (!with_runtime) options.runtime_factory = [] { return std::unexpected(ai_error(error_code::network)); };
    ai = std::make_unique<AiExtensionState>(std::move(options));
  }

  std::filesystem::path config_path() const { return folder.path() / "config.toml"; }

  // Stores the profile selected, with AI on unless said otherwise.
  void store(const AiProfile& profile, bool enabled = true) { ASSERT_TRUE(git.save_ai_profile(enabled, profile)); }

  // The configuration in force for the stored settings.
  EffectiveAiConfiguration effective() const { return *ai->launch_overrides.resolve(git.get_settings()); }
  std::string scope_of(const AiProfile& profile) const {
    settings::Settings settings = git.get_settings();
    settings.extensions.ai.profiles = {profile};
    return *ai->launch_overrides.resolve(settings)->credential_scope();
  }

  // What the logic announced: each event by name, then "announce" for each call to the other
  // instances, in order.
  AiConfigurationEvents events() {
    return {
        .windows = [this](std::string_view name,
                          const nlohmann::ordered_json& payload) { note(std::string(name) + " " + payload.dump()); },
        .other_instances = [this] { note("announce"); }};
  }
  std::vector<std::string> announcements() {
    std::lock_guard lock(mutex_);
    return announcements_;
  }
  void forget_announcements() {
    std::lock_guard lock(mutex_);
    announcements_.clear();
  }

  pelmor::test::TemporaryFolder folder;
  settings::SettingsStore git;
  std::shared_ptr<TestKeys> keys = std::make_shared<TestKeys>();
  std::unique_ptr<AiExtensionState> ai;

 private:
  void note(std::string entry) {
    std::lock_guard lock(mutex_);
    announcements_.push_back(std::move(entry));
  }
  std::mutex mutex_;
  std::vector<std::string> announcements_;
};

// The announcements of one successful change.
inline const std::vector<std::string> one_update{"ai-configuration-updated null", "announce"};

}  // namespace pelmor::ai::test
