/*
 * Passes the identity commands to the Git service in the managed state and turns its errors into
 * text. Two of them read, an identity and the status of an SSH signer, and two write. No result is
 * kept here, so a page that has written something must ask again to see the new state.
 */
#include "commands/identity_commands.h"

#include "commands/repository_command_support.h"

namespace pelmor::commands {

std::expected<git::GitIdentity, std::string> get_identity(git::IdentityRequest request, Managed<AppState> state) {
  return with_error_text(state.value.git->get_identity(request));
}

std::expected<git::OperationResult, std::string> set_identity(git::SetIdentityRequest request,
                                                              Managed<AppState> state) {
  return with_error_text(state.value.git->set_identity(request));
}

std::expected<git::SshAllowedSignerStatus, std::string> get_ssh_allowed_signer_status(git::IdentityRequest request,
                                                                                      Managed<AppState> state) {
  return with_error_text(state.value.git->get_ssh_allowed_signer_status(request));
}

// Takes the same request type as the status query, so a page can add the key with the request it
// used to ask about it.
std::expected<git::OperationResult, std::string> add_ssh_signing_key_to_allowed_signers(git::IdentityRequest request,
                                                                                        Managed<AppState> state) {
  return with_error_text(state.value.git->add_ssh_signing_key_to_allowed_signers(request));
}

void register_identity_commands(CommandRegistry& registry) {
  registry.add(bind_command("get_identity", get_identity));
  registry.add(bind_command("set_identity", set_identity));
  registry.add(bind_command("get_ssh_allowed_signer_status", get_ssh_allowed_signer_status));
  registry.add(bind_command("add_ssh_signing_key_to_allowed_signers", add_ssh_signing_key_to_allowed_signers));
}

}  // namespace pelmor::commands
