#include "commands/update_commands.h"

#include <mutex>
#include <utility>

#include "build_settings.h"
#include "support/json_record.h"
#include "support/url.h"
#include "update/build_information.h"
#include "update/update_endpoint.h"

namespace pelmor::commands {
namespace {

constexpr std::string_view store_only_on_windows = "Microsoft Store updates are only available on Windows.";

#ifdef PELMOR_TEST_HOOKS
std::mutex test_authority_mutex;
std::filesystem::path test_authority;
#endif

// The updater of this program, made afresh for each check.
update::Updater application_updater() {
  auto updater = update::make_updater(std::string(update::build_version()), std::string(build_settings::bundle_type));
#ifdef PELMOR_TEST_HOOKS
  std::lock_guard lock(test_authority_mutex);
  updater.certificate_authority = test_authority;
#endif
  return updater;
}

}  // namespace

std::expected<git::Settings, std::string> set_update_endpoint(std::string update_endpoint, Managed<AppState> state) {
  auto url = update::parse_update_endpoint(update_endpoint);
  if (!url) return std::unexpected(std::move(url.error()));
  return state.value.git->set_update_endpoint(support::serialise_url(*url));
}

std::expected<std::optional<update::AvailableUpdate>, std::string> check_for_app_update(AppContext /*app*/,
                                                                                        Managed<AppState> state) {
  const std::string endpoint = update::current_update_endpoint(*state.value.git);
  auto found = update::check_update_from_endpoint(application_updater(), endpoint);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return std::nullopt;
  if (auto reachable = update::ensure_download_url_reachable(**found); !reachable) {
    return std::unexpected(std::move(reachable.error()));
  }
  return update::available_update_from(**found);
}

std::expected<update::AppUpdateChannel, std::string> get_app_update_channel(Managed<AppState> /*state*/) {
  return update::app_update_channel();
}

std::expected<bool, std::string> is_updater_enabled(Managed<AppState> /*state*/) {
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
#endif

void register_update_commands(CommandRegistry& registry) {
  registry.add(bind_command("set_update_endpoint", set_update_endpoint));
  registry.add(bind_command("check_for_app_update", check_for_app_update));
  registry.add(bind_command("get_app_update_channel", get_app_update_channel));
  registry.add(bind_command("is_updater_enabled", is_updater_enabled));
  registry.add(bind_command("get_build_version", get_build_version));
  registry.add(bind_command("get_commit_hash", get_commit_hash));
  registry.add(bind_command("open_microsoft_store_update_page", open_microsoft_store_update_page));
  registry.add(bind_command("check_microsoft_store_update", check_microsoft_store_update));
}

}  // namespace pelmor::commands
