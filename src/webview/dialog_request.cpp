/*
 * Turns the JSON arguments of a dialog call into a typed request, and what the user chose back
 * into the JSON the page receives. The read functions stop at the first bad argument and return
 * its error text. Each button carries a role besides its label, and the dismissal reply and the
 * default button are found by role, so they work the same for standard and custom labels. The
 * scripted functions turn a test answer into the same kinds of result as a real dialog.
 */
#include "webview/dialog_request.h"

#include <algorithm>

#include "support/json_record.h"
#include "support/json_reply.h"

namespace pelmor::webview {
namespace {

constexpr std::string_view message_command = "plugin:dialog|message";

// The page receives `reply` and the user sees `text`; of the standard buttons only the OK button
// has different ones, "Ok" and "OK".
DialogButton standard(ButtonRole role) {
  switch (role) {
    case ButtonRole::ok:
      return {"Ok", "OK", role};
    case ButtonRole::cancel:
      return {"Cancel", "Cancel", role};
    case ButtonRole::yes:
      return {"Yes", "Yes", role};
    case ButtonRole::no:
      return {"No", "No", role};
  }
  // Reached only by a value that is none of the enumerators.
  return {};
}

DialogButton custom(const std::string& label, ButtonRole role) { return {label, label, role}; }

// The labels of a custom button set: exactly `count` texts.
std::optional<std::vector<std::string>> custom_labels(const nlohmann::json& value, std::size_t count) {
  // A single label comes as a bare string, not as a list of one: {"OkCustom": "Fine"} is read,
  // {"OkCustom": ["Fine"]} is refused.
  if (count == 1) {
    if (!value.is_string()) return std::nullopt;
    return std::vector<std::string>{value.get<std::string>()};
  }
  if (!value.is_array() || value.size() != count) return std::nullopt;
  std::vector<std::string> labels;
  for (const auto& label : value) {
    if (!label.is_string()) return std::nullopt;
    labels.push_back(label.get<std::string>());
  }
  return labels;
}

// Accepts three shapes: nothing or null, which means a lone OK button; the name of a standard set;
// or an object whose one key names a custom set and whose value holds the labels. Each success
// returns at least one button, which keeps the promise that a request's buttons are never empty.
std::expected<std::vector<DialogButton>, std::string> read_buttons(const nlohmann::json* value) {
  using enum ButtonRole;
  const auto refused = [](std::string_view detail) {
    return std::unexpected(support::argument_error_text(message_command, "buttons", detail));
  };
  if (value == nullptr || value->is_null()) return std::vector<DialogButton>{standard(ok)};
  if (value->is_string()) {
    const auto& name = value->get_ref<const std::string&>();
    if (name == "Ok") return std::vector<DialogButton>{standard(ok)};
    if (name == "OkCancel") return std::vector<DialogButton>{standard(ok), standard(cancel)};
    if (name == "YesNo") return std::vector<DialogButton>{standard(yes), standard(no)};
    return refused("unknown variant `" + name + "`, expected one of `Ok`, `OkCancel`, `YesNo`");
  }
  // For example {"OkCancelCustom": ["Delete", "Keep"]} gives "Delete" the ok role and "Keep" the
  // cancel role. An object with no key or several is refused below as no button set.
  if (value->is_object() && value->size() == 1) {
    const auto entry = value->begin();
    const std::string& form = entry.key();
    const nlohmann::json& labels = entry.value();
    struct Form {
      std::string_view name;
      std::vector<ButtonRole> roles;
    };
    const Form forms[] = {
        {"OkCustom", {ok}}, {"OkCancelCustom", {ok, cancel}}, {"YesNoCancelCustom", {yes, no, cancel}}};
    for (const auto& known : forms) {
      if (form != known.name) continue;
      auto texts = custom_labels(labels, known.roles.size());
      if (!texts) return refused("wrong labels for `" + form + "`");
      std::vector<DialogButton> buttons;
      // Labels and roles pair up by position; custom_labels has already made sure there are as
      // many texts as roles, so the index fits both.
      for (std::size_t i = 0; i < texts->size(); ++i) buttons.push_back(custom((*texts)[i], known.roles[i]));
      return buttons;
    }
    return refused("unknown variant `" + form + "`, expected one of `OkCustom`, `OkCancelCustom`, `YesNoCancelCustom`");
  }
  return refused("expected a button set");
}

}  // namespace

std::expected<FileDialogRequest, std::string> read_file_dialog_request(FileDialogMode mode,
                                                                       const nlohmann::json& payload) {
  const std::string_view command = mode == FileDialogMode::open ? "plugin:dialog|open" : "plugin:dialog|save";
  auto options = support::decode_argument<std::optional<FileDialogOptions>>(payload, command, "options");
  if (!options) return std::unexpected(std::move(options.error()));
  // Two layers are unpacked here: the expected, checked above, tells whether decoding worked, and
  // the optional inside it is empty when no options were given, which yields the defaults.
  FileDialogRequest request{.mode = mode, .options = options->value_or(FileDialogOptions{})};
  if (mode == FileDialogMode::save) {
    // A save dialog names one file.
    request.options.directory = false;
    request.options.multiple = false;
  }
  return request;
}

// Arguments are checked in the order message, title, kind, buttons, so when several are malformed
// the error names the first of these.
std::expected<MessageDialogRequest, std::string> read_message_dialog_request(const nlohmann::json& payload) {
  auto message = support::decode_argument<std::string>(payload, message_command, "message");
  if (!message) return std::unexpected(std::move(message.error()));
  auto title = support::decode_argument<std::optional<std::string>>(payload, message_command, "title");
  if (!title) return std::unexpected(std::move(title.error()));
  auto kind = support::decode_argument<std::optional<MessageKind>>(payload, message_command, "kind");
  if (!kind) return std::unexpected(std::move(kind.error()));
  // Fetched as raw JSON instead of decoded to a type, because read_buttons has to tell a string
  // from an object itself. It also copes with a null pointer.
  auto buttons_value = support::find_argument(payload, message_command, "buttons", true);
  if (!buttons_value) return std::unexpected(std::move(buttons_value.error()));
  auto buttons = read_buttons(*buttons_value);
  if (!buttons) return std::unexpected(std::move(buttons.error()));
  return MessageDialogRequest{.message = std::move(*message),
                              .title = std::move(*title),
                              .kind = kind->value_or(MessageKind::info),
                              .buttons = std::move(*buttons)};
}

nlohmann::ordered_json file_dialog_reply(const FileDialogRequest& request, const std::vector<std::string>& chosen) {
  if (chosen.empty()) return nullptr;
  // The request decides the shape, not the number of paths: a multiple open with one file chosen
  // still replies ["/a"], while a single open replies "/a".
  if (request.mode == FileDialogMode::open && request.options.multiple) return chosen;
  return chosen.front();
}

nlohmann::ordered_json dismissed_message_reply(const MessageDialogRequest& request) {
  // Searches by role first and position second: with yes, no and cancel buttons the cancel label
  // is returned although "no" stands before it.
  for (const ButtonRole role : {ButtonRole::cancel, ButtonRole::no}) {
    const auto button = std::ranges::find(request.buttons, role, &DialogButton::role);
    if (button != request.buttons.end()) return button->reply;
  }
  return nullptr;
}

// Returns a position in `buttons`, which the dialog also uses as the button's response number. A
// warning with OK and Cancel gives 1, one with yes, no and cancel gives 2, and one with only an OK
// button gives nothing.
std::optional<std::size_t> default_message_button(const MessageDialogRequest& request) {
  if (request.kind == MessageKind::info) return std::nullopt;
  for (const ButtonRole role : {ButtonRole::cancel, ButtonRole::no}) {
    const auto button = std::ranges::find(request.buttons, role, &DialogButton::role);
    if (button != request.buttons.end()) return static_cast<std::size_t>(button - request.buttons.begin());
  }
  return std::nullopt;
}

std::expected<nlohmann::ordered_json, std::string> scripted_message_reply(const MessageDialogRequest& request,
                                                                          const nlohmann::json& answer) {
  if (answer.is_null()) return dismissed_message_reply(request);
  if (answer.is_string()) {
    // Compares with the reply, not the text shown, so "Ok" presses the standard OK button and "OK"
    // is refused.
    const auto button = std::ranges::find(request.buttons, answer.get<std::string>(), &DialogButton::reply);
    if (button != request.buttons.end()) return button->reply;
  }
  return std::unexpected("Scripted answer " + support::write_json_reply(answer) + " is not a button of this dialog");
}

std::expected<std::vector<std::string>, std::string> scripted_file_choice(const nlohmann::json& answer) {
  if (answer.is_null()) return std::vector<std::string>{};
  if (answer.is_string()) return std::vector<std::string>{answer.get<std::string>()};
  // The test also holds for an empty list, so [] passes and ends up as a cancelled dialog, just as
  // null does.
  if (answer.is_array() && std::ranges::all_of(answer, [](const auto& path) { return path.is_string(); })) {
    return answer.get<std::vector<std::string>>();
  }
  return std::unexpected("Scripted answer " + support::write_json_reply(answer) + " is not a file dialog's choice");
}

}  // namespace pelmor::webview
