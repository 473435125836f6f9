/*
 * Checks the store that keeps menu resources under ids, and the readers that turn a page's JSON
 * calls into such resources. Items are read and added first, and a menu is then read from the list
 * of their ids. Asking for a menu's entries resolves those ids at that moment, so an item closed
 * in between makes the menu unavailable. A chosen item reports over the channel that its handler
 * text named.
 */
#include "webview/menu_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmor::webview {
namespace {

using nlohmann::json;

// Channels that write what they are sent into `sent`, tagged with their id.
struct Channels {
  std::vector<std::string> sent;
  // The returned function and the channels it makes hold a pointer to this object, so it must stay
  // in place while they are in use. A message m sent on channel 7 is recorded as "7:m".
  std::function<Channel(std::uint64_t)> open() {
    return [this](std::uint64_t id) {
      return Channel(id, [this, id](std::string message) { sent.push_back(std::to_string(id) + ":" + message); });
    };
  }
};

// Builds the call that creates a menu item, with the text used as its id too. The channel is
// passed in its text form, such as "__CHANNEL__:7".
json item(std::string_view text, bool enabled, std::string_view channel) {
  return {{"kind", "MenuItem"},
          {"options", {{"id", text}, {"text", text}, {"enabled", enabled}, {"handler", channel}}}};
}

TEST(MenuResources, AMenuShowsItsItemsAndSeparatorsInOrderAndAChoiceReachesTheItemsChannel) {
  Channels channels;
  MenuResources resources;
  auto push = read_menu_new(item("Push", true, "__CHANNEL__:7"), channels.open());
  auto separator =
      read_menu_new({{"kind", "PredefinedMenuItem"}, {"options", {{"item", "Separator"}}}}, channels.open());
  auto remove = read_menu_new(item("Remove", false, "__CHANNEL__:8"), channels.open());
  ASSERT_TRUE(push && separator && remove);
  // The elements of a braced list are evaluated from left to right, so the resources are added in
  // the order the menu should show them.
  const ResourceId ids[] = {resources.add(std::move(*push)), resources.add(std::move(*separator)),
                            resources.add(std::move(*remove))};
  auto menu = read_menu_new({{"kind", "Menu"}, {"options", {{"items", ids}}}}, channels.open());
  ASSERT_TRUE(menu);
  const ResourceId menu_id = resources.add(std::move(*menu));

  const auto entries = resources.entries(menu_id);
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].text, "Push");
  EXPECT_TRUE((*entries)[0].enabled);
  EXPECT_TRUE((*entries)[1].separator);
  EXPECT_EQ((*entries)[2].text, "Remove");
  EXPECT_FALSE((*entries)[2].enabled);

  const MenuItemResource& chosen = *(*entries)[0].item;
  // Sending through a copy of the handler must still reach channel 7.
  Channel handler = *chosen.handler;
  handler.send(chosen.id);
  ASSERT_EQ(channels.sent.size(), 1u);
  EXPECT_NE(channels.sent[0].find("7:"), std::string::npos);
  EXPECT_NE(channels.sent[0].find("\"Push\""), std::string::npos);
}

TEST(MenuResources, ReleasingEveryResourceLeavesNoneAliveAfterManyMenus) {
  Channels channels;
  MenuResources resources;
  for (int round = 0; round < 50; ++round) {
    std::vector<ResourceId> items;
    for (int n = 0; n < 4; ++n) {
      items.push_back(resources.add(*read_menu_new(item("Entry", true, "__CHANNEL__:1"), channels.open())));
    }
    const ResourceId menu = resources.add(MenuResource{.items = items});
    // Four items and their menu. A resource left over from one round would raise this count in the
    // next.
    EXPECT_EQ(resources.live_count(), 5u);
    for (const ResourceId id : items) EXPECT_TRUE(resources.close(id));
    EXPECT_TRUE(resources.close(menu));
    // Closing the same id a second time reports failure instead of passing silently.
    EXPECT_FALSE(resources.close(menu));
  }
  EXPECT_EQ(resources.live_count(), 0u);
}

TEST(MenuResources, AMenuWithAReleasedItemOrAnIdThatIsNoMenuIsNotShown) {
  MenuResources resources;
  const ResourceId item_id = resources.add(MenuItemResource{.text = "Fetch"});
  const ResourceId menu = resources.add(MenuResource{.items = {item_id}});
  // A live id is not enough: this one belongs to an item, so it has no entries to show.
  EXPECT_FALSE(resources.entries(item_id));
  EXPECT_FALSE(resources.entries(999));
  // The menu itself stays open and still lists the closed id; the failure appears when its entries
  // are asked for, and names that id.
  ASSERT_TRUE(resources.close(item_id));
  const auto entries = resources.entries(menu);
  ASSERT_FALSE(entries);
  EXPECT_EQ(entries.error(), "menu item not found: " + std::to_string(item_id));
}

TEST(MenuResources, MalformedCallsAreRefusedWithTheArgumentAtFault) {
  Channels channels;
  const struct {
    json payload;
    // Text the error must contain. A handler needs both the channel prefix and a number, so "7"
    // and "__CHANNEL__:x1" are both refused.
    std::string_view fragment;
  } cases[] = {
      {{{"kind", "Submenu"}, {"options", json::object()}}, "`kind`"},
      {{{"kind", "MenuItem"}}, "`options`"},
      {{{"kind", "MenuItem"}, {"options", {{"enabled", true}}}}, "`text`"},
      {{{"kind", "MenuItem"}, {"options", {{"text", "A"}, {"handler", "7"}}}}, "`handler`"},
      {{{"kind", "MenuItem"}, {"options", {{"text", "A"}, {"handler", "__CHANNEL__:x1"}}}}, "`handler`"},
      {{{"kind", "PredefinedMenuItem"}, {"options", {{"item", "Copy"}}}}, "`item`"},
      {{{"kind", "Menu"}, {"options", {{"items", {"one"}}}}}, "`items`"},
  };
  for (const auto& c : cases) {
    const auto read = read_menu_new(c.payload, channels.open());
    ASSERT_FALSE(read) << c.payload.dump();
    EXPECT_NE(read.error().find(c.fragment), std::string::npos) << read.error();
  }

  // The window may be left out, and a coordinate may be fractional or whole.
  const auto popup = read_menu_popup({{"rid", 3}, {"at", {{"x", 10.5}, {"y", 20}}}});
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->menu, 3u);
  EXPECT_FALSE(popup->window.has_value());
  EXPECT_DOUBLE_EQ(popup->x, 10.5);
  // The position is required, and a negative id is refused rather than converted into some other
  // id.
  EXPECT_FALSE(read_menu_popup({{"rid", 3}}));
  EXPECT_FALSE(read_menu_popup({{"rid", -1}, {"at", {{"x", 0}, {"y", 0}}}}));
  EXPECT_EQ(read_resource_close({{"rid", 4}}), 4u);
  EXPECT_FALSE(read_resource_close(json::object()));
}

}  // namespace
}  // namespace pelmor::webview
