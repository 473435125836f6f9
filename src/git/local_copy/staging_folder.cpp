/*
 * Makes and removes the uniquely named folder a local copy works in. Creation first sweeps
 * leftovers out of the destination's base folder, then tries names until one can be made. The
 * sweep and the failure path share one removal, which spares a folder whose backup has entries;
 * the success path removes without that look. Creation errors go back to the caller, a failed
 * removal after success becomes a warning, and other removal failures are only printed.
 */
#include "git/local_copy/staging_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>

#include "git/local_copy/file_system.h"
#include "git/local_copy/request_checks.h"
#include "git/local_copy/tree_removal.h"
#include "support/abandoned_entries.h"
#include "support/system_error_text.h"

namespace pelmor::git::local_copy {

namespace fs = std::filesystem;
using git::LocalCopyErrorCode;

namespace {

constexpr int staging_attempts = 100;

// Needed because std::to_string has no overload for 128-bit integers. Digits come out last first,
// so each goes to the front: 120 grows as "0", "20", "120".
std::string to_decimal(unsigned __int128 value) {
  if (value == 0) return "0";
  std::string digits;
  while (value != 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  }
  return digits;
}

// A missing folder counts as having no entries, so a staging folder that never got a backup can be
// discarded.
bool holds_entries(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  return !error && entries != fs::directory_iterator();
}

}  // namespace

void remove_abandoned_staging_folders(const fs::path& base) {
  const support::ProcessNaming naming{.prefix = staging_folder_prefix, .suffix = ""};
  for (const fs::path& staging : support::abandoned_entries(base, naming, fs::file_type::directory)) {
    discard_staging_folder(staging);
  }
}

std::expected<fs::path, git::LocalCopyError> create_copy_workspace(std::string_view destination) {
  const fs::path base = destination_base_folder(destination);
  remove_abandoned_staging_folders(base);
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A negative count would wrap to a huge value in the unsigned stamp below.
  if (since_epoch.count() < 0) {
    return std::unexpected(local_copy_error(LocalCopyErrorCode::filesystem_failure, base,
                                            "System clock is set before 1970-01-01 00:00 UTC"));
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  // Whole seconds and the remainder are joined: 2 s and 5 ns give 2000000005. In 128 bits the
  // product cannot overflow.
  const unsigned __int128 stamp = static_cast<unsigned __int128>(seconds.count()) * 1'000'000'000U +
                                  static_cast<unsigned __int128>(nanoseconds.count());
  for (int attempt = 0; attempt < staging_attempts; ++attempt) {
    const std::string name = std::string(staging_folder_prefix) + std::to_string(::getpid()) + "-" + to_decimal(stamp) +
                             "-" + std::to_string(attempt);
    const fs::path candidate = base / name;
    if (copy_fs::make_folder_at(AT_FDCWD, candidate.c_str(), 0777) == 0) return candidate;
    // Only a taken name is worth another attempt, which changes just the last number, 0 to 99. Any
    // other error ends the search at once.
    if (errno == EEXIST) continue;
    return std::unexpected(
        local_copy_error(LocalCopyErrorCode::filesystem_failure, candidate, support::system_error_text(errno)));
  }
  return std::unexpected(
      local_copy_error(LocalCopyErrorCode::filesystem_failure, base, "Unable to allocate a unique staging directory"));
}

// Call this only once the result is in place: unlike discard_staging_folder it does not look at
// the backup, and removes the former entries with the rest.
std::optional<git::LocalCopyWarning> cleanup_workspace_warning(const fs::path& staging) {
  auto removed = remove_tree(staging);
  if (removed) return std::nullopt;
  return git::LocalCopyWarning{.code = git::LocalCopyWarningCode::backup_cleanup_failed,
                               .path = lossy_path_text(staging),
                               .detail = support::system_error_text(removed.error())};
}

void discard_staging_folder(const fs::path& staging) {
  if (holds_entries(staging / backup_folder_name)) {
    std::fprintf(stderr, "pelmor: local copy: kept %s, whose backup holds the destination's former entries\n",
                 staging.c_str());
    return;
  }
  if (auto removed = remove_tree(staging); !removed) {
    std::fprintf(stderr, "pelmor: local copy: could not remove %s: %s\n", staging.c_str(),
                 support::system_error_text(removed.error()).c_str());
  }
}

}  // namespace pelmor::git::local_copy
