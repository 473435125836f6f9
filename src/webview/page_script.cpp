/*
 * Builds short script calls and evaluates them in the page without waiting for them. A page that
 * lacks the entry object skips the call.
 */
#include "webview/page_script.h"

namespace pelmor::webview {
namespace {

void run(WebKitWebView* web_view, const std::string& script) {
  // The null callback means that results and script errors are dropped.
  webkit_web_view_evaluate_javascript(web_view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace

// The JSON is pasted in as script source without escaping, so it must already be complete JSON.
void settle_in_page(WebKitWebView* web_view, std::uint64_t callback, const std::string& json) {
  run(web_view,
      "window.__PELMOR_IPC__ && window.__PELMOR_IPC__.settle(" + std::to_string(callback) + ", " + json + ");");
}

void deliver_event_in_page(WebKitWebView* web_view, const std::string& event_json) {
  run(web_view, "window.__PELMOR_IPC__ && window.__PELMOR_IPC__.event(" + event_json + ");");
}

}  // namespace pelmor::webview
