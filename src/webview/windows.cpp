/*
 * Keeps the open windows as a list of heap entries, each pairing a GTK toplevel with its WebKit
 * view. Creating a window builds both, connects the signal handlers with the entry as their data,
 * and puts the entry in the list last. After that, callers reach a window by label or id, while
 * GTK and WebKit signals arrive in static handlers that recover the entry and its owner and pass
 * the event to the stored callbacks. A toplevel destroyed while this object lives takes its entry
 * out of the list before the closed callback runs.
 */
#include "webview/windows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include <nlohmann/json.hpp>

#include "support/json_record.h"
#include "webview/external_links.h"
#include "webview/gobject_ptr.h"
#include "webview/opener.h"
#include "webview/text_input.h"
#include "webview/web_context.h"

namespace pelmor::webview {

// Signal handlers hold the address of an entry, so it must stay put while they are connected. The
// list stores unique_ptrs for this reason: when the vector grows it moves the pointers, not the
// entries.
struct Windows::Entry {
  Windows* owner = nullptr;
  Window window;
  GObjectPtr<GtkCssProvider> background;  // the window's colour, replaced when it changes
  bool context_menu_filtered = false;
  bool reloading_after_crash = false;  // from a reload after the page's process ended until it loads
};

namespace {

// Pages may only be ours; links elsewhere are opened through the opener commands, never in place.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Returning FALSE leaves the decision to WebKit's default handling, so response checks are not
  // touched here.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitURIRequest* request =
      webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(navigation));
  const std::string uri = webkit_uri_request_get_uri(request);
  // The slash after the origin matters: without it, an address whose host merely begins with the
  // origin's text would pass as ours.
  const bool ours = uri.starts_with(std::string(app_origin) + "/") || uri == "about:blank";
  // A request for a new window is refused even for one of our own pages. TRUE tells WebKit that
  // the decision has been made and stops further handlers.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !ours) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// The label is written as JSON, which gives a quoted and escaped JavaScript string, so a quotation
// mark in it cannot end the literal early. The freeze keeps page scripts from changing the label
// inside the object.
std::string label_script(const std::string& label) {
  return "window.__PELMOR_WINDOW__ = Object.freeze({ label: " + support::write_json(label) + " });";
}

// The two null lists mean that no address is singled out or excluded, so the script runs in the
// top frame of whatever page the view loads, again on each reload. The content manager keeps its
// own reference, so the one made here is released.
void add_document_start_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// Sets the colour in up to three places: the toplevel's style, the web view and the native window.
// The style rule is written with rgb(), so alpha reaches only the other two. For red 255, green
// 128, blue 0, alpha 128 the rule says rgb(255,128,0), while the web view gets about 1.0, 0.502,
// 0.0, 0.502.
void paint_background(GtkWidget* toplevel, WebKitWebView* web_view, GObjectPtr<GtkCssProvider>& provider,
                      window::WindowColour colour) {
  GtkStyleContext* style = gtk_widget_get_style_context(toplevel);
  // The old provider has to leave the style context before the pointer is reset; otherwise each
  // change of colour would leave one more provider attached.
  if (provider) gtk_style_context_remove_provider(style, GTK_STYLE_PROVIDER(provider.get()));
  provider.reset(gtk_css_provider_new());
  const std::string css = "window { background-color: rgb(" + std::to_string(colour.red) + "," +
                          std::to_string(colour.green) + "," + std::to_string(colour.blue) + "); }";
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
  // Application priority ranks above the theme, so this rule wins over the theme's own window
  // background.
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(provider.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  const GdkRGBA rgba{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
  webkit_web_view_set_background_color(web_view, &rgba);
  // The X server fills a window with its own background the moment it maps it, before the toolkit
  // draws anything; without one the first frame shows whatever lay beneath.
  if (GdkWindow* native = gtk_widget_get_window(toplevel)) {
    // GTK 3 marks this call as deprecated; the warning is silenced around it alone.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(native, &rgba);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
}

}  // namespace

// The web context is kept as a plain pointer with no reference taken, so it must stay alive while
// windows can be created. The message and closed handlers are called without a check and must not
// be empty, unlike the focus and page-started handlers, which are tested first.
Windows::Windows(WebKitWebContext* web_context, bool automation, MessageHandler on_message, ClosedHandler on_closed)
    : web_context_(web_context),
      automation_(automation),
      on_message_(std::move(on_message)),
      on_closed_(std::move(on_closed)) {}

// Handlers are disconnected before the toplevel is destroyed. Otherwise on_destroy would erase the
// entry from the list during this loop and call the closed handler, which is not told of windows
// that end here.
Windows::~Windows() {
  for (auto& entry : entries_) {
    g_signal_handlers_disconnect_by_data(entry->window.toplevel, entry.get());
    g_signal_handlers_disconnect_by_data(entry->window.web_view, entry.get());
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(entry->window.web_view), entry.get());
    gtk_widget_destroy(entry->window.toplevel);
  }
}

// The label must not belong to an open window. The returned pointer leads into the entry, so
// creating or closing other windows leaves it valid; it dangles once this window is destroyed.
std::expected<const Window*, std::string> Windows::create(const WindowSpec& options) {
  if (find(options.label) != nullptr)
    return std::unexpected("a window with label `" + options.label + "` already exists");

  auto entry = std::make_unique<Entry>();
  entry->owner = this;
  entry->window.label = options.label;
  entry->window.id = next_id_++;

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  add_document_start_script(content.get(), label_script(options.label));
  if (!options.initialisation_script.empty()) add_document_start_script(content.get(), options.initialisation_script);
  // A window whose links the shell opens itself keeps them from the opener's hook, whose scope
  // would refuse the web addresses that window is there to open.
  if (!options.links_open_externally) add_document_start_script(content.get(), std::string(opener_link_hook_script));
  // Connected before the name is registered, so a message cannot arrive with nobody listening. The
  // name makes the page's channel window.webkit.messageHandlers.ipc.
  g_signal_connect(content.get(), "script-message-received::ipc", G_CALLBACK(on_script_message), entry.get());
  webkit_user_content_manager_register_script_message_handler(content.get(), "ipc");

  // Every window's page comes from this program: one web process serves them all, the new view
  // related to a window that is open. A related view takes its context and automation from that
  // window's view; the engine refuses them named beside it.
  WebKitWebView* related = entries_.empty() ? nullptr : entries_.front()->window.web_view;
  // The content manager can only be given while the view is constructed, so its scripts and
  // message handler are set up beforehand. The view holds its own reference, and the local one
  // ends with this function.
  auto* web_view = related != nullptr
                       ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                      "user-content-manager", content.get(), nullptr))
                       : WEBKIT_WEB_VIEW(g_object_new(
                             WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", content.get(),
                             "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  // Pages are never navigated back to, so none is kept for that.
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(web_view), FALSE);
  // The policy is chosen once, for the life of the window. Neither handler receives the entry, so
  // neither can depend on per-window state.
  g_signal_connect(
      web_view, "decide-policy",
      options.links_open_externally ? G_CALLBACK(decide_external_link_policy) : G_CALLBACK(on_decide_policy), nullptr);

  GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(toplevel), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(toplevel), options.width, options.height);
  // The size request acts as the minimum size. An 800 by 600 window with a minimum width of 400
  // can shrink to 400 wide; if it is not resizable, the next request replaces this one with 800 by
  // 600.
  if (options.min_width > 0 || options.min_height > 0)
    gtk_widget_set_size_request(toplevel, options.min_width, options.min_height);
  // A window that cannot be resized takes its size from what it requests.
  if (!options.resizable) gtk_widget_set_size_request(toplevel, options.width, options.height);
  gtk_window_set_resizable(GTK_WINDOW(toplevel), options.resizable);
  // Moving a window that has not been shown yet sets where it first appears. The casts drop any
  // fraction, so 100.9 becomes 100.
  if (options.position) {
    gtk_window_move(GTK_WINDOW(toplevel), static_cast<gint>(options.position->x),
                    static_cast<gint>(options.position->y));
  }
  gtk_window_set_decorated(GTK_WINDOW(toplevel), options.decorated);
  // The container takes over the new view's floating reference, so destroying the toplevel lets go
  // of the view too. The entry's two pointers own nothing.
  gtk_container_add(GTK_CONTAINER(toplevel), GTK_WIDGET(web_view));
  g_signal_connect(web_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), entry.get());
  // Connected before the page is requested below, so the first load is reported as well as later
  // ones.
  g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), entry.get());
  g_signal_connect(toplevel, "destroy", G_CALLBACK(on_destroy), entry.get());
  g_signal_connect(toplevel, "focus-in-event", G_CALLBACK(on_focus_in), entry.get());

  entry->window.toplevel = toplevel;
  entry->window.web_view = web_view;
  // Realised first, so that the window has its colour before it is first mapped; a hidden window's
  // page renders while the window stays hidden.
  gtk_widget_realize(toplevel);
  // Has to follow the realise step: without a native window, paint_background skips the background
  // that the X server uses.
  if (options.background) paint_background(toplevel, web_view, entry->background, *options.background);
  const std::string uri = std::string(app_origin) + "/" + options.page;
  webkit_web_view_load_uri(web_view, uri.c_str());
  // The view is shown even in a hidden window, because showing the toplevel later does not show
  // its children.
  gtk_widget_show(GTK_WIDGET(web_view));
  if (options.visible) gtk_widget_show(toplevel);

  // Until this point find and all do not know the window. Moving the unique_ptr leaves the entry
  // where it is, so the addresses given to the signals still hold.
  entries_.push_back(std::move(entry));
  return &entries_.back()->window;
}

