#pragma once
// The dialog plug-in: the native open, save and message dialogs a page asks for. Each dialog is
// modal to the calling window and answers when the user is done, without a nested main loop, so
// other calls go on while it is open. Main thread only.

#include <gtk/gtk.h>

#include <string_view>

#include <nlohmann/json.hpp>

#include "ipc/invoke.h"

namespace pelmor::webview {

// Runs "plugin:dialog|<command>" for a page of `parent`; false when `command` is not one of the
// dialog commands. `reply` is answered once the dialog closes, or at once when the arguments are
// malformed.
bool run_dialog_command(std::string_view command, const nlohmann::json& payload, GtkWindow* parent,
                        const ReplyHandle& reply);

}  // namespace pelmor::webview
