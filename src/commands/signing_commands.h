#pragma once
// The signing commands of the identity settings and the Log: the gpg.format in effect for a scope,
// the user.signingkey value of an SSH public-key file, the listing of the OpenPGP keys that can
// sign and its cancel, and the check of the signatures of the commits on screen.

#include <expected>
#include <string>
#include <vector>

#include "commands/app_state.h"
#include "git/gpg_key_listing_manager.h"
#include "git/records/history_replies.h"
#include "git/records/signing_records.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

std::expected<git::IdentitySigningContext, std::string> get_identity_signing_context(
    git::IdentitySigningContextRequest request);

std::expected<std::string, std::string> import_ssh_public_key(std::string path);

std::expected<std::vector<git::GpgSigningKey>, std::string> list_gpg_signing_keys(
    CallingWindow window, git::GpgSigningKeysRequest request, Managed<git::GpgKeyListingManager> manager);

// Stops the window's listing when it is the one of `request_id`; answers null in every case.
std::expected<void, std::string> cancel_gpg_signing_keys(CallingWindow window, std::string request_id,
                                                         Managed<git::GpgKeyListingManager> manager);

// Missing OpenPGP keys are fetched from the key server only when the settings allow it.
std::expected<std::vector<git::CommitVerification>, std::string> verify_commits(std::string repo_path,
                                                                                std::vector<std::string> hashes,
                                                                                Managed<AppState> state);

void register_signing_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
