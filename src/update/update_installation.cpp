/*
 * Installs an offered update as a chain in which each step runs only if the one before it
 * succeeded: take the slot, ask the feed again, compare versions, probe the package, download,
 * verify, install. The first failure's text goes back to the caller. The slot is a process-wide
 * flag, held until the function returns, on failure too.
 */
#include "update/update_installation.h"

#include <atomic>
#include <utility>

#include "update/package_verification.h"

namespace pelmor::update {
namespace {

std::atomic<bool> installation_running{false};

// Holds the process's one installation slot while it lives.
class InstallationSlot {
 public:
  // The exchange sets the flag and yields its old value in one step, so of two threads arriving
  // together exactly one reads false and takes the slot.
  InstallationSlot() : taken_(!installation_running.exchange(true)) {}
  ~InstallationSlot() {
    // An object that did not get the slot must leave the flag alone, or it would admit another
    // installation while the first still runs.
    if (taken_) installation_running.store(false);
  }
  InstallationSlot(const InstallationSlot&) = delete;
  InstallationSlot& operator=(const InstallationSlot&) = delete;
  bool taken() const { return taken_; }

 private:
  bool taken_;
};

// The update the feed offers now, if it is the one expected and its package answers.
std::expected<UpdateRecord, std::string> get_installable_update(const UpdateInstallation& installation) {
  auto found = check_update_from_endpoint(installation.updater, installation.endpoint);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return std::unexpected(std::string("No update is currently available."));
  UpdateRecord update = std::move(**found);
  // Without an expected version, whatever is offered passes; expecting "1.2.0" when "1.2.1" is
  // offered stops here, before any download.
  if (installation.expected_version && *installation.expected_version != update.version) {
    return std::unexpected("Update version changed from " + *installation.expected_version + " to " + update.version +
                           ". Please check again.");
  }
  if (auto reachable = ensure_download_url_reachable(update); !reachable) {
    return std::unexpected(std::move(reachable.error()));
  }
  // Set after the probe, so this limit applies only to what follows it.
  update.timeout = std::chrono::seconds(20);
  return update;
}

}  // namespace

std::expected<void, std::string> install_offered_update(const UpdateInstallation& installation,
                                                        PackageInstaller& installer,
                                                        const DownloadEventSink& on_event) {
  const InstallationSlot slot;
  if (!slot.taken()) return std::unexpected(std::string(installation_running_text));

  auto update = get_installable_update(installation);
  if (!update) return std::unexpected(std::move(update.error()));
  PackageDownloadOptions download = installation.download;
  if (download.user_agent.empty()) download.user_agent = installation.updater.user_agent;
  auto package = download_update_package(*update, download, on_event);
  if (!package) return std::unexpected(std::move(package.error()));
  if (auto verified = verify_update_package(*package, update->signature, installation.public_key, update->version);
      !verified) {
    return std::unexpected(std::move(verified.error()));
  }
  return installer.install(*package);
}

}  // namespace pelmor::update
