#pragma once
// The program's updates as the pages reach them: the feed's address, the check for a newer
// version, whether this installation updates itself, the build's version and commit, and the two
// commands of a store edition, which this system does not have.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "app_state.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"
#include "settings/settings.h"
#include "update/update_channel.h"
#include "update/update_check.h"

namespace pelmor::commands {

// Stores the address as the URL standard writes it; a text that is no http or https URL is
// refused and nothing is stored.
std::expected<git::Settings, std::string> set_update_endpoint(std::string update_endpoint, Managed<AppState> state);

// The newer version the feed offers and whose package answers, or null. Runs on the task pool:
// its requests may take up to their time-outs.
std::expected<std::optional<update::AvailableUpdate>, std::string> check_for_app_update(AppContext app,
                                                                                        Managed<AppState> state);

std::expected<update::AppUpdateChannel, std::string> get_app_update_channel(Managed<AppState> state);
std::expected<bool, std::string> is_updater_enabled(Managed<AppState> state);
std::expected<std::string, std::string> get_build_version(AppHandle& app);
std::expected<std::string, std::string> get_commit_hash();

std::expected<void, std::string> open_microsoft_store_update_page(CallingWindow window, Managed<AppState> state);
std::expected<std::optional<update::AvailableUpdate>, std::string> check_microsoft_store_update(
    Managed<AppState> state);

#ifdef PELMOR_TEST_HOOKS
// Test builds: the certificate authority that update checks trust from now on in place of the
// system's store (empty: the system's again), so that they can reach a loopback feed.
void trust_update_certificate_authority_for_tests(std::filesystem::path certificate_authority);
#endif

void register_update_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
