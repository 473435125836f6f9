/*
 * Decides which page navigations a WebKit view may follow. The handler returns FALSE to leave a
 * decision to WebKit, and TRUE once it has ignored the request itself, after passing the address
 * to the system where the link rules say so.
 */
#include "webview/external_links.h"

#include <gio/gio.h>

#include "window/sub_windows.h"

namespace pelmor::webview {

void open_url_in_system_browser(const std::string& url) {
  GError* error = nullptr;
  // A failed launch is not reported; the error is only freed.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) g_clear_error(&error);
}

gboolean decide_external_link_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitURIRequest* request =
      webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(navigation));
  const std::string uri = webkit_uri_request_get_uri(request);
  const window::LinkAction action = window::attributions_link_action(uri);
  // Only a navigation in place may go ahead; an allowed address that asks for a new window is
  // still ignored below.
  if (action == window::LinkAction::allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  if (action == window::LinkAction::open_externally) open_url_in_system_browser(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace pelmor::webview
