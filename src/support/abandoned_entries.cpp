/*
 * Finds entries in a folder whose names carry the id of a process that no longer runs. Each name
 * is parsed for the id, then owner and kind are checked, and last the process itself. Doubt keeps
 * an entry off the list: an odd name, a failed lstat or an unreadable process status all leave it
 * out.
 */
#include "abandoned_entries.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <string>
#include <system_error>

namespace pelmor::support {

namespace fs = std::filesystem;

namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

fs::file_type kind_of(const struct stat& metadata) {
  if (S_ISDIR(metadata.st_mode)) return fs::file_type::directory;
  if (S_ISREG(metadata.st_mode)) return fs::file_type::regular;
  return fs::file_type::unknown;
}

}  // namespace

std::optional<pid_t> naming_process(std::string_view name, ProcessNaming naming) {
  if (!name.starts_with(naming.prefix) || !name.ends_with(naming.suffix)) return std::nullopt;
  // Prefix and suffix may overlap in a short name: "aba" starts with "ab" and ends with "ba".
  // Without this test the length below would wrap around.
  if (name.size() < naming.prefix.size() + naming.suffix.size()) return std::nullopt;
  std::string_view rest = name.substr(naming.prefix.size(), name.size() - naming.prefix.size() - naming.suffix.size());
  std::string_view parts[3];
  for (int index = 0; index < 3; ++index) {
    // The last part takes all that is left, so a third dash fails the digit test. With prefix
    // "tmp-" and suffix ".d", "tmp-123-4-5.d" gives 123.
    const std::size_t dash = index < 2 ? rest.find('-') : std::string_view::npos;
    if (index < 2 && dash == std::string_view::npos) return std::nullopt;
    parts[index] = rest.substr(0, dash);
    if (!is_digits(parts[index])) return std::nullopt;
    rest = index < 2 ? rest.substr(dash + 1) : std::string_view();
  }
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), pid);
  // Rejects an id too large for pid_t, and zero, which kill would take as the caller's whole
  // process group.
  if (error != std::errc() || end != parts[0].data() + parts[0].size() || pid <= 0) return std::nullopt;
  return pid;
}

bool process_gone(pid_t pid) {
  // Only ESRCH means gone; a refusal such as EPERM shows that the process exists.
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  // A process that has ended but that its parent has not yet reaped runs no more either.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The command name stands in parentheses and may itself contain ')', so the last one is searched
  // for; the state letter follows it.
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && line.compare(name_end, 4, ") Z ") == 0;
}

std::vector<fs::path> abandoned_entries(const fs::path& folder, ProcessNaming naming, fs::file_type kind) {
  std::vector<fs::path> found;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return found;
  const uid_t user = ::geteuid();
  for (const fs::directory_entry& entry : entries) {
    const auto pid = naming_process(entry.path().filename().native(), naming);
    if (!pid || *pid == ::getpid()) continue;
    struct stat metadata{};
    // lstat does not follow links, so a symbolic link is judged as itself and matches neither
    // directory nor regular file.
    if (::lstat(entry.path().c_str(), &metadata) != 0) continue;
    if (metadata.st_uid != user || kind_of(metadata) != kind) continue;
    if (process_gone(*pid)) found.push_back(entry.path());
  }
  return found;
}

}  // namespace pelmor::support
