#pragma once
// Runs the page side's entry points in a web view: settling a call or channel, delivering an event.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

namespace pelmor::webview {

// window.__PELMOR_IPC__.settle(id, value) with value already JSON text.
void settle_in_page(WebKitWebView* web_view, std::uint64_t callback, const std::string& json);

// window.__PELMOR_IPC__.event(record) with the record already JSON text.
void deliver_event_in_page(WebKitWebView* web_view, const std::string& event_json);

}  // namespace pelmor::webview
