/*
 * Shows the native GTK dialogs and answers the page's call from their "response" signal.
 * run_dialog_command parses the arguments, and answer_or_show rejects a bad request or hands a
 * good one to the matching show function, which returns while the dialog is still open. The
 * request and reply handle therefore move into a heap object owned by the signal connection, where
 * the response handler finds them. That handler resolves the reply first and then lets the dialog
 * go, which frees the object too. In test builds a queued answer can take the dialog's place.
 */
#include "webview/dialogs.h"

#include <filesystem>
#include <string>
#include <vector>

#include "webview/dialog_request.h"
#ifdef PELMOR_TEST_HOOKS
#include "window/scripted_dialogs.h"
#endif

namespace pelmor::webview {
namespace {

// What the response handler needs after show_file_dialog has returned; the signal connection owns
// it.
struct PendingFileDialog {
  FileDialogRequest request;
  ReplyHandle reply;
};

struct PendingMessageDialog {
  MessageDialogRequest request;
  ReplyHandle reply;
};

// Frees a dialog's pending call together with its signal handler, that is when the dialog goes away.
template <typename Pending>
void free_pending(gpointer pending, GClosure*) {
  // The cast is unchecked, so the template argument must be the type that was allocated for this
  // same connection.
  delete static_cast<Pending*>(pending);
}

// GTK hands over both the list and the names in it, so the names are copied first and then
// everything is freed with g_free.
std::vector<std::string> chosen_files(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* name = names; name != nullptr; name = name->next) {
    paths.emplace_back(static_cast<const char*>(name->data));
  }
  g_slist_free_full(names, g_free);
  return paths;
}

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  const auto& pending = *static_cast<PendingFileDialog*>(data);
  // Any response but accept leaves the list empty, which file_dialog_reply turns into null.
  const auto chosen =
      response == GTK_RESPONSE_ACCEPT ? chosen_files(GTK_FILE_CHOOSER(dialog)) : std::vector<std::string>{};
  pending.reply.resolve(file_dialog_reply(pending.request, chosen));
  // Dropped once this signal has been handled, never from inside it.
  g_idle_add(
      [](gpointer object) {
        // Gives up the reference that creating the dialog returned; nothing else in this code
        // keeps one.
        g_object_unref(object);
        // Makes the callback run once; a second run would unref an object already given up.
        return G_SOURCE_REMOVE;
      },
      dialog);
}

void add_filter(GtkFileChooser* chooser, const FileDialogFilter& filter) {
  GtkFileFilter* file_filter = gtk_file_filter_new();
  gtk_file_filter_set_name(file_filter, filter.name.c_str());
  for (const auto& extension : filter.extensions) {
    // "png" becomes "*.png", but "*" stays as it is, since "*.*" would leave out names without a
    // dot. The joined string is a temporary that lives until the call returns.
    gtk_file_filter_add_pattern(file_filter, extension == "*" ? "*" : ("*." + extension).c_str());
  }
  gtk_file_chooser_add_filter(chooser, file_filter);  // takes the floating reference
}

// An existing folder is opened in either mode. Otherwise a save of "/home/a/notes.txt" starts in
// /home/a, if that is a folder, with notes.txt filled in, while an open preselects the file only
// if it exists and else leaves the dialog as it is.
void start_at(GtkFileChooser* chooser, const FileDialogRequest& request) {
  if (!request.options.default_path || request.options.default_path->empty()) return;
  const std::filesystem::path path = *request.options.default_path;
  // Passing an error code keeps the checks from throwing: a path that cannot be examined counts as
  // no folder.
  std::error_code failure;
  if (std::filesystem::is_directory(path, failure)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
  } else if (request.mode == FileDialogMode::save) {
    // A bare name such as "notes.txt" has no parent, so only the name is set.
    if (path.has_parent_path() && std::filesystem::is_directory(path.parent_path(), failure)) {
      gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
    }
    gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  } else if (std::filesystem::exists(path, failure)) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
}

