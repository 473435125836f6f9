/*
 * Runs a clone and answers the page's questions about destination folders. A clone passes the
 * request check, takes the slot and clears the cancel flag, in that order, before git starts.
 * cancel_clone shares only the flag with it, so it needs no slot and can act while the clone
 * occupies its own thread.
 */
#include "commands/clone_commands.h"

#include <cstdlib>
#include <system_error>
#include <utility>

#include "git/cli/clone.h"
#include "git/operation_result.h"
#include "support/utf8_decoder.h"
#include "support/white_space.h"

namespace pelmor::commands {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view default_clone_folder = "PelmorProjects";

// The code's word alone, as the local copy writes it ("busy"): the whole of a clone's refusal.
std::string code_text(git::LocalCopyErrorCode code) {
  // The enumerator's number is the index, so wire_names must keep the order of LocalCopyErrorCode:
  // value 0 picks the first name.
  return std::string(support::description_of<git::LocalCopyErrorCode>.wire_names[static_cast<std::size_t>(code)]);
}

}  // namespace

std::expected<git::OperationResult, std::string> clone_repo(git::CloneRequest request, Channel on_progress,
                                                            Managed<git::CloneCancelFlag> cancel_flag,
                                                            Managed<git::LocalCopyOperation> operation) {
  auto clone = git::check_clone_request(request);
  if (!clone) return std::unexpected(git::display_text(clone.error()));
  // Kept in a local so that the slot stays held until the function returns, on success and failure
  // alike.
  auto slot = git::acquire_single_flight(operation.value);
  if (!slot) return std::unexpected(code_text(slot.error().code));
  // Cleared only once the slot is held: a refused second call has already returned and cannot wipe
  // out a cancel meant for the running clone.
  cancel_flag.value.cancelled->store(false);

  // Each line is encoded as a JSON string before sending, so quotes in git's output cannot break
  // the message.
  auto sent = git::run_git_clone_with_progress(
      *clone, cancel_flag.value.cancelled,
      [&on_progress](std::string_view line) { on_progress.send_json(json_string(line).text); });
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
  // The null test comes first because the UTF-8 check needs a string. HOME=/home/u gives
  // /home/u/PelmorProjects; an unset HOME gives ./PelmorProjects.
  const fs::path base = home != nullptr && support::is_valid_utf8(home) ? fs::path(home) : fs::path(".");
  return (base / default_clone_folder).string();
}

std::expected<bool, std::string> path_is_nonempty_dir(std::string path) {
  const std::string_view trimmed = support::trim_white_space(path);
  if (trimmed.empty()) return false;
  std::error_code error;
  // With an error_code, a missing path or a plain file sets error and does not throw. Comparing
  // with the end iterator needs only the first entry, however large the folder.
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
