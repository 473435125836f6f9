/*
 * Turns one decoded command into calls on the host and a status with a message for the reply.
 * std::visit picks the branch by the command's type, and host functions are checked before they
 * are called, since calling an empty std::function throws. A missing part therefore means a
 * skipped step or, where a window or the local-copy switch is needed, a 500 answer.
 */
#include "coordinator/command_actions.h"

#include <type_traits>

namespace pelmor::coordinator {
namespace {

constexpr std::string_view clone_window = "clone-repository";

void emit(const InstanceHost& host, std::string_view event, const nlohmann::ordered_json& payload) {
  if (host.emit) host.emit(event, payload);
}

bool has_window(const InstanceHost& host, std::string_view label) { return host.has_window && host.has_window(label); }

void show_and_focus(const InstanceHost& host, std::string_view label) {
  if (host.show_and_focus) host.show_and_focus(label);
}

bool is_local_copy(const git::CloneWindowStartupOptions& options) {
  return std::holds_alternative<git::LocalCopyStartupOptions>(options.options);
}

CommandOutcome open_clone_window(const OpenCloneWindow& command, const InstanceHost& host) {
  // The local-copy switch is looked at before the window.
  if (is_local_copy(command.options) && !(host.local_copy_enabled && host.local_copy_enabled())) {
    // An unset local_copy_enabled counts as switched off. With the switch off and no clone window,
    // this is the reply, not "clone window not found".
    return {500, "localCopy.featureDisabled"};
  }
  if (!has_window(host, clone_window)) return {500, "clone window not found"};
  // The options are stored before the event goes out, so a page that reacts at once finds the new
  // ones.
  if (host.store_clone_options) host.store_clone_options(command.options);
  emit(host, "clone-window-options-updated", nullptr);
  show_and_focus(host, clone_window);
  return {200, "focused"};
}

}  // namespace

CommandOutcome act_on_command(const CoordinatorCommand& command, const InstanceHost& host) {
  return std::visit(
      [&host](const auto& form) -> CommandOutcome {
        using Form = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<Form, OpenRepo>) {
          emit(host, "instance-open-repo", form.path);
          return {200, form.path};
        } else if constexpr (std::is_same_v<Form, InitialiseRepo>) {
          emit(host, "instance-initialise-repo", form.path);
          return {200, form.path};
        } else if constexpr (std::is_same_v<Form, OpenCloneWindow>) {
          return open_clone_window(form, host);
        } else if constexpr (std::is_same_v<Form, FocusWindow>) {
          if (!has_window(host, form.label)) return {500, "window not found"};
          show_and_focus(host, form.label);
          return {200, "focused"};
        } else if constexpr (std::is_same_v<Form, SettingsUpdated>) {
          // The windows read the settings again when told, so they are told once the reload is done.
          auto tell_windows = [emit = host.emit] {
            // Works on its own copy of emit, because the callback may run after act_on_command has
            // returned and the host reference is no longer valid.
            if (emit) emit("instance-settings-updated", nullptr);
          };
          if (host.reload_settings) {
            host.reload_settings(std::move(tell_windows));
          } else {
            tell_windows();
          }
          return {200, "ok"};
        } else {
          // A command type added without a branch stops the build here instead of being answered
          // as a ping.
          static_assert(std::is_same_v<Form, Ping>);
          return {200, "pong"};
        }
      },
      command.value);
}

}  // namespace pelmor::coordinator
