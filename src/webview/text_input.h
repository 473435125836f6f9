#pragma once
// Text input in a web view: spell checking in the user's language on its web context, and the
// context-menu filter that keeps the editing and spelling entries. Main thread only.

#include <webkit2/webkit2.h>

namespace pelmor::webview {

// Sets the web context's spell-checking language and switches spell checking on; connects the
// menu filter only when `connect_menu_filter` (once per web view is enough).
void configure_linux_webkit_text_input(WebKitWebView* web_view, bool connect_menu_filter);

}  // namespace pelmor::webview
