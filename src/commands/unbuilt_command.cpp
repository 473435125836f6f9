#include "unbuilt_command.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "git/records/clone_requests.h"
#include "git/records/patch_identity_submodule_requests.h"
#include "git/records/reference_requests.h"
#include "git/records/sync_requests.h"
#include "git/records/working_copy_requests.h"
#include "support/json_record.h"

namespace pelmor {
namespace {

using Validator = support::ReadResult (*)(const nlohmann::json&);

// Only the outcome of reading matters here: the value is built, then dropped, and a failure's text
// is passed on. Giving every type the same signature lets one map hold them all as plain function
// pointers.
template <typename T>
support::ReadResult validate(const nlohmann::json& value) {
  auto read = support::read_json<T>(value);
  if (!read) return std::unexpected(std::move(read.error()));
  return {};
}

// The value types whose readers exist, by the name the command table gives them.
const std::map<std::string_view, Validator>& validators() {
  // Built on the first call and kept for the program's life; the language guarantees a single
  // initialisation even if threads race to it. The string_view keys point at literals, so they
  // never dangle. A key has to match the type name in the command table exactly, or the lookup
  // misses and the argument goes unchecked.
  static const std::map<std::string_view, Validator> table{
      {"text", validate<std::string>},
      {"flag", validate<bool>},
      {"number", validate<double>},
      {"u32", validate<std::uint32_t>},
      {"list of text", validate<std::vector<std::string>>},
      {"RepoRequest", validate<git::RepoRequest>},
      {"FileRequest", validate<git::FileRequest>},
      {"DiffRequest", validate<git::DiffRequest>},
      {"NumstatRequest", validate<git::NumstatRequest>},
      {"HunkStageRequest", validate<git::HunkStageRequest>},
      {"StageFilesRequest", validate<git::StageFilesRequest>},
      {"CommitRequest", validate<git::CommitRequest>},
      {"CommitFilesRequest", validate<git::CommitFilesRequest>},
      {"CommitDetailsRequest", validate<git::CommitDetailsRequest>},
      {"ExternalDiffRequest", validate<git::ExternalDiffRequest>},
      {"ImportPatchRequest", validate<git::ImportPatchRequest>},
      {"ExportPatchRequest", validate<git::ExportPatchRequest>},
      {"ExportCommitPatchRequest", validate<git::ExportCommitPatchRequest>},
      {"IdentityRequest", validate<git::IdentityRequest>},
      {"SetIdentityRequest", validate<git::SetIdentityRequest>},
      {"SubmoduleActionRequest", validate<git::SubmoduleActionRequest>},
      {"SubmoduleApplyRequest", validate<git::SubmoduleApplyRequest>},
      {"BranchRequest", validate<git::BranchRequest>},
      {"CreateBranchRequest", validate<git::CreateBranchRequest>},
      {"DeleteBranchRequest", validate<git::DeleteBranchRequest>},
      {"RenameBranchRequest", validate<git::RenameBranchRequest>},
      {"SetBranchUpstreamRequest", validate<git::SetBranchUpstreamRequest>},
      {"DeleteRemoteBranchRequest", validate<git::DeleteRemoteBranchRequest>},
      {"AddRemoteRequest", validate<git::AddRemoteRequest>},
      {"SetRemoteUrlRequest", validate<git::SetRemoteUrlRequest>},
      {"RenameRemoteRequest", validate<git::RenameRemoteRequest>},
      {"RemoveRemoteRequest", validate<git::RemoveRemoteRequest>},
      {"PruneRemoteRequest", validate<git::PruneRemoteRequest>},
      {"CreateTagRequest", validate<git::CreateTagRequest>},
      {"DeleteTagRequest", validate<git::DeleteTagRequest>},
      {"PushTagRequest", validate<git::PushTagRequest>},
      {"DeleteRemoteTagRequest", validate<git::DeleteRemoteTagRequest>},
      {"FetchRequest", validate<git::FetchRequest>},
      {"PushRequest", validate<git::PushRequest>},
      {"PullBranchRequest", validate<git::PullBranchRequest>},
      {"PullStrategyRequest", validate<git::PullStrategyRequest>},
      {"MergeRequest", validate<git::MergeRequest>},
      {"RebaseRequest", validate<git::RebaseRequest>},
      {"CherryPickRequest", validate<git::CherryPickRequest>},
      {"RevertCommitRequest", validate<git::RevertCommitRequest>},
      {"ResetRequest", validate<git::ResetRequest>},
      {"StashRequest", validate<git::StashRequest>},
      {"StashPushRequest", validate<git::StashPushRequest>},
      {"CommitHistoryRequest", validate<git::CommitHistoryRequest>},
      {"CommitSearchRequest", validate<git::CommitSearchRequest>},
      {"CloneRequest", validate<git::CloneRequest>},
      {"LocalCopyRequest", validate<git::LocalCopyRequest>},
      {"CloneWindowStartupOptions", validate<git::CloneWindowStartupOptions>},
  };
  return table;
}

std::expected<void, std::string> read_parameter(const ParameterSpec& parameter, CommandCall& call) {
  switch (parameter.kind) {
    // Nothing is looked up in the payload for these kinds, so they cannot fail.
    case ParameterKind::app:
    case ParameterKind::window:
    case ParameterKind::state:
      return {};
    case ParameterKind::channel: {
      // The error text of channel_argument is passed on as it stands, unlike a validator's error
      // below, which is first wrapped with the command and key.
      auto channel = channel_argument(call, parameter.key);
      if (!channel) return std::unexpected(std::move(channel.error()));
      return {};
    }
    case ParameterKind::data:
    case ParameterKind::optional_data: {
      const bool optional = parameter.kind == ParameterKind::optional_data;
      auto member = support::find_argument(call.payload, call.command, parameter.key, optional);
      if (!member) return std::unexpected(std::move(member.error()));
      // A JSON null for an optional argument passes here, while for a required one it goes on to
      // the validator, so null for a required "u32" is judged by the reader of std::uint32_t.
      if (*member == nullptr || (optional && (*member)->is_null())) return {};
      auto validator = validators().find(parameter.type);
      if (validator == validators().end()) return {};  // read by the body, once it exists
      auto read = validator->second(**member);
      if (!read) return std::unexpected(support::argument_error_text(call.command, parameter.key, read.error()));
      return {};
    }
  }
  // Reached only if kind holds a value outside the cases above, since each case returns by itself.
  return {};
}

// The commands of the table whose bodies have not landed yet, sorted by name.
constexpr std::array<std::string_view, 0> unbuilt_names{};

}  // namespace

std::span<const std::string_view> unbuilt_command_names() { return unbuilt_names; }

void register_unbuilt_commands(CommandRegistry& registry) {
  for (std::string_view name : unbuilt_names) {
    const CommandSpec* entry = find_command_spec(name);
    // Without an entry there is no mode or parameter list to register with, so the program stops.
    if (entry == nullptr) {
      // The name is a string_view without a promised terminator, so its length goes to fprintf as
      // an int precision.
      std::fprintf(stderr, "pelmor: command %.*s is listed as not built but is not in the table\n",
                   static_cast<int>(name.size()), name.data());
      std::abort();
    }
    // The body captures the entry as a pointer, so the table's entry has to outlive the registered
    // command.
    registry.add(
        {std::string(name), entry->mode, [entry](CommandCall& call) { return answer_unbuilt_command(*entry, call); }});
  }
}

std::string unbuilt_command_text(std::string_view name) {
  return "Command " + std::string(name) + " is not available yet";
}

CommandResult answer_unbuilt_command(const CommandSpec& entry, CommandCall& call) {
  for (const auto& parameter : entry.parameters) {
    auto read = read_parameter(parameter, call);
    if (!read) return std::unexpected(json_string(read.error()));
  }
  return std::unexpected(json_string(unbuilt_command_text(entry.name)));
}

}  // namespace pelmor
