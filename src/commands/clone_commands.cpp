#include "commands/clone_commands.h"

#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>

#include "git/line_progress_run.h"
#include "git/operation_result.h"
#include "git/text_trim.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"

namespace pelmor::commands {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view default_clone_folder = "PelmorProjects";

// The code's word alone, as the local copy writes it ("busy"): the whole of a clone's refusal.
std::string code_text(git::LocalCopyErrorCode code) {
  return std::string(support::description_of<git::LocalCopyErrorCode>.wire_names[static_cast<std::size_t>(code)]);
}

// The plan, and whether anything is at its target now. A link, even a broken one, counts as there,
// and so does what cannot be looked at: a cancel must never remove what git did not make.
std::expected<CheckedClone, git::GitError> check_clone_request(const git::CloneRequest& request) {
  auto plan = git::plan_clone(request);
  if (!plan) return std::unexpected(std::move(plan.error()));
  std::error_code error;
  const bool existed = fs::symlink_status(plan->target, error).type() != fs::file_type::not_found;
  return CheckedClone{.plan = std::move(*plan), .target_existed = existed};
}

}  // namespace

std::expected<void, std::string> run_git_clone_with_progress(const CheckedClone& clone,
                                                             std::shared_ptr<const std::atomic<bool>> cancel,
                                                             std::function<void(std::string_view line)> on_line) {
  try {
    git::GitCommandLine command = git::clone_command(clone.plan);
    auto outcome = git::run_git_reporting_lines({.arguments = std::move(command.arguments),
                                                 .environment = std::move(command.environment),
                                                 .cancel = std::move(cancel),
                                                 .on_line = std::move(on_line)});
    if (!outcome) {
      if (outcome.error().kind == support::ProcessErrorKind::io_failed) {
        return std::unexpected("Clone error: " + outcome.error().message);
      }
      return std::unexpected("Failed to launch git: " + outcome.error().message);
    }
    switch (outcome->end) {
      case git::LineProgressEnd::succeeded:
        return {};
      case git::LineProgressEnd::failed:
        return std::unexpected("Clone failed: " + std::string(git::trim_end(outcome->collected_text)));
      case git::LineProgressEnd::cancelled:
        break;
    }
    // git's whole group has ended by now, so nothing writes into the folder while it goes.
    if (!clone.target_existed) {
      std::error_code ignored;
      fs::remove_all(clone.plan.target, ignored);
    }
    return std::unexpected(std::string("Clone cancelled."));
  } catch (const std::exception& failure) {
    return std::unexpected(std::string("Internal error: ") + failure.what());
  }
}

std::expected<git::OperationResult, std::string> clone_repo(git::CloneRequest request, Channel on_progress,
                                                            Managed<git::CloneCancelFlag> cancel_flag,
                                                            Managed<git::LocalCopyOperation> operation) {
  auto clone = check_clone_request(request);
  if (!clone) return std::unexpected(git::display_text(clone.error()));
  auto slot = git::acquire_single_flight(operation.value);
  if (!slot) return std::unexpected(code_text(slot.error().code));
  cancel_flag.value.cancelled->store(false);

  auto sent = run_git_clone_with_progress(*clone, cancel_flag.value.cancelled, [&on_progress](std::string_view line) {
    on_progress.send_json(json_string(line).text);
  });
  if (!sent) return std::unexpected(std::move(sent.error()));
  const std::string folder = git::path_to_string(clone->plan.target);
  return git::OperationResult{.message = "Cloned repository to " + folder,
                              .output = std::nullopt,
                              .repo_path = folder,
                              .backend_used = std::string(git::cli_backend_label),
                              .interpreted_error = std::nullopt};
}

std::expected<void, std::string> cancel_clone(Managed<git::CloneCancelFlag> flag) {
  flag.value.cancelled->store(true);
  return {};
}

std::expected<std::string, std::string> get_default_clone_dir() {
  const char* home = std::getenv("HOME");
  const fs::path base = home != nullptr && support::is_valid_utf8(home) ? fs::path(home) : fs::path(".");
  return (base / default_clone_folder).string();
}

std::expected<bool, std::string> path_is_nonempty_dir(std::string path) {
  const std::string_view trimmed = support::trim_white_space(path);
  if (trimmed.empty()) return false;
  std::error_code error;
  const fs::directory_iterator entries(fs::path(trimmed), error);
  return !error && entries != fs::directory_iterator();
}

void register_clone_commands(CommandRegistry& registry) {
  registry.add(bind_command("clone_repo", clone_repo));
  registry.add(bind_command("cancel_clone", cancel_clone));
  registry.add(bind_command("get_default_clone_dir", get_default_clone_dir));
  registry.add(bind_command("path_is_nonempty_dir", path_is_nonempty_dir));
}

}  // namespace pelmor::commands
