/*
 * Answers three commands about a folder, each by one call to the code that does the work. Only the
 * path check takes the shared state, because it asks the backend that serves reads; the name and
 * the init use free functions of git, so the choice of backend does not touch them.
 */
#include "commands/repository_setup_commands.h"

#include "commands/repository_command_support.h"
#include "git/cli/repository_init.h"
#include "git/repository_description.h"

namespace pelmor::commands {

std::expected<git::OperationResult, std::string> validate_repo_path(std::string repo_path, Managed<AppState> state) {
  return with_error_text(state.value.git->active_read_handler()->validate_repo_path(repo_path));
}

std::expected<std::optional<std::string>, std::string> get_repo_display_name(std::string repo_path) {
  return git::repository_display_name(repo_path);
}

std::expected<git::OperationResult, std::string> init_repo(std::string repo_path) {
  return git::init_repository(repo_path);
}

void register_repository_setup_commands(CommandRegistry& registry) {
  registry.add(bind_command("validate_repo_path", validate_repo_path));
  registry.add(bind_command("get_repo_display_name", get_repo_display_name));
  registry.add(bind_command("init_repo", init_repo));
}

}  // namespace pelmor::commands
