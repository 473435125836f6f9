/*
 * Builds the web context and answers the requests that pages make under the app's own scheme.
 * on_scheme_request lets through only URIs of the app origin, and finish_with_asset turns the
 * matching embedded asset into a response with status, type and headers. With automation on, a
 * session that starts is given the product name and a handler that asks the caller's function for
 * a web view.
 */
#include "webview/web_context.h"

#include <string>

#include "context/asset_server.h"
#include "context/embedded_assets.h"
#include "support/app_identity.h"

namespace pelmor::webview {
namespace {

void finish_with_asset(WebKitURISchemeRequest* request) {
  const auto response = context::serve_asset(context::embedded_assets(), webkit_uri_scheme_request_get_path(request));
  // g_bytes_new copies the body and the stream takes its own reference to the copy. The engine can
  // therefore go on reading the stream after `response` and the local references are gone.
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> reply(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
  webkit_uri_scheme_response_set_status(reply.get(), response.status, nullptr);
  webkit_uri_scheme_response_set_content_type(reply.get(), response.mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (response.content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy", response.content_security_policy->c_str());
  }
  soup_message_headers_append(headers, "Content-Type", response.mime_type.c_str());
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  // The slash belongs to the prefix so that a longer host such as "localhost2" does not match. The
  // bare origin has no slash and is compared separately.
  if (!uri.starts_with(std::string(app_origin) + "/") && uri != app_origin) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Unknown host");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  finish_with_asset(request);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return (*static_cast<std::function<WebKitWebView*()>*>(data))();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(support::app_identity.product_name).c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // `data` is the function object allocated in create_web_context. It is only lent to the
  // session's signal; the connection on the context owns it.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

GObjectPtr<WebKitWebContext> create_web_context(WebContextOptions options) {
  const std::string identifier(support::app_identity.identifier);
  const std::string data_dir = std::string(g_get_user_data_dir()) + "/" + identifier;
  const std::string cache_dir = std::string(g_get_user_cache_dir()) + "/" + identifier;
  // The base directories can be set only while the data manager is being constructed, and the
  // context likewise takes its manager at construction, so the two have to be made in this order.
  GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  GObjectPtr<WebKitWebContext> web_context(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  // The pages are served from memory and there is no browsing: the smallest caches do.
  webkit_web_context_set_cache_model(web_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  webkit_web_context_register_uri_scheme(web_context.get(), app_scheme, on_scheme_request, nullptr, nullptr);
  // WebKit treats an unknown scheme as neither a secure origin nor a target for cross-origin
  // requests. These two marks give the app's pages the features reserved for secure contexts and
  // let requests to the scheme use CORS.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme);

  if (options.automation) {
    webkit_web_context_set_automation_allowed(web_context.get(), TRUE);
    // Lives as long as the context: the process.
    auto* provider = new std::function<WebKitWebView*()>(std::move(options.automation_web_view));
    // The closure notifier deletes the function object when the connection ends, at the latest
    // with the context, so no other code may delete it.
    g_signal_connect_data(
        web_context.get(), "automation-started", G_CALLBACK(on_automation_started), provider,
        [](gpointer data, GClosure*) { delete static_cast<std::function<WebKitWebView*()>*>(data); }, GConnectFlags{});
  }
  return web_context;
}

}  // namespace pelmor::webview
