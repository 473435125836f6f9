/*
 * Carries out a page's window command and answers it through the reply handle. read_window_call
 * decides first whether the name belongs here; for an unknown one the function returns false
 * without replying, so the caller is free to try elsewhere. After that each path replies once and
 * returns true, also when the arguments are malformed or no window has the label.
 */
#include "webview/window_plugin.h"

#include <string>

#include "webview/window_call.h"

namespace pelmor::webview {
namespace {

void answer(const ReplyHandle& reply, const std::expected<void, std::string>& outcome) {
  if (outcome)
    reply.resolve(nullptr);
  else
    reply.reject(outcome.error());
}

}  // namespace

bool run_window_command(Windows& windows, std::string_view command, const nlohmann::json& payload,
                        std::string_view calling_label, const ReplyHandle& reply) {
  auto read = read_window_call(command, payload, calling_label);
  if (!read) return false;
  if (!*read) {
    reply.reject(read->error());
    return true;
  }
  const WindowCall call = std::move(**read);
  const Window* window = windows.find(call.label);
  if (window == nullptr) {
    reply.reject("window not found: " + call.label);
    return true;
  }
  switch (call.command) {
    case WindowCommand::close:
      // Closes it the way its close button does, from the main loop: the page that asked may be
      // in it, and its answer is dropped with it.
      windows.close(call.label);
      reply.resolve(nullptr);
      break;
    case WindowCommand::set_title:
      answer(reply, windows.set_title(call.label, call.title));
      break;
    case WindowCommand::title: {
      // GTK returns null for a window whose title was not set, which the page receives as an empty
      // string.
      const char* title = gtk_window_get_title(GTK_WINDOW(window->toplevel));
      reply.resolve(title != nullptr ? title : "");
      break;
    }
    case WindowCommand::show:
      answer(reply, windows.show(call.label));
      break;
    case WindowCommand::set_focus:
      answer(reply, windows.focus(call.label));
      break;
    case WindowCommand::is_focused:
      reply.resolve(gtk_window_is_active(GTK_WINDOW(window->toplevel)) == TRUE);
      break;
  }
  return true;
}

}  // namespace pelmor::webview
