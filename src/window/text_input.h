#pragma once
// Text input in the pages: spell checking in the user's language, and a context menu that keeps
// only the editing and spelling entries of the web engine's menu.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelmor::window {

// The locale variables in the order they are looked at.
struct LocaleVariables {
  std::optional<std::string> lc_all;
  std::optional<std::string> lc_ctype;
  std::optional<std::string> lang;
};

LocaleVariables process_locale_variables();

// One code: the first variable that names a language ("de_DE" from "de_DE.UTF-8@euro", "pt_BR"
// from "pt-BR"), passing over unset, ill-formed, "C" and "POSIX" ones; else "en_GB".
std::vector<std::string> linux_spell_checking_languages(const LocaleVariables& locale);

// Copy, cut, paste, delete, select all, paste as plain text, and the spelling and grammar
// entries, by their number in the web engine's enumeration of context-menu actions.
inline constexpr std::uint64_t kept_context_menu_actions = 0x200003e7c000;

inline bool is_kept_context_menu_action(int action) {
  return action >= 0 && action <= 45 && ((kept_context_menu_actions >> action) & 1) != 0;
}

// Prunes a context menu in place: every entry whose action is not kept goes, a submenu goes when
// nothing is left in it, and separators are kept only between two entries. Filtering a filtered
// menu changes nothing.
//
// Menu is the toolkit's menu seen through a small interface:
//   std::vector<Item> items();  bool is_separator(const Item&);  int action(const Item&);
//   std::optional<Menu> submenu(const Item&);  void remove(const Item&);
template <typename Menu>
void filter_linux_webkit_text_context_menu(Menu& menu) {
  for (const auto& item : menu.items()) {
    if (menu.is_separator(item)) continue;
    if (auto submenu = menu.submenu(item)) {
      filter_linux_webkit_text_context_menu(*submenu);
      if (submenu->items().empty()) menu.remove(item);
      continue;
    }
    if (!is_kept_context_menu_action(menu.action(item))) menu.remove(item);
  }
  const auto remaining = menu.items();
  bool after_entry = false;
  for (std::size_t i = 0; i < remaining.size(); ++i) {
    if (!menu.is_separator(remaining[i])) {
      after_entry = true;
      continue;
    }
    bool entry_follows = false;
    for (std::size_t j = i + 1; j < remaining.size() && !entry_follows; ++j) {
      entry_follows = !menu.is_separator(remaining[j]);
    }
    if (!after_entry || !entry_follows) menu.remove(remaining[i]);
    after_entry = false;
  }
}

}  // namespace pelmor::window
