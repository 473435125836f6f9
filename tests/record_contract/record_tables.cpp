// Prints the record tables of every record the pages read or send, as JSON, for the front end's
// contract test (frontend/build/record-contract.test.ts), which compares them key by key with the
// TypeScript declarations. Each entry names the page's type as a TypeScript type expression and
// says which way the record travels, since that decides what an absent or null key means.
// With --commands, prints instead the command table as the pages meet it, for the test of the
// pages' command wrappers (frontend/src/shared/backend/index.test.ts): each command's name and
// the members its payload carries, each with whether it may be left out.

#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/chatgpt/chatgpt_account_view.h"
#include "cli/startup_action.h"
#include "git/records/clone_requests.h"
#include "git/records/history_replies.h"
#include "git/records/hook_outcomes.h"
#include "git/records/identity_replies.h"
#include "git/records/identity_requests.h"
#include "git/records/interpreted_git_error.h"
#include "git/records/operation_results.h"
#include "git/records/patch_requests.h"
#include "git/records/progress_records.h"
#include "git/records/pull_analysis.h"
#include "git/records/reference_replies.h"
#include "git/records/reference_requests.h"
#include "git/records/status_replies.h"
#include "git/records/submodule_requests.h"
#include "git/records/sync_requests.h"
#include "git/records/working_copy_requests.h"
#include "ipc/command_table.h"
#include "recent/recent_repositories_request.h"
#include "settings/ai/ai_repository_policy.h"
#include "settings/ai/ai_usage_record.h"
#include "settings/settings.h"
#include "support/json_record.h"
#include "terminal/terminal_options.h"
#include "webview/dialog_request.h"
#include "window/theme_records.h"

namespace {

using pelmor::support::description_of;
using Json = nlohmann::ordered_json;

template <typename T>
inline constexpr bool is_vector_v = false;
template <typename T>
inline constexpr bool is_vector_v<std::vector<T>> = true;
template <typename T>
struct unwrapped {
  using type = T;
};
template <typename T>
struct unwrapped<std::optional<T>> {
  using type = T;
};

template <typename T>
inline constexpr bool is_map_v = false;
template <typename T>
inline constexpr bool is_map_v<std::map<std::string, T>> = true;

std::string read_rule(pelmor::support::ReadRule rule) {
  using enum pelmor::support::ReadRule;
  switch (rule) {
    case required:
      return "required";
    case optional:
      return "optional";
    case defaulted:
      return "defaulted";
  }
  return "";
}

std::string write_rule(pelmor::support::WriteRule rule) {
  using enum pelmor::support::WriteRule;
  switch (rule) {
    case always:
      return "always";
    case null_when_absent:
      return "nullWhenAbsent";
    case omitted_when_absent:
      return "omittedWhenAbsent";
    case never:
      return "never";
    case omitted_when_false:
      return "omittedWhenFalse";
  }
  return "";
}

// The per-type templates below only gather what each table holds; the JSON is built by these plain
// functions, so that a thousand fields do not each instantiate a JSON object's construction.
Json field_entry(std::string_view key, Json type, bool optional_member, pelmor::support::FieldRules rules) {
  Json entry{{"key", std::string(key)},
             {"type", std::move(type)},
             {"optionalMember", optional_member},
             {"read", read_rule(rules.read)},
             {"write", write_rule(rules.write)}};
  if (!rules.alias.empty()) entry["alias"] = std::string(rules.alias);
  return entry;
}

Json wrapped(std::string_view wrapper, Json inner) { return Json{{std::string(wrapper), std::move(inner)}}; }

Json enum_type(std::vector<std::string> wire_names, std::vector<std::string> read_names) {
  return Json{{"enum", std::move(wire_names)}, {"reads", std::move(read_names)}};
}

Json record_type(std::string_view name, Json fields) {
  return Json{{"record", std::string(name)}, {"fields", std::move(fields)}};
}

Json tagged_type(std::string_view tag_key, std::string_view content_key, Json forms) {
  Json type{{"tagKey", std::string(tag_key)}};
  if (!content_key.empty()) type["contentKey"] = std::string(content_key);
  type["forms"] = std::move(forms);
  return type;
}

Json form_entry(std::string_view tag, Json type) { return Json{{"tag", std::string(tag)}, {"type", std::move(type)}}; }

template <typename T>
Json type_of();

template <typename Record>
Json fields_of() {
  Json fields = Json::array();
  pelmor::support::apply_rows(
      [&fields](const auto&... row) {
        (
            [&fields](const auto& field) {
              using Member = typename std::remove_cvref_t<decltype(field)>::member_type;
              fields.push_back(field_entry(field.key, type_of<typename unwrapped<Member>::type>(),
                                           pelmor::support::is_optional_v<Member>, field.rules));
            }(row),
            ...);
      },
      description_of<Record>.fields);
  return fields;
}

template <typename Variant, std::size_t... I>
Json forms_of(const auto& tags, std::index_sequence<I...>) {
  Json forms = Json::array();
  (forms.push_back(form_entry(tags[I], type_of<std::variant_alternative_t<I, Variant>>())), ...);
  return forms;
}

// What a value of T looks like on the wire: a primitive's name, or an object that says more.
template <typename T>
Json type_of() {
  namespace support = pelmor::support;
  if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (std::is_arithmetic_v<T>) {
    return "number";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    return "unknown";
  } else if constexpr (support::is_optional_v<T>) {
    return wrapped("nullable", type_of<typename T::value_type>());
  } else if constexpr (is_vector_v<T>) {
    return wrapped("array", type_of<typename T::value_type>());
  } else if constexpr (is_map_v<T>) {
    return wrapped("map", type_of<typename T::mapped_type>());
  } else if constexpr (support::described_enum<T>) {
    const auto& description = description_of<T>;
    return enum_type({description.wire_names.begin(), description.wire_names.end()},
                     {description.read_names.begin(), description.read_names.end()});
  } else if constexpr (support::described_record<T>) {
    return record_type(description_of<T>.name, fields_of<T>());
  } else if constexpr (support::described_tagged<T>) {
    using Variant = std::remove_cvref_t<decltype(std::declval<T&>().*(description_of<T>.member))>;
    return tagged_type(
        description_of<T>.tag_key, {},
        forms_of<Variant>(description_of<T>.tags, std::make_index_sequence<std::variant_size_v<Variant>>{}));
  } else if constexpr (support::described_content_tagged<T>) {
    using Variant = std::remove_cvref_t<decltype(std::declval<T&>().*(description_of<T>.member))>;
    return tagged_type(
        description_of<T>.tag_key, description_of<T>.content_key,
        forms_of<Variant>(description_of<T>.tags, std::make_index_sequence<std::variant_size_v<Variant>>{}));
  } else if constexpr (support::described_unit<T>) {
    return "null";
  } else if constexpr (requires { &support::JsonCodec<T>::write; }) {
    return "custom";  // a codec of its own, not a table: the contract cannot look inside
  } else {
    static_assert(sizeof(T) == 0, "a member type the contract does not know");
  }
}

// "reply": the back end writes it and the page reads it; "request": the page writes it.
Json entry_of(std::string_view page_type, std::string_view direction, Json type) {
  return Json{{"page", std::string(page_type)}, {"direction", std::string(direction)}, {"type", std::move(type)}};
}

template <typename T>
Json entry(std::string_view page_type, std::string_view direction) {
  return entry_of(page_type, direction, type_of<T>());
}

}  // namespace

