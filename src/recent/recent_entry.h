#pragma once
// What the desktop's recently-used list holds for an opened repository: a folder entry that starts
// this program on it in a new window.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace pelmor::recent {

// The repository's name for display: the last name in the path between "/" or "\" separators,
// trailing separators ignored; a path that is empty or only separators is its own title.
std::string repository_title(std::string_view path);

// The command line the desktop runs for an entry: `executable` quoted for the shell, then
// " --new-window open %f". Every "%" of the executable is doubled, as the desktop reads the line's
// "%" sequences as field codes and "%%" as one "%".
std::string application_command(std::string_view executable);

struct RecentEntry {
  std::string uri;  // a file: URI of the folder, ending in "/"
  std::string display_name;
  std::string description;
  std::string mime_type;
  std::string application_name;
  std::string application_command;
  std::vector<std::string> groups;
  bool is_private = false;
};

// The entry of the repository at `path` (absolute), started through `executable`. Fails with
// "Cannot convert repository path to URI: " and the path when it is not absolute.
std::expected<RecentEntry, std::string> recent_entry(std::string_view path, std::string_view executable);

}  // namespace pelmor::recent
