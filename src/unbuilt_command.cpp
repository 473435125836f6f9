/*
 * Checks a command's arguments without running anything: the parameters are read in the order of
 * the specification, and the first that fails supplies the answer. If all pass, the answer is the
 * "not available yet" text, so each route ends in an error. Data parameters are checked through a
 * table from type name to a reader whose result is thrown away.
 */
#include "unbuilt_command.h"

#include <map>

#include "git/records/working_copy_requests.h"
#include "support/json_record.h"

namespace pelmor {
namespace {

using Validator = support::ReadResult (*)(const nlohmann::json&);

// Reads the value as T and keeps only the error. The common signature lets the readers of
// different types share one table of function pointers.
template <typename T>
support::ReadResult validate(const nlohmann::json& value) {
  auto read = support::read_json<T>(value);
  if (!read) return std::unexpected(std::move(read.error()));
  return {};
}

// The value types whose readers exist, by the name the command table gives them.
const std::map<std::string_view, Validator>& validators() {
  // Built on the first call and kept for the run; the keys are views of string literals, so they
  // stay valid.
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
      {"ExternalDiffTool", validate<git::ExternalDiffTool>},
  };
  return table;
}

// Success means only that nothing was found wrong; no value is handed back.
std::expected<void, std::string> read_parameter(const ParameterSpec& parameter, CommandCall& call) {
  switch (parameter.kind) {
    case ParameterKind::app:
    case ParameterKind::window:
    case ParameterKind::state:
      // These kinds take nothing from the payload, so there is nothing to check.
      return {};
    case ParameterKind::channel: {
      auto channel = channel_argument(call, parameter.key);
      if (!channel) return std::unexpected(std::move(channel.error()));
      return {};
    }
    case ParameterKind::data:
    case ParameterKind::optional_data: {
      const bool optional = parameter.kind == ParameterKind::optional_data;
      auto member = support::find_argument(call.payload, call.command, parameter.key, optional);
      if (!member) return std::unexpected(std::move(member.error()));
      // The pointer test must come first, as the rest dereferences it. A JSON null counts as
      // absent only for an optional parameter; for a required one it goes on to the reader, which
      // decides.
      if (*member == nullptr || (optional && (*member)->is_null())) return {};
      auto validator = validators().find(parameter.type);
      if (validator == validators().end()) return {};  // read by the body, once it exists
      auto read = validator->second(**member);
      // Adds the command and the key to the reader's error, which knows neither.
      if (!read) return std::unexpected(support::argument_error_text(call.command, parameter.key, read.error()));
      return {};
    }
  }
  return {};
}

}  // namespace

std::string unbuilt_command_text(std::string_view name) {
  return "Command " + std::string(name) + " is not available yet";
}

CommandResult answer_unbuilt_command(const CommandSpec& spec, CommandCall& call) {
  for (const auto& parameter : spec.parameters) {
    auto read = read_parameter(parameter, call);
    // Stops at the first bad argument, so later ones go unreported. Errors leave as JSON strings,
    // here and below.
    if (!read) return std::unexpected(json_string(read.error()));
  }
  return std::unexpected(json_string(unbuilt_command_text(spec.name)));
}

}  // namespace pelmor
