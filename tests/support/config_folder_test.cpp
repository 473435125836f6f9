/*
 * Checks where application_config_folder puts its folder: under an absolute XDG_CONFIG_HOME, else
 * under .config in an absolute HOME, else in the account's home, and nowhere when none of these
 * serves.
 */
#include "config_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pelmor::support {
namespace {

TEST(ConfigFolder, IsAlwaysAbsolute) {
  const struct {
    std::map<std::string, std::string, std::less<>> variables;
    std::optional<std::string> account_home;
    std::optional<std::string> expected;
  } cases[] = {
      {{{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/p", "/x/com.dovek.pelmor"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}}, "/p", "/h/.config/com.dovek.pelmor"},
      {{{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}}, "/p", "/h/.config/com.dovek.pelmor"},
      {{{"HOME", ""}}, "/p", "/p/.config/com.dovek.pelmor"},
      {{{"HOME", "h"}}, std::nullopt, std::nullopt},
      {{}, "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto folder = application_config_folder(
        [&c](std::string_view name) -> std::optional<std::string> {
          // The map's transparent comparison lets a string_view be looked up directly. An unset
          // variable answers nothing, while one set to "" is passed on as empty; both must lead to
          // the next choice.
          const auto found = c.variables.find(name);
          if (found == c.variables.end()) return std::nullopt;
          return found->second;
        },
        c.account_home);
    EXPECT_EQ(folder ? std::optional(folder->string()) : std::nullopt, c.expected);
  }
}

}  // namespace
}  // namespace pelmor::support
