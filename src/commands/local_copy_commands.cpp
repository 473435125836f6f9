/*
 * Runs a local copy from request to reply in one blocking call. The cheap refusals come first,
 * then the slot shared with clones is taken, the cancel flag is cleared and the copy runs with
 * progress sent to the channel.
 */
#include "commands/local_copy_commands.h"

#include "git/local_copy/copy_support.h"
#include "git/local_copy/local_copy_operation.h"
#include "git/local_copy/request_checks.h"
#include "git/operation_result.h"
#include "settings/settings.h"
#include "settings/settings_store.h"
#include "support/white_space.h"

namespace pelmor::commands {

std::expected<git::LocalCopyResult, git::LocalCopyError> local_copy_repo(git::LocalCopyRequest request,
                                                                         Channel on_progress,
                                                                         Managed<git::CloneCancelFlag> cancel_flag,
                                                                         Managed<git::LocalCopyOperation> operation,
                                                                         Managed<AppState> state) {
  if (!state.value.settings()->get_settings().enable_local_copy) {
    return std::unexpected(git::LocalCopyError{.code = git::LocalCopyErrorCode::feature_disabled});
  }
  const std::string source(support::trim_white_space(request.source));
  const std::string destination(support::trim_white_space(request.destination));
  auto branch = git::local_copy::normalise_local_copy_branch(request.branch);
  if (!branch) return std::unexpected(std::move(branch.error()));
  // Taken after the feature and branch checks, so a request they refuse never occupies the slot.
  // The local keeps it until the function returns, on failure as well as success.
  auto slot = git::acquire_single_flight(operation.value);
  if (!slot) return std::unexpected(std::move(slot.error()));
  // Cleared only once the slot is held; doing it earlier could erase a cancel meant for the
  // operation still running.
  cancel_flag.value.cancelled->store(false);

  // Holds the channel by reference, so the sink must not outlive this call.
  const git::ProgressSink progress = [&on_progress](std::string json) { on_progress.send_json(json); };
  auto outcome = git::local_copy::run_local_copy_operation(
      source, destination, request.copy_mode, request.destination_mode, *branch, progress, cancel_flag.value.cancelled);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  // Reports the trimmed destination, so " /tmp/copy " comes back as "/tmp/copy".
  return git::LocalCopyResult{
      .destination_path = destination, .backend = std::string(git::cli_backend_label), .warning = std::move(*outcome)};
}

void register_local_copy_commands(CommandRegistry& registry) {
  registry.add(bind_command("local_copy_repo", local_copy_repo));
}

}  // namespace pelmor::commands
