#pragma once
// Binds a typed command body to its entry of the command table: the arguments are read one by one in
// the declared order, the first that fails answers the call, and the body's result or error is
// written as JSON.
//
//   std::expected<RepoStatus, std::string> get_repo_status(AppHandle& app, git::RepoRequest request);
//   registry.add(bind_command("get_repo_status", get_repo_status));
//
// A body parameter takes its value by its type: `AppHandle&` the application handle, `AppContext`
// the application handle with the managed state reached through it, `CallingWindow` the calling
// window, `Channel` a progress channel, `Managed<T>` a managed object; any other type is a data
// argument read by the record codec (`std::optional<T>` for an optional one).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "command_registry.h"
#include "command_table.h"
#include "support/json_record.h"

namespace pelmor {

struct CallingWindow {
  std::string label;
};

// The application handle as an asynchronous body holds it: managed state is fetched through it on
// the thread the body runs on.
class AppContext {
 public:
  AppContext(AppHandle& handle, const ManagedState& state, std::uint64_t task_id,
             std::function<void()> announce_settings = {})
      : handle_(handle), state_(state), task_id_(task_id), announce_settings_(std::move(announce_settings)) {}

  AppHandle& handle() const { return handle_; }

  // Tells the other running instances that this call changed the settings; empty unless the
  // command's table entry says its body announces. It may wait on other processes: call it from
  // the body's task, never the main thread.
  const std::function<void()>& settings_announcer() const { return announce_settings_; }

  // A type that was never registered is a programming error: the call then fails as its task would
  // had it crashed, and nothing else is affected.
  template <managed_type T>
  std::expected<std::reference_wrapper<T>, std::string> state() const {
    if (T* object = state_.find<T>()) return std::ref(*object);
    return std::unexpected(failed_task_text(
        task_id_, "state not managed: " + std::string(T::managed_name) + " was requested before it was managed"));
  }

