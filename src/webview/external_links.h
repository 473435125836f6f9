#pragma once
// Links of the attributions window: web addresses open in the desktop's browser, the
// application's own pages stay in the window, anything else is refused. Main thread only.

#include <webkit2/webkit2.h>

#include <string>

namespace pelmor::webview {

// Hands the address to the desktop's default handler through GIO (never a shell); a failure is
// dropped.
void open_url_in_system_browser(const std::string& url);

// The decide-policy handler of a window whose links open externally.
gboolean decide_external_link_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer);

}  // namespace pelmor::webview
