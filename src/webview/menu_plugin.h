#pragma once
// The menu plug-in: the native context menus of the pages. A page makes items, separators and a
// menu holding them ("plugin:menu|new"), shows the menu at a point of its window
// ("plugin:menu|popup", answered once the menu has closed, after the chosen item's channel got its
// id) and releases every resource ("plugin:resources|close"). Main thread only.

#include <string_view>

#include <nlohmann/json.hpp>

#include "ipc/invoke.h"
#include "webview/menu_resources.h"
#include "webview/windows.h"

namespace pelmor::webview {

class MenuPlugin {
 public:
  // False when the call is not one of the menu or resource commands answered here.
  bool run(std::string_view plugin, std::string_view command, const nlohmann::json& payload,
           const InvokeMessage& invoke, const Windows& windows, std::string_view calling_label);

  std::size_t live_count() const { return resources_.live_count(); }

 private:
  void popup(const nlohmann::json& payload, const ReplyHandle& reply, const Windows& windows,
             std::string_view calling_label);
  void note_change() const;

  MenuResources resources_;
};

}  // namespace pelmor::webview
