/*
 * Finds the running executable through its /proc link and starts it detached with "open" and an
 * absolute repository path, handing each failure back as prefixed text.
 */
#include "coordinator/new_instance.h"

#include "support/process_runner.h"

namespace pelmor::coordinator {

std::expected<std::filesystem::path, std::string> running_executable() {
  std::error_code error;
  // The kernel keeps this link, so neither argv[0] nor PATH matters; without /proc the call fails.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("exe path: " + error.message());
  return path;
}

std::expected<void, std::string> spawn_instance_open_repo(const std::filesystem::path& executable,
                                                          const std::string& repo_path) {
  std::error_code error;
  // Pure path arithmetic: a folder "-x" named from /work becomes "/work/-x", whether or not it
  // exists.
  const auto absolute = std::filesystem::absolute(repo_path, error);
  if (error) return std::unexpected("spawn: " + error.message());
  auto spawned = support::spawn_detached({.argv = {executable.string(), "open", absolute.string()}}, "new instance");
  if (!spawned) return std::unexpected("spawn: " + spawned.error().message);
  return {};
}

std::expected<void, std::string> spawn_new_instance_open_repo(const std::string& repo_path) {
  auto executable = running_executable();
  if (!executable) return std::unexpected(std::move(executable.error()));
  return spawn_instance_open_repo(*executable, repo_path);
}

}  // namespace pelmor::coordinator
