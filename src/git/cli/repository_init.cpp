/*
 * Turns a folder path into a git repository and answers with a message for the user. The path is
 * trimmed and checked, a missing folder is created, and a folder that already holds .git is
 * answered without running git. Otherwise git init runs once, or a second time with fewer
 * arguments when the first run does not succeed. Failures come back as plain text.
 */
#include "git/cli/repository_init.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "git/git_runner.h"
#include "git/operation_result.h"
#include "git/records/interpreted_git_error.h"
#include "support/process_runner.h"
#include "support/system_error_text.h"
#include "support/white_space.h"

namespace pelmor::git {

namespace {

namespace fs = std::filesystem;

OperationResult initialised_result(std::string message, const std::string& path) {
  return {.message = std::move(message) + path,
          .output = std::nullopt,
          .repo_path = path,
          .backend_used = std::string(cli_backend_label),
          .interpreted_error = std::nullopt};
}

// Callers still have to ask succeeded() on the value: the error side is for a run that gave no
// output at all.
std::expected<support::ProcessOutput, std::string> run_init(const fs::path& folder,
                                                            std::vector<std::string> arguments) {
  auto output = run_git_streaming(
      {.kind = GitRunKind::requested, .arguments = std::move(arguments), .working_directory = folder});
  if (!output) return std::unexpected("Failed to launch git: " + output.error().message);
  return std::move(*output);
}

}  // namespace

std::expected<OperationResult, std::string> init_repository(std::string_view repo_path) {
  const std::string path(support::trim_white_space(repo_path));
  if (path.empty()) return std::unexpected(std::string("Repository path cannot be empty"));
  const fs::path folder(path);
  std::error_code error;
  // The error_code overload reports through the status instead of throwing. A path that cannot be
  // examined may count as not existing, and create_directories then supplies the reason.
  const fs::file_status status = fs::status(folder, error);
  if (fs::exists(status) && !fs::is_directory(status)) {
    return std::unexpected(std::string("Repository path must be a directory"));
  }
  if (!fs::exists(status)) {
    fs::create_directories(folder, error);
    if (error) return std::unexpected("Failed to create directory: " + support::system_error_text(error.value()));
  }
  // Any entry named .git, a broken link included, means the folder is a repository already.
  if (fs::exists(fs::symlink_status(folder / ".git", error))) {
    return initialised_result("Repository already initialised at ", path);
  }
  auto first = run_init(folder, {"init", "-b", "main"});
  if (!first) return std::unexpected(std::move(first.error()));
  // A failed first run is not reported. Whatever its cause, plain init follows, and only that
  // run's stderr can reach the user.
  if (first->succeeded()) return initialised_result("Initialised repository at ", path);
  // An older git without -b.
  auto second = run_init(folder, {"init"});
  if (!second) return std::unexpected(std::move(second.error()));
  if (second->succeeded()) return initialised_result("Initialised repository at ", path);
  std::string message(support::trim_white_space(second->stderr_text()));
  if (message.empty()) message = "Failed to initialise repository";
  return std::unexpected(std::move(message));
}

}  // namespace pelmor::git
