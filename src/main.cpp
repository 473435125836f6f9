// Start-up, in its fixed order: the command line; the environment, before the toolkit, the web
// engine or any other thread exists; the shell, the shared state and the command registry; the
// application context, built on a thread of its own; the hidden main window; the main loop.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "command_registry.h"
#include "commands/window_commands.h"
#include "context/embedded_assets.h"
#include "shell/cli.h"
#include "shell/startup_action_commands.h"
#include "startup/desktop_environment.h"
#include "startup/fatal.h"
#include "startup/large_stack_thread.h"
#include "startup/shared_state.h"
#include "startup/startup_environment.h"
#include "support/task_pool.h"
#include "webview/shell.h"
#ifdef PELMOR_TEST_HOOKS
#include "commands/test_hooks.h"
#endif

namespace {

constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;

// What the windows are made from; fails when the embedded front end lacks the main page.
std::optional<pelmor::webview::WindowSpec> application_context() {
  bool has_main_page = false;
  for (const auto& asset : pelmor::context::embedded_assets()) has_main_page = has_main_page || asset.path == "/index.html";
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
  auto outcome = pelmor::shell::parse_cli(arguments);
  if (const auto* print = std::get_if<pelmor::shell::CliPrint>(&outcome)) {
    std::fwrite(print->text.data(), 1, print->text.size(), stdout);
    return 0;
  }
  if (const auto* failure = std::get_if<pelmor::shell::CliFail>(&outcome)) {
    std::fwrite(failure->text.data(), 1, failure->text.size(), stderr);
    return 2;
  }
  auto action = std::get<pelmor::shell::CliRun>(std::move(outcome)).action;

  if (auto prepared = pelmor::startup::prepare_process_environment(); !prepared) {
    pelmor::startup::exit_fatally(prepared.error());
  }
  gtk_init(nullptr, nullptr);

  pelmor::ManagedState state;
  pelmor::webview::Shell shell({.automation = automation, .on_window_closed = [&state](const std::string& label) {
                                  pelmor::startup::handle_window_destroyed(state, label);
                                  if (label == "main") gtk_main_quit();
                                }});
  pelmor::support::TaskPool pool(std::max(4u, std::thread::hardware_concurrency()));
  pelmor::startup::register_shared_state(state, std::move(action));
  pelmor::CommandRegistry registry(shell, state, pool);
  pelmor::commands::register_window_commands(registry);
  pelmor::shell::register_startup_action_commands(registry);
  pelmor::startup::register_desktop_environment_command(registry);
#ifdef PELMOR_TEST_HOOKS
  pelmor::commands::register_test_hooks(registry);
#endif
  shell.set_dispatcher([&registry](pelmor::InvokeMessage message) { return registry.handle(std::move(message)); });

  const auto main_window_options = build_application_context();
  if (auto main_window = shell.windows().create(main_window_options); !main_window) {
    pelmor::startup::exit_fatally(main_window.error());
  }
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
