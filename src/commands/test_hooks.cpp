#include "test_hooks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "commands/update_commands.h"
#include "support/json_record.h"
#include "support/json_reply.h"
#include "update/package_installer.h"
#include "window/scripted_dialogs.h"
#include "window/scripted_menus.h"

namespace pelmor::commands {
namespace {

// test_stream_channel {onProgress, count, shuffle}: sends count messages {n} and the end marker; with
// shuffle the frames leave in a scrambled order, end marker included.
CommandResult stream_channel(CommandCall& call) {
  auto channel = channel_argument(call, "onProgress");
  if (!channel) return std::unexpected(json_string(channel.error()));
  const auto count = call.payload.value("count", std::uint64_t{0});
  const bool shuffle = call.payload.value("shuffle", false);
  std::vector<std::uint64_t> order(count + 1);
  std::iota(order.begin(), order.end(), 0);
  if (shuffle) std::shuffle(order.begin(), order.end(), std::mt19937_64{count});
  for (std::uint64_t index : order) {
    if (index == count) {
      channel->end_at(index);
    } else {
      channel->send_frame(index, {{"n", index}});
    }
  }
  return JsonText{"null"};
}

// test_window_visible {label}: whether the window of that label is shown.
CommandResult window_visible(CommandCall& call) {
  return JsonText{call.app.is_window_visible(call.payload.value("label", std::string{})) ? "true" : "false"};
}

// test_window_backgrounds {label}: {window, webView}, each [red, green, blue, alpha] as the toolkit
// reports the window's and its web view's background; null without the window.
CommandResult window_backgrounds(CommandCall& call) {
  const auto backgrounds = call.app.window_backgrounds(call.payload.value("label", std::string{}));
  if (!backgrounds) return JsonText{"null"};
  const auto channels = [](window::WindowColour colour) {
    return nlohmann::ordered_json::array({colour.red, colour.green, colour.blue, colour.alpha});
  };
  return json_text({{"window", channels(backgrounds->window)}, {"webView", channels(backgrounds->web_view)}});
}

// test_echo {value}: answers the value from the task pool, to exercise the asynchronous path.
CommandResult echo(CommandCall& call) {
  auto value = support::find_argument(call.payload, call.command, "value", false);
  if (!value) return std::unexpected(json_string(value.error()));
  return JsonText{support::write_json_reply(**value)};
}

// test_emit {event, payload, label?}: emits an app-wide event from the back end.
CommandResult emit(CommandCall& call) {
  const auto event = call.payload.value("event", std::string{});
  const nlohmann::ordered_json payload(call.payload.value("payload", nlohmann::json{}));
  if (auto label = call.payload.find("label"); label != call.payload.end() && label->is_string()) {
    call.app.emit_event(event, payload, label->get_ref<const std::string&>());
  } else {
    call.app.emit_event(event, payload);
  }
  return JsonText{"null"};
}

// test_queue_dialog_answers {answers}: the answers the next native dialogs take instead of showing
// a window, in order; an empty list drops those still queued.
CommandResult queue_dialog_answers(CommandCall& call) {
  auto answers = support::find_argument(call.payload, call.command, "answers", false);
  if (!answers) return std::unexpected(json_string(answers.error()));
  if (!(*answers)->is_array()) {
    return std::unexpected(json_string(support::argument_error_text(call.command, "answers", "expected a list")));
  }
  if ((*answers)->empty())
    window::clear_scripted_dialog_answers();
  else
    window::queue_scripted_dialog_answers(**answers);
  return JsonText{"null"};
}

// test_queue_menu_choices {choices}: the entries the next native context menus choose instead of
// showing a menu, by label (null dismisses), in order; an empty list drops those still queued and
// forgets the recorded menus.
CommandResult queue_menu_choices(CommandCall& call) {
  auto choices = support::find_argument(call.payload, call.command, "choices", false);
  if (!choices) return std::unexpected(json_string(choices.error()));
  if (!(*choices)->is_array()) {
    return std::unexpected(json_string(support::argument_error_text(call.command, "choices", "expected a list")));
  }
  if ((*choices)->empty())
    window::clear_scripted_menus();
  else
    window::queue_scripted_menu_choices(**choices);
  return JsonText{"null"};
}

// test_menu_record: {menus, live}: the entries of every scripted popup so far and how many menu
// resources the shell still holds.
CommandResult menu_record(CommandCall&) {
  return json_text(
      {{"menus", nlohmann::ordered_json(window::recorded_scripted_menus())}, {"live", window::live_menu_resources()}});
}

// test_trust_update_certificate_authority {path}: update checks trust this certificate authority
// (a PEM file) in place of the system's store, so that they can reach a loopback feed; "" undoes it.
CommandResult trust_update_certificate_authority(CommandCall& call) {
  auto path = support::decode_argument<std::string>(call.payload, call.command, "path");
  if (!path) return std::unexpected(json_string(path.error()));
  trust_update_certificate_authority_for_tests(*path);
  return JsonText{"null"};
}

// Keeps each package it is given as "installed-<n>" in its folder instead of installing it. While
// the folder holds a file "hold" it waits first (at most a minute), so a test can watch the
// installing step.
class RecordingInstaller final : public update::PackageInstaller {
 public:
  explicit RecordingInstaller(std::filesystem::path folder) : folder_(std::move(folder)) {}

