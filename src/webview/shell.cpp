#include "webview/shell.h"

#include <cstdio>

#include "context/permissions.h"
#include "support/json_record.h"
#include "support/json_reply.h"
#include "support/task_pool.h"
#include "webview/page_script.h"

namespace pelmor::webview {
namespace {

std::string event_record(std::string_view event, const std::string& payload_json, std::optional<std::string_view> label) {
  const std::string target = label ? support::write_json(std::string(*label)) : "null";
  return "{\"event\":" + support::write_json(std::string(event)) + ",\"payload\":" + payload_json +
         ",\"target\":" + target + "}";
}

std::string page_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string not_found_text(const std::string& command) { return "Command " + command + " not found"; }

constexpr std::string_view plugin_prefix = "plugin:";

}  // namespace

Shell::Shell(ShellOptions options)
    : options_(std::move(options)),
      web_context_(create_web_context({.automation = options_.automation,
                                       .automation_web_view =
                                           [this]() -> WebKitWebView* {
                                             const Window* window = windows_.find(options_.automation_window);
                                             return window != nullptr ? window->web_view : nullptr;
                                           }})),
      windows_(
          web_context_.get(), options_.automation,
          [this](Window window, PageCall call) { on_page_message(window, std::move(call)); },
          [this](const std::string& label) {
            if (options_.on_window_closed) options_.on_window_closed(label);
          }) {}

std::expected<void, std::string> Shell::show_window(std::string_view label) { return windows_.show(label); }

bool Shell::is_window_visible(std::string_view label) const { return windows_.is_visible(label); }

void Shell::emit_event(std::string_view event, const nlohmann::ordered_json& payload,
                       std::optional<std::string_view> label) {
  std::optional<std::string> target;
  if (label) target = std::string(*label);
  deliver_event(event_record(event, support::write_json_reply(payload), label), std::move(target));
}

void Shell::deliver_event(const std::string& event_json, std::optional<std::string> label) {
  support::run_on_main_thread([this, event_json, label = std::move(label)] {
    for (const Window* window : windows_.all()) {
      if (!label || window->label == *label) deliver_event_in_page(window->web_view, event_json);
    }
  });
}

void Shell::on_page_message(const Window& window, PageCall call) {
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
  invoke.reply = ReplyHandle([settle, callback = call.callback, error = call.error](bool ok, std::string json) {
    settle(ok ? callback : error, std::move(json));
  });
  invoke.open_channel = [settle](std::uint64_t id) {
    return Channel(id, [settle, id](std::string json) { settle(id, std::move(json)); });
  };

  const ReplyHandle reply = invoke.reply;
  if (invoke.command.starts_with(plugin_prefix)) {
    handle_plugin(window, invoke);
    return;
  }
  const std::string command = invoke.command;
  if (!dispatcher_ || !dispatcher_(std::move(invoke))) reply.reject(not_found_text(command));
}

void Shell::handle_plugin(const Window& window, const InvokeMessage& invoke) {
  const std::string_view name = std::string_view(invoke.command).substr(plugin_prefix.size());
  const auto separator = name.find('|');
  const std::string_view plugin = name.substr(0, separator);
  const std::string_view command = separator == std::string_view::npos ? std::string_view{} : name.substr(separator + 1);
  if (!context::plugin_command_allowed(plugin, command, window.label)) {
    invoke.reply.reject("Command " + invoke.command + " not allowed by ACL");
    return;
  }
  const auto payload = nlohmann::json::parse(invoke.payload_json, nullptr, false);
  if (plugin == "event" && (command == "emit" || command == "emit_to")) {
    emit_from_page(command == "emit_to", payload, invoke.reply);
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
  const auto member = payload.is_object() ? payload.find("payload") : payload.end();
  const std::string payload_json = member == payload.end() ? "null" : page_json(*member);
  deliver_event(event_record(*event, payload_json, label), label);
  reply.resolve(nullptr);
}

}  // namespace pelmor::webview