// The commands, with the payload members the registry reads: never the application, the window or
// managed state, which the back end supplies.
Json command_entries() {
  Json commands = Json::array();
  for (const auto& entry : pelmor::command_table()) {
    Json members = Json::array();
    for (const auto& parameter : entry.parameters) {
      using enum pelmor::ParameterKind;
      if (parameter.kind != data && parameter.kind != optional_data && parameter.kind != channel) continue;
      members.push_back({{"key", parameter.key}, {"optional", parameter.kind == optional_data}});
    }
    commands.push_back({{"name", entry.name}, {"members", std::move(members)}});
  }
  return commands;
}

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--commands") {
    std::cout << command_entries().dump(2) << '\n';
    return 0;
  }
  namespace git = pelmor::git;
  namespace settings = pelmor::settings;
  // The settings of a new installation as the pages receive them, for the pages' own defaults to
  // be compared with (frontend/build/settings-defaults.test.ts).
  if (argc == 2 && std::string_view(argv[1]) == "--default-settings") {
    std::cout << pelmor::support::write_json(settings::Settings{}) << '\n';
    return 0;
  }
  const Json entries = Json::array({
      // Working copy, diffs and hooks.
      entry<git::RepoStatus>("RepoStatus", "reply"),
      entry<git::FileDiff>("FileDiff", "reply"),
      entry<git::NumstatResult>("NumstatResult", "reply"),
      entry<git::OperationResult>("OperationResult", "reply"),
      entry<git::MergeResult>("MergeResult", "reply"),
      entry<git::RebaseResult>("RebaseResult", "reply"),
      entry<git::PushResult>("PushResult", "reply"),
      entry<git::InterpretedGitError>("InterpretedGitError", "reply"),
      entry<git::GitHookAttemptResult<git::OperationResult>>("GitHookAttemptResult<OperationResult>", "reply"),
      entry<git::GitHookAttemptResult<git::PushResult>>("GitHookAttemptResult<PushResult>", "reply"),
      entry<git::GitHookAttemptResult<git::MergeResult>>("GitHookAttemptResult<MergeResult>", "reply"),
      entry<git::GitHookAttemptResult<git::RebaseResult>>("GitHookAttemptResult<RebaseResult>", "reply"),
      entry<git::CommitAttemptResult>("CommitAttemptResult", "reply"),
      entry<git::CommitProgressEvent>("CommitProgressEvent", "reply"),
      entry<git::CommitMessageRecovery>("CommitMessageRecovery", "reply"),
      entry<git::ExternalDiffTool>("ExternalDiffTool", "request"),
      entry<git::ImportPatchRequest>("ImportPatchRequest", "request"),
      entry<git::ExportPatchRequest>("ExportPatchRequest", "request"),
      entry<git::ExportCommitPatchRequest>("ExportCommitPatchRequest", "request"),
      // History and search.
      entry<git::CommitHistoryItem>("CommitHistoryItem", "reply"),
      entry<git::CommitHistoryRequest>("CommitHistoryRequest", "request"),
      entry<git::CommitVerification>("CommitVerification", "reply"),
      entry<git::CommitSearchRequest>("CommitSearchRequest", "request"),
      entry<git::CommitSearchEvent>("CommitSearchEvent", "reply"),
      entry<git::CommitSearchFailure>("CommitSearchFailure", "reply"),
      entry<git::CommitMarkers>("CommitMarkers", "reply"),
      entry<git::CommitFileItem>("CommitFileItem", "reply"),
      entry<git::CommitDetails>("CommitDetails", "reply"),
      // Branches, tags, remotes, sync and stashes.
      entry<git::BranchInfo>("BranchInfo", "reply"),
      entry<git::TagInfo>("TagInfo", "reply"),
      entry<git::RemoteInfo>("RemoteInfo", "reply"),
      entry<git::CreateBranchRequest>("CreateBranchRequest", "request"),
      entry<git::CreateTagRequest>("CreateTagRequest", "request"),
      entry<git::AddRemoteRequest>("AddRemoteRequest", "request"),
      entry<git::PushRequest>("PushRequest", "request"),
      entry<git::PullStrategy>("PullStrategy", "request"),
      entry<git::PullAnalysis>("PullAnalysis", "reply"),
      entry<git::BranchPullResult>("BranchPullResult", "reply"),
      entry<git::StashEntry>("StashEntry", "reply"),
      entry<git::StashPushRequest>("StashPushRequest", "request"),
      entry<git::ResetMode>("ResetMode", "request"),
      // Identity and submodules.
      entry<git::IdentityScope>("IdentityScope", "request"),
      entry<git::GitIdentity>("GitIdentity", "reply"),
      entry<git::SetIdentityRequest>("SetIdentityRequest", "request"),
      entry<git::SshAllowedSignerStatus>("SshAllowedSignerStatus", "reply"),
      entry<git::SubmoduleActionRequest>("SubmoduleActionRequest", "request"),
      entry<git::SubmoduleRemotePreview>("SubmoduleRemotePreview", "reply"),
      entry<git::SubmoduleApplyRequest>("SubmoduleApplyRequest", "request"),
      // Clone and local copy.
      entry<git::CloneRequest>("CloneRequest", "request"),
      entry<git::LocalCopyRequest>("LocalCopyRequest", "request"),
      entry<git::LocalCopyResult>("LocalCopyResult", "reply"),
      entry<git::LocalCopyProgress>("LocalCopyProgress", "reply"),
      entry<git::LocalCopyError>("LocalCopyError", "reply"),
      // The application: settings, start-up, recent list, themes, dialogs and the AI settings.
      entry<settings::Settings>("Settings", "reply"),
      entry<pelmor::cli::ShellStartupAction>("ShellStartupAction", "reply"),
      entry<pelmor::terminal::LinuxTerminalOption>("LinuxTerminalOption", "reply"),
      entry<pelmor::recent::RecentRepositoriesSyncRequest>("RecentRepositoriesSyncRequest", "request"),
      entry<pelmor::window::ThemeDefinition>("ThemeDefinition", "reply"),
      entry<pelmor::webview::FileDialogOptions>("FileDialogOptions", "request"),
      entry<pelmor::ai::AiRepositoryPolicy>("AiRepositoryPolicy", "reply"),
      entry<pelmor::ai::AiUsageRecord>("AiUsageRecord", "reply"),
      entry<pelmor::ai::chatgpt::ChatGptAccountView>("ChatGptAccountView", "reply"),
  });
  std::cout << entries.dump(2) << '\n';
  return 0;
}
