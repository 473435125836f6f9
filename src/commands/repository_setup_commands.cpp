#include "commands/repository_setup_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "commands/local_copy/copy_support.h"
#include "commands/repository_command_support.h"
#include "git/git_program.h"
#include "git/git_runner.h"
#include "git/records/interpreted_git_error.h"
#include "support/bounded_file.h"
#include "support/process_runner.h"
#include "support/white_space.h"

namespace pelmor::commands {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view default_description =
    "Unnamed repository; edit this file 'description' to name the repository.";
constexpr std::string_view gitdir_prefix = "gitdir:";
// Far beyond any name or pointer file; a larger file is not read at all, and a FIFO or a device in
// its place cannot hold the main thread.
constexpr std::size_t small_file_limit = std::size_t{64} * 1024;

// The Git directory that the work tree's `.git` entry names: the folder itself, or the location a
// `gitdir:` file points to.
std::optional<fs::path> git_directory_of(const fs::path& work_tree) {
  const fs::path entry = work_tree / ".git";
  std::error_code error;
  const fs::file_status status = fs::status(entry, error);
  if (error) return std::nullopt;
  if (fs::is_directory(status)) return entry;
  if (!fs::is_regular_file(status)) return std::nullopt;
  const auto text = support::read_small_text_file(entry, small_file_limit);
  if (!text) return std::nullopt;
  const std::string_view pointer = support::trim_white_space(*text);
  if (!pointer.starts_with(gitdir_prefix)) return std::nullopt;
  const std::string_view location = support::trim_white_space(pointer.substr(gitdir_prefix.size()));
  if (location.empty()) return std::nullopt;
  const fs::path target(location);
  return target.is_absolute() ? target : work_tree / target;
}

git::OperationResult initialised(std::string message, const std::string& path) {
  return {.message = std::move(message) + path,
          .output = std::nullopt,
          .repo_path = path,
          .backend_used = std::string(git::cli_backend_label),
          .interpreted_error = std::nullopt};
}

std::expected<support::ProcessOutput, std::string> run_git_init(const fs::path& folder,
                                                                std::vector<std::string> arguments) {
  auto output = git::run_git_streaming(
      {.kind = git::GitRunKind::requested, .arguments = std::move(arguments), .working_directory = folder});
  if (!output) return std::unexpected("Failed to launch git: " + output.error().message);
  return std::move(*output);
}

}  // namespace

std::expected<git::OperationResult, std::string> validate_repo_path(std::string repo_path, Managed<AppState> state) {
  return with_error_text(state.value.git->active_read_handler()->validate_repo_path(repo_path));
}

std::expected<std::optional<std::string>, std::string> get_repo_display_name(std::string repo_path) {
  const std::string_view trimmed = support::trim_white_space(repo_path);
  if (trimmed.empty()) return std::nullopt;
  const auto git_directory = git_directory_of(fs::path(trimmed));
  if (!git_directory) return std::nullopt;
  const auto description = support::read_small_text_file(*git_directory / "description", small_file_limit);
  if (!description) return std::nullopt;
  const std::string_view name = support::trim_white_space(*description);
  if (name.empty() || name == default_description) return std::nullopt;
  return std::string(name);
}

std::expected<git::OperationResult, std::string> init_repo(std::string repo_path) {
  const std::string path(support::trim_white_space(repo_path));
  if (path.empty()) return std::unexpected(std::string("Repository path cannot be empty"));
  const fs::path folder(path);
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (fs::exists(status) && !fs::is_directory(status)) {
    return std::unexpected(std::string("Repository path must be a directory"));
  }
  if (!fs::exists(status)) {
    fs::create_directories(folder, error);
    if (error) return std::unexpected("Failed to create directory: " + system_error_text(error.value()));
  }
  // Any entry named .git, a broken link included, means the folder is a repository already.
  if (fs::exists(fs::symlink_status(folder / ".git", error))) {
    return initialised("Repository already initialised at ", path);
  }
  auto first = run_git_init(folder, {"init", "-b", "main"});
  if (!first) return std::unexpected(std::move(first.error()));
  if (first->succeeded()) return initialised("Initialised repository at ", path);
  // An older git without -b.
  auto second = run_git_init(folder, {"init"});
  if (!second) return std::unexpected(std::move(second.error()));
  if (second->succeeded()) return initialised("Initialised repository at ", path);
  std::string message(support::trim_white_space(second->stderr_text()));
  if (message.empty()) message = "Failed to initialise repository";
  return std::unexpected(std::move(message));
}

void register_repository_setup_commands(CommandRegistry& registry) {
  registry.add(bind_command("validate_repo_path", validate_repo_path));
  registry.add(bind_command("get_repo_display_name", get_repo_display_name));
  registry.add(bind_command("init_repo", init_repo));
}

}  // namespace pelmor::commands
