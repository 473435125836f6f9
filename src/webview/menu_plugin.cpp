/*
 * Answers a page's menu calls from a table of resources and builds a GTK menu only for a popup.
 * Creating and closing a resource are answered at once, while a popup that is shown keeps its
 * reply in a heap record until the menu closes. The popup reads entries that point into the
 * resource table, but the widgets get their own copies of channel and id. The page may therefore
 * release its resources while the menu is still open.
 */
#include "webview/menu_plugin.h"

#include <gtk/gtk.h>

#include <string>

#ifdef PELMOR_TEST_HOOKS
#include "window/scripted_menus.h"
#endif

namespace pelmor::webview {
namespace {

// Owned by the signal connection of one widget. It holds copies, so a choice can still be sent
// after the page has closed the item's resource.
struct ItemChoice {
  Channel handler;
  std::string id;
};

// One shown menu: answered when the menu has closed.
struct PendingPopup {
  // A copy of the reply handle, since the answer is sent long after the call that brought it has
  // returned.
  ReplyHandle reply;
  GtkWidget* menu = nullptr;
};

// GLib runs this when the closure dies, which happens with the item's widget, so each choice is
// freed once whether or not it was activated.
void free_choice(gpointer choice, GClosure*) { delete static_cast<ItemChoice*>(choice); }

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto& choice = *static_cast<ItemChoice*>(data);
  choice.handler.send(choice.id);
}

// Deactivation comes before the chosen item's activation: the answer and the menu's end wait for
// the main loop's next turn, so the page hears of the choice first.
void on_menu_deactivate(GtkMenuShell*, gpointer data) {
  g_idle_add(
      [](gpointer pending_data) {
        auto* pending = static_cast<PendingPopup*>(pending_data);
        pending->reply.resolve(nullptr);
        // Destroying the menu destroys its items too, and with them the choices their signals own.
        // That is why this must not happen before the activation has run.
        gtk_widget_destroy(pending->menu);
        delete pending;
        // Runs once only: the record has just been deleted, so a second turn would read freed
        // memory.
        return G_SOURCE_REMOVE;
      },
      data);
}

GtkWidget* build_menu(const std::vector<MenuEntry>& entries) {
  GtkWidget* menu = gtk_menu_new();
  for (const MenuEntry& entry : entries) {
    GtkWidget* widget = nullptr;
    if (entry.separator) {
      widget = gtk_separator_menu_item_new();
    } else {
      widget = gtk_menu_item_new_with_label(entry.text.c_str());
      gtk_widget_set_sensitive(widget, entry.enabled ? TRUE : FALSE);
      // An item without a handler is still shown and can be clicked; the menu then closes and
      // nothing is sent.
      if (entry.item->handler) {
        g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activate),
                              new ItemChoice{*entry.item->handler, entry.item->id}, free_choice, GConnectFlags{});
      }
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  // For a GtkMenu this shows the items but not the menu itself, so the visibility test after the
  // popup call really tells whether the menu came up.
  gtk_widget_show_all(menu);
  return menu;
}

#ifdef PELMOR_TEST_HOOKS
// A queued choice stands in for the user: the named entry, if shown and enabled, is chosen.
void answer_scripted(const nlohmann::json& choice, const std::vector<MenuEntry>& entries) {
  nlohmann::json shown = nlohmann::json::array();
  for (const MenuEntry& entry : entries) {
    if (entry.separator)
      shown.push_back(nullptr);
    else
      shown.push_back({{"text", entry.text}, {"enabled", entry.enabled}});
  }
  window::record_scripted_menu(std::move(shown));
  // Any choice that is not text leaves the menu without a selection, as if the user had dismissed
  // it. The shown entries have been recorded by then.
  if (!choice.is_string()) return;
  for (const MenuEntry& entry : entries) {
    // The first enabled entry with exactly this text wins; a disabled one of the same name is
    // passed over.
    if (entry.separator || !entry.enabled || entry.text != choice.get_ref<const std::string&>()) continue;
    if (entry.item->handler) {
      Channel handler = *entry.item->handler;
      handler.send(entry.item->id);
    }
    return;
  }
}
#endif

}  // namespace

