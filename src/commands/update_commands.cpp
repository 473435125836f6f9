/*
 * Answers the page's update commands: storing the feed address, checking it, installing what it
 * offers and reporting which build this is. A check and an installation each build their own
 * updater and read the endpoint from the settings at that moment, so a changed address counts from
 * the next call. This code carries nothing over from a check to an installation except the version
 * the page may send back as expected_version. In builds with PELMOR_TEST_HOOKS, the certificate
 * authority, public key and installer can be replaced through globals guarded by two mutexes.
 */
#include "commands/update_commands.h"

#include <mutex>
#include <utility>

#include "build_settings.h"
#include "settings/settings_store.h"
#include "support/json_record.h"
#include "support/url.h"
#include "update/build_information.h"
#include "update/installer_for_bundle.h"
#include "update/update_endpoint.h"
#include "update/update_installation.h"

namespace pelmor::commands {
namespace {

constexpr std::string_view store_only_on_windows = "Microsoft Store updates are only available on Windows.";

#ifdef PELMOR_TEST_HOOKS
// One lock covers the authority and the other covers the key and the installer. No function here
// holds both at once, so the order of taking them does not matter.
std::mutex test_authority_mutex;
std::filesystem::path test_authority;
std::mutex test_installation_mutex;
std::optional<std::string> test_public_key;
std::shared_ptr<update::PackageInstaller> test_installer;
#endif

// The updater of this program, made afresh for each check.
update::Updater application_updater() {
  auto updater = update::make_updater(std::string(update::build_version()), std::string(build_settings::bundle_type));
#ifdef PELMOR_TEST_HOOKS
  std::lock_guard lock(test_authority_mutex);
  // The assignment happens even when no test has set an authority; the path is then empty.
  updater.certificate_authority = test_authority;
#endif
  return updater;
}

// The key that packages are checked with: the build's.
std::string updater_public_key() {
#ifdef PELMOR_TEST_HOOKS
  std::lock_guard lock(test_installation_mutex);
  // A copy leaves the function, made while the lock is held, so a later replacement cannot alter a
  // key already handed out.
  if (test_public_key) return *test_public_key;
#endif
  return std::string(build_settings::updater_public_key);
}

// The installer of the build's package format, made for each installation.
std::shared_ptr<update::PackageInstaller> application_installer() {
#ifdef PELMOR_TEST_HOOKS
  std::lock_guard lock(test_installation_mutex);
  // Returning the shared_ptr by value shares ownership, so an installation under way keeps its
  // installer even if the global is reset meanwhile.
  if (test_installer) return test_installer;
#endif
  return update::package_installer_for_this_program(build_settings::bundle_type);
}

}  // namespace

std::expected<settings::Settings, std::string> set_update_endpoint(std::string update_endpoint,
                                                                   Managed<AppState> state) {
  auto url = update::parse_update_endpoint(update_endpoint);
  if (!url) return std::unexpected(std::move(url.error()));
  // The parsed URL written back as text is what gets stored, not the string the page sent; a
  // string that fails to parse leaves the setting untouched.
  return state.value.settings()->set_update_endpoint(support::serialise_url(*url));
}

std::expected<std::optional<update::AvailableUpdate>, std::string> check_for_app_update(AppContext /*app*/,
                                                                                        Managed<AppState> state) {
  const std::string endpoint = update::current_update_endpoint(*state.value.settings());
  auto found = update::check_update_from_endpoint(application_updater(), endpoint);
  // Two layers come back: an outer error when the check fails, and an empty optional when it
  // succeeds without an update. The first becomes an error reply, the second an empty answer.
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return std::nullopt;
  // An update whose package cannot be reached is answered as an error, so the page is not offered
  // a version it could not download.
  if (auto reachable = update::ensure_download_url_reachable(**found); !reachable) {
    return std::unexpected(std::move(reachable.error()));
  }
  return update::available_update_from(**found);
}

std::expected<void, std::string> download_and_install_app_update(AppContext /*app*/, Managed<AppState> state,
                                                                 std::optional<std::string> expected_version,
                                                                 Channel on_event) {
  const update::UpdateInstallation installation{.updater = application_updater(),
                                                .endpoint = update::current_update_endpoint(*state.value.settings()),
                                                .expected_version = std::move(expected_version),
                                                .public_key = updater_public_key()};
  // Held in a local variable because install_offered_update is given the installer itself, not the
  // shared_ptr, and the object has to live until that call returns.
  const auto installer = application_installer();
  const auto send = [&on_event](const update::UpdateDownloadEvent& event) {
    // A page that has gone away no longer hears of the download, which goes on.
    try {
      on_event.send_json(support::write_json(event));
    } catch (...) {  // NOLINT(bugprone-empty-catch): the page's loss, not the download's
    }
  };
  return update::install_offered_update(installation, *installer, send);
}

std::expected<settings::Settings, std::string> set_auto_install_updates(bool auto_install_updates,
                                                                        Managed<AppState> state) {
  return state.value.settings()->set_auto_install_updates(auto_install_updates);
}

std::expected<update::AppUpdateChannel, std::string> get_app_update_channel(Managed<AppState> /*state*/) {
  return update::app_update_channel();
}

std::expected<bool, std::string> is_updater_enabled(Managed<AppState> /*state*/) {
  // Derived from the same call as get_app_update_channel, so the two answers follow one source.
  return update::app_update_channel() == update::AppUpdateChannel::self_managed;
}

std::expected<std::string, std::string> get_build_version(AppHandle& /*app*/) {
  return std::string(update::build_version());
}

std::expected<std::string, std::string> get_commit_hash() { return std::string(update::build_commit_hash()); }

std::expected<void, std::string> open_microsoft_store_update_page(CallingWindow /*window*/,
                                                                  Managed<AppState> /*state*/) {
  return std::unexpected(std::string(store_only_on_windows));
}

std::expected<std::optional<update::AvailableUpdate>, std::string> check_microsoft_store_update(
    Managed<AppState> /*state*/) {
  return std::unexpected(std::string(store_only_on_windows));
}

#ifdef PELMOR_TEST_HOOKS
void trust_update_certificate_authority_for_tests(std::filesystem::path certificate_authority) {
  std::lock_guard lock(test_authority_mutex);
  test_authority = std::move(certificate_authority);
}

// Passing nullopt makes updater_public_key fall back to the build's key; a null installer does the
// same for application_installer.
void use_updater_public_key_for_tests(std::optional<std::string> public_key) {
  std::lock_guard lock(test_installation_mutex);
  test_public_key = std::move(public_key);
}

void use_package_installer_for_tests(std::shared_ptr<update::PackageInstaller> installer) {
  std::lock_guard lock(test_installation_mutex);
  test_installer = std::move(installer);
}
#endif

void register_update_commands(CommandRegistry& registry) {
  registry.add(bind_command("set_update_endpoint", set_update_endpoint));
  registry.add(bind_command("check_for_app_update", check_for_app_update));
  registry.add(bind_command("download_and_install_app_update", download_and_install_app_update));
  registry.add(bind_command("set_auto_install_updates", set_auto_install_updates));
  registry.add(bind_command("get_app_update_channel", get_app_update_channel));
  registry.add(bind_command("is_updater_enabled", is_updater_enabled));
  registry.add(bind_command("get_build_version", get_build_version));
  registry.add(bind_command("get_commit_hash", get_commit_hash));
  registry.add(bind_command("open_microsoft_store_update_page", open_microsoft_store_update_page));
  registry.add(bind_command("check_microsoft_store_update", check_microsoft_store_update));
}

}  // namespace pelmor::commands
