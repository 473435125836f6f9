#pragma once
// How the instances of one user find and address each other. Each instance enters itself into the
// shared registry file, answers the control protocol on a loopback port, refreshes its entry every
// 20 s, and records when its main window gains focus and which secondary windows it has open. It
// can ask for the instance focused last, for the owner of a secondary window, and tell every other
// instance that the shared settings changed.
//
// Failures of the operations that window events trigger are dropped: there is nobody to tell.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "coordinator/control_server.h"
#include "coordinator/instance_registry.h"

namespace pelmor::coordinator {

// Unix time in milliseconds; 0 when the clock reads before 1970.
using Clock = std::function<std::uint64_t()>;
std::uint64_t unix_time_ms();

inline constexpr std::chrono::seconds heartbeat_interval{20};

// Who this instance is to the others.
struct CoordinatorHandle {
  std::string instance_id;  // "{pid}-{Unix ms at start}"
  std::filesystem::path registry_path;
  std::uint16_t port = 0;
  std::string token;  // never logged or shown
};

struct CoordinatorOptions {
  // The application's configuration folder, where the registry lives; nothing when none is known.
  std::optional<std::filesystem::path> config_folder;
  // What this instance does with the commands of others.
  CommandHandler handler;
  Clock clock = unix_time_ms;
};

class InstanceCoordinator {
 public:
  // Creates the configuration folder, binds the listener and draws the token; nothing runs yet.
  // The error reads "config dir: …", "create config dir: …", "bind: …", "nonblocking: …",
  // "local addr: …" or "token: …".
  static std::expected<std::unique_ptr<InstanceCoordinator>, std::string> prepare(CoordinatorOptions options);

  // Registers this instance, starts serving the protocol and the heartbeat, and prunes the entries
  // of instances long gone. When registering fails, its error is returned and nothing is started.
  std::expected<void, std::string> start();

  // Stops the heartbeat and the server (the program's coordinator lives as long as the process).
  ~InstanceCoordinator();
  InstanceCoordinator(const InstanceCoordinator&) = delete;
  InstanceCoordinator& operator=(const InstanceCoordinator&) = delete;

  const CoordinatorHandle& handle() const { return handle_; }

  // Writes this instance's entry afresh, keeping its focus time, start time and windows.
  std::expected<void, std::string> register_self();
  // Removes this instance's entry and every other entry with this process's id.
  void deregister();
  // Stops the heartbeat, then deregisters: for a process that ends without a main window.
  void retire();
  void notify_focused();
  void register_sub_window(std::string_view label);
  void unregister_sub_window(std::string_view label);
  // Removes the entries that are no longer retained.
  void prune_stale();

  // The live other instance focused last.
  std::optional<InstanceInfo> find_recent_instance() const;
  // A live instance, this one included, with that secondary window open.
  std::optional<InstanceInfo> find_sub_window_owner(std::string_view label) const;
  // Tells every live other instance, one after another, that the settings file changed.
  void broadcast_settings_updated() const;

 private:
  InstanceCoordinator(CoordinatorHandle handle, Socket listener, CommandHandler handler, Clock clock)
      : handle_(std::move(handle)),
        listener_(std::move(listener)),
        handler_(std::move(handler)),
        clock_(std::move(clock)) {}

  // A change to this instance's own entry, when the registry has one.
  void change_own_entry(const std::function<void(InstanceInfo&)>& change);

  CoordinatorHandle handle_;
  Socket listener_;  // until the server takes it
  CommandHandler handler_;
  Clock clock_;
  std::unique_ptr<ControlServer> server_;
  std::jthread heartbeat_;
};

// The process's coordinator, once init has made it; null before.
InstanceCoordinator* running_coordinator();

// Makes and starts the process's coordinator. A second call fails with "Already initialised" once
// it has bound its own listener, which it then closes.
std::expected<void, std::string> init(CoordinatorOptions options);

// The operations of the process's coordinator; before init they do nothing or find nothing.
void deregister();
void notify_focused();
void register_sub_window(std::string_view label);
void unregister_sub_window(std::string_view label);
std::optional<InstanceInfo> find_sub_window_owner(std::string_view label);
void broadcast_settings_updated();

}  // namespace pelmor::coordinator
