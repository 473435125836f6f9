#pragma once
// The native menus a page builds for one popup, as plain data: items (a label, an enabled flag and
// the channel its choice is sent on), separators and menus holding them, each under a resource id
// the page releases when it is done. The toolkit's menu is made from these only while it is shown.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ipc/invoke.h"

namespace pelmor::webview {

using ResourceId = std::uint32_t;

struct MenuItemResource {
  std::string text;
  bool enabled = true;
  std::optional<Channel> handler;  // receives the item's id when the item is chosen
  std::string id;
};

struct SeparatorResource {};

struct MenuResource {
  std::vector<ResourceId> items;
};

using MenuResourceValue = std::variant<MenuItemResource, SeparatorResource, MenuResource>;

// One entry of a menu about to be shown.
struct MenuEntry {
  bool separator = false;
  std::string text;
  bool enabled = false;
  const MenuItemResource* item = nullptr;  // null for a separator
};

class MenuResources {
 public:
  ResourceId add(MenuResourceValue value);
  const MenuResourceValue* find(ResourceId id) const;
  // False when nothing lives under `id`.
  bool close(ResourceId id);
  std::size_t live_count() const { return resources_.size(); }
  // The entries of the menu `id`, in order; fails when it is not a menu or holds a released item.
  std::expected<std::vector<MenuEntry>, std::string> entries(ResourceId id) const;

 private:
  std::map<ResourceId, MenuResourceValue> resources_;
  ResourceId last_id_ = 0;
};

// Reads "plugin:menu|new": {kind: "MenuItem", options: {id, text, enabled, handler}},
// {kind: "PredefinedMenuItem", options: {item: "Separator"}} or {kind: "Menu", options: {items}},
// the items being resource ids. `open_channel` turns the handler's channel argument into a channel.
std::expected<MenuResourceValue, std::string> read_menu_new(
    const nlohmann::json& payload, const std::function<Channel(std::uint64_t id)>& open_channel);

struct MenuPopupCall {
  ResourceId menu = 0;
  std::optional<std::string> window;  // the calling window when absent
  double x = 0;                       // logical pixels in the window's page
  double y = 0;
};

// Reads "plugin:menu|popup": {rid, window?, at: {x, y}}.
std::expected<MenuPopupCall, std::string> read_menu_popup(const nlohmann::json& payload);

// Reads "plugin:resources|close": {rid}.
std::expected<ResourceId, std::string> read_resource_close(const nlohmann::json& payload);

}  // namespace pelmor::webview
