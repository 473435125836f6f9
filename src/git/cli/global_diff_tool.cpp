#include "global_diff_tool.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "global_config.h"
#include "support/ascii_characters.h"

namespace pelmor::git {

namespace {

struct ConfigEntry {
  std::string_view key;
  std::string_view value;
};

// What choosing a tool writes, in order, and what it answers.
struct ToolChoice {
  ExternalDiffTool tool;
  std::string_view name;  // as diff.tool holds it
  std::span<const ConfigEntry> entries;
  std::string_view message;
};

// Left over from an earlier choice: cleared before every choice.
constexpr std::array<std::string_view, 8> tool_command_keys = {
    "difftool.vscode.cmd", "mergetool.vscode.cmd", "difftool.vscodium.cmd",  "mergetool.vscodium.cmd",
    "difftool.meld.path",  "mergetool.meld.path",  "difftool.winmerge.path", "mergetool.winmerge.path",
};

// Git expands $LOCAL, $REMOTE, $BASE and $MERGED when it starts the tool: they are written as they stand.
constexpr std::array<ConfigEntry, 2> meld_entries = {{{"diff.tool", "meld"}, {"merge.tool", "meld"}}};
constexpr std::array<ConfigEntry, 2> kompare_entries = {{{"diff.tool", "kompare"}, {"merge.tool", "kompare"}}};
constexpr std::array<ConfigEntry, 4> vs_code_entries = {{
    {"diff.tool", "vscode"},
    {"merge.tool", "vscode"},
    {"difftool.vscode.cmd", "code --wait --diff $LOCAL $REMOTE"},
    {"mergetool.vscode.cmd", "code --wait --merge $REMOTE $LOCAL $BASE $MERGED"},
}};
constexpr std::array<ConfigEntry, 4> vs_codium_entries = {{
    {"diff.tool", "vscodium"},
    {"merge.tool", "vscodium"},
    {"difftool.vscodium.cmd", "codium --wait --diff $LOCAL $REMOTE"},
    {"mergetool.vscodium.cmd", "codium --wait --merge $REMOTE $LOCAL $BASE $MERGED"},
}};

constexpr std::array<ToolChoice, 5> tool_choices = {{
    {ExternalDiffTool::meld, "meld", meld_entries, "Set git global diff.tool=meld and merge.tool=meld"},
    {ExternalDiffTool::kompare, "kompare", kompare_entries, "Set git global diff.tool=kompare and merge.tool=kompare"},
    {ExternalDiffTool::vs_code, "vscode", vs_code_entries,
     "Set git global diff.tool=vscode and merge.tool=vscode (with difftool/mergetool cmd)"},
    {ExternalDiffTool::vs_codium, "vscodium", vs_codium_entries,
     "Set git global diff.tool=vscodium and merge.tool=vscodium (with difftool/mergetool cmd)"},
    {ExternalDiffTool::win_merge, "winmerge", {}, {}},
}};

}  // namespace

std::expected<OperationResult, std::string> set_global_diff_tool(ExternalDiffTool tool) {
  // Refused before the clearing, so that a choice that cannot work keeps the user's tool keys.
  if (tool == ExternalDiffTool::win_merge) return std::unexpected(std::string("Could not find WinMerge."));
  for (std::string_view key : tool_command_keys) (void)git_config_global_unset(key);
  if (tool == ExternalDiffTool::other) {
    // Both are tried; a failure is reported, as "Cleared" would then not be true.
    auto diff_cleared = git_config_global_unset("diff.tool");
    auto merge_cleared = git_config_global_unset("merge.tool");
    if (!diff_cleared) return std::unexpected(std::move(diff_cleared.error()));
    if (!merge_cleared) return std::unexpected(std::move(merge_cleared.error()));
    return global_config_reply("Cleared diff.tool and merge.tool from global git config");
  }
  const auto choice = std::ranges::find(tool_choices, tool, &ToolChoice::tool);
  for (const ConfigEntry& entry : choice->entries) {
    if (auto set = git_config_global_set(entry.key, entry.value); !set) return std::unexpected(std::move(set.error()));
  }
  return global_config_reply(std::string(choice->message));
}

std::expected<ExternalDiffTool, std::string> get_global_diff_tool() {
  auto value = git_config_global_get("diff.tool");
  if (!value) return std::unexpected(std::move(value.error()));
  if (!*value) return ExternalDiffTool::other;
  const std::string name = support::ascii_lowered(**value);
  const auto choice = std::ranges::find(tool_choices, name, &ToolChoice::name);
  return choice == tool_choices.end() ? ExternalDiffTool::other : choice->tool;
}

}  // namespace pelmor::git
