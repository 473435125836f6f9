#pragma once
// Files and folders that a run of this program names after its own process,
// "{prefix}{pid}-{digits}-{digits}{suffix}", and removes when it is done with them. A run that is
// killed (power loss, the out-of-memory killer, kill -9) leaves them behind; a later run finds
// them here by their naming, their owner and their process being gone, and nothing else.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace pelmor::support {

struct ProcessNaming {
  std::string_view prefix;
  std::string_view suffix;
};

// The process id that `name` carries when it is of `naming` exactly, else none.
std::optional<pid_t> naming_process(std::string_view name, ProcessNaming naming);

// Whether no process with this id is running: none has it, or it has ended and waits to be reaped
// (one that runs under another user still counts as running).
bool process_gone(pid_t pid);

// The entries of `folder` of `naming` and `kind` (never a link), owned by this user, whose
// process is gone. A folder that cannot be read has none.
std::vector<std::filesystem::path> abandoned_entries(const std::filesystem::path& folder, ProcessNaming naming,
                                                     std::filesystem::file_type kind);

}  // namespace pelmor::support
