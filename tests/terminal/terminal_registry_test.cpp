/*
 * Checks the table of known terminals and the rules around it: how a definition turns a folder and
 * an optional command into arguments, how definitions are found by id, program name or desktop,
 * and how preferences and errors are worded for the user. Nothing is started here; the tests
 * compare argument lists and texts. Most of them read one shared constant registry, and one
 * compares its ids with the list kept by the settings.
 */
#include "terminal/terminal_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "settings/terminal_id.h"

namespace pelmor::terminal {
namespace {

using Arguments = std::vector<std::string>;

const TerminalRegistry registry = TerminalRegistry::with_known_terminals();

// The id must be one the registry holds, since the result is a reference and cannot express a
// missing definition.
const TerminalDefinition& known(std::string_view id) {
  const auto* definition = registry.definition_with_id(id);
  EXPECT_NE(definition, nullptr) << id;
  return *definition;
}

TEST(TerminalDefinition, BuildsEachStyleOfCommandLine) {
  const LaunchCommand git_status{.program = "git", .arguments = {"status"}};
  struct Case {
    std::string id;
    std::optional<LaunchCommand> launch;
    std::string program;
    Arguments arguments;
  };
  const std::string folder = "/home/u/my repo";
  // Terminals differ in two ways: the folder is either an argument of its own or joined to the
  // option with =, and the command follows --, -e, -x or, for wezterm and foot, no separator at
  // all. The space in the folder shows that it always stays within one argument. The gnome-console
  // row also shows that an id and its program, kgx, can differ.
  const std::vector<Case> cases = {
      {"gnome-terminal", std::nullopt, "gnome-terminal", {"--working-directory", folder}},
      {"gnome-terminal", git_status, "gnome-terminal", {"--working-directory", folder, "--", "git", "status"}},
      {"gnome-console", git_status, "kgx", {"--working-directory", folder, "--", "git", "status"}},
      {"konsole", git_status, "konsole", {"--workdir", folder, "-e", "git", "status"}},
      {"xfce4-terminal", git_status, "xfce4-terminal", {"--working-directory", folder, "-x", "git", "status"}},
      {"mate-terminal", git_status, "mate-terminal", {"--working-directory", folder, "-x", "git", "status"}},
      {"kitty", git_status, "kitty", {"--directory", folder, "--", "git", "status"}},
      {"wezterm", std::nullopt, "wezterm", {"start", "--cwd", folder}},
      {"wezterm", git_status, "wezterm", {"start", "--cwd", folder, "git", "status"}},
      {"lxterminal", std::nullopt, "lxterminal", {"--working-directory=" + folder}},
      {"foot", git_status, "foot", {"--working-directory=" + folder, "git", "status"}},
      {"ghostty", std::nullopt, "ghostty", {"--working-directory=" + folder}},
  };
  for (const auto& c : cases) {
    auto resolved = known(c.id).command(folder, c.launch);
    ASSERT_TRUE(resolved) << c.id;
    EXPECT_EQ(resolved->program, c.program) << c.id;
    EXPECT_EQ(resolved->arguments, c.arguments) << c.id;
    EXPECT_EQ(resolved->label, known(c.id).label) << c.id;
  }
}

// xterm has no working-directory option: sh enters the folder, which it gets as $1 so that no
// folder name can become part of the script.
TEST(TerminalDefinition, XtermGoesThroughShWithTheFolderAsAParameter) {
  const std::string folder = "/tmp/a \"b\" $(c)";
  auto plain = known("xterm").command(folder, std::nullopt);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->program, "xterm");
  // With sh -c, the first argument after the script becomes $0 and the next one $1. The second
  // "sh" is therefore only a name, and without it the folder would land in $0 and cd would receive
  // the wrong value.
  EXPECT_EQ(plain->arguments,
            (Arguments{"-e", "sh", "-lc", R"(cd -- "$1" || exit; exec "${SHELL:-sh}")", "sh", folder}));
  // Index 3 is the script, after -e, sh and -lc. Its exact length is fixed as well, so a change to
  // the script must update both checks.
  EXPECT_EQ(plain->arguments[3].size(), 39U);

