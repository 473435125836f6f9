/*
 * Keeps a page's menu parts under numeric ids and reads the JSON arguments of the calls that make,
 * show and release them. The readers check shape and types only and return either a value or the
 * error text for the page. Whether the ids inside a menu still exist is settled later, when its
 * entries are gathered for a popup. Menus refer to items by id and do not own them, so each part
 * is released separately.
 */
#include "webview/menu_resources.h"

#include <charconv>

#include "support/json_record.h"

namespace pelmor::webview {
namespace {

// These names go into the error texts, so the page can tell which call was refused.
constexpr std::string_view new_command = "plugin:menu|new";
constexpr std::string_view popup_command = "plugin:menu|popup";
constexpr std::string_view close_command = "plugin:resources|close";

// Accepts the channel prefix followed by decimal digits and nothing else, and opens the channel
// only once the whole text has been read.
std::expected<Channel, std::string> read_handler(const std::string& argument,
                                                 const std::function<Channel(std::uint64_t id)>& open_channel) {
  const auto refused = std::unexpected(support::argument_error_text(new_command, "handler", "expected a channel"));
  if (!argument.starts_with(channel_argument_prefix)) return refused;
  const std::string_view digits = std::string_view(argument).substr(channel_argument_prefix.size());
  std::uint64_t id = 0;
  const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // The three tests cover different input: nothing after the prefix, a number that is malformed or
  // too large for 64 bits, and trailing characters. With "42" the parse ends at the end of the
  // text and gives 42; with "42x" it stops at the x and is refused.
  if (digits.empty() || failure != std::errc{} || end != digits.data() + digits.size()) return refused;
  return open_channel(id);
}

// Only the text is required. The handler is handled last, so no channel is opened for an item
// whose other options are refused.
std::expected<MenuResourceValue, std::string> read_item(const nlohmann::json& options,
                                                        const std::function<Channel(std::uint64_t id)>& open_channel) {
  auto text = support::decode_argument<std::string>(options, new_command, "text");
  if (!text) return std::unexpected(std::move(text.error()));
  auto enabled = support::decode_argument<std::optional<bool>>(options, new_command, "enabled");
  if (!enabled) return std::unexpected(std::move(enabled.error()));
  auto id = support::decode_argument<std::optional<std::string>>(options, new_command, "id");
  if (!id) return std::unexpected(std::move(id.error()));
  auto handler = support::decode_argument<std::optional<std::string>>(options, new_command, "handler");
  if (!handler) return std::unexpected(std::move(handler.error()));
  // A missing enabled flag means enabled, and a missing id becomes empty text, which is then what
  // the handler receives.
  MenuItemResource item{.text = std::move(*text), .enabled = enabled->value_or(true), .id = id->value_or("")};
  // One star reaches the optional inside the expected, two reach the text itself.
  if (*handler) {
    auto channel = read_handler(**handler, open_channel);
    if (!channel) return std::unexpected(std::move(channel.error()));
    item.handler = std::move(*channel);
  }
  return item;
}

}  // namespace

// Ids start at 1 and a closed id is not given out again until the 32-bit counter wraps, so a stale
// id finds nothing instead of a newer resource.
ResourceId MenuResources::add(MenuResourceValue value) {
  last_id_ += 1;
  resources_.emplace(last_id_, std::move(value));
  return last_id_;
}

// The pointer stays valid while other resources are added or closed, as map nodes do not move; it
// dies when this id is closed.
const MenuResourceValue* MenuResources::find(ResourceId id) const {
  const auto found = resources_.find(id);
  return found == resources_.end() ? nullptr : &found->second;
}

// Closing a menu leaves its items alive, and closing an item leaves its id in any menu that lists
// it. Such a menu is then refused by entries().
bool MenuResources::close(ResourceId id) { return resources_.erase(id) == 1; }

std::expected<std::vector<MenuEntry>, std::string> MenuResources::entries(ResourceId id) const {
  // std::get_if returns null for a null pointer as well as for another alternative, so an unknown
  // id and an id that is not a menu both end in the same error.
  const auto* menu = std::get_if<MenuResource>(find(id));
  if (menu == nullptr) return std::unexpected("menu not found: " + std::to_string(id));
  std::vector<MenuEntry> entries;
  entries.reserve(menu->items.size());
  for (const ResourceId item_id : menu->items) {
    // Looked up afresh for each position, so an id listed twice yields two entries sharing one
    // item.
    const MenuResourceValue* value = find(item_id);
    if (const auto* item = std::get_if<MenuItemResource>(value)) {
      entries.push_back({.text = item->text, .enabled = item->enabled, .item = item});
    } else if (value != nullptr && std::holds_alternative<SeparatorResource>(*value)) {
      entries.push_back({.separator = true});
    } else {
      // Reached for a released id and also for a menu inside a menu, as submenus are not
      // supported. One such id fails the whole popup instead of showing a shortened menu.
      return std::unexpected("menu item not found: " + std::to_string(item_id));
    }
  }
  return entries;
}

// Chooses the reader by kind. Item ids of a menu are not looked up here, so a menu naming an
// unknown id is created and fails only when it is shown.
std::expected<MenuResourceValue, std::string> read_menu_new(
    const nlohmann::json& payload, const std::function<Channel(std::uint64_t id)>& open_channel) {
  auto kind = support::decode_argument<std::string>(payload, new_command, "kind");
  if (!kind) return std::unexpected(std::move(kind.error()));
  auto found = support::find_argument(payload, new_command, "options", false);
  if (!found) return std::unexpected(std::move(found.error()));
  const nlohmann::json& options = **found;
  if (!options.is_object()) {
    return std::unexpected(support::argument_error_text(new_command, "options", "expected an object"));
  }
  if (*kind == "MenuItem") return read_item(options, open_channel);
  if (*kind == "PredefinedMenuItem") {
    auto item = support::decode_argument<std::string>(options, new_command, "item");
    if (!item) return std::unexpected(std::move(item.error()));
    if (*item != "Separator") {
      return std::unexpected(support::argument_error_text(new_command, "item", "unknown predefined item " + *item));
    }
    return SeparatorResource{};
  }
  if (*kind == "Menu") {
    // Missing items give an empty menu, not an error.
    auto items = support::decode_argument<std::optional<std::vector<ResourceId>>>(options, new_command, "items");
    if (!items) return std::unexpected(std::move(items.error()));
    return MenuResource{.items = items->value_or(std::vector<ResourceId>{})};
  }
  return std::unexpected(support::argument_error_text(new_command, "kind", "unknown menu kind " + *kind));
}

// The window may be left out, in which case the popup uses the caller's own. The coordinates stay
// doubles here and are cut to whole pixels only when the menu is placed.
std::expected<MenuPopupCall, std::string> read_menu_popup(const nlohmann::json& payload) {
  auto rid = support::decode_argument<ResourceId>(payload, popup_command, "rid");
  if (!rid) return std::unexpected(std::move(rid.error()));
  auto window = support::decode_argument<std::optional<std::string>>(payload, popup_command, "window");
  if (!window) return std::unexpected(std::move(window.error()));
  auto at = support::find_argument(payload, popup_command, "at", false);
  if (!at) return std::unexpected(std::move(at.error()));
  auto x = support::decode_argument<double>(**at, popup_command, "x");
  if (!x) return std::unexpected(std::move(x.error()));
  auto y = support::decode_argument<double>(**at, popup_command, "y");
  if (!y) return std::unexpected(std::move(y.error()));
  return MenuPopupCall{.menu = *rid, .window = std::move(*window), .x = *x, .y = *y};
}

std::expected<ResourceId, std::string> read_resource_close(const nlohmann::json& payload) {
  return support::decode_argument<ResourceId>(payload, close_command, "rid");
}

}  // namespace pelmor::webview