// At most one entry can match, since create refuses a label that is in use.
Windows::Entry* Windows::find_entry(std::string_view label) const {
  for (const auto& entry : entries_) {
    if (entry->window.label == label) return entry.get();
  }
  return nullptr;
}

const Window* Windows::find(std::string_view label) const {
  const Entry* entry = find_entry(label);
  return entry != nullptr ? &entry->window : nullptr;
}

// If a window closes and another takes its label, the old id finds nothing while the label finds
// the new window.
const Window* Windows::find(std::uint64_t id) const {
  for (const auto& entry : entries_) {
    if (entry->window.id == id) return &entry->window;
  }
  return nullptr;
}

// Listed in order of creation. Each pointer lasts only as long as its window, so the result should
// not be kept across closes.
std::vector<const Window*> Windows::all() const {
  std::vector<const Window*> windows;
  for (const auto& entry : entries_) windows.push_back(&entry->window);
  return windows;
}

namespace {

std::string no_window_text(std::string_view label) { return "window `" + std::string(label) + "` not found"; }

}  // namespace

std::expected<void, std::string> Windows::show(std::string_view label) {
  const Window* window = find(label);
  if (window == nullptr) return std::unexpected(no_window_text(label));
  gtk_widget_show(window->toplevel);
  gtk_window_present(GTK_WINDOW(window->toplevel));
  return {};
}

