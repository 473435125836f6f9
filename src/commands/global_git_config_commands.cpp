/*
 * Reads and writes a fixed set of options in the user's global Git configuration. Each option
 * except core.fileMode is a constant that joins its key to the rule for its values, and the
 * function templates turn such a constant into a command handler. A setter checks the value first
 * and returns the refusal before anything is written, while a getter passes on what git reports.
 * core.fileMode has handlers of its own because it travels as a boolean. Nothing is cached between
 * calls.
 */
#include "commands/global_git_config_commands.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

#include "git/cli/global_config.h"
#include "settings/settings_limits.h"
#include "support/ascii_characters.h"

namespace pelmor::commands {

namespace {

// An option whose setter takes any text up to its limit.
struct FreeTextOption {
  std::string_view key;
  // Goes to the length check only; the message for a cleared option is built from the key.
  std::string_view label;
  std::size_t limit;
};

// An option whose setter takes one of `allowed`; the empty first entry clears it.
struct ChoiceOption {
  std::string_view key;
  // A view that owns nothing, so the array behind it must live as long as the option; the
  // constants below do.
  std::span<const std::string_view> allowed;
};

constexpr FreeTextOption credential_helper{"credential.helper", "The credential helper",
                                           settings::command_line_text_limit};
constexpr FreeTextOption core_editor{"core.editor", "The Git editor", settings::command_line_text_limit};

constexpr std::array<std::string_view, 4> pull_ff_values = {"", "true", "false", "only"};
// Shared by fetch.prune, pull.autostash, submodule.recurse and push.autoSetupRemote, so a change
// here alters what all four accept.
constexpr std::array<std::string_view, 3> boolean_values = {"", "true", "false"};
constexpr std::array<std::string_view, 5> pull_rebase_values = {"", "false", "true", "merges", "interactive"};
constexpr std::array<std::string_view, 6> push_default_values = {"",         "nothing", "current",
                                                                 "upstream", "simple",  "matching"};
constexpr std::array<std::string_view, 4> core_autocrlf_values = {"", "false", "true", "input"};

constexpr ChoiceOption pull_ff{"pull.ff", pull_ff_values};
constexpr ChoiceOption fetch_prune{"fetch.prune", boolean_values};
constexpr ChoiceOption pull_rebase{"pull.rebase", pull_rebase_values};
constexpr ChoiceOption push_default{"push.default", push_default_values};
constexpr ChoiceOption core_autocrlf{"core.autocrlf", core_autocrlf_values};
constexpr ChoiceOption pull_autostash{"pull.autostash", boolean_values};
constexpr ChoiceOption submodule_recurse{"submodule.recurse", boolean_values};
constexpr ChoiceOption push_auto_setup_remote{"push.autoSetupRemote", boolean_values};

constexpr std::string_view file_mode_key = "core.fileMode";

// The option is a template argument, so each instantiation is an ordinary function that takes just
// the value, as a command needs. Binding by reference requires options with static storage, which
// the constants above have.
template <const FreeTextOption& option>
std::expected<git::OperationResult, std::string> set_free_text(std::string value) {
  if (auto fits = settings::check_text_length(option.label, value, option.limit); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  // An empty value passes the length check and reaches this call, which is why the message for
  // clearing is handed over along with the value.
  return git::set_optional_global_config(option.key, value, git::cleared_message(option.key));
}

template <const ChoiceOption& option>
std::expected<git::OperationResult, std::string> set_choice(std::string value) {
  // For pull.ff, "only" is in the list and goes on to be written, while "merges" belongs to
  // pull.rebase and is refused here.
  auto chosen = git::validate_config_choice(value, option.allowed, option.key);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  // Writes the value the validator returned rather than the raw argument, so the text stored is
  // the one that was checked.
  return git::set_optional_global_config(option.key, *chosen, git::cleared_message(option.key));
}

// The value as git stores it, in or out of the option's list.
template <const auto& option>
std::expected<std::optional<std::string>, std::string> get_text() {
  return git::git_config_global_get(option.key);
}

}  // namespace

std::expected<git::OperationResult, std::string> set_global_file_mode(bool file_mode) {
  const std::string_view value = file_mode ? "true" : "false";
  if (auto set = git::git_config_global_set(file_mode_key, value); !set) return std::unexpected(std::move(set.error()));
  // Reached only after the write succeeded, so the reply names a value that git has accepted, for
  // example "Set git global core.fileMode=false".
  return git::global_config_reply("Set git global core.fileMode=" + std::string(value));
}

std::expected<std::optional<bool>, std::string> get_global_file_mode() {
  auto value = git::git_config_global_get(file_mode_key);
  if (!value) return std::unexpected(std::move(value.error()));
  // The outer result says whether the read worked and the inner optional whether the option is
  // set; unset must stay distinct from false, so it is answered before the comparison.
  if (!*value) return std::nullopt;
  return support::equals_ignoring_ascii_case(**value, "true");
}

void register_global_git_config_commands(CommandRegistry& registry) {
  registry.add(bind_command("set_global_credential_helper", set_free_text<credential_helper>));
  registry.add(bind_command("set_global_core_editor", set_free_text<core_editor>));
  registry.add(bind_command("set_global_core_autocrlf", set_choice<core_autocrlf>));
  registry.add(bind_command("set_global_push_auto_setup_remote", set_choice<push_auto_setup_remote>));
  registry.add(bind_command("set_global_push_default", set_choice<push_default>));
  registry.add(bind_command("set_global_submodule_recurse", set_choice<submodule_recurse>));
  registry.add(bind_command("set_global_fetch_prune", set_choice<fetch_prune>));
  registry.add(bind_command("set_global_pull_autostash", set_choice<pull_autostash>));
  registry.add(bind_command("set_global_pull_ff", set_choice<pull_ff>));
  registry.add(bind_command("set_global_pull_rebase", set_choice<pull_rebase>));
  registry.add(bind_command("set_global_file_mode", set_global_file_mode));
  registry.add(bind_command("get_global_credential_helper", get_text<credential_helper>));
  registry.add(bind_command("get_global_core_editor", get_text<core_editor>));
  registry.add(bind_command("get_global_core_autocrlf", get_text<core_autocrlf>));
  registry.add(bind_command("get_global_push_auto_setup_remote", get_text<push_auto_setup_remote>));
  registry.add(bind_command("get_global_push_default", get_text<push_default>));
  registry.add(bind_command("get_global_submodule_recurse", get_text<submodule_recurse>));
  registry.add(bind_command("get_global_fetch_prune", get_text<fetch_prune>));
  registry.add(bind_command("get_global_pull_autostash", get_text<pull_autostash>));
  registry.add(bind_command("get_global_pull_ff", get_text<pull_ff>));
  registry.add(bind_command("get_global_pull_rebase", get_text<pull_rebase>));
  registry.add(bind_command("get_global_file_mode", get_global_file_mode));
}

}  // namespace pelmor::commands
