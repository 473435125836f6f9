#pragma once
// The clone window's back end: clone_repo clones by URL or path with git's progress lines on the
// page's channel and can be stopped by cancel_clone at any moment; get_default_clone_dir proposes
// where clones go and path_is_nonempty_dir lets the page warn before cloning into a full folder.
// A clone holds the one slot that clones and local copies share: a second one is refused with
// "busy" while it runs.

#include <expected>
#include <string>

#include "git/clone_state.h"
#include "git/records/clone_requests.h"
#include "git/records/operation_results.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

// Checks the URL, the branch and the destination before anything starts, takes the slot, clears
// the cancel flag and runs the clone on the calling task's thread.
std::expected<git::OperationResult, std::string> clone_repo(git::CloneRequest request, Channel on_progress,
                                                            Managed<git::CloneCancelFlag> cancel_flag,
                                                            Managed<git::LocalCopyOperation> operation);

// Sets the flag; whatever runs, or the next clone or local copy, sees it only while it runs.
std::expected<void, std::string> cancel_clone(Managed<git::CloneCancelFlag> flag);

// HOME joined with "PelmorProjects" ("." for HOME unset or not UTF-8); neither made nor looked at.
std::expected<std::string, std::string> get_default_clone_dir();

// Whether the trimmed path is a folder (links followed) that lists at least one entry. Never fails:
// anything that cannot be listed is false.
std::expected<bool, std::string> path_is_nonempty_dir(std::string path);

void register_clone_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
