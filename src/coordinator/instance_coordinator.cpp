/*
 * Enters this process into the shared registry file, keeps the entry fresh and reads the file to
 * find and address the others. prepare does the steps that need no thread, start registers and
 * then runs the server and the heartbeat, and every later change goes through update_registry. No
 * copy of the registry is kept: each query reads the file anew and passes the current time along.
 * init publishes one coordinator in an atomic pointer, through which the free functions at the end
 * reach it.
 */
#include "coordinator/instance_coordinator.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "coordinator/control_client.h"
#include "coordinator/control_token.h"
#include "coordinator/liveness.h"

namespace pelmor::coordinator {
namespace {

// Never destroyed: the threads of the coordinator it points at run until the process ends.
std::atomic<InstanceCoordinator*> process_coordinator{nullptr};

std::uint32_t own_pid() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace

std::uint64_t unix_time_ms() {
  const auto since_epoch =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  // A clock before 1970 gives a negative count, which the cast alone would turn into a huge time:
  // -5 would become 18446744073709551611.
  return since_epoch.count() < 0 ? 0 : static_cast<std::uint64_t>(since_epoch.count());
}

std::expected<std::unique_ptr<InstanceCoordinator>, std::string> InstanceCoordinator::prepare(
    CoordinatorOptions options) {
  if (!options.config_folder) {
    return std::unexpected("config dir: none of XDG_CONFIG_HOME, HOME and the account's home folder is absolute");
  }
  std::error_code error;
  std::filesystem::create_directories(*options.config_folder, error);
  if (error) return std::unexpected("create config dir: " + error.message());

  // With pid 4242 and the clock at 1000 the id is "4242-1000"; the time tells apart processes that
  // got the same pid at different moments. The clock is called here, before it is moved into the
  // coordinator below.
  CoordinatorHandle handle{.instance_id = std::to_string(own_pid()) + "-" + std::to_string(options.clock()),
                           .registry_path = *options.config_folder / "instance-registry.json"};
  auto listener = bind_loopback();
  if (!listener) return std::unexpected("bind: " + listener.error());
  if (auto made = make_non_blocking(*listener); !made) return std::unexpected("nonblocking: " + made.error());
  auto port = local_port(*listener);
  if (!port) return std::unexpected("local addr: " + port.error());
  handle.port = *port;
  auto token = draw_control_token();
  if (!token) return std::unexpected("token: " + token.error());
  handle.token = std::move(*token);
  return std::unique_ptr<InstanceCoordinator>(new InstanceCoordinator(
      std::move(handle), std::move(*listener), std::move(options.handler), std::move(options.clock)));
}

std::expected<void, std::string> InstanceCoordinator::start() {
  // The listener has been bound since prepare, so the port written into the entry is already this
  // instance's own, although the server starts only afterwards.
  if (auto registered = register_self(); !registered) {
    listener_ = Socket();
    return registered;
  }
  auto server = ControlServer::start(std::move(listener_), handle_.token, handler_);
  if (!server) return std::unexpected("accept thread: " + server.error());
  server_ = std::move(*server);
  try {
    heartbeat_ = std::jthread([this](std::stop_token stop) {
      std::mutex mutex;
      std::condition_variable_any woken;
      std::unique_lock lock(mutex);
      for (;;) {
        // The predicate is never true, so a stray wake-up does not cause an early beat: the wait
        // ends after the full interval or at a stop request. The mutex guards no data; the wait
        // needs a lock to work with.
        woken.wait_for(lock, stop, heartbeat_interval, [] { return false; });
        if (stop.stop_requested()) return;
        (void)register_self();  // tried again at the next beat
      }
    });
  } catch (const std::system_error& failure) {
    return std::unexpected(std::string("heartbeat thread: ") + failure.what());
  }
  prune_stale();
  return {};
}

InstanceCoordinator::~InstanceCoordinator() {
  // Ending the threads leaves the registry entry in place; a caller that wants it gone calls
  // retire first.
  heartbeat_ = std::jthread();  // requests the stop and joins
  server_.reset();
}

std::expected<void, std::string> InstanceCoordinator::register_self() {
  const std::uint64_t now = clock_();
  return update_registry(handle_.registry_path, [&](InstanceRegistry& registry) {
    InstanceInfo entry{.instance_id = handle_.instance_id,
                       .pid = own_pid(),
                       .port = handle_.port,
                       .last_seen = now,
                       .last_focused = now,
                       .started_at = now,
                       .token = handle_.token};
    // A beat renews last_seen but must not count as focus. Registered at 1000, focused at 5000 and
    // beating at 21000, the entry reads last_seen 21000, last_focused 5000, started_at 1000. The
    // windows can be moved out because the old entry is replaced below.
    if (const auto existing = registry.instances.find(handle_.instance_id); existing != registry.instances.end()) {
      entry.last_focused = existing->second.last_focused;
      entry.started_at = existing->second.started_at;
      entry.sub_windows = std::move(existing->second.sub_windows);
    }
    registry.instances.insert_or_assign(handle_.instance_id, std::move(entry));
  });
}

void InstanceCoordinator::deregister() {
  (void)update_registry(handle_.registry_path, [this](InstanceRegistry& registry) {
    registry.instances.erase(handle_.instance_id);
    // Also what an earlier process with the same id left behind.
    std::erase_if(registry.instances, [](const auto& item) { return item.second.pid == own_pid(); });
  });
}

void InstanceCoordinator::retire() {
  // This joins the heartbeat before the entry is removed; a beat that came after the removal would
  // enter the instance again.
  heartbeat_ = std::jthread();
  deregister();
}

void InstanceCoordinator::change_own_entry(const std::function<void(InstanceInfo&)>& change) {
  (void)update_registry(handle_.registry_path, [&](InstanceRegistry& registry) {
    // A missing entry is not created here: the change is dropped, and the next beat enters the
    // instance anew.
    if (const auto own = registry.instances.find(handle_.instance_id); own != registry.instances.end()) {
      change(own->second);
    }
  });
}

void InstanceCoordinator::notify_focused() {
  change_own_entry([this](InstanceInfo& entry) {
    entry.last_seen = clock_();
    entry.last_focused = clock_();
  });
}

void InstanceCoordinator::register_sub_window(std::string_view label) {
  change_own_entry([label](InstanceInfo& entry) {
    // A label is listed once however often it is registered, so one unregistering removes it.
    if (std::ranges::find(entry.sub_windows, label) == entry.sub_windows.end()) {
      entry.sub_windows.emplace_back(label);
    }
  });
}

void InstanceCoordinator::unregister_sub_window(std::string_view label) {
  change_own_entry([label](InstanceInfo& entry) { std::erase(entry.sub_windows, label); });
}

void InstanceCoordinator::prune_stale() {
  const std::uint64_t now = clock_();
  (void)update_registry(handle_.registry_path, [now](InstanceRegistry& registry) {
    std::erase_if(registry.instances, [now](const auto& item) { return !is_retained(item.second, now); });
  });
}

std::optional<InstanceInfo> InstanceCoordinator::find_recent_instance() const {
  return most_recently_focused_peer(read_registry(handle_.registry_path), handle_.instance_id, clock_());
}

std::optional<InstanceInfo> InstanceCoordinator::find_sub_window_owner(std::string_view label) const {
  return sub_window_owner(read_registry(handle_.registry_path), label, clock_());
}

void InstanceCoordinator::broadcast_settings_updated() const {
  // The result of each send is ignored, so a peer that cannot be reached does not keep the later
  // ones from being told.
  for (const auto& peer : live_peers(read_registry(handle_.registry_path), handle_.instance_id, clock_())) {
    (void)send_command(peer.port, peer.token, CoordinatorCommand{SettingsUpdated{}});
  }
}

InstanceCoordinator* running_coordinator() { return process_coordinator.load(); }

std::expected<void, std::string> init(CoordinatorOptions options) {
  auto prepared = InstanceCoordinator::prepare(std::move(options));
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  InstanceCoordinator* expected = nullptr;
  // Only one caller can replace the null pointer. It is published before start, so a command
  // served while init is still running already finds the coordinator.
  if (!process_coordinator.compare_exchange_strong(expected, prepared->get())) {
    return std::unexpected("Already initialised");
  }
  auto started = prepared->get()->start();
  if (!started) {
    // A coordinator that could not register is none: the process runs without the others.
    process_coordinator.store(nullptr);
    // The pointer was cleared first because prepared still owns the coordinator and destroys it on
    // this return. A later init may try again.
    return started;
  }
  static_cast<void>(prepared->release());  // process_coordinator's from here, for the process's life
  return started;
}

void deregister() {
  // The pointer is loaded once, so the null check and the call see the same value; the functions
  // below do likewise.
  if (auto* coordinator = running_coordinator()) coordinator->deregister();
}

void notify_focused() {
  if (auto* coordinator = running_coordinator()) coordinator->notify_focused();
}

void register_sub_window(std::string_view label) {
  if (auto* coordinator = running_coordinator()) coordinator->register_sub_window(label);
}

void unregister_sub_window(std::string_view label) {
  if (auto* coordinator = running_coordinator()) coordinator->unregister_sub_window(label);
}

std::optional<InstanceInfo> find_sub_window_owner(std::string_view label) {
  if (auto* coordinator = running_coordinator()) return coordinator->find_sub_window_owner(label);
  return std::nullopt;
}

void broadcast_settings_updated() {
  if (auto* coordinator = running_coordinator()) coordinator->broadcast_settings_updated();
}

}  // namespace pelmor::coordinator
