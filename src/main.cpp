// Start-up: the toolkit, the shell with its main window, the command registry and the main loop.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "app_state.h"
#include "command_registry.h"
#include "commands/window_commands.h"
#include "support/task_pool.h"
#include "webview/shell.h"
#ifdef PELMOR_TEST_HOOKS
#include "commands/test_hooks.h"
#endif

namespace {

struct StartOptions {
  bool automation = false;
};

// The full command line comes with its own parser; until then the program takes an optional
// repository path and, in the test build, the flag WebKitWebDriver starts it with.
bool parse_start_options(int argc, char** argv, StartOptions& options) {
  int positionals = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
#ifdef PELMOR_TEST_HOOKS
    if (argument == "--automation") {
      options.automation = true;
      continue;
    }
#endif
    if (argument.starts_with("-") || ++positionals > 1) {
      std::fprintf(stderr, "error: unexpected argument '%s'\n", argument.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  StartOptions start;
  if (!parse_start_options(argc, argv, start)) return 2;
  gtk_init(nullptr, nullptr);

  pelmor::webview::Shell shell({.automation = start.automation, .on_window_closed = [](const std::string& label) {
                                  if (label == "main") gtk_main_quit();
                                }});
  pelmor::support::TaskPool pool(std::max(4u, std::thread::hardware_concurrency()));
  pelmor::ManagedState state;
  state.manage(std::make_shared<pelmor::AppState>());
  pelmor::CommandRegistry registry(shell, state, pool);
  pelmor::commands::register_window_commands(registry);
#ifdef PELMOR_TEST_HOOKS
  pelmor::commands::register_test_hooks(registry);
#endif
  shell.set_dispatcher([&registry](pelmor::InvokeMessage message) { return registry.handle(std::move(message)); });

  auto main_window = shell.windows().create({.label = "main",
                                             .page = "index.html",
                                             .title = "Pelmor",
                                             .width = 1180,
                                             .height = 700,
                                             .min_width = 1180,
                                             .min_height = 700,
                                             .resizable = true,
                                             .visible = false});
  if (!main_window) {
    std::fprintf(stderr, "pelmor: %s\n", main_window.error().c_str());
    return 1;
  }
  gtk_main();
  return 0;
}
