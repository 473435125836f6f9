/*
 * Sets up spell checking on the web view's context and trims the engine's context menu before it
 * is shown. The filter works on any object with the calls it needs, and MenuView supplies them
 * over WebKit's own menu, with submenus as further views of the same kind. A new view is made each
 * time the menu signal arrives.
 */
#include "webview/text_input.h"

#include <memory>
#include <optional>
#include <vector>

#include "window/text_input.h"

namespace pelmor::webview {
namespace {

// The kept actions are named by these numbers.
static_assert(WEBKIT_CONTEXT_MENU_ACTION_COPY == 14 && WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL == 18);
static_assert(WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS == 21 && WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR == 25);
static_assert(WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT == 31 && WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT == 45);

// The web engine's menu as the filter sees it. The items are held while the filter looks at them,
// as removing one from the menu may drop the menu's own reference.
class MenuView {
 public:
  explicit MenuView(WebKitContextMenu* menu) : menu_(menu) {}

  std::vector<std::shared_ptr<WebKitContextMenuItem>> items() const {
    std::vector<std::shared_ptr<WebKitContextMenuItem>> items;
    for (GList* link = webkit_context_menu_get_items(menu_); link != nullptr; link = link->next) {
      auto* item = WEBKIT_CONTEXT_MENU_ITEM(link->data);
      // Each item gets a reference that its shared_ptr gives back. The vector is also a snapshot:
      // the filter can remove items while walking it, without following list links that the
      // removal has changed.
      items.emplace_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)), g_object_unref);
    }
    return items;
  }
  bool is_separator(const std::shared_ptr<WebKitContextMenuItem>& item) const {
    return webkit_context_menu_item_is_separator(item.get());
  }
  // The filter gets the stock action as a plain number, which is why the enum values are asserted
  // above: headers with other values stop the build instead of letting the wrong entries through.
  int action(const std::shared_ptr<WebKitContextMenuItem>& item) const {
    return static_cast<int>(webkit_context_menu_item_get_stock_action(item.get()));
  }
  std::optional<MenuView> submenu(const std::shared_ptr<WebKitContextMenuItem>& item) const {
    WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item.get());
    if (submenu == nullptr) return std::nullopt;
    return MenuView(submenu);
  }
  void remove(const std::shared_ptr<WebKitContextMenuItem>& item) { webkit_context_menu_remove(menu_, item.get()); }

 private:
  WebKitContextMenu* menu_;
};

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  MenuView view(menu);
  window::filter_linux_webkit_text_context_menu(view);
  return FALSE;  // the engine shows what is left
}

}  // namespace

void configure_linux_webkit_text_input(WebKitWebView* web_view, bool connect_menu_filter) {
  if (WebKitWebContext* context = webkit_web_view_get_context(web_view)) {
    const auto languages = window::linux_spell_checking_languages(window::process_locale_variables());
    std::vector<const gchar*> list;
    // The array borrows its strings from `languages`, which must stay unchanged until the call
    // below. With no languages it holds just the closing null.
    for (const auto& language : languages) list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(context, list.data());
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
  }
  if (connect_menu_filter) g_signal_connect(web_view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace pelmor::webview