// gtk_window_present also shows a hidden window, so focusing one makes it appear.
std::expected<void, std::string> Windows::focus(std::string_view label) {
  const Window* window = find(label);
  if (window == nullptr) return std::unexpected(no_window_text(label));
  gtk_window_present(GTK_WINDOW(window->toplevel));
  return {};
}

std::expected<void, std::string> Windows::set_title(std::string_view label, const std::string& title) {
  const Window* window = find(label);
  if (window == nullptr) return std::unexpected(no_window_text(label));
  gtk_window_set_title(GTK_WINDOW(window->toplevel), title.c_str());
  return {};
}

// False for an unknown label too. A minimised window still counts as visible, because this reads
// the widget's own flag.
bool Windows::is_visible(std::string_view label) const {
  const Window* window = find(label);
  return window != nullptr && gtk_widget_get_visible(window->toplevel);
}

// Asks for a close as the title bar's button would, and the window still exists when this returns.
// The entry goes later, in on_destroy. An unknown label is ignored.
void Windows::close(std::string_view label) {
  if (const Window* window = find(label)) gtk_window_close(GTK_WINDOW(window->toplevel));
}

// Looks up the entry rather than the public Window, because the provider to be replaced is kept
// only there.
std::expected<void, std::string> Windows::set_background(std::string_view label, window::WindowColour colour) {
  Entry* entry = find_entry(label);
  if (entry == nullptr) return std::unexpected(no_window_text(label));
  paint_background(entry->window.toplevel, entry->window.web_view, entry->background, colour);
  return {};
}

