/*
 * Writes repositories into GTK's recently-used list, one entry for each path. The location of the
 * running program is read once from /proc/self/exe and goes into every entry, so a failure there
 * returns before anything is written. A worker thread comes in through the second function, which
 * carries the same work to the main thread and hands back its result.
 */
#include "webview/recent_repositories.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <system_error>

#include "recent/recent_entry.h"
#include "webview/main_thread_call.h"
#include "webview/recent_group_names.h"

namespace pelmor::webview {

std::expected<void, std::string> record_accesses(const std::vector<std::string>& paths) {
  GtkRecentManager* manager = gtk_recent_manager_get_default();
  if (manager == nullptr) return std::unexpected(std::string("GTK recent manager is unavailable"));
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error.message());

  for (const auto& path : paths) {
    auto entry = recent::recent_entry(path, executable.string());
    if (!entry) return std::unexpected(std::move(entry.error()));
    RecentGroupNames groups(entry->groups);
    // The record holds bare pointers into `entry` and `groups`, so both have to stay alive and
    // unchanged until the add call below returns.
    GtkRecentData data{.display_name = entry->display_name.data(),
                       .description = entry->description.data(),
                       .mime_type = entry->mime_type.data(),
                       .app_name = entry->application_name.data(),
                       .app_exec = entry->application_command.data(),
                       .groups = groups.array(),
                       .is_private = entry->is_private};
    if (!gtk_recent_manager_add_full(manager, entry->uri.c_str(), &data)) {
      return std::unexpected("GTK could not record recent repository: " + path);
    }
  }
  return {};
}

std::expected<void, std::string> record_accesses_from_worker(std::vector<std::string> paths) {
  return call_on_main_thread([paths = std::move(paths)] { return record_accesses(paths); });
}

}  // namespace pelmor::webview
