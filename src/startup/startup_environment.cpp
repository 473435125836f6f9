/*
 * Runs the environment changes in a fixed order: git's variables go first, then XDG_DATA_DIRS is
 * cleaned, then the graphics variables are decided and set. The first failure stops the sequence
 * and is returned, with the earlier changes left in place.
 */
#include "startup/startup_environment.h"

#include <cstdio>

#include <string_view>

#include "startup/environment.h"
#include "startup/graphics_environment.h"
#include "startup/repository_environment.h"
#include "startup/stored_graphics_mode.h"
#include "support/config_folder.h"
#include "support/utf8_decoder.h"

namespace pelmor::startup {
namespace {

constexpr const char* pci_devices = "/sys/bus/pci/devices";

std::expected<void, std::string> clean_xdg_data_dirs(const Environment& environment) {
  auto value = environment.get("XDG_DATA_DIRS");
  if (!value || !support::is_valid_utf8(*value)) return {};
  auto cleaned = cleaned_xdg_data_dirs(*value);
  if (!cleaned) return {};
  return set_process_variable("XDG_DATA_DIRS", *cleaned);
}

}  // namespace

std::expected<void, std::string> prepare_process_environment() {
  if (auto cleared = clear_repository_variables(); !cleared) return cleared;
  if (auto cleaned = clean_xdg_data_dirs(process_environment()); !cleaned) return cleaned;
  // A fresh snapshot, so that the graphics decision starts from the environment as the two steps
  // above left it.
  const Environment environment = process_environment();
  // Inside Flatpak the two clean-ups have already been made; only the graphics part and its line
  // are left out.
  if (environment.present("FLATPAK_ID")) return {};

  std::optional<std::string> stored_mode;
  if (auto folder = support::application_config_folder(
          [&environment](std::string_view name) { return environment.get(name); }, support::account_home_folder()))
    stored_mode = stored_graphics_mode(*folder);
  const auto decision = decide_graphics_environment(environment, stored_mode, pci_devices);
  for (const auto& [name, value] : decision.assignments) {
    if (auto set = set_process_variable(name, value); !set) return set;
  }
  // Printed only once every assignment has succeeded; the line brings its own newline, which fputs
  // does not add.
  std::fputs(decision.line.c_str(), stderr);
  return {};
}

}  // namespace pelmor::startup
