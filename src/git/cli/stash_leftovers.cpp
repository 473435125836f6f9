/*
 * Marks a partial stash on disk and clears up after one whose process died. A run first gets its
 * own folder from make_stash_folder, then record_stash_lock saves the identity of the index lock
 * in it. A later remove_abandoned_stash_files finds such folders by their name, reads each record
 * back and deletes the lock only if the file still matches it. Writer and reader share the
 * record's name and field order, so they must change together.
 */
#include "stash_leftovers.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>

#include "git/operation_result.h"
#include "support/abandoned_entries.h"
#include "support/atomic_file.h"
#include "support/bounded_file.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

// Creation and clean-up both use this prefix; a folder under another prefix would not be found
// again.
constexpr support::ProcessNaming stash_folder_naming{.prefix = "pelmor-stash-", .suffix = ""};
constexpr int folder_attempts = 100;
constexpr std::string_view lock_record_name = "lock";
constexpr std::size_t lock_record_limit = std::size_t{64} * 1024;

// The record: the device, the inode and the change time (seconds, nanoseconds) on a line each,
// then the lock's path.
struct LockRecord {
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  std::intmax_t seconds = 0;
  std::intmax_t nanoseconds = 0;
  fs::path lock;

  // All four values must match. The status comes from lstat, so a symbolic link at the lock's path
  // is not a regular file and fails.
  bool describes(const struct stat& status) const {
    return S_ISREG(status.st_mode) && status.st_dev == device && status.st_ino == inode &&
           status.st_ctim.tv_sec == seconds && status.st_ctim.tv_nsec == nanoseconds;
  }
};

// The whole text must be the number: "", "12x" and a value too large for the type all give
// nothing.
template <typename Number>
std::optional<Number> number(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<LockRecord> read_lock_record(const fs::path& folder) {
  auto contents = support::read_bounded_file(folder / lock_record_name, {.limit = lock_record_limit, .only_own = true});
  if (!contents) return std::nullopt;
  std::string_view text = *contents;
  std::string_view fields[4];
  // Cuts four lines off the front and leaves the rest as the path, so a path that itself holds a
  // line feed survives. A record cut short gives nothing.
  for (std::string_view& field : fields) {
    const std::size_t feed = text.find('\n');
    if (feed == std::string_view::npos) return std::nullopt;
    field = text.substr(0, feed);
    text.remove_prefix(feed + 1);
  }
  const auto device = number<std::uintmax_t>(fields[0]);
  const auto inode = number<std::uintmax_t>(fields[1]);
  const auto seconds = number<std::intmax_t>(fields[2]);
  const auto nanoseconds = number<std::intmax_t>(fields[3]);
  if (!device || !inode || !seconds || !nanoseconds || text.empty()) return std::nullopt;
  return LockRecord{.device = *device,
                    .inode = *inode,
                    .seconds = *seconds,
                    .nanoseconds = *nanoseconds,
                    .lock = fs::path(std::string(text))};
}

}  // namespace

std::expected<support::TemporaryFolder, GitError> make_stash_folder(const fs::path& parent) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 would give a negative count; it becomes 0.
  const auto nanoseconds = std::max<std::int64_t>(0, std::chrono::nanoseconds(since_epoch).count());
  std::error_code last;
  for (int attempt = 0; attempt < folder_attempts; ++attempt) {
    auto folder = support::TemporaryFolder::create_at(
        parent / fmt::format("{}{}-{}-{}", stash_folder_naming.prefix, ::getpid(), nanoseconds, attempt));
    if (folder) return std::move(*folder);
    last = folder.error();
    // Only a taken name is worth another attempt, which changes the last number of the name; other
    // errors end the loop at once.
    if (last != std::errc::file_exists) break;
  }
  return std::unexpected(
      io_error(fmt::format("cannot create a temporary folder in {}: {}", path_to_string(parent), last.message())));
}

std::expected<void, GitError> record_stash_lock(const fs::path& folder, const fs::path& lock) {
  const fs::path record = folder / lock_record_name;
  struct stat status{};
  if (::lstat(lock.c_str(), &status) != 0) {
    return std::unexpected(io_error(fmt::format("cannot read {}: {}", path_to_string(lock),
                                                std::error_code(errno, std::generic_category()).message())));
  }
  const std::string contents =
      fmt::format("{}\n{}\n{}\n{}\n{}", static_cast<std::uintmax_t>(status.st_dev),
                  static_cast<std::uintmax_t>(status.st_ino), static_cast<std::intmax_t>(status.st_ctim.tv_sec),
                  static_cast<std::intmax_t>(status.st_ctim.tv_nsec), lock.native());
  if (auto written = support::replace_file_atomically(record, contents); !written) {
    return std::unexpected(io_error(fmt::format("cannot write {}: {}", path_to_string(record), written.error())));
  }
  return {};
}

void remove_abandoned_stash_files(const fs::path& parent) {
  for (const fs::path& folder : support::abandoned_entries(parent, stash_folder_naming, fs::file_type::directory)) {
    // Without a readable record the lock is left alone, but the folder still goes.
    if (const auto record = read_lock_record(folder)) {
      struct stat status{};
      if (::lstat(record->lock.c_str(), &status) == 0 && record->describes(status)) ::unlink(record->lock.c_str());
    }
    // The folder goes after the lock: were it removed first and this run killed, nothing would
    // tell whose lock remained.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

}  // namespace pelmor::git
