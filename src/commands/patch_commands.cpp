/*
 * Adapts page commands about patch files to the Git service held in the application state. A
 * command arrives with its request already parsed and the state already found, calls one operation
 * of the service and waits for it. The reply passes through with_error_text, so a success keeps
 * its record and a failure reaches the page as display text only.
 */
#include "commands/patch_commands.h"

#include "commands/repository_command_support.h"

namespace pelmor::commands {

std::expected<git::OperationResult, std::string> check_patch_file(git::ImportPatchRequest request,
                                                                  Managed<AppState> state) {
  return with_error_text(state.value.git->check_patch_file(request));
}

std::expected<git::OperationResult, std::string> import_patch_file(git::ImportPatchRequest request,
                                                                   Managed<AppState> state) {
  return with_error_text(state.value.git->import_patch_file(request));
}

std::expected<git::OperationResult, std::string> export_patch_file(git::ExportPatchRequest request,
                                                                   Managed<AppState> state) {
  return with_error_text(state.value.git->export_patch_file(request));
}

std::expected<git::OperationResult, std::string> export_commit_patch_file(git::ExportCommitPatchRequest request,
                                                                          Managed<AppState> state) {
  return with_error_text(state.value.git->export_commit_patch_file(request));
}

// Ties the names the page calls to the functions above. A name that differs from the page's
// spelling leaves that command unreachable, so a rename has to be made on both sides.
void register_patch_commands(CommandRegistry& registry) {
  registry.add(bind_command("check_patch_file", check_patch_file));
  registry.add(bind_command("import_patch_file", import_patch_file));
  registry.add(bind_command("export_patch_file", export_patch_file));
  registry.add(bind_command("export_commit_patch_file", export_commit_patch_file));
}

}  // namespace pelmor::commands
