/*
 * Tests the choice of a spell-checking language from locale variables, and the filter that cuts a
 * web engine's context menu down to text entries. The filter reaches a menu through a view class,
 * so a menu of plain shared entries can take the engine's place. Menus are parsed from text,
 * filtered in place and written back as text to be compared.
 */
#include "window/text_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmor::window {
namespace {

TEST(TextInput, SpellCheckingLanguageFromTheLocale) {
  // The variables are tried in order. Encoding and modifier are cut off and a hyphen becomes an
  // underscore; C, POSIX, an empty rest or invalid UTF-8 passes the turn to the next variable. So
  // ".UTF-8" and "@euro" leave nothing, and "nl_NL@euro" gives nl_NL. With none left the result is
  // en_GB.
  const struct {
    LocaleVariables locale;
    std::string expected;
  } cases[] = {
      {{"de_DE.UTF-8", "fr_FR.UTF-8", "it_IT"}, "de_DE"},
      {{std::nullopt, "C.UTF-8", "pt-BR"}, "pt_BR"},
      {{"POSIX", "posix", "c"}, "en_GB"},
      {{}, "en_GB"},
      {{".UTF-8", "@euro", "nl_NL@euro"}, "nl_NL"},
      {{"sr_RS@latin.UTF-8", std::nullopt, std::nullopt}, "sr_RS"},
      {{"", "\xff\xfe", "es_ES"}, "es_ES"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(linux_spell_checking_languages(c.locale), std::vector<std::string>{c.expected}) << c.expected;
  }
}

// A context menu as the web engine hands it over: entries with an action number, separators, and
// entries that hold a submenu. Written as text for the tests: "14 | 2 [15 16] |" is copy, a
// separator, a submenu of cut and paste, a separator.
struct Entry;
using Menu = std::shared_ptr<std::vector<std::shared_ptr<Entry>>>;
struct Entry {
  int action = 0;
  bool separator = false;
  Menu submenu;
};

class MenuView {
 public:
  // Shares the list with the caller instead of copying it, so a removal through the view, or
  // through the view of a submenu, changes the original menu.
  explicit MenuView(Menu menu) : menu_(std::move(menu)) {}
  // Returns a copy of the list, so entries can be removed while the result is being walked.
  std::vector<std::shared_ptr<Entry>> items() const { return *menu_; }
  bool is_separator(const std::shared_ptr<Entry>& item) const { return item->separator; }
  int action(const std::shared_ptr<Entry>& item) const { return item->action; }
  std::optional<MenuView> submenu(const std::shared_ptr<Entry>& item) const {
    if (!item->submenu) return std::nullopt;
    return MenuView(item->submenu);
  }
  // Compares pointers, not contents: of two separators, just the one passed in goes.
  void remove(const std::shared_ptr<Entry>& item) { std::erase(*menu_, item); }

 private:
  Menu menu_;
};

// Moves `at` past what it has read. A nested call returns behind its closing bracket, and the
// outer call carries on from there.
Menu parse_menu(const std::string& text, std::size_t& at) {
  auto menu = std::make_shared<std::vector<std::shared_ptr<Entry>>>();
  while (at < text.size()) {
    const char c = text[at];
    if (c == ' ') {
      ++at;
    } else if (c == ']') {
      ++at;
      return menu;
    } else if (c == '|') {
      ++at;
      menu->push_back(std::make_shared<Entry>(Entry{.separator = true}));
    } else {
      std::size_t used = 0;
      // Takes a sign as well, so "-1" is one action and moves `at` by two. Text that is no number
      // throws and fails the test.
      const int action = std::stoi(text.substr(at), &used);
      at += used;
      auto entry = std::make_shared<Entry>(Entry{.action = action});
      if (at < text.size() && text[at] == '[') entry->submenu = parse_menu(text, ++at);
      menu->push_back(entry);
    }
  }
  return menu;
}

std::string menu_text(const Menu& menu) {
  std::string out;
  for (const auto& entry : *menu) {
    if (!out.empty()) out += ' ';
    if (entry->separator) {
      out += '|';
      continue;
    }
    out += std::to_string(entry->action);
    if (entry->submenu) out += "[" + menu_text(entry->submenu) + "]";
  }
  return out;
}

// The view and `menu` share one list, so what the filter removes is gone from `menu` too.
std::string filtered(const std::string& text) {
  std::size_t at = 0;
  Menu menu = parse_menu(text, at);
  MenuView view(menu);
  filter_linux_webkit_text_context_menu(view);
  return menu_text(menu);
}

TEST(TextInput, ContextMenuKeepsEditingAndSpellingEntriesOnly) {
  // In "31[14 | 1] 0[1 2] 15" the 1 goes first and then the separator it leaves at the end, which
  // gives 31[14]. The submenu of 0 loses both entries, so its parent goes as well.
  const struct {
    const char* what;
    const char* menu;
    const char* expected;
  } cases[] = {
      {"selected text", "1 2 | 14 | 18 | 31", "14 | 18"},
      {"misspelt word", "21 21 22 | 23 24 25 | 15 14 16 17 45 | 19 20 26 | 44 31",
       "21 21 22 | 23 24 25 | 15 14 16 17 45"},
      {"links and navigation only", "1 2 3 | 10 11 12 13 | 31", ""},
      {"separators first, doubled and last", "| | 14 | | | 15 | |", "14 | 15"},
      {"separators around removed entries", "14 | 31 | 1 | 15", "14 | 15"},
      {"kept submenu whatever its own action", "31[14 | 1] 0[1 2] 15", "31[14] 15"},
      {"submenu emptied by separators only", "14 | 99[| |] | 15", "14 | 15"},
      {"no action, custom and unknown numbers", "0 46 1000 -1 10000 14", "14"},
  };
  for (const auto& c : cases) {
    const std::string once = filtered(c.menu);
    EXPECT_EQ(once, c.expected) << c.what;
    // A second pass would change the text if the first had left a stray separator or an emptied
    // submenu.
    EXPECT_EQ(filtered(once), once) << c.what << ": filtering a filtered menu";
  }
}

}  // namespace
}  // namespace pelmor::window