  std::expected<void, std::string> install(std::string_view package) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::filesystem::exists(folder_ / "hold") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto path = folder_ / ("installed-" + std::to_string(++count_));
    std::ofstream out(path, std::ios::binary);
    out.write(package.data(), static_cast<std::streamsize>(package.size()));
    out.close();
    if (!out) return std::unexpected("could not record the package in " + path.string());
    return {};
  }

 private:
  std::filesystem::path folder_;
  std::atomic<int> count_{0};
};

// test_record_update_installations {publicKey, folder}: installations check packages with this
// public key (Base64 of a minisign public key file) and hand them to a RecordingInstaller of the
// folder; an empty folder gives the build's key and installer back.
CommandResult record_update_installations(CommandCall& call) {
  auto folder = support::decode_argument<std::string>(call.payload, call.command, "folder");
  if (!folder) return std::unexpected(json_string(folder.error()));
  if (folder->empty()) {
    use_updater_public_key_for_tests(std::nullopt);
    use_package_installer_for_tests(nullptr);
    return JsonText{"null"};
  }
  auto public_key = support::decode_argument<std::string>(call.payload, call.command, "publicKey");
  if (!public_key) return std::unexpected(json_string(public_key.error()));
  use_updater_public_key_for_tests(*public_key);
  use_package_installer_for_tests(std::make_shared<RecordingInstaller>(*folder));
  return JsonText{"null"};
}

}  // namespace

void register_test_hooks(CommandRegistry& registry) {
  // The check at start runs before a test could call the command below, so the authority can
  // also come with the program's environment.
  if (const char* authority = std::getenv("PELMOR_TEST_UPDATE_CA"); authority != nullptr && *authority != '\0') {
    trust_update_certificate_authority_for_tests(authority);
  }
  registry.add({"test_stream_channel", CommandMode::asynchronous, stream_channel});
  registry.add({"test_window_visible", CommandMode::synchronous, window_visible});
  registry.add({"test_window_backgrounds", CommandMode::synchronous, window_backgrounds});
  registry.add({"test_echo", CommandMode::asynchronous, echo});
  registry.add({"test_emit", CommandMode::asynchronous, emit});
  registry.add({"test_queue_dialog_answers", CommandMode::synchronous, queue_dialog_answers});
  registry.add({"test_queue_menu_choices", CommandMode::synchronous, queue_menu_choices});
  registry.add({"test_menu_record", CommandMode::synchronous, menu_record});
  registry.add(
      {"test_trust_update_certificate_authority", CommandMode::synchronous, trust_update_certificate_authority});
  registry.add({"test_record_update_installations", CommandMode::synchronous, record_update_installations});
}

}  // namespace pelmor::commands
