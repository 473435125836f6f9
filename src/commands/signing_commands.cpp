/*
 * Serves the signing commands through the functions of git::signing. The key listing is the one
 * that can be stopped: it is registered under the window's label and a request id, and the cancel
 * command looks for that pair in the same WindowOperations.
 */
#include "commands/signing_commands.h"

#include <memory>
#include <stop_token>

#include "git/cli/gpg_program.h"
#include "git/signing/identity_signing_context.h"
#include "git/signing/signature_verification.h"
#include "git/signing/signing_key_listing.h"
#include "git/signing/ssh_key_import.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace pelmor::commands {

std::expected<git::IdentitySigningContext, std::string> get_identity_signing_context(
    git::IdentitySigningContextRequest request) {
  return git::signing::signing_context(request);
}

std::expected<std::string, std::string> import_ssh_public_key(std::string path) {
  return git::signing::read_public_key(path);
}

std::expected<std::vector<git::GpgSigningKey>, std::string> list_gpg_signing_keys(
    CallingWindow window, git::GpgSigningKeysRequest request, Managed<git::GpgKeyListingManager> manager) {
  // Holding a shared pointer of its own keeps the operations object alive until the listing has
  // returned.
  const std::shared_ptr<support::WindowOperations> listings = manager.value.listings;
  // The stop token comes from the registration and goes into the listing, which is how a cancel
  // made by another command reaches it.
  return git::signing::run_registered_listing(*listings, window.label, request.request_id, [&](std::stop_token cancel) {
    // Git can be configured with a different gpg program in each repository, hence the lookup by
    // path.
    return git::signing::run_listing(git::configured_gpg_program(request.repo_path), cancel, manager.value.time_limit);
  });
}

std::expected<void, std::string> cancel_gpg_signing_keys(CallingWindow window, std::string request_id,
                                                         Managed<git::GpgKeyListingManager> manager) {
  // The id counts only within the calling window, so one window cannot stop the listing of
  // another.
  manager.value.listings->cancel(window.label, request_id);
  return {};
}

std::expected<std::vector<git::CommitVerification>, std::string> verify_commits(std::string repo_path,
                                                                                std::vector<std::string> hashes,
                                                                                Managed<AppState> state) {
  // Read anew on each call, so a changed setting applies from the next check, and one value holds
  // for all the hashes of a call.
  const bool fetch_missing_keys = state.value.settings()->get_settings().gpg_keyserver_verification_enabled;
  return git::signing::verify_commit_signatures(git::signing::ProcessVerificationRunner{}, repo_path, hashes,
                                                fetch_missing_keys);
}

void register_signing_commands(CommandRegistry& registry) {
  registry.add(bind_command("get_identity_signing_context", get_identity_signing_context));
  registry.add(bind_command("import_ssh_public_key", import_ssh_public_key));
  registry.add(bind_command("list_gpg_signing_keys", list_gpg_signing_keys));
  registry.add(bind_command("cancel_gpg_signing_keys", cancel_gpg_signing_keys));
  registry.add(bind_command("verify_commits", verify_commits));
}

}  // namespace pelmor::commands
