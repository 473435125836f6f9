#pragma once
// The files a look-up of git's configuration was read from, or could have been read from, and the
// environment that decides which ones git reads: kept beside an answer so that the answer is
// reused only while every one of them stands as it stood, and asked of git again otherwise.
//
// Git writes a configuration file by renaming a lock file over it (a new inode); an editor that
// rewrites one in place changes its time. A file that did not exist is kept as absent, so its
// creation counts as a change.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pelmor::git {

struct FileState {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  friend bool operator==(const FileState&, const FileState&) = default;
};

struct WatchedFile {
  std::filesystem::path path;
  FileState state;
  bool existence_only = false;  // a folder whose contents change on their own, such as a .git
};

struct ConfigurationFiles {
  std::string environment;
  std::vector<WatchedFile> files;
};

// The state of `path` as stat reports it (through symbolic links, as git opens them).
FileState file_state(const std::filesystem::path& path);

// The variables of this process that change what git's configuration says: every GIT_ one, HOME and
// XDG_CONFIG_HOME, as one text.
std::string configuration_environment();

// Adds `path` (once) with its state as it stands now.
void watch_file(ConfigurationFiles& files, const std::filesystem::path& path, bool existence_only = false);

// Whether the environment and every file still stand as recorded.
bool still_current(const ConfigurationFiles& files);

// Whether no file changed at or after `since`, less a second of margin: a file written while it was
// being read could keep its size and time, so an answer read then is not kept.
bool settled_before(const ConfigurationFiles& files, std::chrono::system_clock::time_point since);

// The configuration files git reads for any repository in this environment, present or not: the
// system file and the global files.
std::vector<std::filesystem::path> user_configuration_paths();

// The file an include's `value` names, written in the file `origin` (git's origin text, "file:"
// then the path, relative to `folder` when relative): empty when it names none that can be watched.
std::filesystem::path included_file(std::string_view value, std::string_view origin,
                                    const std::filesystem::path& folder);

}  // namespace pelmor::git
