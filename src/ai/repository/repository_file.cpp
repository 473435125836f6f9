#include "ai/repository/repository_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "ai/repository/context_paths.h"
#include "support/folder_below.h"

namespace pelmor::ai {

namespace {

// The names of a relative path, or nothing when one of them is not a plain name: a leading ".",
// or ".." anywhere. Empty names and "." inside the path are skipped.
std::optional<std::vector<std::string>> plain_names(std::string_view relative) {
  std::vector<std::string> names;
  for (std::size_t start = 0;;) {
    const std::size_t end = relative.find('/', start);
    const std::string_view name = relative.substr(start, end == std::string_view::npos ? end : end - start);
    if (name == ".." || (name == "." && start == 0)) return std::nullopt;
    if (!name.empty() && name != ".") names.emplace_back(name);
    if (end == std::string_view::npos) return names;
    start = end + 1;
  }
}

bool is_link_at(int folder, const std::string& name) {
  struct stat metadata{};
  return ::fstatat(folder, name.c_str(), &metadata, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(metadata.st_mode);
}

}  // namespace

std::expected<RepositoryFile, AiError> safe_repository_file(const std::filesystem::path& repository,
                                                            std::string_view relative,
                                                            const std::function<void()>& before_open) {
  if (relative.empty()) return fail(error_code::invalid_path);
  if (is_sensitive_path(relative)) return fail(error_code::sensitive_path);
  // A NUL would end the name early at the system call: "x.pem\0.txt" would open x.pem.
  if (relative.starts_with('/') || relative.find('\0') != std::string_view::npos) {
    return fail(error_code::invalid_path);
  }
  const auto names = plain_names(relative);
  if (!names || names->empty()) return fail(error_code::invalid_path);

  std::error_code error;
  const std::filesystem::path root = std::filesystem::canonical(repository, error);
  if (error) return fail(error_code::invalid_repository);
  support::FileDescriptor folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.is_open()) return fail(error_code::invalid_repository);

  std::filesystem::path path = root;
  for (std::size_t i = 0; i + 1 < names->size(); ++i) {
    const std::string& name = (*names)[i];
    support::FileDescriptor next = support::open_folder_below(folder.get(), name);
    if (!next.is_open()) {
      // A link in place of a folder may lead anywhere: it is never followed.
      return fail(is_link_at(folder.get(), name) ? error_code::invalid_path : error_code::file_unavailable);
    }
    folder = std::move(next);
    path /= name;
  }
  if (before_open) before_open();

  const std::string& name = names->back();
  // O_NONBLOCK: a FIFO in the file's place must not hold the open.
  support::FileDescriptor file(
      ::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.is_open()) {
    return fail(errno == ELOOP || is_link_at(folder.get(), name) ? error_code::unsupported_file
                                                                 : error_code::file_unavailable);
  }
  struct stat metadata{};
  if (::fstat(file.get(), &metadata) != 0) return fail(error_code::file_unavailable);
  if (!S_ISREG(metadata.st_mode)) return fail(error_code::unsupported_file);
  return RepositoryFile{.path = path / name, .file = std::move(file)};
}

std::expected<std::string, AiError> read_bounded_file(const RepositoryFile& file, std::size_t limit) {
  std::string bytes;
  std::array<char, 65536> buffer;
  for (;;) {
    // One byte past the limit is enough to know the file is too long.
    const std::size_t wanted = std::min(buffer.size(), limit + 1 - bytes.size());
    const ssize_t count = ::pread(file.file.get(), buffer.data(), wanted, static_cast<off_t>(bytes.size()));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return fail(error_code::file_unavailable);
    if (count == 0) return bytes;
    bytes.append(buffer.data(), static_cast<std::size_t>(count));
    if (bytes.size() > limit) return fail(error_code::context_too_large);
  }
}

}  // namespace pelmor::ai
