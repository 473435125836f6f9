/*
 * Decides yes or no for an address or path that a page wants opened on the desktop. Both sides of
 * a path comparison go through real_path first, so a symbolic link is judged by its target, and a
 * path that does not resolve is refused. Nothing is cached: folders are resolved again during each
 * check.
 */
#include "opener_scope.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace pelmor::context {
namespace {

namespace fs = std::filesystem;

// The real location of an existing path; empty when it cannot be resolved.
fs::path real_path(const fs::path& path) {
  if (path.empty() || !path.is_absolute()) return {};
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  return error ? fs::path{} : resolved;
}

// Compares whole components, so "/home/user2" is not below "/home/user".
bool strictly_below(const fs::path& path, const fs::path& folder) {
  const auto folder_parts = std::distance(folder.begin(), folder.end());
  const auto path_parts = std::distance(path.begin(), path.end());
  // Equal depth is refused too, so the folder itself does not pass; "/home/user/a" has four parts
  // against three and goes on. This also keeps std::equal from reading past the end of path.
  if (path_parts <= folder_parts) return false;
  return std::equal(folder.begin(), folder.end(), path.begin());
}

bool word_character(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

}  // namespace

bool opener_url_allowed(std::string_view url) { return url == opener_usage_page_url; }

bool opener_path_allowed(const fs::path& requested, const OpenerFolders& folders) {
  const fs::path path = real_path(requested);
  if (path.empty()) return false;
  if (const fs::path config = real_path(folders.app_config); !config.empty() && path == config) return true;
  for (const fs::path* folder : {&folders.home, &folders.desktop, &folders.documents, &folders.downloads}) {
    const fs::path root = real_path(*folder);
    if (!root.empty() && strictly_below(path, root)) return true;
  }
  return false;
}

bool shell_open_allowed(std::string_view address) {
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    // A bare "mailto:" has 7 characters and fails the size test, which also guards the index.
    if (address.starts_with(prefix)) return address.size() > prefix.size() && word_character(address[prefix.size()]);
  }
  return false;
}

}  // namespace pelmor::context
