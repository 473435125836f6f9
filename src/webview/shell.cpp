#include "webview/shell.h"

#include <cstdio>

#include "support/json_reply.h"
#include "support/task_pool.h"
#include "webview/page_script.h"

namespace pelmor::webview {
namespace {

std::string event_record(std::string_view event, const std::string& payload_json, std::optional<std::string_view> label) {
  const std::string target = label ? nlohmann::json(std::string(*label)).dump() : "null";
  return "{\"event\":" + nlohmann::json(std::string(event)).dump() + ",\"payload\":" + payload_json +
         ",\"target\":" + target + "}";
}

std::string page_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string not_found_text(const std::string& command) { return "Command " + command + " not found"; }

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
          [this](Window window, std::string message) { on_page_message(window, message); },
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

void Shell::on_page_message(const Window& window, const std::string& text) {
  const auto message = nlohmann::json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("cmd") || !message["cmd"].is_string() ||
      !message.contains("callback") || !message["callback"].is_number_unsigned() || !message.contains("error") ||
      !message["error"].is_number_unsigned()) {
    std::fprintf(stderr, "pelmor: ignored a malformed message from window %s\n", window.label.c_str());
    return;
  }
  const std::uint64_t window_id = window.id;
  const auto callback = message["callback"].get<std::uint64_t>();
  const auto error = message["error"].get<std::uint64_t>();
  // Answers travel back on the main thread to the window that asked, if it is still open.
  auto settle = [this, window_id](std::uint64_t id, std::string json) {
    support::run_on_main_thread([this, window_id, id, json = std::move(json)] {
      if (const Window* target = windows_.find(window_id)) settle_in_page(target->web_view, id, json);
    });
  };

  InvokeMessage invoke;
  invoke.command = message["cmd"].get<std::string>();
  invoke.window_label = window.label;
  if (auto payload = message.find("payload"); payload != message.end() && !payload->is_null()) invoke.payload = *payload;
  invoke.reply = ReplyHandle([settle, callback, error](bool ok, std::string json) { settle(ok ? callback : error, std::move(json)); });
  invoke.open_channel = [settle](std::uint64_t id) {
    return Channel(id, [settle, id](std::string json) { settle(id, std::move(json)); });
  };

  if (invoke.command.starts_with("plugin:")) {
    if (!handle_plugin(window, invoke.command, invoke.payload, invoke.reply)) invoke.reply.reject(not_found_text(invoke.command));
    return;
  }
  const ReplyHandle reply = invoke.reply;
  const std::string command = invoke.command;
  if (!dispatcher_ || !dispatcher_(std::move(invoke))) reply.reject(not_found_text(command));
}

bool Shell::handle_plugin(const Window&, const std::string& command, const nlohmann::json& payload,
                          const ReplyHandle& reply) {
  const bool to_label = command == "plugin:event|emit_to";
  if (command != "plugin:event|emit" && !to_label) return false;
  auto event = payload.find("event");
  if (event == payload.end() || !event->is_string()) {
    reply.reject("invalid args `event` for command `" + command.substr(7) + "`: expected a string");
    return true;
  }
  std::optional<std::string> label;
  if (to_label) {
    auto target = payload.find("target");
    if (target == payload.end() || !target->is_string()) {
      reply.reject("invalid args `target` for command `emit_to`: expected a string");
      return true;
    }
    label = target->get<std::string>();
  }
  const auto payload_member = payload.find("payload");
  const std::string payload_json = payload_member == payload.end() ? "null" : page_json(*payload_member);
  deliver_event(event_record(event->get_ref<const std::string&>(), payload_json, label), label);
  reply.resolve(nullptr);
  return true;
}

}  // namespace pelmor::webview
