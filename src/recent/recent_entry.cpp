/*
 * Builds the desktop's entry for a repository from its path and this program's executable. The URI
 * conversion, the one step that reports failure, comes first; the other fields are then filled
 * from the path and two text helpers.
 */
#include "recent/recent_entry.h"

#include <glib.h>

#include "support/glib_handles.h"

namespace pelmor::recent {

namespace {

using GText = support::GCharPtr;

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string repository_title(std::string_view path) {
  std::string_view trimmed = path;
  while (!trimmed.empty() && is_separator(trimmed.back())) trimmed.remove_suffix(1);
  // For "/home/a/repo//" trimmed is "/home/a/repo" and last is "repo"; for "/" trimmed is empty,
  // so the path itself is returned.
  const auto last_separator = trimmed.find_last_of("/\\");
  const std::string_view last = last_separator == std::string_view::npos ? trimmed : trimmed.substr(last_separator + 1);
  return std::string(last.empty() ? path : last);
}

std::string application_command(std::string_view executable) {
  const GText quoted(g_shell_quote(std::string(executable).c_str()));
  std::string command;
  for (const char* c = quoted.get(); *c != '\0'; ++c) {
    command += *c;
    // Doubling after the quoting leaves the quotes intact: /opt/a%b ends up as '/opt/a%%b'.
    if (*c == '%') command += '%';
  }
  return command + " --new-window open %f";
}

std::expected<RecentEntry, std::string> recent_entry(std::string_view path, std::string_view executable) {
  const std::string text(path);
  const GText uri(g_filename_to_uri(text.c_str(), nullptr, nullptr));
  if (!uri) return std::unexpected("Cannot convert repository path to URI: " + text);
  std::string folder_uri = uri.get();
  if (!folder_uri.ends_with('/')) folder_uri += '/';
  return RecentEntry{.uri = std::move(folder_uri),
                     .display_name = repository_title(path),
                     .description = text,
                     .mime_type = "inode/directory",
                     .application_name = "Pelmor",
                     .application_command = application_command(executable),
                     .groups = {"pelmor"}};
}

}  // namespace pelmor::recent