// Returning true means the reply has been settled here or, for a shown menu, will be when it
// closes. Returning false leaves the reply untouched.
bool MenuPlugin::run(std::string_view plugin, std::string_view command, const nlohmann::json& payload,
                     const InvokeMessage& invoke, const Windows& windows, std::string_view calling_label) {
  const ReplyHandle& reply = invoke.reply;
  if (plugin == "menu" && command == "new") {
    auto value = read_menu_new(payload, invoke.open_channel);
    if (!value) {
      reply.reject(value.error());
      return true;
    }
    reply.resolve(resources_.add(std::move(*value)));
    note_change();
    return true;
  }
  if (plugin == "menu" && command == "popup") {
    popup(payload, reply, windows, calling_label);
    return true;
  }
  if (plugin == "resources" && command == "close") {
    auto id = read_resource_close(payload);
    if (!id) {
      reply.reject(id.error());
    } else if (resources_.close(*id)) {
      reply.resolve(nullptr);
    } else {
      reply.reject("resource not found: " + std::to_string(*id));
    }
    note_change();
    return true;
  }
  return false;
}

void MenuPlugin::popup(const nlohmann::json& payload, const ReplyHandle& reply, const Windows& windows,
                       std::string_view calling_label) {
  auto call = read_menu_popup(payload);
  if (!call) {
    reply.reject(call.error());
    return;
  }
  const std::string label = call->window.value_or(std::string(calling_label));
  const Window* window = windows.find(label);
  if (window == nullptr) {
    reply.reject("window not found: " + label);
    return;
  }
  // The entries hold pointers into resources_, so they may be used only within this call, before a
  // close command can erase an item.
  auto entries = resources_.entries(call->menu);
  if (!entries) {
    reply.reject(entries.error());
    return;
  }
#ifdef PELMOR_TEST_HOOKS
  // Taken before the surface check, so a scripted choice needs no realised window.
  if (auto choice = window::take_scripted_menu_choice()) {
    answer_scripted(*choice, *entries);
    reply.resolve(nullptr);
    return;
  }
#endif
  // A widget has a GdkWindow only once it is realised, and the popup needs one to place its
  // rectangle against.
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window->web_view));
  if (surface == nullptr) {
    reply.reject("menu could not be shown: the window is not realised");
    return;
  }
  GtkWidget* menu = build_menu(*entries);
  gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(window->web_view), nullptr);
  auto* pending = new PendingPopup{.reply = reply, .menu = menu};
  g_signal_connect(menu, "deactivate", G_CALLBACK(on_menu_deactivate), pending);
  // The casts drop the fraction, so a click at 12.7, 30.2 becomes a one-pixel rectangle at 12, 30.
  const GdkRectangle point{.x = static_cast<int>(call->x), .y = static_cast<int>(call->y), .width = 1, .height = 1};
  // Both gravities are north-west, so the menu's top left corner lands on the top left of that
  // rectangle.
  gtk_menu_popup_at_rect(GTK_MENU(menu), surface, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
  if (!gtk_widget_get_visible(menu)) {
    // Never shown, so never deactivated: the menu ends here.
    g_signal_handlers_disconnect_by_data(menu, pending);
    // The handler is disconnected before this, so a deactivation during destruction cannot queue
    // an idle call on the record deleted next.
    gtk_widget_destroy(menu);
    delete pending;
    reply.reject("menu could not be shown");
  }
}

void MenuPlugin::note_change() const {
#ifdef PELMOR_TEST_HOOKS
  window::note_live_menu_resources(resources_.live_count());
#endif
}

}  // namespace pelmor::webview