std::optional<WindowBackgrounds> Windows::backgrounds(std::string_view label) const {
  const Window* window = find(label);
  if (window == nullptr) return std::nullopt;
  const auto colour_of = [](const GdkRGBA& rgba) {
    // Rounding undoes the division by 255 in paint_background: 128 becomes about 0.50196, and a
    // product of 127.9999 would be cut to 127 without it.
    const auto channel = [](double value) { return static_cast<std::uint8_t>(std::lround(value * 255.0)); };
    return window::WindowColour{channel(rgba.red), channel(rgba.green), channel(rgba.blue), channel(rgba.alpha)};
  };
  GtkStyleContext* style = gtk_widget_get_style_context(window->toplevel);
  GdkRGBA* painted = nullptr;
  // The style context hands out a newly allocated colour, which is freed once it has been
  // converted.
  gtk_style_context_get(style, gtk_style_context_get_state(style), GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &painted,
                        nullptr);
  if (painted == nullptr) return std::nullopt;
  const window::WindowColour native = colour_of(*painted);
  gdk_rgba_free(painted);
  GdkRGBA shown{};
  webkit_web_view_get_background_color(window->web_view, &shown);
  return WindowBackgrounds{.window = native, .web_view = colour_of(shown)};
}

std::expected<void, std::string> Windows::present(std::string_view label) {
  const Window* window = find(label);
  if (window == nullptr) return std::unexpected(no_window_text(label));
  // Focus has to be allowed first, since the request to present the window would otherwise raise
  // it without giving it the keyboard.
  gtk_window_set_accept_focus(GTK_WINDOW(window->toplevel), TRUE);
  gtk_window_present(GTK_WINDOW(window->toplevel));
  return {};
}

std::expected<void, std::string> Windows::configure_text_input(std::string_view label) {
  Entry* entry = find_entry(label);
  if (entry == nullptr) return std::unexpected(no_window_text(label));
  // The flag is still false on the first call, which therefore asks for the filter; later calls
  // pass false and do not connect a second one.
  configure_linux_webkit_text_input(entry->window.web_view, !entry->context_menu_filtered);
  entry->context_menu_filtered = true;
  return {};
}

// GTK measures in logical pixels, and the result is in device pixels. At scale 2, a frame at
// 100,50 of 820 by 640 around an 800 by 600 content area gives 200,100, 1640 by 1280 and 1600 by
// 1200. WindowSpec's position is logical, so these values must be divided by the scale before they
// are used there.
std::optional<window::MainWindowGeometry> Windows::geometry(std::string_view label) const {
  const Window* window = find(label);
  if (window == nullptr) return std::nullopt;
  GdkWindow* native = gtk_widget_get_window(window->toplevel);
  if (native == nullptr) return std::nullopt;
  const int scale = gtk_widget_get_scale_factor(window->toplevel);
  GdkRectangle frame{};
  gdk_window_get_frame_extents(native, &frame);
  int inner_width = 0;
  int inner_height = 0;
  gtk_window_get_size(GTK_WINDOW(window->toplevel), &inner_width, &inner_height);
  return window::MainWindowGeometry{.scale = static_cast<double>(scale),
                                    .outer_x = frame.x * scale,
                                    .outer_y = frame.y * scale,
                                    .outer_width = frame.width * scale,
                                    .outer_height = frame.height * scale,
                                    .inner_width = inner_width * scale,
                                    .inner_height = inner_height * scale};
}

