#pragma once
// The one web context that every window shares: its persistent storage, the pelmor scheme and, for
// tests, automation.

#include <webkit2/webkit2.h>

#include <functional>

#include "webview/gobject_ptr.h"

namespace pelmor::webview {

inline constexpr const char* app_scheme = "pelmor";
inline constexpr const char* app_origin = "pelmor://localhost";

struct WebContextOptions {
  bool automation = false;
  // Called when a WebDriver session asks for a browsing context; answers the web view to drive.
  std::function<WebKitWebView*()> automation_web_view;
};

GObjectPtr<WebKitWebContext> create_web_context(WebContextOptions options);

}  // namespace pelmor::webview
