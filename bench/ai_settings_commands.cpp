/*
 * Times two settings operations against a store in a temporary folder: building the configuration
 * view and saving the privacy settings. The store is first given a usage history and a local
 * profile, so both work on filled-in settings. The view is tried once before timing, which decides
 * whether it is skipped, reported as failed or measured. The helper report runs and prints each
 * timed case.
 */
#include "ai_settings_commands.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_extension_state.h"
#include "ai/commands/configuration_view.h"
#include "ai/commands/data_protection_commands.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "support/json_record.h"

namespace pelmor::bench {
namespace {

namespace fs = std::filesystem;

// A full history as the AI runs leave it: 1,000 records a minute apart, every field filled.
std::vector<ai::AiUsageRecord> full_history() {
  std::vector<ai::AiUsageRecord> history;
  for (std::uint64_t i = 0; i < 1000; ++i) {
    // Timestamps rise by 60 seconds, so the last record, i = 999, is stamped 1,700,059,940.
    history.push_back({.timestamp = 1'700'000'000 + 60 * i,
                       .provider = ai::AiProvider::open_router,
                       .profile_id = "profile-1",
                       .model = "vendor/some-model",
                       .task = "commitMessage",
                       .duration_ms = 1200,
                       .input_tokens = 1500,
                       .output_tokens = 80,
                       .reasoning_tokens = 20,
                       .cached_tokens = 0,
                       .cost = 0.0012,
                       .byok = false,
                       .request_id = "req-1",
                       .generation_id = "gen-1",
                       .routed_provider = "Alpha",
                       .routed_model = "vendor/some-model",
                       .status = "completed"});
  }
  return history;
}

// Runs the operation at least 5 times and prints the median and best. The operation returns
// whether it succeeded, so a failure can be told from a quick run.
void report(std::string_view label, int rounds, const std::function<bool()>& run) {
  std::vector<double> times;
  for (int round = 0; round < std::max(rounds, 5); ++round) {
    const auto start = std::chrono::steady_clock::now();
    // The first failure ends the case without figures, since times from a mixture of good and
    // failed runs would mislead.
    if (!run()) {
      fmt::print("{:<32} failed\n", label);
      return;
    }
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::ranges::sort(times);
  fmt::print("{:<32} median {:.2f} ms   best {:.2f} ms\n", label, times[times.size() / 2], times.front());
}

}  // namespace

void report_ai_settings_commands(int rounds) {
  // The process id in the name gives each running benchmark its own config file.
  const fs::path folder = fs::temp_directory_path() / fmt::format("pelmor-bench-ai-settings-{}", ::getpid());
  fs::create_directories(folder);
  settings::SettingsStore store;
  store.initialise_config(folder / "config.toml");
  // The history is a temporary owned by this loop, so its records can be moved into the store
  // instead of copied.
  for (auto& record : full_history()) store.record_ai_usage(std::move(record));
  ai::AiProfile local;
  local.id = "local";
  local.provider = ai::AiProvider::ollama;
  local.endpoint = "http://127.0.0.1:11434";
  local.model = "llama";
  // The profile has to be stored before the view is built, so a failed save ends the benchmark.
  if (!store.save_ai_profile(true, local)) {
    fmt::print("{:<32} failed\n", "AI settings");
    return;
  }
  // No runtime and no key read: a local server needs none.
  ai::AiExtensionState state({.launch_overrides = ai::AiLaunchOverrides{}, .runtime_factory = [] {
                                // Code that did ask for a runtime would get this network error
                                // instead of starting one.
                                return std::unexpected(ai::ai_error(ai::error_code::network));
                              }});

  // The view reads the stored keys' presence: without a keyring it has nothing to time.
  if (const auto view = configuration_view(state, store);
      !view && view.error().code == ai::error_code::credential_store_unavailable) {
    fmt::print("{:<32} skipped: no keyring (run under tests/ai/api/with_private_keyring.sh)\n",
               "AI configuration view");
  } else if (!view) {
    // Errors other than the unavailable credential store are real failures, printed in full as
    // JSON.
    fmt::print("{:<32} failed: {}\n", "AI configuration view", support::write_json(view.error()));
  } else {
    // The attempt in the condition above has already built the view once, so the timed runs do not
    // include the first build.
    report("AI configuration view", rounds, [&] { return configuration_view(state, store).has_value(); });
  }
  bool include = false;
  // Runs whatever became of the view, since a skipped or failed view does not return early.
  report("AI privacy save, 1,000 records", rounds, [&] {
    // Flipped on every run, so two runs in a row never save the same value. The first run saves
    // true.
    include = !include;
    return ai::set_ai_privacy_settings(state, store,
                                       {.include_commit_history = include, .global_exclusions = {"*.pem"}})
        .has_value();
  });
  fs::remove_all(folder);
}

}  // namespace pelmor::bench
