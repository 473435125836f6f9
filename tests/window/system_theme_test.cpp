/*
 * Checks how light or dark is chosen from a report of the toolkit's settings, and when a sandboxed
 * program asks the portal instead. The portal is passed in as a callable, so the tests need
 * neither a toolkit nor a desktop session.
 */
#include "window/system_theme.h"

#include <gtest/gtest.h>

namespace pelmor::window {
namespace {

TEST(SystemTheme, ResolvedAsTheToolkitPicksItsVariant) {
  const struct {
    const char* what;
    // Holds the theme name, whether a dark variant is asked for, and an override. A non-empty
    // override decides alone: Adwaita-dark overridden by Yaru is light.
    std::optional<ToolkitThemeReport> report;
    Theme expected;
  } cases[] = {
      {"no main window", std::nullopt, Theme::dark},
      {"plain theme", ToolkitThemeReport{"Adwaita"}, Theme::light},
      {"dark theme by name", ToolkitThemeReport{"Adwaita-Dark"}, Theme::dark},
      {"dark variant asked for", ToolkitThemeReport{"Adwaita", true}, Theme::dark},
      {"override with a dark variant", ToolkitThemeReport{"Adwaita", false, "Adwaita:dark"}, Theme::dark},
      {"override with a light variant wins over the request", ToolkitThemeReport{"Adwaita", true, "Adwaita:light"},
       Theme::light},
      {"override naming a dark theme", ToolkitThemeReport{"Adwaita", false, "Yaru-dark"}, Theme::dark},
      {"override naming a light theme", ToolkitThemeReport{"Adwaita-dark", false, "Yaru"}, Theme::light},
      {"empty override counts as none", ToolkitThemeReport{"Adwaita-dark", false, ""}, Theme::dark},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_system_theme(c.report), c.expected) << c.what;
}

TEST(SystemTheme, HintAsksThePortalOnlyInASandboxAndFallsBackToTheToolkit) {
  int asked = 0;
  // Builds a portal with a fixed answer that counts its calls, so that a portal not asked can be
  // told from an answer not used.
  const auto portal = [&asked](std::optional<std::string> answer) {
    return [&asked, answer]() {
      ++asked;
      return answer;
    };
  };
  EXPECT_EQ(system_theme_hint(false, portal("dark"), Theme::light), "light");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(system_theme_hint(true, portal("dark"), Theme::light), "dark");
  EXPECT_EQ(system_theme_hint(true, portal(std::nullopt), Theme::light), "light");
  EXPECT_EQ(system_theme_hint(true, portal(std::nullopt), Theme::dark), "dark");
  // The three sandboxed calls asked once each, even where the portal had no answer.
  EXPECT_EQ(asked, 3);
}

}  // namespace
}  // namespace pelmor::window