 private:
  AppHandle& handle_;
  const ManagedState& state_;
  std::uint64_t task_id_;
  std::function<void()> announce_settings_;
};

namespace binding {

template <typename T>
struct is_managed : std::false_type {};
template <typename T>
struct is_managed<Managed<T>> : std::true_type {};

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

template <typename Arg>
using Stored = std::conditional_t<std::is_lvalue_reference_v<Arg>, std::reference_wrapper<std::remove_reference_t<Arg>>,
                                  std::decay_t<Arg>>;

template <typename T>
inline constexpr bool always_false = false;

// The type text the command table gives a parameter of type T: the managed state's name, the
// record's name from its table, a name the type declares for itself by
// `constexpr std::string_view command_type_name(std::type_identity<T>)` (enumerations), or the
// table's names of the plain values. A type that has none fails to compile.
template <typename Arg>
constexpr std::string_view type_text() {
  using T = std::decay_t<Arg>;
  if constexpr (std::is_same_v<T, AppHandle> || std::is_same_v<T, AppContext> || std::is_same_v<T, CallingWindow> ||
                std::is_same_v<T, Channel>) {
    return "";
  } else if constexpr (is_managed<T>::value) {
    return std::remove_reference_t<decltype(std::declval<T>().value)>::managed_name;
  } else if constexpr (is_optional<T>::value) {
    return type_text<typename T::value_type>();
  } else if constexpr (requires { command_type_name(std::type_identity<T>{}); }) {
    return command_type_name(std::type_identity<T>{});
  } else if constexpr (support::described_record<T> || support::described_content_tagged<T>) {
    return support::description_of<T>.name;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "text";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "flag";
  } else if constexpr (std::is_same_v<T, double>) {
    return "number";
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return "u32";
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return "list of text";
  } else {
    static_assert(always_false<T>, "a command parameter type needs the name the command table gives it");
  }
}

template <typename Arg>
constexpr ParameterKind kind_of() {
  using T = std::decay_t<Arg>;
  if constexpr (std::is_same_v<T, AppHandle> || std::is_same_v<T, AppContext>)
    return ParameterKind::app;
  else if constexpr (std::is_same_v<T, CallingWindow>)
    return ParameterKind::window;
  else if constexpr (std::is_same_v<T, Channel>)
    return ParameterKind::channel;
  else if constexpr (is_managed<T>::value)
    return ParameterKind::state;
  else if constexpr (is_optional<T>::value)
    return ParameterKind::optional_data;
  else
    return ParameterKind::data;
}

template <typename Arg>
std::expected<Stored<Arg>, std::string> read(CommandCall& call, const ParameterSpec& parameter) {
  using T = std::decay_t<Arg>;
  if constexpr (std::is_same_v<T, AppHandle>) {
    return std::ref(call.app);
  } else if constexpr (std::is_same_v<T, AppContext>) {
    return AppContext(call.app, call.state, call.task_id, call.announce_settings);
  } else if constexpr (std::is_same_v<T, CallingWindow>) {
    return CallingWindow{std::string(call.window_label)};
  } else if constexpr (std::is_same_v<T, Channel>) {
    return channel_argument(call, parameter.key);
  } else if constexpr (is_managed<T>::value) {
    using Object = std::remove_reference_t<decltype(std::declval<T>().value)>;
    Object* object = call.state.find<Object>();
    if (object == nullptr) {
      return std::unexpected("state not managed for field `" + std::string(parameter.key) + "` on command `" +
                             std::string(call.command) + "`: " + std::string(Object::managed_name) +
                             " was not registered");
    }
    return T{*object};
  } else {
    return support::decode_argument<T>(call.payload, call.command, parameter.key);
  }
}

template <typename T>
JsonText write(const T& value) {
  if constexpr (std::is_same_v<T, std::nullptr_t>)
    return {"null"};
  else if constexpr (std::is_same_v<T, nlohmann::ordered_json>)
    return json_text(value);
  else
    return {support::write_json(value)};
}

[[noreturn]] inline void abort_binding(std::string_view name, std::string_view why) {
  std::fprintf(stderr, "pelmor: command %.*s is bound wrongly: %.*s\n", static_cast<int>(name.size()), name.data(),
               static_cast<int>(why.size()), why.data());
  std::abort();
}

}  // namespace binding

template <typename Result, typename Error, typename... Args>
Command bind_command(std::string_view name, std::expected<Result, Error> (*body)(Args...)) {
  const CommandSpec* entry = find_command_spec(name);
  if (entry == nullptr) binding::abort_binding(name, "no such command in the table");
  if (entry->parameters.size() != sizeof...(Args)) binding::abort_binding(name, "parameter count");
  constexpr ParameterKind kinds[] = {binding::kind_of<Args>()..., ParameterKind::app};
  // A channel's messages are not typed in C++: its kind is all there is to check.
  constexpr std::string_view types[] = {binding::type_text<Args>()..., ""};
  for (std::size_t i = 0; i < sizeof...(Args); ++i) {
    const ParameterSpec& parameter = entry->parameters[i];
    if (kinds[i] != parameter.kind) binding::abort_binding(name, parameter.key);
    if (parameter.kind != ParameterKind::channel && types[i] != parameter.type) {
      binding::abort_binding(name, std::string(parameter.key) + " is " + std::string(types[i]) + ", the table says " +
                                       std::string(parameter.type));
    }
  }

  CommandBody run = [entry, body](CommandCall& call) -> CommandResult {
    std::tuple<std::optional<binding::Stored<Args>>...> values;
    std::optional<std::string> failure;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            if (failure) return;
            using Arg = std::tuple_element_t<I, std::tuple<Args...>>;
            auto value = binding::read<Arg>(call, entry->parameters[I]);
            if (value) {
              std::get<I>(values).emplace(std::move(*value));
            } else {
              failure = std::move(value.error());
            }
          }(),
          ...);
    }(std::index_sequence_for<Args...>{});
    if (failure) return std::unexpected(json_string(*failure));

    auto result = std::apply([&](auto&... value) { return body(std::move(*value)...); }, values);
    if (!result) return std::unexpected(binding::write(result.error()));
    if constexpr (std::is_void_v<Result>) {
      return JsonText{"null"};
    } else {
      return binding::write(*result);
    }
  };
  return Command{std::string(entry->name), entry->mode, std::move(run), entry->work};
}

}  // namespace pelmor
