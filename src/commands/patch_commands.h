#pragma once
// The commands that check and apply a patch file and write one from the working copy or from
// commits. They run on the main thread and wait for git.

#include <expected>
#include <string>

#include "app_state.h"
#include "git/records/operation_results.h"
#include "git/records/patch_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

std::expected<git::OperationResult, std::string> check_patch_file(git::ImportPatchRequest request,
                                                                  Managed<AppState> state);
std::expected<git::OperationResult, std::string> import_patch_file(git::ImportPatchRequest request,
                                                                   Managed<AppState> state);
std::expected<git::OperationResult, std::string> export_patch_file(git::ExportPatchRequest request,
                                                                   Managed<AppState> state);
std::expected<git::OperationResult, std::string> export_commit_patch_file(git::ExportCommitPatchRequest request,
                                                                          Managed<AppState> state);

void register_patch_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
