/*
 * Builds the start-up action for a clone or a local copy from values already parsed. Relative
 * paths are joined onto the current folder, the options for the clone window are filled in, and
 * both go into one ShellStartupAction. Only a copy can be refused, and its checks run before the
 * disk is looked at.
 */
#include "cli/cli_actions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/utf8_decoder.h"

namespace pelmor::cli {

std::string current_dir_path() {
  std::error_code error;
  auto current = std::filesystem::current_path(error);
  if (error) return ".";
  return current.string();
}

std::string normalise_cli_path(std::string_view path) {
  if (path.starts_with('/')) return support::decode_utf8_lossy(path);
  // The join is purely textual: in /home/u, "../x" gives "/home/u/../x". If the current folder
  // cannot be read, the result is "./../x" and so still relative.
  return support::decode_utf8_lossy((std::filesystem::path(current_dir_path()) / path).string());
}

ShellStartupAction clone_action(std::optional<std::string> repo, std::optional<std::string> destination,
                                std::optional<std::string> branch, bool start, std::optional<WindowRouting> routing) {
  std::string path = destination ? normalise_cli_path(*destination) : current_dir_path();
  // The path is copied into the options here and moved into the action below, so the two
  // statements cannot be swapped.
  CloneStartupOptions options{
      .repo_url = std::move(repo), .destination = path, .branch = std::move(branch), .start_clone = start};
  return {.action = ContextAction::clone_repo,
          .path = std::move(path),
          .routing = routing,
          .window_options = CloneWindowStartupOptions{std::move(options)}};
}

std::expected<ShellStartupAction, std::string> copy_action(std::optional<std::string> source,
                                                           std::optional<std::string> destination,
                                                           std::optional<CliLocalCopyMode> mode, bool delete_existing,
                                                           std::optional<std::string> branch, bool start,
                                                           std::optional<WindowRouting> routing) {
  auto refuse = [](std::string_view message) { return std::unexpected("error: " + std::string(message) + "\n"); };
  if (start && !source) return refuse("SOURCE is required when --start is used");
  if (start && !destination) return refuse("DESTINATION is required when --start is used");
  if (start && !mode) return refuse("--mode is required when --start is used");
  // An absent mode also differs from files_only, so --delete-existing without --mode is refused as
  // well.
  if (delete_existing && mode != CliLocalCopyMode::files_only)
    return refuse("--delete-existing requires --mode files-only");

  // A source that exists on disk is a folder to make absolute; anything else (a URL) stays as typed.
  struct stat metadata{};
  // In /home/u, an existing "repo" becomes "/home/u/repo"; a link whose target is gone fails stat
  // and stays as typed.
  if (source && ::stat(source->c_str(), &metadata) == 0) source = normalise_cli_path(*source);
  if (destination) destination = normalise_cli_path(*destination);
  // Taken before the destination is moved away below. With none given, the action still names the
  // current folder while the options keep an empty destination, unlike clone_action(), which fills
  // in both.
  std::string path = destination ? *destination : current_dir_path();

  std::optional<LocalCopyMode> copy_mode;
  if (mode)
    copy_mode = *mode == CliLocalCopyMode::files_only ? LocalCopyMode::files_only : LocalCopyMode::complete_repository;
  LocalCopyStartupOptions options{.source = std::move(source),
                                  .destination = std::move(destination),
                                  .copy_mode = copy_mode,
                                  .destination_mode = delete_existing ? LocalCopyDestinationMode::delete_existing
                                                                      : LocalCopyDestinationMode::drop_on_top,
                                  .branch = std::move(branch),
                                  .start_copy = start};
  return ShellStartupAction{.action = ContextAction::local_copy_repo,
                            .path = std::move(path),
                            .routing = routing,
                            .window_options = CloneWindowStartupOptions{std::move(options)}};
}

}  // namespace pelmor::cli
