#include "startup/instance_setup.h"

#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <system_error>

#include "coordinator/forwarding.h"
#include "coordinator/instance_coordinator.h"
#include "support/config_folder.h"
#include "support/task_pool.h"

namespace pelmor::startup {

coordinator::CommandHandler on_main_thread(coordinator::InstanceHost host) {
  auto shared_host = std::make_shared<const coordinator::InstanceHost>(std::move(host));
  return [shared_host](const coordinator::CoordinatorCommand& command) {
    auto outcome = std::make_shared<std::promise<coordinator::CommandOutcome>>();
    auto answered = outcome->get_future();
    support::run_on_main_thread([shared_host, command, outcome] {
      try {
        outcome->set_value(coordinator::act_on_command(command, *shared_host));
      } catch (...) {
        outcome->set_exception(std::current_exception());
      }
    });
    // A failure on the main thread, or a main loop that ended first, comes back as an exception
    // for the server to answer.
    return answered.get();
  };
}

InstanceJoin join_running_instances(coordinator::InstanceHost host,
                                    const std::optional<cli::ShellStartupAction>& action) {
  const auto config_folder = support::process_application_config_folder();
  // The registry of instances lives in the configuration folder. Without one that can be made and
  // written the program still runs, on its own: no other instance finds it, and it hands nothing on.
  const auto run_alone = [&config_folder](std::string reason) {
    std::fprintf(stderr, "pelmor: %s; running without the other instances\n", reason.c_str());
    if (!config_folder) return InstanceJoin{};
    return InstanceJoin{.running_alone =
                            cli::CoordinationNotice{.folder = config_folder->string(), .reason = std::move(reason)}};
  };
  if (!config_folder) return run_alone("no configuration folder");
  std::error_code unusable;
  std::filesystem::create_directories(*config_folder, unusable);
  if (unusable) return run_alone("cannot make " + config_folder->string() + ": " + unusable.message());
  auto joined = coordinator::init({.config_folder = config_folder, .handler = on_main_thread(std::move(host))});
  if (!joined) return run_alone(std::move(joined.error()));
  return {.handed_on = action && coordinator::forward_reuse_window_action(*action)};
}

}  // namespace pelmor::startup
