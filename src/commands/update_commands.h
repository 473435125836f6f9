#pragma once
// The program's updates as the pages reach them: the feed's address, the check for a newer
// version, whether this installation updates itself, the build's version and commit, and the two
// commands of a store edition, which this system does not have.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app_state.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"
#include "settings/settings.h"
#include "update/package_installer.h"
#include "update/update_channel.h"
#include "update/update_check.h"

namespace pelmor::commands {

// Stores the address as the URL standard writes it; a text that is no http or https URL is
// refused and nothing is stored.
std::expected<settings::Settings, std::string> set_update_endpoint(std::string update_endpoint,
                                                                   Managed<AppState> state);

// The newer version the feed offers and whose package answers, or null. Runs on the task pool:
// its requests may take up to their time-outs.
std::expected<std::optional<update::AvailableUpdate>, std::string> check_for_app_update(AppContext app,
                                                                                        Managed<AppState> state);

// Asks the feed again and installs what it offers, when that is `expected_version` (if given):
// the package is downloaded with its events on `on_event`, verified with the build's public key
// and installed as the build's package format asks, all on the calling task's thread. Answers
// null; the program is not restarted. A page that goes away meanwhile only stops hearing of it.
std::expected<void, std::string> download_and_install_app_update(AppContext app, Managed<AppState> state,
                                                                 std::optional<std::string> expected_version,
                                                                 Channel on_event);

// Only stores the flag: the pages decide to install after a check.
std::expected<settings::Settings, std::string> set_auto_install_updates(bool auto_install_updates,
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
// Test builds: the public key (Base64 of a minisign public key file) that installations check
// packages with from now on, in place of the build's; none: the build's again.
void use_updater_public_key_for_tests(std::optional<std::string> public_key);
// Test builds: the installer that installations hand verified packages to from now on, in place
// of the one of the build's package format; null: that one again.
void use_package_installer_for_tests(std::shared_ptr<update::PackageInstaller> installer);
#endif

void register_update_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
