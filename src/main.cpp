// Start-up, in its fixed order: the command line; the environment, before the toolkit, the web
// engine or any other thread exists; the shell, the shared state and the command registry; the
// application context, built on a thread of its own; the hidden main window; the main loop.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ai/chatgpt/chatgpt_accounts.h"
#include "cli/cli.h"
#include "cli/startup_slots.h"
#include "commands/app_state.h"
#include "commands/configuration_setup.h"
#include "commands/register_all_commands.h"
#include "commands/settings_commands.h"
#include "commands/shared_state.h"
#include "commands/watch_commands.h"
#include "commands/window_commands.h"
#include "context/embedded_assets.h"
#include "coordinator/control_client.h"
#include "coordinator/instance_coordinator.h"
#include "git/cli/commit.h"
#include "git/cli/stash_leftovers.h"
#include "git/cli/tool_file_copies.h"
#include "ipc/command_registry.h"
#include "startup/fatal.h"
#include "startup/instance_setup.h"
#include "startup/large_stack_thread.h"
#include "startup/startup_environment.h"
#include "support/config_folder.h"
#include "support/process_runner.h"
#include "support/task_pool.h"
#include "support/temporary_directory.h"
#include "webview/shell.h"
#include "window/sub_windows.h"

namespace {

constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;

// What the windows are made from; fails when the embedded front end lacks the main page.
std::optional<pelmor::webview::WindowSpec> application_context() {
  bool has_main_page = false;
  for (const auto& asset : pelmor::context::embedded_assets())
    has_main_page = has_main_page || asset.path == "/index.html";
  if (!has_main_page) return std::nullopt;
  return pelmor::webview::WindowSpec{.label = "main",
                                     .page = "index.html",
                                     .title = "Pelmor",
                                     .width = 1180,
                                     .height = 700,
                                     .min_width = 1180,
                                     .min_height = 700,
                                     .resizable = true,
                                     .visible = false,
                                     .decorated = true};
}

// Builds the context on a thread with a large stack and waits for it.
pelmor::webview::WindowSpec build_application_context() {
  std::optional<pelmor::webview::WindowSpec> main_window;
  auto built = pelmor::startup::run_on_thread_with_stack(context_stack_bytes, [&main_window] {
    try {
      main_window = application_context();
    } catch (...) {
      main_window.reset();
    }
  });
  if (!built) pelmor::startup::exit_fatally("unable to create thread with 8MiB stack");
  if (!main_window) {
    std::fputs("pelmor: the generated application context panicked during creation\n", stderr);
    std::exit(101);
  }
  return std::move(*main_window);
}

// Secondary windows are one per user: a window another instance has open is raised there.
pelmor::webview::OtherInstances other_instances() {
  const auto owner_elsewhere = [](std::string_view label) -> std::optional<pelmor::coordinator::InstanceInfo> {
    auto owner = pelmor::coordinator::find_sub_window_owner(label);
    if (!owner || owner->pid == static_cast<std::uint32_t>(::getpid())) return std::nullopt;
    return owner;
  };
  return {.focus_window =
              [owner_elsewhere](std::string_view label) {
                const auto owner = owner_elsewhere(label);
                return owner && pelmor::coordinator::send_command(
                                    owner->port, owner->token, {pelmor::coordinator::FocusWindow{std::string(label)}})
                                    .has_value();
              },
          .open_clone_window =
              [owner_elsewhere](const pelmor::git::CloneWindowStartupOptions& options) {
                const auto owner = owner_elsewhere(pelmor::window::clone_window_label);
                return owner && pelmor::coordinator::send_command(owner->port, owner->token,
                                                                  {pelmor::coordinator::OpenCloneWindow{options}})
                                    .has_value();
              },
          .register_sub_window = [](std::string_view label) { pelmor::coordinator::register_sub_window(label); }};
}

int run(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  bool automation = false;
#ifdef PELMOR_TEST_HOOKS
  // WebKitWebDriver starts the test build with this flag before every other argument.
  if (arguments.size() > 1 && arguments[1] == "--automation") {
    automation = true;
    arguments.erase(arguments.begin() + 1);
  }
#endif
  auto outcome = pelmor::cli::parse_cli(arguments);
  if (const auto* print = std::get_if<pelmor::cli::CliPrint>(&outcome)) {
    std::fwrite(print->text.data(), 1, print->text.size(), stdout);
    return 0;
  }
  if (const auto* failure = std::get_if<pelmor::cli::CliFail>(&outcome)) {
    std::fwrite(failure->text.data(), 1, failure->text.size(), stderr);
    return 2;
  }
  auto action = std::get<pelmor::cli::CliRun>(std::move(outcome)).action;

  if (auto prepared = pelmor::startup::prepare_process_environment(); !prepared) {
    pelmor::startup::exit_fatally(prepared.error());
  }
  gtk_init(nullptr, nullptr);

  pelmor::ManagedState state;
  pelmor::webview::Shell shell(
      {.automation = automation,
       .on_window_closed =
           [&state](const std::string& label) {
             pelmor::commands::handle_window_destroyed(state, label);
             if (label == "main") gtk_main_quit();
           },
       .on_window_focused =
           [](const std::string& label) {
             if (label == "main") pelmor::coordinator::notify_focused();
           },
       .on_page_started =
           [&state](const std::string& label) { pelmor::commands::handle_page_replaced(state, label); }});
  shell.set_config_folder(pelmor::support::process_application_config_folder());
  shell.set_other_instances(other_instances());
  // Repository commands on the command pool; waits on remote peers and on the user on a pool of
  // their own, whose threads start as they are needed, so that a peer that never answers cannot
  // take a thread the repository commands need.
  pelmor::support::TaskPool pool(pelmor::command_pool_threads(), pelmor::support::ThreadStart::at_once,
                                 pelmor::support::ThreadRole::commands);
  pelmor::support::TaskPool blocking_pool(pelmor::blocking_pool_threads, pelmor::support::ThreadStart::on_demand,
                                          pelmor::support::ThreadRole::blocking);
  // The set-up step's own copy of the action, for handing it to another instance.
  const auto action_to_forward = action;
  pelmor::commands::register_shared_state(state, std::move(action));
  // The stored settings, which the windows' themes read from the first window on.
  if (const auto folder = shell.config_folder()) {
    pelmor::commands::load_configuration_folder(state.get<pelmor::AppState>(), *folder,
                                                pelmor::ai::chatgpt::make_chatgpt_accounts);
  }
  pelmor::commands::apply_avatar_settings(state.get<pelmor::AppState>());
  pelmor::CommandRegistry registry(shell, state, pool, blocking_pool);
  pelmor::commands::register_all_commands(registry);
  registry.set_settings_announcer([] { pelmor::coordinator::broadcast_settings_updated(); });
  shell.set_dispatcher([&registry](pelmor::InvokeMessage message) { return registry.handle(std::move(message)); });

  // What the commands of other instances reach; they are acted on on this, the main, thread.
  pelmor::coordinator::InstanceHost instance_host{
      .emit = [&shell](std::string_view event,
                       const nlohmann::ordered_json& payload) { shell.emit_event(event, payload); },
      .has_window = [&shell](std::string_view label) { return shell.windows().find(label) != nullptr; },
      .show_and_focus = [&shell](std::string_view label) { (void)shell.windows().show(label); },
      .local_copy_enabled = [&state] { return pelmor::commands::local_copy_enabled(state.get<pelmor::AppState>()); },
      .store_clone_options =
          [&state](pelmor::git::CloneWindowStartupOptions options) {
            state.get<pelmor::cli::PendingCloneWindowOptions>().options.put(std::move(options));
          },
      .reload_settings =
          [&shell, &state, &pool](std::function<void()> then) {
            const auto folder = shell.config_folder();
            if (!folder) {
              then();
              return;
            }
            pool.submit([&state, folder = *folder, then = std::move(then)](std::stop_token) {
              pelmor::commands::reload_configuration_file(state.get<pelmor::AppState>(), folder);
              then();
            });
          }};
  // Before any window exists, so that a start whose action another instance takes never shows one.
  auto joined = pelmor::startup::join_running_instances(std::move(instance_host), action_to_forward);
  if (joined.handed_on) std::exit(0);
  if (joined.running_alone) {
    state.get<pelmor::cli::StartupState>().coordination_notice.put(std::move(*joined.running_alone));
  }

  // What a run killed mid-commit or mid-stash left in the temporary folder goes now that this one starts.
  pelmor::git::remove_abandoned_commit_message_files();
  pelmor::git::remove_abandoned_stash_files(pelmor::support::temporary_directory());

  const auto main_window_options = build_application_context();
  if (auto main_window = shell.windows().create(main_window_options); !main_window) {
    pelmor::startup::exit_fatally(main_window.error());
  }
  pelmor::commands::prepare_main_window(shell, state.get<pelmor::AppState>());
  // A request to end ends the main loop, so that the program goes the way it goes when its last
  // window closes: what runs is stopped, and files being written are finished first.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal,
        [](gpointer) -> gboolean {
          gtk_main_quit();
          return G_SOURCE_CONTINUE;
        },
        nullptr);
  }
  gtk_main();
  // No child of ours outlives the program; the tasks that waited for them then end as stopped.
  pelmor::support::end_child_processes();
  // The watch emits through the shell, which goes before the shared state does.
  (void)pelmor::commands::unwatch_repo({state.get<pelmor::watcher::FsWatcherState>()});
  pelmor::git::remove_tool_file_copies();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
