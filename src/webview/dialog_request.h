#pragma once
// What the pages ask of the native dialogs ("plugin:dialog|open", "|save", "|message") and the
// answers they get back, without the toolkit: reading the call's arguments, the buttons a message
// dialog shows, and turning what the user did into the reply value.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/record_description.h"

namespace pelmor::webview {

struct FileDialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" matches every file
};

// The options of an open or save dialog, as the page gives them.
struct FileDialogOptions {
  bool directory = false;  // open only: choose folders instead of files
  bool multiple = false;   // open only: several may be chosen
  std::optional<std::string> title;
  std::optional<std::string> default_path;  // a folder to start in, or a file to preselect
  std::vector<FileDialogFilter> filters;
};

enum class FileDialogMode { open, save };

struct FileDialogRequest {
  FileDialogMode mode = FileDialogMode::open;
  FileDialogOptions options;
};

enum class MessageKind { info, warning, error };

// What pressing a button means, for the toolkit's response and for a dismissed dialog.
enum class ButtonRole { ok, cancel, yes, no };

struct DialogButton {
  std::string reply;  // the label the page receives when it is pressed
  std::string text;   // what the button shows
  ButtonRole role = ButtonRole::ok;
};

struct MessageDialogRequest {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::info;
  std::vector<DialogButton> buttons;  // in the order they are shown, never empty
};

// Reads the arguments of "plugin:dialog|open" or "|save"; the error is the text the call fails with.
std::expected<FileDialogRequest, std::string> read_file_dialog_request(FileDialogMode mode,
                                                                       const nlohmann::json& payload);
std::expected<MessageDialogRequest, std::string> read_message_dialog_request(const nlohmann::json& payload);

// The reply to a file dialog: null when nothing was chosen, a list of paths for a multiple open,
// else the one path.
nlohmann::ordered_json file_dialog_reply(const FileDialogRequest& request, const std::vector<std::string>& chosen);

// The reply when the dialog is dismissed (Escape, closing it): the label of its cancel button, else
// of its "no" button, else null. Never the label of an OK or "yes" button.
nlohmann::ordered_json dismissed_message_reply(const MessageDialogRequest& request);

// The button that takes the focus when the dialog opens, so that Enter alone presses it: for a
// warning or an error, the refusing button (its cancel, else its "no"), so that Enter never deletes,
// drops or discards; for other dialogs nothing, the toolkit's own choice.
std::optional<std::size_t> default_message_button(const MessageDialogRequest& request);

// The reply to a scripted answer (test builds): a button's reply label presses that button, null
// dismisses the dialog; anything else is refused.
std::expected<nlohmann::ordered_json, std::string> scripted_message_reply(const MessageDialogRequest& request,
                                                                          const nlohmann::json& answer);
// A scripted answer for a file dialog: null (cancelled), one path, or a list of paths.
std::expected<std::vector<std::string>, std::string> scripted_file_choice(const nlohmann::json& answer);

constexpr auto json_description(std::type_identity<FileDialogFilter>) {
  using R = FileDialogFilter;
  using support::field;
  return support::record<R>("FileDialogFilter", field("name", &R::name), field("extensions", &R::extensions));
}

constexpr auto json_description(std::type_identity<FileDialogOptions>) {
  using R = FileDialogOptions;
  using support::field;
  constexpr support::FieldRules optional{.read = support::ReadRule::optional, .may_leave_off_array = true};
  return support::record<R>("FileDialogOptions", field("directory", &R::directory, support::defaulted),
                            field("multiple", &R::multiple, support::defaulted), field("title", &R::title, optional),
                            field("defaultPath", &R::default_path, optional),
                            field("filters", &R::filters, support::defaulted));
}

constexpr auto json_description(std::type_identity<MessageKind>) {
  using enum MessageKind;
  return support::enumeration<MessageKind>({{info, "info"}, {warning, "warning"}, {error, "error"}});
}

}  // namespace pelmor::webview
