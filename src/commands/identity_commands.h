#pragma once
// The commands of the identity settings: the name, e-mail and signing settings of one
// configuration scope, read and written, and the SSH allowed-signers file that lets git verify the
// scope's signatures. They run on the main thread and wait for git.

#include <expected>
#include <string>

#include "app_state.h"
#include "git/records/identity_replies.h"
#include "git/records/identity_requests.h"
#include "git/records/operation_results.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

std::expected<git::GitIdentity, std::string> get_identity(git::IdentityRequest request, Managed<AppState> state);
std::expected<git::OperationResult, std::string> set_identity(git::SetIdentityRequest request, Managed<AppState> state);
std::expected<git::SshAllowedSignerStatus, std::string> get_ssh_allowed_signer_status(git::IdentityRequest request,
                                                                                      Managed<AppState> state);
std::expected<git::OperationResult, std::string> add_ssh_signing_key_to_allowed_signers(git::IdentityRequest request,
                                                                                        Managed<AppState> state);

void register_identity_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
