#include "stash_leftovers.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <charconv>
#include <cstdint>
#include <string>

#include "git/operation_result.h"
#include "support/abandoned_entries.h"
#include "support/atomic_file.h"
#include "support/bounded_file.h"

namespace pelmor::git {

namespace fs = std::filesystem;

namespace {

constexpr support::ProcessNaming stash_folder_naming{.prefix = "pelmor-stash-", .suffix = ""};
constexpr int folder_attempts = 100;
constexpr std::string_view lock_record_name = "lock";
constexpr std::size_t lock_record_limit = 64 * 1024;

// The record: the device and the inode on a line each, then the lock's path.
struct LockRecord {
  dev_t device = 0;
  ino_t inode = 0;
  fs::path lock;
};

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
  const std::string_view text = *contents;
  const std::size_t first = text.find('\n');
  const std::size_t second = first == std::string_view::npos ? first : text.find('\n', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto device = number<std::uintmax_t>(text.substr(0, first));
  const auto inode = number<std::uintmax_t>(text.substr(first + 1, second - first - 1));
  const std::string_view lock = text.substr(second + 1);
  if (!device || !inode || lock.empty()) return std::nullopt;
  return LockRecord{.device = static_cast<dev_t>(*device), .inode = static_cast<ino_t>(*inode), .lock = fs::path(lock)};
}

}  // namespace

std::expected<support::TemporaryFolder, GitError> make_stash_folder(const fs::path& parent) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanoseconds = std::max<std::int64_t>(0, std::chrono::nanoseconds(since_epoch).count());
  std::error_code last;
  for (int attempt = 0; attempt < folder_attempts; ++attempt) {
    auto folder = support::TemporaryFolder::create_at(
        parent / fmt::format("{}{}-{}-{}", stash_folder_naming.prefix, ::getpid(), nanoseconds, attempt));
    if (folder) return std::move(*folder);
    last = folder.error();
    if (last != std::errc::file_exists) break;
  }
  return std::unexpected(
      io_error(fmt::format("cannot create a temporary folder in {}: {}", path_to_string(parent), last.message())));
}

std::expected<void, GitError> record_stash_lock(const fs::path& folder, const fs::path& lock, dev_t device,
                                                ino_t inode) {
  const fs::path record = folder / lock_record_name;
  const std::string contents = fmt::format("{}\n{}\n{}", static_cast<std::uintmax_t>(device),
                                           static_cast<std::uintmax_t>(inode), lock.native());
  if (auto written = support::replace_file_atomically(record, contents); !written) {
    return std::unexpected(io_error(fmt::format("cannot write {}: {}", path_to_string(record), written.error())));
  }
  return {};
}

void remove_abandoned_stash_files(const fs::path& parent) {
  for (const fs::path& folder : support::abandoned_entries(parent, stash_folder_naming, fs::file_type::directory)) {
    if (const auto record = read_lock_record(folder)) {
      struct stat status{};
      if (::lstat(record->lock.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_dev == record->device &&
          status.st_ino == record->inode) {
        ::unlink(record->lock.c_str());
      }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

}  // namespace pelmor::git