std::optional<window::ToolkitThemeReport> Windows::theme_report(std::string_view label) const {
  const Window* window = find(label);
  if (window == nullptr) return std::nullopt;
  GtkSettings* settings = gtk_widget_get_settings(window->toplevel);
  if (settings == nullptr) return std::nullopt;
  gchar* name = nullptr;
  gboolean prefer_dark = FALSE;
  g_object_get(settings, "gtk-theme-name", &name, "gtk-application-prefer-dark-theme", &prefer_dark, nullptr);
  // Once set_prefers_dark has run, the setting may hold the application's own request, so the
  // remembered value goes first. On a light desktop, after a request for dark, the setting reads
  // TRUE and the report says false.
  window::ToolkitThemeReport report{.theme_name = name != nullptr ? name : "",
                                    .prefer_dark = desktop_prefers_dark_.value_or(prefer_dark != FALSE)};
  g_free(name);
  if (const char* override_theme = g_getenv("GTK_THEME")) report.theme_override = std::string(override_theme);
  return report;
}

void Windows::set_prefers_dark(std::optional<bool> prefers_dark) {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  // Read on the first call only, because later the setting may hold our own value. On a light
  // desktop, asking for dark saves false and sets TRUE; a later call with nothing uses the saved
  // false and sets it back.
  if (!desktop_prefers_dark_) {
    gboolean desktop = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &desktop, nullptr);
    desktop_prefers_dark_ = desktop != FALSE;
  }
  const gboolean wanted = prefers_dark.value_or(*desktop_prefers_dark_) ? TRUE : FALSE;
  gboolean current = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
  // The toolkit loads its whole theme again on every set, the same value too (at start-up, most
  // windows ask for the theme they already have).
  if ((current != FALSE) != (wanted != FALSE))
    g_object_set(settings, "gtk-application-prefer-dark-theme", wanted, nullptr);
}

void Windows::on_destroy(GtkWidget*, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  Windows* self = entry->owner;
  // Copied because erasing the entry frees its label, which the closed handler still needs.
  const std::string label = entry->window.label;
  // The view and its content manager may outlive the entry if something else holds a reference, so
  // their handlers must go before the entry is freed.
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(entry->window.web_view), entry);
  g_signal_handlers_disconnect_by_data(entry->window.web_view, entry);
  std::erase_if(self->entries_, [entry](const auto& candidate) { return candidate.get() == entry; });
  // Called last, so the handler no longer finds the window and can create another with the same
  // label.
  self->on_closed_(label);
}

void Windows::on_web_process_terminated(WebKitWebView* web_view, WebKitWebProcessTerminationReason reason,
                                        gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // we ended it and know why
  const char* label = entry->window.label.c_str();
  // A page that ends again before it has loaded would only end again: it stays blank instead.
  if (entry->reloading_after_crash) {
    std::fprintf(stderr, "pelmor: the page of window %s ended again before it loaded\n", label);
    return;
  }
  // Left alone the window would stay blank. The page comes back with what it keeps in the web
  // context's storage, the commit draft among it.
  std::fprintf(stderr, "pelmor: the page of window %s ended (%s); loading it again\n", label,
               reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crashed");
  // Set before the reload, so that a process ending during that load finds the flag and stops.
  // Once the load finishes the flag is cleared, and a later crash earns a new reload.
  entry->reloading_after_crash = true;
  webkit_web_view_reload(web_view);
}

// A reload after a crash also reports a started page. The flag is cleared on finish and not on
// start, or a page that crashes while loading would be reloaded endlessly.
void Windows::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  if (event == WEBKIT_LOAD_STARTED && entry->owner->on_page_started_) {
    entry->owner->on_page_started_(entry->window.label);
  }
  if (event == WEBKIT_LOAD_FINISHED) entry->reloading_after_crash = false;
}

gboolean Windows::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  if (entry->owner->on_focused_) entry->owner->on_focused_(entry->window.label);
  // FALSE lets GTK go on with its own focus handling.
  return FALSE;
}

void Windows::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* entry = static_cast<Entry*>(data);
  auto call = read_page_call(webkit_javascript_result_get_js_value(result));
  if (!call) {
    std::fprintf(stderr, "pelmor: ignored a malformed message from window %s\n", entry->window.label.c_str());
    return;
  }
  // The handler gets its own copy of the window's record, so label and id stay readable if the
  // window closes meanwhile. The copied widget pointers keep nothing alive; looking up the id
  // tells whether the window is still open.
  entry->owner->on_message_(entry->window, std::move(*call));
}

}  // namespace pelmor::webview
