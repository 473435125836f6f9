#include "ai/conflicts/conflict_file_write.h"

#include <fcntl.h>

#include <string>

#include "ai/repository/context_paths.h"
#include "support/atomic_file.h"
#include "support/file_descriptor.h"
#include "support/folder_below.h"

namespace pelmor::ai {

std::expected<void, AiError> write_atomically(const std::filesystem::path& repository, std::string_view file_path,
                                              std::string_view bytes, const ConflictWriteHook& before_rename) {
  const auto failed = [] { return std::unexpected(ai_error(error_code::file_write_failed)); };
  const std::string path = normalise_repository_path(file_path);
  // The callers checked the path already; a write never leaves the repository all the same.
  if (path.starts_with('/')) return failed();
  for (const auto& part : std::filesystem::path(path)) {
    if (part == "..") return failed();
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder_path = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return failed();

  const support::FileDescriptor top(::open(repository.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.is_open()) return failed();
  const support::FileDescriptor folder = support::open_folder_below(top.get(), folder_path);
  if (!folder.is_open()) return failed();
  // The open folder by its descriptor: the temporary file is made, renamed and flushed in that
  // folder whatever its path leads to by now.
  const std::filesystem::path held = std::filesystem::path("/proc/self/fd") / std::to_string(folder.get());
  const support::AtomicReplaceOptions options{
      .follow_links = false, .temporary_prefix = ".tmp", .before_rename = before_rename};
  if (auto replaced = support::replace_file_atomically(held / name, bytes, options); !replaced) return failed();
  return {};
}

}  // namespace pelmor::ai