void show_file_dialog(FileDialogRequest request, GtkWindow* parent, const ReplyHandle& reply) {
  const bool save = request.mode == FileDialogMode::save;
  const GtkFileChooserAction action = save                        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : request.options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  // Points into `request`, so it must be used before the request is moved below.
  const char* title = request.options.title ? request.options.title->c_str() : nullptr;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title, parent, action, save ? "_Save" : "_Open", "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, request.options.multiple ? TRUE : FALSE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, save ? TRUE : FALSE);
  for (const auto& filter : request.options.filters) add_filter(chooser, filter);
  start_at(chooser, request);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The request moves into the pending object here, so everything that reads it, the filters and
  // the starting place included, has to come before this.
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_file_response),
                        new PendingFileDialog{std::move(request), reply}, free_pending<PendingFileDialog>,
                        GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  const auto& pending = *static_cast<PendingMessageDialog*>(data);
  const auto& buttons = pending.request.buttons;
  // Buttons answer with their position; anything else (Escape, the window's close button) dismisses.
  if (response >= 0 && static_cast<std::size_t>(response) < buttons.size()) {
    pending.reply.resolve(buttons[static_cast<std::size_t>(response)].reply);
  } else {
    pending.reply.resolve(dismissed_message_reply(pending.request));
  }
  // Comes last, because destroying the dialog drops the signal handler that owns `pending`.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::info:
      return GTK_MESSAGE_INFO;
    case MessageKind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::error:
      return GTK_MESSAGE_ERROR;
  }
  return GTK_MESSAGE_INFO;
}

void show_message_dialog(MessageDialogRequest request, GtkWindow* parent, const ReplyHandle& reply) {
  // The message goes through "%s" so that a percent sign in it is not taken for a format. GTK adds
  // no buttons of its own; the request's are added below.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             message_type(request.kind), GTK_BUTTONS_NONE, "%s", request.message.c_str());
  if (request.title) gtk_window_set_title(GTK_WINDOW(dialog), request.title->c_str());
  for (std::size_t i = 0; i < request.buttons.size(); ++i) {
    // The position serves as the response number. GTK's own numbers, such as the one for closing
    // the window, are negative, so the two cannot clash.
    gtk_dialog_add_button(GTK_DIALOG(dialog), request.buttons[i].text.c_str(), static_cast<gint>(i));
  }
  // Worked out before the request is moved away; being a position, it stays valid afterwards.
  const auto safe = default_message_button(request);
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_message_response),
                        new PendingMessageDialog{std::move(request), reply}, free_pending<PendingMessageDialog>,
                        GConnectFlags{});
  gtk_widget_show_all(dialog);
  if (safe) {
    const auto response = static_cast<gint>(*safe);
    // The default response and the focus are set to the same button, so Enter does not land on
    // another one. For a warning with OK and Cancel this is response 1, Cancel.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), response);
    if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response))
      gtk_widget_grab_focus(button);
  }
}

#ifdef PELMOR_TEST_HOOKS
// A queued test answer stands in for the user; nothing when none is queued.
std::optional<std::expected<nlohmann::ordered_json, std::string>> scripted_reply(const FileDialogRequest& request) {
  auto answer = window::take_scripted_dialog_answer();
  if (!answer) return std::nullopt;
  auto chosen = scripted_file_choice(*answer);
  // A filled optional holding an error: the call is rejected. An empty one would bring up the real
  // dialog instead.
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  return file_dialog_reply(request, *chosen);
}

std::optional<std::expected<nlohmann::ordered_json, std::string>> scripted_reply(const MessageDialogRequest& request) {
  auto answer = window::take_scripted_dialog_answer();
  if (!answer) return std::nullopt;
  return scripted_message_reply(request, *answer);
}
#endif

// The path shared by all dialogs: malformed arguments are rejected before any window is created,
// and the type of the request selects the scripted_reply overload.
template <typename Request, typename Show>
void answer_or_show(std::expected<Request, std::string> request, GtkWindow* parent, const ReplyHandle& reply,
                    Show show) {
  if (!request) {
    reply.reject(request.error());
    return;
  }
#ifdef PELMOR_TEST_HOOKS
  if (auto scripted = scripted_reply(*request)) {
    if (*scripted)
      reply.resolve(**scripted);
    else
      reply.reject(scripted->error());
    return;
  }
#endif
  show(std::move(*request), parent, reply);
}

}  // namespace

// True means that the command was recognized, not that it succeeded: malformed arguments reject
// the reply and still return true. On false the reply is untouched, so answering is left to the
// caller.
bool run_dialog_command(std::string_view command, const nlohmann::json& payload, GtkWindow* parent,
                        const ReplyHandle& reply) {
  if (command == "open" || command == "save") {
    const auto mode = command == "open" ? FileDialogMode::open : FileDialogMode::save;
    answer_or_show(read_file_dialog_request(mode, payload), parent, reply, show_file_dialog);
    return true;
  }
  if (command == "message") {
    answer_or_show(read_message_dialog_request(payload), parent, reply, show_message_dialog);
    return true;
  }
  return false;
}

}  // namespace pelmor::webview
