// The transactional operations on the AI settings. Unlike the plain setters they never leave memory
// ahead of the file: the AI commands act on what the file holds (consents, account links, the
// usage account), so a change that could not be saved must not be in force either.

#include <algorithm>
#include <mutex>
#include <utility>

#include "settings/config_file.h"
#include "settings/settings_store.h"

namespace pelmor::settings {

namespace {

// Records older than this before the newest one leave the usage history.
constexpr std::uint64_t usage_history_age_seconds = 2'592'000;
// Counts the record being added: the older ones are cut to 999 before it is appended.
constexpr std::size_t usage_history_capacity = 1000;

bool is_chat_gpt(const ai::AiProfile& profile) { return profile.provider == ai::AiProvider::chat_gpt; }

// What a ChatGPT profile knows of its models belongs to the account they were found with.
void forget_models(ai::AiProfile& profile) {
  // All three go together, and the capability returns to `unknown` with no levels, so nothing
  // learnt under one account is applied to another.
  profile.model.clear();
  profile.commit_message_model.clear();
  profile.effort_capability = ai::AiEffortCapability{};
}

}  // namespace

// Runs `change` on the AI block inside update_settings. Several callers move their arguments out
// within `change`, so it must not run more than once per call.
template <class Change>
SavedSettings SettingsStore::transact_ai_settings(Change&& change) {
  // Unlike the plain settings, the AI settings change nothing for a run that stores nothing.
  if (!get_config_file_path()) return std::unexpected("Config path is not initialised");
  return update_settings([&](Settings& settings) { change(settings.extensions.ai); });
}

void SettingsStore::record_ai_usage(ai::AiUsageRecord record) {
  const auto saved = transact_ai_settings([&](ai::AiExtensionSettings& ai) {
    // Age is measured from the new record's own timestamp, not from a clock. The test keeps the
    // unsigned subtraction from wrapping: a timestamp of 1,000 gives a cutoff of 0, one of
    // 3,000,000 gives 408,000.
    const std::uint64_t cutoff =
        record.timestamp < usage_history_age_seconds ? 0 : record.timestamp - usage_history_age_seconds;
    auto& history = ai.usage_history;
    // A record exactly at the cutoff stays.
    std::erase_if(history, [&](const ai::AiUsageRecord& kept) { return kept.timestamp < cutoff; });
    // Relies on the history being oldest first, as the surplus is cut from the front. With 1,000
    // records one goes, with 1,200 the first 201 go; either way 999 remain for the append.
    if (history.size() >= usage_history_capacity) {
      history.erase(history.begin(),
                    history.begin() + static_cast<std::ptrdiff_t>(history.size() - (usage_history_capacity - 1)));
    }
    history.push_back(std::move(record));
  });
  // The AI run that asked goes on: its record is lost and the settings stay as they were.
  static_cast<void>(saved);
}

// Adds the profile, or replaces the stored one with the same id in place so that the user's order
// holds, and selects it in either case.
SavedSettings SettingsStore::save_ai_profile(bool enabled, ai::AiProfile profile) {
  return transact_ai_settings([&](ai::AiExtensionSettings& ai) {
    ai.enabled = enabled;
    ai.selected_profile_id = profile.id;
    // The account link is never taken from the caller. It is cleared here and copied back below
    // only if the stored and the new profile are both ChatGPT ones, so changing a profile's
    // provider drops its link.
    profile.chat_gpt_account_id.reset();
    profile.chat_gpt_disconnected = false;
    const auto stored =
        std::ranges::find_if(ai.profiles, [&](const ai::AiProfile& each) { return each.id == profile.id; });
    if (stored == ai.profiles.end()) {
      ai.profiles.push_back(std::move(profile));
      return;
    }
    if (is_chat_gpt(*stored) && is_chat_gpt(profile)) {
      profile.chat_gpt_account_id = stored->chat_gpt_account_id;
      profile.chat_gpt_disconnected = stored->chat_gpt_disconnected;
      // The caller may still send the model names that disconnecting cleared; without this, saving
      // the profile would bring them back.
      if (profile.chat_gpt_disconnected) forget_models(profile);
    }
    *stored = std::move(profile);
  });
}

SavedSettings SettingsStore::delete_ai_profile(const std::string& profile_id) {
  return transact_ai_settings([&](ai::AiExtensionSettings& ai) {
    std::erase_if(ai.profiles, [&](const ai::AiProfile& each) { return each.id == profile_id; });
    // Runs after the erase, so front() is a remaining profile: deleting the selected "b" from "a",
    // "b", "c" selects "a". Deleting another profile leaves the selection alone.
    if (ai.selected_profile_id == profile_id) {
      ai.selected_profile_id = ai.profiles.empty() ? std::string() : ai.profiles.front().id;
    }
    // Without a profile there is nothing to send requests to, so the master switch goes off too.
    // Adding a profile later turns it on only if that save asks for it.
    if (ai.profiles.empty()) ai.enabled = false;
  });
}

SavedSettings SettingsStore::clear_ai_usage_history() {
  return transact_ai_settings([](ai::AiExtensionSettings& ai) { ai.usage_history.clear(); });
}

SavedSettings SettingsStore::set_ai_privacy_settings(bool include_commit_history,
                                                     std::vector<std::string> global_exclusions) {
  return transact_ai_settings([&](ai::AiExtensionSettings& ai) {
    ai.include_commit_history = include_commit_history;
    ai.global_exclusions = std::move(global_exclusions);
  });
}

// Replaces the whole policy under the key; nothing of the earlier one is merged in.
SavedSettings SettingsStore::set_ai_repository_policy(const std::string& repository_key,
                                                      ai::AiRepositoryPolicy policy) {
  return transact_ai_settings(
      [&](ai::AiExtensionSettings& ai) { ai.repository_policies.insert_or_assign(repository_key, std::move(policy)); });
}

SavedSettings SettingsStore::grant_ai_destination_consent(const std::string& destination) {
  return transact_ai_settings([&](ai::AiExtensionSettings& ai) {
    // Keeps the list free of duplicates. Destinations are compared as exact strings, so another
    // spelling counts as a separate consent.
    if (std::ranges::find(ai.consented_destinations, destination) == ai.consented_destinations.end()) {
      ai.consented_destinations.push_back(destination);
    }
  });
}

SavedSettings SettingsStore::disconnect_ai_profile_chatgpt(const std::string& profile_id) {
  // Carries the outcome out of the change, whose own result tells only whether the save worked.
  bool found = false;
  auto saved = transact_ai_settings([&](ai::AiExtensionSettings& ai) {
    const auto profile = std::ranges::find_if(
        ai.profiles, [&](const ai::AiProfile& each) { return each.id == profile_id && is_chat_gpt(each); });
    if (profile == ai.profiles.end()) return;
    found = true;
    profile->chat_gpt_disconnected = true;
    forget_models(*profile);
  });
  // A failed save is reported as such, even when the profile was missing as well.
  if (saved && !found) return std::unexpected("profileNotFound");
  return saved;
}

// Links an account only if the profile still has the link state the caller saw earlier, so a link
// or disconnect made in the meantime is not overwritten. On a mismatch nothing changes and the
// caller gets "operationCancelled".
SavedSettings SettingsStore::set_ai_profile_chatgpt_account(const std::string& profile_id,
                                                            const std::string& account_id,
                                                            const std::optional<std::string>& expected_account_id,
                                                            bool expected_disconnected) {
  bool found = false;
  auto saved = transact_ai_settings([&](ai::AiExtensionSettings& ai) {
    // An absent expected id matches only a profile without an account; it differs from a present
    // but empty one.
    const auto profile = std::ranges::find_if(ai.profiles, [&](const ai::AiProfile& each) {
      return each.id == profile_id && is_chat_gpt(each) && each.chat_gpt_disconnected == expected_disconnected &&
             each.chat_gpt_account_id == expected_account_id;
    });
    if (profile == ai.profiles.end()) return;
    found = true;
    // The match above makes the expected id the stored one, so this asks whether the account
    // changes. Linking the same account again keeps the models, while a first link, with no id
    // before, clears them.
    if (expected_account_id != account_id) forget_models(*profile);
    profile->chat_gpt_account_id = account_id;
    profile->chat_gpt_disconnected = false;
  });
  if (saved && !found) return std::unexpected("operationCancelled");
  return saved;
}

SavedSettings SettingsStore::remove_structured_output_mode(const std::string& key) {
  return transact_ai_settings([&](ai::AiExtensionSettings& ai) { ai.structured_output_modes.erase(key); });
}

// The given map takes the place of the stored one, so a mode missing from it is lost; callers must
// pass the complete set.
SavedSettings SettingsStore::update_structured_output_modes(std::map<std::string, std::string> modes) {
  return transact_ai_settings([&](ai::AiExtensionSettings& ai) { ai.structured_output_modes = std::move(modes); });
}

}  // namespace pelmor::settings