  auto with_command = known("xterm").command(folder, LaunchCommand{.program = "git", .arguments = {"log"}});
  ASSERT_TRUE(with_command);
  // The shift removes the folder from the parameters once cd has used it, so "$@" is exactly git
  // log and exec runs the command with its arguments intact.
  EXPECT_EQ(with_command->arguments,
            (Arguments{"-e", "sh", "-lc", R"(cd -- "$1" || exit; shift; exec "$@")", "sh", folder, "git", "log"}));
  EXPECT_EQ(with_command->arguments[3].size(), 36U);
}

TEST(TerminalDefinition, MadeByACallerTakesNoCommandUntilGivenASeparator) {
  // A definition made this way has no folder arguments either, so "/w" appears nowhere in the
  // result. Setting a separator is what permits a command: "--run" and top then become the whole
  // argument list.
  const auto plain = TerminalDefinition::make("mine", "My Terminal", "/opt/mine");
  auto without = plain.command("/w", std::nullopt);
  ASSERT_TRUE(without);
  EXPECT_EQ(*without, (ResolvedLaunch{.label = "My Terminal", .program = "/opt/mine", .arguments = {}}));
  auto refused = plain.command("/w", LaunchCommand{.program = "top"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(display_text(refused.error()), "My Terminal does not support a structured launch command");

  auto separated = TerminalDefinition::make("mine", "My Terminal", "/opt/mine").launch_command_separator("--run");
  auto accepted = separated.command("/w", LaunchCommand{.program = "top"});
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->arguments, (Arguments{"--run", "top"}));
}

TEST(TerminalDefinition, FolderNotInUtf8KeepsItsOwnBytes) {
  for (const char* id : {"foot", "xterm"}) {
    auto resolved = known(id).command(std::string("/tmp/caf\xE9"), std::nullopt);
    ASSERT_TRUE(resolved);
    // The folder comes last in both forms, joined to the option for foot and on its own for xterm.
    // The byte E9 alone is not valid UTF-8, so any conversion on the way would change it.
    EXPECT_EQ(resolved->arguments.back(),
              std::string(id) == "foot" ? "--working-directory=/tmp/caf\xE9" : "/tmp/caf\xE9");
  }
}

TEST(RenderTerminalArg, FillsEveryLowerCasePlaceholder) {
  struct Case {
    std::string template_text;
    std::string expected;
  };
  // In "{pa{path}th}" the inner placeholder is found although an unrelated brace opens before it,
  // giving "{pa/r pth}". The remaining outer braces are left as they are.
  const std::vector<Case> cases = {
      {"--working-directory={path}", "--working-directory=/r p"},
      {"{path}:{path}", "/r p:/r p"},
      {"{PATH}", "{PATH}"},
      {"{pa{path}th}", "{pa/r pth}"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(render_terminal_arg(c.template_text, "/r p"), c.expected) << c.template_text;
}

TEST(TerminalRegistry, FindsADefinitionByItsProgramName) {
  struct Case {
    std::string program;
    std::optional<std::string> id;
  };
  // The lookup takes the last component of the path, ignoring a trailing slash, and compares it
  // with program names by exact case. "gnome-console" finds nothing because it is an id; its
  // program is kgx.
  const std::vector<Case> cases = {
      {"kgx", "gnome-console"},
      {"/usr/bin/kgx", "gnome-console"},
      {"/usr/bin/konsole/", "konsole"},
      {"gnome-console", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"a/..", std::nullopt},
      {"Konsole", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto* definition = registry.definition_for_command(c.program);
    EXPECT_EQ(definition ? std::optional(definition->id) : std::nullopt, c.id) << c.program;
  }
}

TEST(TerminalRegistry, DesktopPreferencesFollowTheDesktopName) {
  struct Case {
    std::optional<std::string> desktop;
    std::vector<std::string> ids;
  };
  // The variable may hold several names separated by colons, and one match is enough, as in
  // "foo:GNOME". When both GNOME and KDE occur, only KDE's terminal is returned, even though GNOME
  // comes first. The order of the ids matters, because the launcher tries a desktop's terminals
  // before the registry's.
  const std::vector<Case> cases = {
      {"KDE", {"konsole"}},         {"foo:GNOME", {"gnome-console", "gnome-terminal"}},
      {"XFCE", {"xfce4-terminal"}}, {"X-Cinnamon", {}},
      {std::nullopt, {}},           {"GNOME:KDE", {"konsole"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> ids;
    for (const auto* definition : registry.desktop_terminals(c.desktop)) ids.push_back(definition->id);
    EXPECT_EQ(ids, c.ids) << c.desktop.value_or("(none)");
  }
}

TEST(TerminalRegistry, LabelsEachKindOfPreference) {
  using P = TerminalPreference;
  struct Case {
    TerminalPreference preference;
    std::string label;
  };
  // An id without an exact match, whether unknown or in other letter case, is shown as it was
  // saved. Choices that name no particular terminal get the general label "Terminal".
  const std::vector<Case> cases = {
      {{P::Id{"konsole"}}, "Konsole"},
      {{P::Id{"gnome-console"}}, "GNOME Console"},
      {{P::Id{"tilix"}}, "tilix"},
      {{P::Id{"KONSOLE"}}, "KONSOLE"},
      {{P::Auto{}}, "Terminal"},
      {{P::Custom{"foot --working-directory={path}"}}, "Terminal"},
      {{P::SystemDefault{}}, "System default terminal"},
      {{P::Known{KnownTerminal::kitty}}, "Kitty"},
      {{P::Known{KnownTerminal::unsupported}}, "Terminal"},
      {{P::Unsupported{}}, "Terminal"},
  };
  for (const auto& c : cases) EXPECT_EQ(registry.label_for_preference(c.preference), c.label) << c.label;
}

// The settings keep their own list of identifiers; it must name the same terminals.
TEST(TerminalRegistry, HoldsTheIdentifiersTheSettingsAccept) {
  std::vector<std::string> registry_ids;
  for (const auto& definition : registry.definitions) registry_ids.push_back(definition.id);
  const auto known_ids = settings::known_linux_terminal_ids();
  std::vector<std::string> settings_ids(known_ids.begin(), known_ids.end());
  // Sorting makes the order irrelevant, but an id that is missing or repeated on one side still
  // fails the comparison. Adding a terminal therefore means changing both lists.
  std::ranges::sort(registry_ids);
  std::ranges::sort(settings_ids);
  EXPECT_EQ(registry_ids, settings_ids);
}

TEST(LaunchError, DisplayTexts) {
  using enum LaunchErrorKind;
  struct Case {
    LaunchError error;
    std::string text;
  };
  // Each kind uses only some of the fields: not_found shows the label but not the command,
  // invalid_custom_command uses its message as the whole text, and spawn_failed puts the message
  // after the label.
  const std::vector<Case> cases = {
      {{.kind = not_found, .label = "Kitty", .command = "kitty"}, "Kitty was not found on PATH"},
      {{.kind = empty_custom_command}, "Custom terminal command cannot be empty"},
      {{.kind = invalid_custom_command, .message = "Custom terminal command has an unterminated quote"},
       "Custom terminal command has an unterminated quote"},
      {{.kind = structured_launch_unsupported, .label = "Terminal"},
       "Terminal does not support a structured launch command"},
      {{.kind = unsupported_preference}, "The saved terminal preference is not supported by this version"},
      {{.kind = no_terminal_found}, "No supported terminal emulator was found"},
      {{.kind = spawn_failed, .label = "Terminal", .message = "it broke"}, "Failed to open Terminal: it broke"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_text(c.error), c.text);
}

}  // namespace
}  // namespace pelmor::terminal
