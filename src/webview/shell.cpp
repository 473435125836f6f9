/*
 * Joins the pages, the command registry and the windows. A page's call arrives in on_page_message,
 * which gives it a reply handle and a channel opener and then sends it to the plug-in handler or
 * to the dispatcher; answers and events reach the pages again by way of the main thread. Methods
 * that need the window list run their work through on_main_thread, so they can be called from
 * other threads and return with the result. The dispatcher and the hooks to other instances may be
 * unset, which counts as an unknown command or as no other instance.
 */
#include "webview/shell.h"

#include <cmath>
#include <cstdio>

#include "context/permissions.h"
#include "ipc/payload.h"
#include "support/json_record.h"
#include "support/json_reply.h"
#include "support/task_pool.h"
#include "webview/dialogs.h"
#include "webview/main_thread_call.h"
#include "webview/opener.h"
#include "webview/page_script.h"
#include "webview/recent_repositories.h"
#include "webview/window_plugin.h"

namespace pelmor::webview {
namespace {

// Puts the record together as text, so `payload_json` must already be valid JSON, while the event
// name and label are encoded here. Event "saved" with payload {"n":1} and no label gives
// {"event":"saved","payload":{"n":1},"target":null}.
std::string event_record(std::string_view event, const std::string& payload_json,
                         std::optional<std::string_view> label) {
  const std::string target = label ? support::write_json(std::string(*label)) : "null";
  return "{\"event\":" + support::write_json(std::string(event)) + ",\"payload\":" + payload_json +
         ",\"target\":" + target + "}";
}

std::string page_json(const nlohmann::json& value) { return support::write_json_reply(value); }

std::string not_found_text(const std::string& command) { return "Command " + command + " not found"; }

constexpr std::string_view plugin_prefix = "plugin:";

}  // namespace

// Has to run on the main thread, because main_thread_ takes the id of the constructing thread. The
// web context is built before windows_, which needs its pointer; the automation callback reads
// windows_ all the same, so it must not be called until construction is over.
Shell::Shell(ShellOptions options)
    : options_(std::move(options)),
      web_context_(create_web_context({.automation = options_.automation,
                                       .automation_web_view = [this]() -> WebKitWebView* {
                                         const Window* window = windows_.find(options_.automation_window);
                                         return window != nullptr ? window->web_view : nullptr;
                                       }})),
      windows_(
          web_context_.get(), options_.automation,
          [this](Window window, PageCall call) { on_page_message(window, std::move(call)); },
          [this](const std::string& label) {
            if (options_.on_window_closed) options_.on_window_closed(label);
          }) {
  windows_.set_focus_handler(options_.on_window_focused);
  windows_.set_page_started_handler(options_.on_page_started);
}

std::expected<void, std::string> Shell::on_main_thread(
    const std::function<std::expected<void, std::string>()>& work) const {
  // On the main thread the work runs directly: handing it over and then waiting would block the
  // very thread that has to run it. Callers capture their locals by reference, which relies on
  // this call not returning while the work can still run.
  if (std::this_thread::get_id() == main_thread_) return work();
  return call_on_main_thread(work);
}

std::expected<void, std::string> Shell::show_window(std::string_view label) {
  return on_main_thread([&] { return windows_.show(label); });
}

bool Shell::is_window_visible(std::string_view label) const {
  // The outcome of the hand-over is dropped here and in the similar queries below. If the work
  // could not be run, the preset value stands: false, or an empty optional.
  bool visible = false;
  (void)on_main_thread([&] {
    visible = windows_.is_visible(label);
    return std::expected<void, std::string>{};
  });
  return visible;
}

bool Shell::window_exists(std::string_view label) const {
  bool exists = false;
  (void)on_main_thread([&] {
    exists = windows_.find(label) != nullptr;
    return std::expected<void, std::string>{};
  });
  return exists;
}

std::expected<void, std::string> Shell::create_sub_window(const SubWindowOptions& options) {
  return on_main_thread([&]() -> std::expected<void, std::string> {
    WindowSpec window_options{.label = options.label,
                              .page = options.page,
                              .title = options.title,
                              .width = static_cast<int>(std::lround(options.width)),
                              .height = static_cast<int>(std::lround(options.height)),
                              .resizable = options.resizable,
                              .visible = options.show_immediately,
                              .background = options.background,
                              .initialisation_script = options.initialisation_script,
                              .links_open_externally = options.links_open_externally};
    // Without geometry for the main window the position stays unset. Centring uses the requested
    // size as it came, while the window itself gets whole pixels: a width of 799.5 becomes 800.
    if (auto main = windows_.geometry("main")) {
      window_options.position = window::centred_sub_window_position(*main, options.width, options.height);
    }
    auto created = windows_.create(window_options);
    if (!created) return std::unexpected(std::move(created.error()));
    // The window exists from here on, so a failure to present it or to set up its text input is
    // not reported as a failure to create it.
    if (options.show_immediately) (void)windows_.present(options.label);
    (void)windows_.configure_text_input(options.label);
    return {};
  });
}

std::expected<void, std::string> Shell::set_window_background(std::string_view label, window::WindowColour colour) {
  return on_main_thread([&] { return windows_.set_background(label, colour); });
}

std::optional<WindowBackgrounds> Shell::window_backgrounds(std::string_view label) const {
  std::optional<WindowBackgrounds> backgrounds;
  (void)on_main_thread([&] {
    backgrounds = windows_.backgrounds(label);
    return std::expected<void, std::string>{};
  });
  return backgrounds;
}

std::expected<void, std::string> Shell::present_window(std::string_view label) {
  return on_main_thread([&] { return windows_.present(label); });
}

std::expected<void, std::string> Shell::focus_window(std::string_view label) {
  return on_main_thread([&] { return windows_.focus(label); });
}

void Shell::configure_window_text_input(std::string_view label) {
  (void)on_main_thread([&] { return windows_.configure_text_input(label); });
}

std::optional<window::ToolkitThemeReport> Shell::main_window_theme() const {
  std::optional<window::ToolkitThemeReport> report;
  (void)on_main_thread([&] {
    report = windows_.theme_report("main");
    return std::expected<void, std::string>{};
  });
  return report;
}

void Shell::set_toolkit_prefers_dark(std::optional<bool> prefers_dark) {
  (void)on_main_thread([&] {
    windows_.set_prefers_dark(prefers_dark);
    return std::expected<void, std::string>{};
  });
}

bool Shell::focus_window_in_other_instance(std::string_view label) {
  // Calling an empty std::function throws, hence the test before each of these hooks.
  return other_instances_.focus_window && other_instances_.focus_window(label);
}

bool Shell::open_clone_window_in_other_instance(const git::CloneWindowStartupOptions& options) {
  return other_instances_.open_clone_window && other_instances_.open_clone_window(options);
}

void Shell::register_sub_window(std::string_view label) {
  if (other_instances_.register_sub_window) other_instances_.register_sub_window(label);
}

void Shell::emit_event(std::string_view event, const nlohmann::ordered_json& payload,
                       std::optional<std::string_view> label) {
  std::optional<std::string> target;
  if (label) target = std::string(*label);
  deliver_event(event_record(event, support::write_json_reply(payload), label), std::move(target));
}

std::expected<void, std::string> Shell::open_folder_with_default_handler(const std::filesystem::path& folder) {
  return open_folder(folder);
}

std::expected<void, std::string> Shell::open_url_in_browser(const std::string& url) {
  return webview::open_url_in_browser(url);
}

std::expected<void, std::string> Shell::record_recent_repositories(const std::vector<std::string>& paths) {
  return record_accesses_from_worker(paths);
}

void Shell::deliver_event(std::string event_json, std::optional<std::string> label) {
  // The windows are listed when this closure runs, not when the event was emitted, so one that has
  // closed by then is simply not visited. There is no early end after a match, as several windows
  // can share a label.
  support::run_on_main_thread([this, event_json = std::move(event_json), label = std::move(label)] {
    for (const Window* window : windows_.all()) {
      if (!label || window->label == *label) deliver_event_in_page(window->web_view, event_json);
    }
  });
}

void Shell::on_page_message(const Window& window, PageCall call) {
  // Only the id is kept, since the window may be gone before a slow command answers. The lookup
  // then finds nothing and the answer is dropped; a pointer or reference would dangle.
  const std::uint64_t window_id = window.id;
  // Answers travel back on the main thread to the window that asked, if it is still open.
  auto settle = [this, window_id](std::uint64_t id, std::string json) {
    support::run_on_main_thread([this, window_id, id, json = std::move(json)] {
      if (const Window* target = windows_.find(window_id)) settle_in_page(target->web_view, id, json);
    });
  };

  InvokeMessage invoke;
  invoke.command = std::move(call.command);
  invoke.payload_json = std::move(call.payload_json);
  invoke.window_label = window.label;
  // The page sends two ids with a call, one for success and one for failure, and the outcome picks
  // which is settled. With callback 7 and error 8, resolve settles 7 and reject settles 8.
  invoke.reply = ReplyHandle([settle, callback = call.callback, error = call.error](bool ok, std::string json) {
    settle(ok ? callback : error, std::move(json));
  });
  // Channel messages take the same route as answers, under the channel's own id, and are dropped
  // in the same way once the window has closed.
  invoke.open_channel = [settle](std::uint64_t id) {
    return Channel(id, [settle, id](std::string json) { settle(id, std::move(json)); });
  };

  // Copied out because `invoke` is moved into the dispatcher, after which the not-found answer
  // still needs the handle. The command name is copied below for the same reason.
  const ReplyHandle reply = invoke.reply;
  // A call that arrives already refused is answered before any plug-in or command can see it.
  if (call.refusal) {
    reply.reject(*call.refusal);
    return;
  }
  if (invoke.command.starts_with(plugin_prefix)) {
    handle_plugin(window, invoke);
    return;
  }
  const std::string command = invoke.command;
  if (!dispatcher_ || !dispatcher_(std::move(invoke))) reply.reject(not_found_text(command));
}

void Shell::handle_plugin(const Window& window, const InvokeMessage& invoke) {
  // "plugin:window|set_title" leaves "window|set_title", split at index 6 into plug-in "window"
  // and command "set_title". With no '|' the whole name is the plug-in and the command is empty;
  // that case is separate because npos + 1 wraps to 0 and would yield the whole name again. The
  // views point into invoke.command, which outlives them.
  const std::string_view name = std::string_view(invoke.command).substr(plugin_prefix.size());
  const auto separator = name.find('|');
  const std::string_view plugin = name.substr(0, separator);
  const std::string_view command =
      separator == std::string_view::npos ? std::string_view{} : name.substr(separator + 1);
  // Permission is checked against the calling window's label before the payload is parsed, so a
  // command that is not allowed gets this answer even when its arguments are malformed.
  if (!context::plugin_command_allowed(plugin, command, window.label)) {
    invoke.reply.reject("Command " + invoke.command + " not allowed by ACL");
    return;
  }
  const auto read = read_payload(invoke.command, invoke.payload_json);
  if (!read) {
    invoke.reply.reject(read.error());
    return;
  }
  const nlohmann::json& payload = *read;
  if (plugin == "event" && (command == "emit" || command == "emit_to")) {
    emit_from_page(command == "emit_to", payload, invoke.reply);
    return;
  }
  // From here the handlers are tried in turn, and the first that takes the command ends the call;
  // a handler that returns true leaves nothing more to answer here. The opener differs: an empty
  // optional means the command is not its own, and otherwise the inner result is turned into the
  // reply below.
  if (plugin == "dialog" && run_dialog_command(command, payload, GTK_WINDOW(window.toplevel), invoke.reply)) return;
  if (plugin == "window" && run_window_command(windows_, command, payload, window.label, invoke.reply)) return;
  if (menus_.run(plugin, command, payload, invoke, windows_, window.label)) return;
  if (auto opened = run_open_command(plugin, command, payload, user_opener_folders())) {
    if (*opened)
      invoke.reply.resolve(nullptr);
    else
      invoke.reply.reject(opened->error());
    return;
  }
  invoke.reply.reject(not_found_text(invoke.command));
}

void Shell::emit_from_page(bool to_label, const nlohmann::json& payload, const ReplyHandle& reply) {
  const std::string_view command = to_label ? "emit_to" : "emit";
  auto event = support::decode_argument<std::string>(payload, command, "event");
  if (!event) {
    reply.reject(event.error());
    return;
  }
  std::optional<std::string> label;
  if (to_label) {
    auto target = support::decode_argument<std::string>(payload, command, "target");
    if (!target) {
      reply.reject(target.error());
      return;
    }
    label = std::move(*target);
  }
  // A payload that is not an object and an object without a "payload" member both end up as the
  // JSON value null, so an event can be sent without data.
  const auto member = payload.is_object() ? payload.find("payload") : payload.end();
  const std::string payload_json = member == payload.end() ? "null" : page_json(*member);
  deliver_event(event_record(*event, payload_json, label), label);
  // Success means that the event was passed on for delivery. A target label that no window carries
  // is not an error.
  reply.resolve(nullptr);
}

}  // namespace pelmor::webview
